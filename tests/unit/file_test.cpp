#include "common/file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "temp_dir.hpp"

namespace cartix {
namespace {

using fixtures::Bytes;
using fixtures::TempDir;

class FileTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(FileTest, ShortReadStoresWhatItGotAndReports100) {
    dir.Write("f", "abc");
    File file;
    ASSERT_EQ(file.Open(dir / "f", AccessMode::ReadOnly), kNoError);
    ASSERT_EQ(file.SetPosition(1), kNoError);
    std::array<std::uint8_t, 5> buffer;
    // The filler shows which bytes the read left alone: from position 1 of "abc" only 2 of the 5
    // asked for exist, so three dots must remain.
    buffer.fill('.');
    EXPECT_EQ(file.ReadExactly(buffer), kShortRead);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "bc...");
    EXPECT_EQ(file.Position(), 3u);
    EXPECT_TRUE(file.AtEnd());
    // At the end of the file ReadUpTo reports a count of 0 without an error, where ReadExactly
    // reports a short read.
    const ReadResult more = file.ReadUpTo(buffer);
    EXPECT_EQ(more.count, 0u);
    EXPECT_EQ(more.error, kNoError);
    EXPECT_EQ(file.Close(), kNoError);
}

TEST_F(FileTest, OperationsOnAFileThatIsNotOpenReport103) {
    File file;
    std::array<std::uint8_t, 1> byte{};
    EXPECT_EQ(file.ReadExactly(byte), kFileNotOpen);
    EXPECT_EQ(file.ReadUpTo(byte).error, kFileNotOpen);
    EXPECT_EQ(file.Write(byte), kFileNotOpen);
    EXPECT_EQ(file.SetPosition(4), kFileNotOpen);
    EXPECT_EQ(file.CutHere(), kFileNotOpen);
    EXPECT_EQ(file.Close(), kFileNotOpen);
    // Position and Length have no error to return, so without an open file they give 0.
    EXPECT_EQ(file.Position(), 0u);
    EXPECT_EQ(file.Length(), 0u);
}

TEST_F(FileTest, OpenFailuresCarryTheirNumbers) {
    dir.Write("f", "x");
    dir.MakeDirectory("folder");
    // A missing folder on the way is "path not found" on Windows; POSIX knows no such
    // difference (ENOENT).
    const IoError missingFolder = fixtures::kOnWindows ? kPathNotFound : kFileNotFound;
    // One object goes through all the failures in turn; none of them may leave it open.
    File file;
    EXPECT_EQ(file.Open(dir / "missing", AccessMode::ReadOnly), kFileNotFound);
    EXPECT_EQ(file.Open(dir / "nodir/f", AccessMode::ReadOnly), missingFolder);
    // "f" exists but is a plain file, so as a folder on the way it gives "path not found" on both
    // platforms.
    EXPECT_EQ(file.Open(dir / "f/x", AccessMode::ReadOnly), kPathNotFound);
    EXPECT_EQ(file.Open(dir / "folder", AccessMode::ReadOnly), kAccessDenied);
    EXPECT_EQ(file.Create(dir / "folder"), kAccessDenied);
    EXPECT_EQ(file.Create(dir / "nodir/out"), missingFolder);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, FullDiskIsAShortWrite) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here (the end-to-end tests use a file-size limit instead)";
    }
    const std::array<std::uint8_t, 3> bytes{1, 2, 3};
    File direct;
    // Opening /dev/full succeeds and writing to it fails for lack of space, so the error has to
    // come from Write itself.
    ASSERT_EQ(direct.Create("/dev/full"), kNoError);
    EXPECT_EQ(direct.Write(bytes), kShortWrite);
}

// Names of more than 260 characters (the classic Windows limit) reach the file like short ones.
TEST_F(FileTest, LongNamesWorkLikeShortOnes) {
    std::string folder = dir.Path();
    for (int depth = 0; depth < 4; ++depth) {
        folder += "/" + std::string(70, static_cast<char>('a' + depth));
        // create_directory makes only the last folder of a path, so each level is made before the
        // next is added. Four levels add 4 * 71 = 284 characters to the temporary path.
        std::filesystem::create_directory(folder);
    }
    const std::string name = folder + "/GAME.GB";
    ASSERT_GT(name.size(), 300u);
    File file;
    ASSERT_EQ(file.Create(name), kNoError);
    const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
    ASSERT_EQ(file.Write(bytes), kNoError);
    ASSERT_EQ(file.Close(), kNoError);
    ASSERT_EQ(file.Open(name, AccessMode::ReadWrite), kNoError);
    EXPECT_EQ(file.Length(), 4u);
    // CutHere is called at position 2; the two bytes in front of it must still read back.
    ASSERT_EQ(file.SetPosition(2), kNoError);
    EXPECT_EQ(file.CutHere(), kNoError);
    std::array<std::uint8_t, 2> back{};
    ASSERT_EQ(file.SetPosition(0), kNoError);
    EXPECT_EQ(file.ReadExactly(back), kNoError);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(file.Close(), kNoError);
    // The second spelling leaves the innermost folder, whose name is 70 times "d", and enters it
    // again: another string for the same file.
    EXPECT_TRUE(SameExistingFile(name, folder + "/../" + std::string(70, 'd') + "/GAME.GB"));
}

