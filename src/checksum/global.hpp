#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Checks and repairs the global checksum in place (command F).
void FixChecksum(const CommandLine& commandLine);

}  // namespace cartix
