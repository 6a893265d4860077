#pragma once

#include "common/command_line.hpp"
#include "common/file.hpp"

namespace cartix {

// Writes an image's ROM as an Intel HEX file (command D).
void CreateHexDump(const CommandLine& commandLine);

// Writes the data records of the input, from its position to its end, and the end-of-file
// record, under deferred checking. From the first failure on nothing more goes to the output;
// an input that ends inside a record leaves that record's first 9 characters as the last text.
void WriteHexRecords(File& input, File& output);

}  // namespace cartix