// Another handle on the file, reading or writing, does not keep the program out of it.
TEST_F(FileTest, FilesOpenElsewhereCanBeOpened) {
    dir.Write("f", "abc");
    File first;
    // All three objects live to the end of the test, so the later opens meet handles that are
    // still held.
    ASSERT_EQ(first.Open(dir / "f", AccessMode::ReadWrite), kNoError);
    File second;
    EXPECT_EQ(second.Open(dir / "f", AccessMode::ReadWrite), kNoError);
    File third;
    EXPECT_EQ(third.Open(dir / "f", AccessMode::ReadOnly), kNoError);
}

// Locks of two openings of one file, as two runs would hold them: readers beside readers, a
// writer alone. The lock holds from the first opening to Close, across Reopen, and the file
// reopened for writing is written through it.
TEST_F(FileTest, ALockHoldsFromTheFirstOpeningToClose) {
    dir.Write("f", "abc");
    const struct {
        LockKind held;
        LockKind asked;
        IoError answer;
    } cases[] = {
        {LockKind::Shared, LockKind::Shared, kNoError},
        {LockKind::Shared, LockKind::Exclusive, kFileInUse},
        {LockKind::Exclusive, LockKind::Shared, kFileInUse},
    };
    for (const auto& c : cases) {
        File first;
        File other;
        ASSERT_EQ(first.Open(dir / "f", AccessMode::ReadOnly), kNoError);
        ASSERT_EQ(first.Lock(c.held), kNoError);
        ASSERT_EQ(other.Open(dir / "f", AccessMode::ReadOnly), kNoError);
        EXPECT_EQ(other.Lock(c.asked), c.answer);
    }

    File first;
    File other;
    ASSERT_EQ(first.Open(dir / "f", AccessMode::ReadOnly), kNoError);
    ASSERT_EQ(first.Lock(LockKind::Exclusive), kNoError);
    ASSERT_EQ(first.Reopen(dir / "f", AccessMode::ReadWrite), kNoError);
    ASSERT_EQ(other.Open(dir / "f", AccessMode::ReadOnly), kNoError);
    EXPECT_EQ(other.Lock(LockKind::Shared), kFileInUse);
    const std::array<std::uint8_t, 1> x{'x'};
    EXPECT_EQ(first.Write(x), kNoError);
    EXPECT_EQ(first.Close(), kNoError);
    EXPECT_EQ(other.Lock(LockKind::Exclusive), kNoError);
    EXPECT_EQ(dir.Read("f"), (Bytes{'x', 'b', 'c'}));
}

TEST_F(FileTest, SmallAndLargeReadsInterleaveCorrectly) {
    Bytes content(300000);
    for (std::size_t i = 0; i < content.size(); ++i) {
        // i * 31 alone repeats every 256 bytes; the shifted term adds 1 per 512 bytes, so data
        // read 512 bytes off does not match.
        content[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
    }
    dir.Write("big", content);
    File file;
    ASSERT_EQ(file.Open(dir / "big", AccessMode::ReadOnly), kNoError);
    EXPECT_EQ(file.Length(), content.size());
    Bytes seen;
    std::size_t sizes[] = {1, 1, 8192, 3, 65536, 1, 40000, 7};
    for (std::size_t turn = 0; !file.AtEnd(); ++turn) {
        Bytes chunk(sizes[turn % std::size(sizes)]);
        const ReadResult got = file.ReadUpTo(chunk);
        ASSERT_EQ(got.error, kNoError);
        // Only the bytes reported are kept, as the last read can be shorter than its chunk.
        seen.insert(seen.end(), chunk.begin(), chunk.begin() + static_cast<long>(got.count));
        // Two rounds of the eight sizes take 227482 bytes. If reads come back full, turn 20 asks
        // for 65536 and gets the last 64321, so the jump goes to the end of the file and AtEnd
        // must still hold after it.
        if (turn == 20) {
            ASSERT_EQ(file.SetPosition(seen.size()), kNoError);  // a no-op jump
        }
    }
    EXPECT_EQ(seen, content);
}

}  // namespace
}  // namespace cartix
