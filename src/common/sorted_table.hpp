#pragma once

#include <cstddef>

namespace cartix {

// True when the key of each row, as `key` takes it, is greater than the one before: a fixed table
// that a binary search (std::lower_bound) may look up, and that lists no key twice. Each such
// table is checked once, by a static_assert beside it.
template <typename Rows, typename Key>
constexpr bool KeysRise(const Rows& rows, Key key) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!(key(rows[i - 1]) < key(rows[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace cartix
