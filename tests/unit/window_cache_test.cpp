#include "patch/window_cache.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>

#include "temp_dir.hpp"

namespace cartix {
namespace {

using fixtures::Bytes;
using fixtures::TempDir;

constexpr std::size_t kWindow = WindowCache::kWindowSize;

class WindowCacheTest : public ::testing::Test {
  protected:
    TempDir dir;
};

Bytes Pattern(std::size_t size, unsigned factor) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * factor + 3);
    }
    return bytes;
}

// Writes of every size at positions near and far (a little ahead, far ahead, back, past the
// end), cuts and lengthenings, directly and through the cache (roomy, and so small that it is
// written back and emptied again and again), must leave exactly what the same operations on a
// plain byte array leave.
TEST_F(WindowCacheTest, WritesMatchAByteModel) {
    const struct {
        const char* name;
        std::size_t cacheBytes;  // 0: straight to the file
    } setups[] = {
        {"direct", 0},
        {"cached", WindowCache::kDefaultBytes},
        {"cache of two windows", 2 * kWindow},
        {"cache of one window", kWindow},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        Bytes model = Pattern(100000, 7);
        dir.Write("t", model);
        File file;
        WindowCache cache(file, setup.cacheBytes);
        ASSERT_TRUE(setup.cacheBytes == 0 || cache.Reserve());
        ASSERT_EQ(file.Open(dir / "t", AccessMode::ReadWrite), kNoError);
        std::uint64_t position = 0;
        std::mt19937 random(7);
        for (int step = 0; step < 4000; ++step) {
            const unsigned choice = random() % 100;
            if (choice < 2) {
                const std::uint64_t length = random() % 300000;
                ASSERT_EQ(cache.Cut(length), kNoError);
                model.resize(length, 0);
                position = length;
            } else if (choice < 12) {
                position += random() % 300;
            } else if (choice < 18) {
                position = random() % 300000;
            } else {
                const std::size_t size = choice < 19 ? 70000 + random() % 1000 : 1 + random() % 40;
                Bytes bytes(size);
                for (auto& b : bytes) {
                    b = static_cast<std::uint8_t>(random());
                }
                ASSERT_EQ(cache.Write(position, bytes), kNoError);
                if (model.size() < position + size) {
                    model.resize(position + size, 0);
                }
                std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(position));
                position += size;
            }
            ASSERT_EQ(cache.Length(), model.size());
        }
        ASSERT_EQ(cache.Flush(), kNoError);
        ASSERT_EQ(file.Close(), kNoError);
        EXPECT_EQ(dir.Read("t"), model);
    }
}

// Writes front to back keep one window in memory and write each one back when they move past
// it; going back afterwards makes the window anew, and the file must then hold what was
// written there before, and from then on the windows stay cached.
TEST_F(WindowCacheTest, ForwardWritesThenBackwardOnesKeepEveryByte) {
    Bytes model = Pattern(5 * kWindow + 123, 5);
    dir.Write("t", model);
    File file;
    WindowCache cache(file);
    ASSERT_TRUE(cache.Reserve());
    ASSERT_EQ(file.Open(dir / "t", AccessMode::ReadWrite), kNoError);
    const auto write = [&](std::uint64_t at, std::size_t size, std::uint8_t value) {
        ASSERT_EQ(cache.Write(at, Bytes(size, value)), kNoError);
        if (model.size() < at + size) {
            model.resize(at + size, 0);
        }
        std::fill_n(model.begin() + static_cast<long>(at), size, value);
    };
    // Forward, across window edges and past the end.
    for (std::uint64_t at = 100; at < 6 * kWindow; at += 7919) {
        write(at, 300, static_cast<std::uint8_t>(at >> 8));
    }
    // Back into windows already written back, then forward and back again.
    write(kWindow + 5, 10, 0xA1);
    write(4 * kWindow - 3, 10, 0xA2);
    write(20, 10, 0xA3);
    ASSERT_EQ(cache.Cut(3 * kWindow + 50), kNoError);
    model.resize(3 * kWindow + 50);
    write(2 * kWindow, 10, 0xA4);
    ASSERT_EQ(cache.Flush(), kNoError);
    ASSERT_EQ(file.Close(), kNoError);
    EXPECT_EQ(dir.Read("t"), model);
}

// The cases that could bring old bytes back: a cut inside a cached window and growth over it
// again, a cut below a window that was written before it, and windows that were evicted and are
// touched anew after the file changed under them.
TEST_F(WindowCacheTest, CachedWindowsKeepNoBytesFromBeyondACut) {
    const struct {
        const char* name;
        std::size_t cacheBytes;
    } caches[] = {{"roomy", WindowCache::kDefaultBytes}, {"one window", kWindow}};
    for (const auto& setup : caches) {
        SCOPED_TRACE(setup.name);
        dir.Write("t", Bytes(3 * kWindow, 0xEE));
        File file;
        WindowCache cache(file, setup.cacheBytes);
        ASSERT_TRUE(cache.Reserve());
        ASSERT_EQ(file.Open(dir / "t", AccessMode::ReadWrite), kNoError);
        const std::array<std::uint8_t, 2> mark{1, 2};
        const auto writeAt = [&](std::uint64_t at) { ASSERT_EQ(cache.Write(at, mark), kNoError); };
        writeAt(kWindow + 10);      // the middle window
        writeAt(2 * kWindow + 10);  // and the last one
        ASSERT_EQ(cache.Cut(kWindow + 100), kNoError);
        writeAt(kWindow + 200);      // over the cut, in the window it fell in
        writeAt(2 * kWindow + 300);  // in the window that the cut dropped
        writeAt(20);                 // a window of its own: with one, the others are evicted
        ASSERT_EQ(cache.Flush(), kNoError);
        ASSERT_EQ(file.Close(), kNoError);

        Bytes expected(2 * kWindow + 302, 0);
        std::fill_n(expected.begin(), kWindow + 100, 0xEE);
        for (const std::uint64_t at :
             {kWindow + 10, kWindow + 200, 2 * kWindow + 300, std::uint64_t{20}}) {
            expected[at] = 1;
            expected[at + 1] = 2;
        }
        EXPECT_EQ(dir.Read("t"), expected);
    }
}

