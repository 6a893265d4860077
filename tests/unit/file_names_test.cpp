#include "common/file_names.hpp"

#include <gtest/gtest.h>

#include <span>

#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/io_error.hpp"
#include "temp_dir.hpp"

namespace cartix {
namespace {

struct NameCase {
    const char* input;
    const char* extension;
    const char* output;
};

void ExpectDerived(std::span<const NameCase> cases) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(DefaultOutputName(c.input, c.extension), c.output);
    }
}

TEST(DefaultOutputNameTest, RemovesFirstDotAndThreeCharactersOfTheFileName) {
    const NameCase cases[] = {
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
    };
    ExpectDerived(cases);
}

TEST(DefaultOutputNameTest, FollowsThePlatformsNameRules) {
    // POSIX: a backslash, a colon, a trailing dot or blank are characters of the name.
    const NameCase posix[] = {
        {"C:\\V1.0\\GAME.SMC", ".bin", "C:\\V1AME.SMC.bin"},
        {"C:GAME.SMC", ".bin", "C:GAME.bin"},
        {"GAME.SMC.", ".bin", "GAME..bin"},
        {"puzzle ", ".gb", "puzzle .gb"},
    };
    // Windows: "\\" and a drive prefix end the directory part too, and the dots and blanks that
    // end a name are dropped, as the system drops them when it opens the input.
    const NameCase windows[] = {
        {"C:\\V1.0\\GAME.SMC", ".bin", "C:\\V1.0\\GAME.bin"},
        {".\\sub\\game.gb", ".HEX", ".\\sub\\game.HEX"},
        {"v1.0/sub\\GAME", ".gb", "v1.0/sub\\GAME.gb"},
        {"C:GAME.SMC", ".bin", "C:GAME.bin"},
        {"d:v1.0", ".gb", "d:v1.gb"},
        {"GAME.SMC.", ".bin", "GAME.bin"},
        {"puzzle . ", ".gb", "puzzle.gb"},
        {"roms\\..", ".gb", "roms\\.gb"},
    };
    if (fixtures::kOnWindows) {
        ExpectDerived(windows);
    } else {
        ExpectDerived(posix);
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
    dir.MakeDirectory("folder");
    EXPECT_TRUE(FileExists(dir / "empty.gb"));
    EXPECT_TRUE(FileExists(dir / "game.gb"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(dir / "folder"));
    EXPECT_FALSE(FileExists(dir / "missing.gb"));
    EXPECT_FALSE(FileExists(dir / "game.gb/inside"));
}

// Windows ignores letter case and drops the dots and blanks that end a name: "GAME." opens
// GAME. POSIX takes every character as typed.
TEST_F(FileExistsTest, NamesAreReadByThePlatformsRules) {
    dir.Write("game.gb", "x");
    for (const char* spelling : {"GAME.GB", "game.gb.", "game.gb ", "game.gb. ."}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(FileExists(dir / spelling), fixtures::kOnWindows);
        EXPECT_EQ(SameExistingFile(dir / "game.gb", dir / spelling), fixtures::kOnWindows);
    }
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
