#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Applies an IPS patch to a file in place (command A).
void ApplyIpsPatch(const CommandLine& commandLine);

}  // namespace cartix
