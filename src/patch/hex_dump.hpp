#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Writes an image's ROM as an Intel HEX file (command D).
void CreateHexDump(const CommandLine& commandLine);

}  // namespace cartix
