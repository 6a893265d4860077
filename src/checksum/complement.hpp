#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Checks and repairs the header's complement checksum in place (command C).
void FixComplementChecksum(const CommandLine& commandLine);

}  // namespace cartix
