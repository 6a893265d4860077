#include "common/text.hpp"

#include <gtest/gtest.h>

namespace cartix {
namespace {

TEST(UpperCaseInPlaceTest, ChangesOnlyAsciiLetters) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"puzzle_dx.gb", "PUZZLE_DX.GB"},
        {"az`{@[", "AZ`{@["},  // the neighbours of a-z stay
        {"\xE4\xF6\xFC\x80\xFFq", "\xE4\xF6\xFC\x80\xFFQ"},
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.out);
        UpperCaseInPlace(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

}  // namespace
}  // namespace cartix
