/*
 * Runs the program with no command, with first arguments of the wrong length and with unknown
 * command characters, and compares its whole output and exit status. Showing the usage text ends
 * with status 0, while a single unknown character is an error with status 1.
 */
#include <gtest/gtest.h>

#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

// Compared character for character after the banner, so a change to the program's help text must
// be made here too.
const std::string kUsage =
    "Usage:\n"
    "           CARTIX command inputfile [outputfile]\n"
    "\n"
    "Commands:\n"
    "           I      Show image information\n"
    "           S      Strip Smart Card header from file\n"
    "           H      Append Smart Card header to file\n"
    "           C      Fix complement checksum\n"
    "           F      Fix checksum\n"
    "           A      Apply IPS, BPS or UPS on file\n"
    "           D      Create hexdump\n"
    "           P      Create patch from inputfile to outputfile\n"
    "           V      Verify image against known dumps\n"
    "\n";

class FrontEndTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(FrontEndTest, NoArgumentsShowsBannerThenUsage) {
    const RunResult run = RunCartix(dir, {});
    EXPECT_EQ(run.out, BannerText() + kUsage);
    EXPECT_EQ(run.status, 0);
}

TEST_F(FrontEndTest, ArgumentThatIsNotOneCharacterShowsUsage) {
    // The folder holds no game.gb, so getting the usage text and no message about a file shows
    // that the argument's length is judged first. The empty string has the wrong length too.
    for (const char* arg : {"IX", "-I", "/I", "ii", "", "help"}) {
        SCOPED_TRACE(arg);
        const RunResult run = RunCartix(dir, {arg, "game.gb"});
        EXPECT_EQ(run.out, BannerText() + kUsage);
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(FrontEndTest, UnknownLetterIsAnInvalidCommand) {
    for (const char* arg : {"X", "1", "?", "b", "\xE9"}) {
        SCOPED_TRACE(arg);
        if (kOnWindows && arg[0] == '\xE9') {
            continue;  // Windows passes arguments as Unicode text: no raw byte can be typed
        }
        const RunResult run = RunCartix(dir, {arg});
        EXPECT_EQ(run.out, BannerText() + "\nError:  Invalid command specified!\n");
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace
}  // namespace cartix::fixtures
