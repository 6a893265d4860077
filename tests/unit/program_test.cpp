/*
 * Checks the banner in both encodings, one byte a column for code page 437 and UTF-8 otherwise,
 * and that the command letter is argument one in capitals, or empty without arguments.
 */
#include "app/program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cartix {
namespace {

std::size_t CodePoints(const std::string& utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx; leaving them out counts characters, not
        // bytes.
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

TEST(BannerTest, Cp437FrameBytes) {
    const auto lines = Banner(true);
    EXPECT_EQ(lines[0], "\xC9" + std::string(49, '\xCD') + "\xBB");
    // 2 spaces, 10 characters of text and 37 spaces fill the 49 columns between the bars.
    EXPECT_EQ(lines[1], "\xBA  CARTIX 1.2" + std::string(37, ' ') + "\xBA");
    EXPECT_EQ(lines[2], "\xC8" + std::string(49, '\xCD') + "\xBC");
}

TEST(BannerTest, UnicodeFrameKeeps51Columns) {
    const auto lines = Banner(false);
    for (const std::string& line : lines) {
        EXPECT_EQ(CodePoints(line), 51u) << line;
    }
    // Each frame character takes three bytes in UTF-8, hence the 3.
    EXPECT_EQ(lines[0].substr(0, 3), "\u2554");
    EXPECT_EQ(lines[1].substr(0, 3), "\u2551");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "\u2551");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 3), "\u255D");
}

TEST(CommandLetterTest, UpperCasesArgumentOne) {
    EXPECT_EQ(CommandLetter(CommandLine(std::vector<std::string>{"i", "game.gb"})), "I");
    EXPECT_EQ(CommandLetter(CommandLine(std::vector<std::string>{})), "");
}

}  // namespace
}  // namespace cartix
