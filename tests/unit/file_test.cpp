#include "common/file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>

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
    buffer.fill('.');
    EXPECT_EQ(file.ReadExactly(buffer), kShortRead);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "bc...");
    EXPECT_EQ(file.Position(), 3u);
    EXPECT_TRUE(file.AtEnd());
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
    EXPECT_EQ(file.Position(), 0u);
    EXPECT_EQ(file.Length(), 0u);
}

TEST_F(FileTest, OpenFailuresCarryTheirNumbers) {
    dir.Write("f", "x");
    dir.MakeDirectory("folder");
    // A missing folder on the way is "path not found" on Windows; POSIX knows no such
    // difference (ENOENT).
    const IoError missingFolder = fixtures::kOnWindows ? kPathNotFound : kFileNotFound;
    File file;
    EXPECT_EQ(file.Open(dir / "missing", AccessMode::ReadOnly), kFileNotFound);
    EXPECT_EQ(file.Open(dir / "nodir/f", AccessMode::ReadOnly), missingFolder);
    EXPECT_EQ(file.Open(dir / "f/x", AccessMode::ReadOnly), kPathNotFound);
    EXPECT_EQ(file.Open(dir / "folder", AccessMode::ReadOnly), kAccessDenied);
    EXPECT_EQ(file.Create(dir / "folder"), kAccessDenied);
    EXPECT_EQ(file.Create(dir / "nodir/out"), missingFolder);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, FullDiskIsAShortWriteWithOrWithoutBuffering) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here (the end-to-end tests use a file-size limit instead)";
    }
    const std::array<std::uint8_t, 3> bytes{1, 2, 3};
    File direct;
    ASSERT_EQ(direct.Create("/dev/full"), kNoError);
    EXPECT_EQ(direct.Write(bytes), kShortWrite);
    File buffered;
    ASSERT_EQ(buffered.Create("/dev/full", WriteBuffering::On), kNoError);
    EXPECT_EQ(buffered.Write(bytes), kNoError);  // gathered; the failure shows when it goes out
    EXPECT_EQ(buffered.Close(), kShortWrite);
}

