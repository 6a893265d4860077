// What a user at a Windows console sees: the text as it stands on the console's screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "run_cartix.hpp"
#include "run_cartix_windows.hpp"

namespace cartix::fixtures {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Names show as typed, and the frame as elsewhere, at every code page: code page 437 is the
// default of an English Windows, 850 of many others, 65001 is UTF-8. The screen holds what the
// program writes into a pipe, where its text is UTF-8.
TEST(WindowsConsoleTest, NamesShowAsTypedAtEveryCodePage) {
    TempDir dir;
    const Bytes image = ImageBuilder().Title("CARTIX DEMO V1.0").Build();
    const std::string cafe = "caf\xC3\xA9.gb";                                 // café.gb
    const std::string game = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.gb";        // ゲーム.gb
    const std::string greek = "\xCE\xBA\xCE\xAC\xCF\x81\xCF\x84\xCE\xB1.smc";  // κάρτα.smc
    const struct {
        std::vector<std::string> args;
        std::string shown;  // the name as it must stand on the screen
    } cases[] = {
        {{"I", cafe}, "Filename                  : CAF\xC3\xA9.GB"},
        {{"A", "patch.ips", game}, game.substr(0, 9) + ".GB"},
        {{"H", greek}, "Error:  " + greek.substr(0, 10) + ".SMC is not a binary file!"},
    };
    for (const unsigned codePage : {437u, 850u, 65001u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(codePage) + " " + c.args[0] + " " + c.args.back());
            dir.Write(cafe, image);
            dir.Write(game, image);
            dir.Write(greek, ImageBuilder().CopierHeader().Build());
            dir.Write("patch.ips", IpsPatch().Record(0x10, {1}).End().Build());
            const RunResult piped = RunCartix(dir, c.args);
            const ConsoleRunResult run = RunCartixOnConsole(dir, c.args, codePage);
            EXPECT_EQ(run.status, piped.status);
            EXPECT_EQ(run.screen, Lines(piped.out));
            bool named = false;
            for (const std::string& line : run.screen) {
                named = named || line.rfind(c.shown, 0) == 0;
            }
            EXPECT_TRUE(named) << "no line starts with " << c.shown;
        }
    }
}

}  // namespace
}  // namespace cartix::fixtures
