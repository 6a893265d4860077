#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "verify/known_dumps.hpp"

namespace cartix {

// Why a DAT file could not be read, and the line (from 1) where that was found.
struct DatFault {
    std::size_t line = 0;
    std::string what;
};

// The dumps of a DAT file: the Logiqx XML form (a <datafile> of <game>s, each with <rom>s
// whose size and crc or sha1 are given), or the older text form of clrmamepro (game ( name
// "..." rom ( name ... size ... crc ... sha1 ... ) )). Each rom is a dump named after its
// game, listed as `listName`. The bytes are parsed in place (`text` is changed). Returns false,
// with the fault, for a file that is neither or is malformed.
bool ReadDatFile(std::span<char> text, std::string_view listName, OwnedDumpTable& table,
                 DatFault& fault);

// Names and hash texts longer than this are a fault rather than a dump: no list has them.
inline constexpr std::size_t kLongestDatName = 4096;

}  // namespace cartix