// Writes of every size at positions near and far (a little ahead, far ahead, back, past the
// end), cuts and lengthenings, directly and through the write-back cache (roomy, and so small
// that it is written back and emptied again and again), must leave exactly what the same
// operations on a plain byte array leave.
TEST_F(FileTest, BufferedWritesMatchAByteModel) {
    const struct {
        const char* name;
        WriteBuffering buffering;
        std::size_t cacheBytes;
    } setups[] = {
        {"direct", WriteBuffering::Off, File::kWriteCacheBytes},
        {"cached", WriteBuffering::On, File::kWriteCacheBytes},
        {"cache of two windows", WriteBuffering::On, 2 * File::kWindowSize},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        Bytes model(100000);
        for (std::size_t i = 0; i < model.size(); ++i) {
            model[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        dir.Write("t", model);
        File file(setup.cacheBytes);
        ASSERT_EQ(file.Open(dir / "t", AccessMode::ReadWrite, setup.buffering), kNoError);
        std::mt19937 random(7);
        for (int step = 0; step < 4000; ++step) {
            const unsigned choice = random() % 100;
            if (choice < 2) {
                const std::uint64_t length = random() % 300000;
                ASSERT_EQ(file.SetPosition(length), kNoError);
                ASSERT_EQ(file.CutHere(), kNoError);
                model.resize(length, 0);
            } else if (choice < 12) {
                ASSERT_EQ(file.SetPosition(file.Position() + random() % 300), kNoError);
            } else if (choice < 18) {
                ASSERT_EQ(file.SetPosition(random() % 300000), kNoError);
            } else {
                const std::size_t size = choice < 19 ? 70000 + random() % 1000 : 1 + random() % 40;
                Bytes bytes(size);
                for (auto& b : bytes) {
                    b = static_cast<std::uint8_t>(random());
                }
                const std::uint64_t at = file.Position();
                ASSERT_EQ(file.Write(bytes), kNoError);
                if (model.size() < at + size) {
                    model.resize(at + size, 0);
                }
                std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(at));
            }
            ASSERT_EQ(file.Length(), model.size());
        }
        ASSERT_EQ(file.Close(), kNoError);
        EXPECT_EQ(dir.Read("t"), model);
    }
}

// Writes front to back keep one window in memory and write each one back when they move past
// it; going back afterwards fills the window again from the file, which must then hold what
// was written there, and from then on the windows stay cached.
TEST_F(FileTest, ForwardWritesThenBackwardOnesKeepEveryByte) {
    const std::size_t window = File::kWindowSize;
    Bytes model(5 * window + 123);
    for (std::size_t i = 0; i < model.size(); ++i) {
        model[i] = static_cast<std::uint8_t>(i * 5 + 1);
    }
    dir.Write("t", model);
    File file;
    ASSERT_EQ(file.Open(dir / "t", AccessMode::ReadWrite, WriteBuffering::On), kNoError);
    const auto write = [&](std::uint64_t at, std::size_t size, std::uint8_t value) {
        ASSERT_EQ(file.SetPosition(at), kNoError);
        ASSERT_EQ(file.Write(Bytes(size, value)), kNoError);
        if (model.size() < at + size) {
            model.resize(at + size, 0);
        }
        std::fill_n(model.begin() + static_cast<long>(at), size, value);
    };
    // Forward, across window edges and past the end.
    for (std::uint64_t at = 100; at < 6 * window; at += 7919) {
        write(at, 300, static_cast<std::uint8_t>(at >> 8));
    }
    // Back into windows already written back, then forward and back again.
    write(window + 5, 10, 0xA1);
    write(4 * window - 3, 10, 0xA2);
    write(20, 10, 0xA3);
    ASSERT_EQ(file.SetPosition(3 * window + 50), kNoError);
    ASSERT_EQ(file.CutHere(), kNoError);
    model.resize(3 * window + 50);
    write(2 * window, 10, 0xA4);
    ASSERT_EQ(file.Close(), kNoError);
    EXPECT_EQ(dir.Read("t"), model);
}

// The cache against the cases that could bring old bytes back: a cut inside a cached window
// and growth over it again, a cut below a window that was filled before it, and windows that
// were evicted and are touched anew after the file changed under them.
TEST_F(FileTest, CachedWindowsKeepNoBytesFromBeyondACut) {
    const std::uint64_t window = File::kWindowSize;
    const struct {
        const char* name;
        std::size_t cacheBytes;
    } caches[] = {{"roomy", File::kWriteCacheBytes}, {"one window", window}};
    for (const auto& cache : caches) {
        SCOPED_TRACE(cache.name);
        dir.Write("t", Bytes(3 * window, 0xEE));
        File file(cache.cacheBytes);
        ASSERT_EQ(file.Open(dir / "t", AccessMode::ReadWrite, WriteBuffering::On), kNoError);
        const std::array<std::uint8_t, 2> mark{1, 2};
        const auto writeAt = [&](std::uint64_t at) {
            ASSERT_EQ(file.SetPosition(at), kNoError);
            ASSERT_EQ(file.Write(mark), kNoError);
        };
        writeAt(window + 10);      // fills the middle window
        writeAt(2 * window + 10);  // and the last one
        ASSERT_EQ(file.SetPosition(window + 100), kNoError);
        ASSERT_EQ(file.CutHere(), kNoError);
        writeAt(window + 200);      // over the cut, in the window it fell in
        writeAt(2 * window + 300);  // in the window that the cut dropped
        writeAt(20);                // a window of its own: with one, the others are evicted
        ASSERT_EQ(file.Close(), kNoError);

        Bytes expected(2 * window + 302, 0);
        std::fill_n(expected.begin(), window + 100, 0xEE);
        for (const std::uint64_t at :
             {window + 10, window + 200, 2 * window + 300, std::uint64_t{20}}) {
            expected[at] = 1;
            expected[at + 1] = 2;
        }
        EXPECT_EQ(dir.Read("t"), expected);
    }
}

// Names of more than 260 characters (the classic Windows limit) reach the file like short ones.
TEST_F(FileTest, LongNamesWorkLikeShortOnes) {
    std::string folder = dir.Path();
    for (int depth = 0; depth < 4; ++depth) {
        folder += "/" + std::string(70, static_cast<char>('a' + depth));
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
    ASSERT_EQ(file.SetPosition(2), kNoError);
    EXPECT_EQ(file.CutHere(), kNoError);
    std::array<std::uint8_t, 2> back{};
    ASSERT_EQ(file.SetPosition(0), kNoError);
    EXPECT_EQ(file.ReadExactly(back), kNoError);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(file.Close(), kNoError);
    EXPECT_TRUE(SameExistingFile(name, folder + "/../" + std::string(70, 'd') + "/GAME.GB"));
}

// Another handle on the file, reading or writing, does not keep the program out of it.
TEST_F(FileTest, FilesOpenElsewhereCanBeOpened) {
    dir.Write("f", "abc");
    File first;
    ASSERT_EQ(first.Open(dir / "f", AccessMode::ReadWrite), kNoError);
    File second;
    EXPECT_EQ(second.Open(dir / "f", AccessMode::ReadWrite), kNoError);
    File third;
    EXPECT_EQ(third.Open(dir / "f", AccessMode::ReadOnly), kNoError);
}

TEST_F(FileTest, SmallAndLargeReadsInterleaveCorrectly) {
    Bytes content(300000);
    for (std::size_t i = 0; i < content.size(); ++i) {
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
        seen.insert(seen.end(), chunk.begin(), chunk.begin() + static_cast<long>(got.count));
        if (turn == 20) {
            ASSERT_EQ(file.SetPosition(seen.size()), kNoError);  // a no-op jump
        }
    }
    EXPECT_EQ(seen, content);
}

}  // namespace
}  // namespace cartix
