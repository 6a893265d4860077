#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Applies an IPS or a BPS patch, told apart by its first bytes, to a file in place (command A).
void ApplyPatch(const CommandLine& commandLine);

}  // namespace cartix
