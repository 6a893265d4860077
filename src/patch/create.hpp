#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Writes a patch that turns the first file into the second (command P): IPS for a patch name
// ending in ".ips", BPS for any other.
void CreatePatch(const CommandLine& commandLine);

}  // namespace cartix
