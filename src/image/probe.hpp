#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cartix {

// True when a file of this length carries a copier header: any length that is not a whole
// number of 8192-byte blocks. The header's bytes themselves are never looked at.
bool HasSmartCardHeader(std::uint64_t fileLength);

// The file offset of ROM offset 0: 512 with a copier header, else 0.
std::uint32_t HeaderBias(bool headerPresent);

// True when the bytes read at the logo position are the whole logo.
bool IsNintendoLogo(std::span<const std::uint8_t> bytes);

// Accepts the file as a Game Boy image and returns HeaderPresent, or ends the program with
// the "not a Game Boy ROM image" message (or the I/O error trailer for a failure). Opens the
// file itself in the current OpenMode and closes it again.
bool ProbeImage(const std::string& name);

}  // namespace cartix
