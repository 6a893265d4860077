#pragma once

#include <string_view>

namespace cartix {

// Asks a yes/no question: writes the prompt, takes one key without echo and ends the line,
// again and again until the key is Y, y, N or n. Returns true for yes. When no key can be read
// (end of input, a failed read) the program ends as on a break request, with nothing more
// written.
bool AskYesNo(std::string_view prompt);

}  // namespace cartix