// Only the bytes that were written go back: what another writer changed in the file between
// and around them while they were cached stays, bytes it appended stay, and a file it cut
// short meanwhile gets the written runs one by one, with nothing between them but what the
// system fills a gap with.
TEST_F(WindowCacheTest, BytesNotWrittenAreLeftAsTheFileHoldsThem) {
    const std::array<std::uint8_t, 3> mark{1, 2, 3};
    for (const bool cutMeanwhile : {false, true}) {
        SCOPED_TRACE(cutMeanwhile ? "cut meanwhile" : "changed meanwhile");
        Bytes model = Pattern(2 * kWindow, 3);
        dir.Write("t", model);
        File file;
        WindowCache cache(file);
        ASSERT_TRUE(cache.Reserve());
        ASSERT_EQ(file.Open(dir / "t", AccessMode::ReadWrite), kNoError);
        // Backward, so that both windows stay cached.
        for (const std::uint64_t at : {kWindow + 7, std::uint64_t{10}, std::uint64_t{5000}}) {
            ASSERT_EQ(cache.Write(at, mark), kNoError);
        }
        // The other writer.
        File other;
        ASSERT_EQ(other.Open(dir / "t", AccessMode::ReadWrite), kNoError);
        if (cutMeanwhile) {
            ASSERT_EQ(other.SetPosition(100), kNoError);
            ASSERT_EQ(other.CutHere(), kNoError);
            model.resize(100);
            model.resize(kWindow + 10, 0);
        } else {
            const Bytes changed(3000, 0x55);
            ASSERT_EQ(other.SetPosition(1000), kNoError);
            ASSERT_EQ(other.Write(changed), kNoError);
            ASSERT_EQ(other.SetPosition(2 * kWindow), kNoError);
            ASSERT_EQ(other.Write(changed), kNoError);
            std::fill_n(model.begin() + 1000, changed.size(), 0x55);
            model.insert(model.end(), changed.begin(), changed.end());
        }
        ASSERT_EQ(other.Close(), kNoError);
        for (const std::uint64_t at : {std::uint64_t{10}, std::uint64_t{5000}, kWindow + 7}) {
            std::copy(mark.begin(), mark.end(), model.begin() + static_cast<long>(at));
        }
        ASSERT_EQ(cache.Flush(), kNoError);
        ASSERT_EQ(file.Close(), kNoError);
        EXPECT_EQ(dir.Read("t"), model);
    }
}

// The merge of written bytes into the file's, sixteen at a time, must give what the byte at a time
// merge gives: for groups of no bits, all bits, single bits, runs across group and half edges and
// random bits, over every span of them, whatever is left outside the span.
TEST(MergeWrittenTest, MatchesTheMergeAByteAtATime) {
    constexpr std::size_t kWords = 40;
    std::mt19937_64 random(11);
    std::array<std::uint64_t, kWords> bits{};
    for (std::size_t word = 0; word < kWords; ++word) {
        const std::uint64_t patterns[] = {0,
                                          ~std::uint64_t{0},
                                          std::uint64_t{1} << (word % 64),
                                          (~std::uint64_t{0} << 5) >> 3,
                                          random(),
                                          random() & random()};
        bits[word] = patterns[word % std::size(patterns)];
    }
    const Bytes written = Pattern(kWords * 64, 5);
    const Bytes file = Pattern(kWords * 64, 11);
    for (std::size_t first = 0; first < kWords; ++first) {
        for (std::size_t last = first; last < kWords; ++last) {
            Bytes fast = file;
            Bytes plain = file;
            MergeWritten(written.data(), bits.data(), fast.data(), first, last);
            MergeWrittenPlain(written.data(), bits.data(), plain.data(), first, last);
            ASSERT_EQ(fast, plain) << "groups " << first << " to " << last;
        }
    }
}

// Writes that make the file grow go out at once, in the order made; on a full device the first
// of them reports the failure.
TEST_F(WindowCacheTest, GrowthGoesOutAtOnce) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here (the end-to-end tests use a file-size limit instead)";
    }
    const std::array<std::uint8_t, 3> bytes{1, 2, 3};
    File file;
    WindowCache cache(file);
    ASSERT_TRUE(cache.Reserve());
    ASSERT_EQ(file.Create("/dev/full"), kNoError);
    EXPECT_EQ(cache.Write(0, bytes), kShortWrite);
    EXPECT_EQ(cache.Flush(), kNoError);
    EXPECT_EQ(file.Close(), kNoError);
}

}  // namespace
}  // namespace cartix
