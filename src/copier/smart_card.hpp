#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Writes a copy of a copier-form image without its 512-byte header (command S).
void StripHeader(const CommandLine& commandLine);

// Writes a copy of a bare image with a new 512-byte copier header (command H).
void AppendHeader(const CommandLine& commandLine);

}  // namespace cartix
