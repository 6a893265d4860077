#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cartix {

class File;

// True when a file of this length carries a copier header: any length that is not a whole
// number of 8192-byte blocks. The header's bytes themselves are never looked at.
bool HasSmartCardHeader(std::uint64_t fileLength);

// The file offset of ROM offset 0: 512 with a copier header, else 0.
std::uint32_t HeaderBias(bool headerPresent);

// True when the bytes read at the logo position are the whole logo.
bool IsNintendoLogo(std::span<const std::uint8_t> bytes);

// True when an open file is in copier form: a length that says so, and the logo where it says,
// behind the 512 bytes. A failed read of the logo is left pending. The commands that take any
// file (P, A) use this stricter rule, so that a file that is no image is taken whole.
bool InCopierForm(File& file);

// How a failed read of the probe, or an identity it cannot have, ends the program: with the I/O
// error trailer, or (for the command whose file steps are checked at once) with the fatal I/O
// error.
enum class ProbeChecking { Deferred, Immediate };

// Accepts the file as a Game Boy image and returns HeaderPresent, or ends the program with
// the "not a Game Boy ROM image" message, or the I/O error trailer for a failure: also when the
// name, which the probe opens itself in the current OpenMode (and closes again), now denotes
// another file than `used`, the command's own open file of that name, so that the verdict is
// on the file the command works on. A read that fails is a failure, never a verdict.
bool ProbeImage(const std::string& name, const File& used,
                ProbeChecking checking = ProbeChecking::Deferred);

}  // namespace cartix
