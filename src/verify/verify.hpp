#pragma once

#include "common/command_line.hpp"

namespace cartix {

// Hashes an image and tells whether it is a known dump, from the built-in table or from the
// DAT file given as the third argument, with the state of its header (command V).
void VerifyImage(const CommandLine& commandLine);

}  // namespace cartix
