#include "common/console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace cartix {
namespace {

using fixtures::Hex4;
using fixtures::TempDir;

// Standard output sent to a file for the life of the object; Text() flushes the console and
// gives what reached it.
class CapturedOutput {
  public:
    CapturedOutput() : saved_(dup(STDOUT_FILENO)) {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~CapturedOutput() {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string Text() const {
        FlushConsole();
        const fixtures::Bytes bytes = dir_.Read("out");
        return {bytes.begin(), bytes.end()};
    }

  private:
    TempDir dir_;
    std::string path_ = dir_ / "out";
    int saved_;
};

// Rewrites in bulk give, byte for byte, one value's digits and the move back to the cursor's
// column after another, for every value there is, over more than one block of output, and
// leave the line as the last rewrite left it; a second run on another line builds its own text.
TEST(ConsoleTest, BulkRewritesAreTheSingleRewritesInTurn) {
    if (fixtures::kOnWindows) {
        // The Windows console writes to its own handle, which the capture below does not reach;
        // the bulk text is built the same way there.
        GTEST_SKIP() << "standard output is captured through its POSIX descriptor";
    }
    std::vector<std::uint16_t> values;
    for (unsigned i = 0; i < 70000; ++i) {
        values.push_back(static_cast<std::uint16_t>(i * 40503u));  // every value, scrambled
    }
    const std::vector<std::uint16_t> few = {0xFFFF, 0x0000, 0xA5C3};

    std::string expected = "Calculating...";
    for (const std::uint16_t value : values) {
        expected += Hex4(value) + "\rCalculating...";
    }
    expected += "\rCalculating..." + Hex4(values.back()) + "\n" + "Sum ";
    for (const std::uint16_t value : few) {
        expected += Hex4(value) + "\rSum ";
    }
    expected += "\n";

    const CapturedOutput output;
    WriteText("Calculating...");
    RewriteWordsInPlace(values);
    MoveToColumn(19);  // rewrites the line up to the digits shown last
    WriteLineEnd();
    WriteText("Sum ");
    RewriteWordsInPlace(few);
    WriteLineEnd();
    EXPECT_TRUE(output.Text() == expected);
}

// The bulk rewrites against the plain ones, value by value, over counts of none, one, 16 either
// side and 64 K either side, from the start of a line and after a label, with values that wrap
// from 0xFFFF to 0: the console gets the same bytes, and the line ends the same.
TEST(ConsoleTest, BulkRewritesAreThePlainRewrites) {
    if (fixtures::kOnWindows) {
        GTEST_SKIP() << "standard output is captured through its POSIX descriptor";
    }
    constexpr std::size_t kCounts[] = {0, 1, 15, 16, 17, 65535, 65536, 65537};
    for (const std::string label : {"", "Calculating..."}) {
        for (const std::size_t count : kCounts) {
            SCOPED_TRACE(::testing::Message() << count << " after \"" << label << "\"");
            std::vector<std::uint16_t> values(count);
            for (std::size_t i = 0; i < count; ++i) {
                values[i] = static_cast<std::uint16_t>(0xFFF0 + i * 7);
            }
            // The same line before and after, and a move past the digits to show what the
            // line holds at the end.
            const auto run = [&label](const auto& rewrite) {
                const CapturedOutput output;
                WriteText(label);
                rewrite();
                MoveToColumn(static_cast<int>(label.size()) + 9);
                WriteLineEnd();
                return output.Text();
            };
            const std::string plain = run([&values] {
                for (const std::uint16_t value : values) {
                    RewriteWordInPlace(value);
                }
            });
            const std::string bulk = run([&values] { RewriteWordsInPlace(values); });
            EXPECT_EQ(bulk.size(), plain.size());
            EXPECT_TRUE(bulk == plain);
        }
    }
}

}  // namespace
}  // namespace cartix
