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

TEST(IncompleteUtf8TailTest, CountsTheBytesOfACutSequence) {
    const struct {
        std::string text;
        std::size_t tail;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"\xC3\xA9", 0},      // e acute, whole
        {"a\xC3", 1},         // cut after its lead byte
        {"\xE2\x95\x90", 0},  // a box-drawing line, whole
        {"\xE2\x95", 2},      // cut after two of three
        {"\xE2", 1},
        {"\xF0\x9F\x8E", 3},  // four-byte sequence, cut after three
        {"\xF0\x9F\x8E\xAE", 0},
        {"\x95\x90", 0},                      // continuation bytes alone: nothing to wait for
        {"\xE2\x95\x90\xE2\x95\x90\xE2", 1},  // only the last sequence counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(IncompleteUtf8Tail(c.text), c.tail);
    }
}

TEST(ShowControlBytesTest, PutsEveryControlByteInCaretForm) {
    const struct {
        std::string text;
        bool control;
        std::string shown;
    } cases[] = {
        {"GAME.GB", false, "GAME.GB"},
        {std::string("TITLE\0\0", 7), false, std::string("TITLE\0\0", 7)},  // NUL stays
        {"e\x1B]0;PWNED\x07.gb", true, "e^[]0;PWNED^G.gb"},
        {"\x01\x1A\x1C\x1D\x1E\x1F", true, "^A^Z^\\^]^^^_"},
        {"\t\n\r", true, "^I^J^M"},
        {"~\x7F\x80\xFF", true, "~^?\x80\xFF"},  // bytes above stay
        {" !", false, " !"},
        // The upper control codes in UTF-8; other characters with such bytes stay.
        {"\xC2\x9B"
         "31m\xC2\x80\xC2\x9F",
         true, "M-^[31mM-^@M-^_"},
        {"caf\xC3\xA9 \xE3\x82\xB2 \xC2\xA0\xC2", false, "caf\xC3\xA9 \xE3\x82\xB2 \xC2\xA0\xC2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(HasControlBytes(c.text), c.control);
        EXPECT_EQ(ShowControlBytes(c.text), c.shown);
    }
}

}  // namespace
}  // namespace cartix
