#include "common/file_names.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/io_error.hpp"
#include "temp_dir.hpp"

namespace cartix {
namespace {

TEST(DefaultOutputNameTest, RemovesFirstDotAndThreeCharactersOfTheFileName) {
    const struct {
        const char* input;
        const char* extension;
        const char* output;
    } cases[] = {
        {"GAME.SMC", ".bin", "GAME.bin"},
        {"puzzle", ".gb", "puzzle.gb"},
        {"ROM.GBC", ".HEX", "ROM.HEX"},
        {"GAME.ROM1", ".bin", "GAME1.bin"},
        {"A.BCDEF", ".bin", "AEF.bin"},
        {"GAME.", ".gb", "GAME.gb"},
        {"GAME.A", ".gb", "GAME.gb"},
        {"a.b.c.d", ".bin", "a.d.bin"},
        {".hidden", ".bin", "den.bin"},
        // The directory part stays as typed; only the name after the last "/" is changed.
        {"./game.gb", ".bin", "./game.bin"},
        {"../roms/game.gb", ".bin", "../roms/game.bin"},
        {"v1.0/GAME.SMC", ".bin", "v1.0/GAME.bin"},
        {"v1.0/GAME", ".gb", "v1.0/GAME.gb"},
        // A backslash is no directory separator here.
        {"C:\\V1.0\\GAME.SMC", ".bin", "C:\\V1AME.SMC.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(DefaultOutputName(c.input, c.extension), c.output);
    }
}

TEST(DefaultOutputNameTest, KeepsNamesLongerThan255Characters) {
    std::string stem(300, 'x');
    std::string longName = stem;
    longName.append(".smc");
    stem.append(".bin");
    EXPECT_EQ(DefaultOutputName(longName, ".bin"), stem);
}

class FileExistsTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir;
};

TEST_F(FileExistsTest, FindsReadableFilesOnly) {
    dir.Write("empty.gb", std::string_view());
    dir.Write("game.gb", "x");
    mkdir((dir / "folder").c_str(), 0755);
    EXPECT_TRUE(FileExists(dir / "empty.gb"));
    EXPECT_TRUE(FileExists(dir / "game.gb"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(dir / "folder"));
    EXPECT_FALSE(FileExists(dir / "missing.gb"));
    EXPECT_FALSE(FileExists(dir / "game.gb/inside"));
}

TEST_F(FileExistsTest, LeavesOpenModeReadOnlyAndClearsPendingError) {
    OpenMode = AccessMode::ReadWrite;
    PendingIoError = kShortRead;
    dir.Write("game.gb", "x");
    EXPECT_TRUE(FileExists(dir / "game.gb"));
    EXPECT_EQ(OpenMode, AccessMode::ReadOnly);
    EXPECT_EQ(PendingIoError, kNoError);
    OpenMode = AccessMode::ReadWrite;
    EXPECT_FALSE(FileExists(""));
    EXPECT_EQ(OpenMode, AccessMode::ReadOnly);
}

}  // namespace
}  // namespace cartix
