#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Writes the report of what an image's cartridge header holds (command I).
void ShowImageInfo(const CommandLine& commandLine);

}  // namespace cartix
