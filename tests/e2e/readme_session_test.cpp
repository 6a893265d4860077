// The README's example session, run as it stands: its commands in a scratch folder laid out as
// the source tree is after the build (build/release holding this build's program and sample
// files), and their output, as a terminal shows it, compared byte for byte with the output the
// README shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines of `section` (a "## " heading) up to the next heading of that level.
std::vector<std::string> SectionLines(const std::string& markdown, std::string_view section) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : Lines(markdown)) {
        if (line.starts_with("## ")) {
            inside = line.substr(3) == section;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The contents of the first fenced block that opens with `fence` (for instance "```sh"), each
// line ended by a line feed; empty when there is none.
std::string FencedBlock(const std::vector<std::string>& lines, std::string_view fence) {
    std::string block;
    bool inside = false;
    for (const std::string& line : lines) {
        if (!inside) {
            inside = line == fence;
        } else if (line == "```") {
            return block;
        } else {
            block += line + "\n";
        }
    }
    return {};
}

// What a terminal shows for `output`: a carriage return sends the cursor back to the start of
// the line, where the characters that follow overwrite the ones there. F rewrites its running
// sum that way after every byte it adds, and Intel HEX lines end in a carriage return. The
// lines where it happens are ASCII, so one byte is one column.
std::string AsShownOnATerminal(const std::string& output) {
    std::string shown;
    std::string line;
    std::size_t column = 0;
    for (const char c : output) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            shown += line + "\n";
            line.clear();
            column = 0;
        } else {
            if (column < line.size()) {
                line[column] = c;
            } else {
                line += c;
            }
            ++column;
        }
    }
    return shown + line;
}

// Where two texts part, line by line, readable in a test log (box drawing and all).
std::string FirstDifference(const std::string& shown, const std::string& expected) {
    const std::vector<std::string> got = Lines(shown);
    const std::vector<std::string> want = Lines(expected);
    for (std::size_t i = 0; i < got.size() || i < want.size(); ++i) {
        const std::string a = i < got.size() ? got[i] : "(no line)";
        const std::string b = i < want.size() ? want[i] : "(no line)";
        if (a != b) {
            return "output line " + std::to_string(i + 1) + "\n  README: [" + b +
                   "]\n  printed: [" + a + "]";
        }
    }
    return "the texts differ only in their last line end";
}

TEST(ReadmeSessionTest, PrintsWhatTheReadmeShows) {
    if (kOnWindows) {
        GTEST_SKIP() << "the README's example session is a POSIX shell session";
    }
    const std::vector<std::string> section =
        SectionLines(ReadText(CARTIX_README), "Example session");
    const std::string commands = FencedBlock(section, "```sh");
    const std::string expected = FencedBlock(section, "```text");
    ASSERT_FALSE(commands.empty()) << "no ```sh block in the README's example session";
    ASSERT_FALSE(expected.empty()) << "no ```text block in the README's example session";

    TempDir dir;
    const std::string sampleDir = CARTIX_SAMPLE_DIR;
    std::filesystem::create_directories(dir / "build/release");
    std::filesystem::create_symlink(CARTIX_BINARY, dir / "build/release/cartix");
    for (const std::string_view name : {"sample.gb", "sample.ips"}) {
        std::filesystem::copy_file(sampleDir + "/" + std::string(name),
                                   dir / ("build/release/" + std::string(name)));
    }
    dir.Write("session.sh", commands);

    const RunResult result = RunProgram(dir, "bash", {"session.sh"});
    const std::string shown = AsShownOnATerminal(result.out);
    EXPECT_TRUE(shown == expected) << FirstDifference(shown, expected);
    EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace cartix::fixtures
