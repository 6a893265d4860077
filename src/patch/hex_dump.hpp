#pragma once

#include <cstdint>
#include <vector>

#include "common/command_line.hpp"
#include "common/file.hpp"

namespace cartix {

// Writes an image's ROM as an Intel HEX file (command D).
void CreateHexDump(const CommandLine& commandLine);

// The memory a dump works in: the ROM bytes of a piece, and the text on its way to the file.
struct HexDumpMemory {
    std::vector<std::uint8_t> data;
    std::vector<char> text;
};

// Takes the dump's memory, before the output is created; ends the program with the "not enough
// memory" refusal when it cannot be had.
HexDumpMemory TakeHexDumpMemory();

// Writes the data records of the input, from its position to its end, and the end-of-file
// record, under deferred checking. From the first failure on nothing more goes to the output;
// an input that ends inside a record leaves that record's first 9 characters as the last text.
void WriteHexRecords(File& input, File& output, HexDumpMemory& memory);
// The same in memory of its own.
void WriteHexRecords(File& input, File& output);

}  // namespace cartix
