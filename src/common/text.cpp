#include "common/text.hpp"

namespace cartix {

void UpperCaseInPlace(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 0x20);
        }
    }
}

}  // namespace cartix
