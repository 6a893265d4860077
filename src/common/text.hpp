#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cartix {

// Turns the ASCII letters a to z into capitals; every other byte stays as it is.
void UpperCaseInPlace(std::string& text);

// How many bytes at the end of `text` begin a UTF-8 sequence that the text cuts off (0 to 3):
// what a writer that converts the text piece by piece keeps for the next piece.
std::size_t IncompleteUtf8Tail(std::string_view text);

}  // namespace cartix
