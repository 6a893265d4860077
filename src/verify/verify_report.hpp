#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "verify/known_dumps.hpp"
#include "verify/verification.hpp"

namespace cartix {

// The lines of V's report after the file name and copier header lines, without line ends:
// the four hashes, the header's state, an overdump, and the verdict. `romLength` is the
// length of the ROM, the file without its copier header.
std::vector<std::string> VerificationReportLines(const Verification& verification,
                                                 const DumpTable& table, std::uint64_t romLength);

// "32KByte", "2MByte", or a number of bytes, as the report gives a length.
std::string SizeText(std::uint64_t bytes);

}  // namespace cartix
