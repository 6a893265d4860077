#pragma once

#include <string>

namespace cartix {

// Turns the ASCII letters a to z into capitals; every other byte stays as it is.
void UpperCaseInPlace(std::string& text);

}  // namespace cartix
