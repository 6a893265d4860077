#include "patch/ips.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ips_model.hpp"
#include "temp_dir.hpp"

namespace cartix {
namespace {

using namespace std::string_view_literals;
using fixtures::Bytes;
using fixtures::ToBytes;

// What the pure routines make of a patch (magic included) on a target: the target's bytes
// after it, the length, and whether the patch was whole. Only the planned pages are taken from
// the target and given back, so a byte written outside them shows as a wrong byte.
struct Applied {
    Bytes target;
    bool whole = false;
};

Applied ApplyInMemory(const Bytes& patch, const Bytes& target) {
    const std::span<const std::uint8_t> records = std::span(patch).subspan(kIpsMagicSize);
    const IpsPlan plan = PlanIpsRecords(records);
    if (!plan.whole) {
        return {target, false};
    }
    Bytes pages(IpsPagesSize(plan), 0);
    std::size_t at = 0;
    for (const IpsPageRun& run : plan.runs) {
        for (std::size_t i = 0; i < run.count * kIpsPageSize; ++i) {
            const std::size_t offset = run.first * kIpsPageSize + i;
            pages[at + i] = offset < target.size() ? target[offset] : 0;
        }
        at += run.count * kIpsPageSize;
    }
    // A piece at a time, as the command makes them.
    at = 0;
    for (const IpsPageRun& run : plan.runs) {
        const std::size_t start = run.first * kIpsPageSize;
        const std::size_t end = start + run.count * kIpsPageSize;
        for (std::size_t from = start; from < end;
             from = std::min(end, (from / kIpsPieceSize + 1) * kIpsPieceSize)) {
            const std::size_t to = std::min(end, (from / kIpsPieceSize + 1) * kIpsPieceSize);
            WriteIpsRecords(records, plan, from,
                            std::span(pages).subspan(at + from - start, to - from));
        }
        at += run.count * kIpsPageSize;
    }
    Bytes result = target;
    result.resize(IpsResultLength(plan, target.size()), 0);
    at = 0;
    for (const IpsPageRun& run : plan.runs) {
        for (std::size_t i = 0; i < run.count * kIpsPageSize; ++i) {
            const std::size_t offset = run.first * kIpsPageSize + i;
            if (offset < result.size()) {
                result[offset] = pages[at + i];
            }
        }
        at += run.count * kIpsPageSize;
    }
    return {result, true};
}

// The reference: the patch applied by the plain model of the rules the tests share; a patch
// that is cut off leaves the target as it was.
struct ModelResult {
    Bytes target;
    bool cutOff = false;
};

ModelResult ApplyByModel(const Bytes& patch, const Bytes& target) {
    const std::optional<Bytes> applied = fixtures::ApplyIpsModel(patch, target);
    return applied ? ModelResult{*applied, false} : ModelResult{target, true};
}

// Big-endian field bytes, for patches built in a loop.
std::string Field(std::uint32_t value, int width) {
    std::string bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<char>((i * 7 + seed) % 251));
    }
    return bytes;
}

constexpr std::string_view kTarget = "abcdefghijklmnop";

TEST(IpsRecordsTest, AppliesEachKindOfRecord) {
    const struct {
        const char* name;
        std::string_view patch;
        std::string_view target;
    } cases[] = {
        {"magic only", "PATCH"sv, kTarget},
        {"end marker only", "PATCHEOF"sv, kTarget},
        {"record inside", "PATCH\0\0\x02\0\x03XYZEOF"sv, "abXYZfghijklmnop"sv},
        {"run inside", "PATCH\0\0\x04\0\0\0\x03*EOF"sv, "abcd***hijklmnop"sv},
        {"empty run, then a record", "PATCH\0\0\x01\0\0\0\0*\0\0\x05\0\x01!EOF"sv,
         "abcde!ghijklmnop"sv},
        {"empty run past the end grows nothing", "PATCH\0\0\x40\0\0\0\0*"sv, kTarget},
        {"later record overwrites",
         "PATCH\0\0\0\0\x04"
         "1234\0\0\x02\0\x02ZZEOF"sv,
         "12ZZefghijklmnop"sv},
        {"record runs past the end", "PATCH\0\0\x0E\0\x03XYZEOF"sv, "abcdefghijklmnXYZ"sv},
        {"record past the end", "PATCH\0\0\x12\0\x01QEOF"sv, "abcdefghijklmnop\0\0Q"sv},
        {"record at the end", "PATCH\0\0\x10\0\x01QEOF"sv, "abcdefghijklmnopQ"sv},
        {"run past the end", "PATCH\0\0\x11\0\0\0\x02#EOF"sv, "abcdefghijklmnop\0##"sv},
        {"no end marker", "PATCH\0\0\x02\0\x01X\0\0\x03\0\0\0\x01Y"sv, "abXYefghijklmnop"sv},
        {"new length shortens, the rest unread", "PATCH\0\0\x01\0\x01XEOF\0\0\x04\0\0\x09\0\x01Z"sv,
         "aXcd"sv},
        {"new length lengthens", "PATCHEOF\0\0\x14"sv, "abcdefghijklmnop\0\0\0\0"sv},
        {"new length 0", "PATCHEOF\0\0\0"sv, ""sv},
        {"new length after growth", "PATCH\0\0\x20\0\x01QEOF\0\0\x12"sv, "abcdefghijklmnop\0\0"sv},
        // "EOF", then what would be a record's size and data is taken as the new length 0x358.
        {"offset spelling EOF", "PATCHEOF\0\x03XYZ"sv,
         std::string_view("abcdefghijklmnop\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Applied applied = ApplyInMemory(ToBytes(c.patch), ToBytes(kTarget));
        Bytes expected = ToBytes(c.target);
        if (std::string_view(c.name) == "offset spelling EOF") {
            expected.resize(0x358, 0);
        }
        EXPECT_TRUE(applied.whole);
        EXPECT_EQ(applied.target, expected);
        EXPECT_EQ(ApplyByModel(ToBytes(c.patch), ToBytes(kTarget)).target, expected);
    }
}

// A patch cut off inside a field is not whole, and the plan holds nothing to apply.
TEST(IpsRecordsTest, CutOffPatchIsNotWhole) {
    for (const std::string_view patch :
         {"PATCH\0\0"sv, "PATCHEO"sv, "PATCH\0\0\x02\0"sv, "PATCH\0\0\x02\0\x03"sv,
          "PATCH\0\0\x02\0\x03XY"sv, "PATCH\0\0\x12\0\x02Q"sv, "PATCH\0\0\x02\0\0\0"sv,
          "PATCH\0\0\x02\0\0\0\x03"sv, "PATCHEOF\0\0"sv, "PATCH\0\0\x01\0\x01X\0\0\x05\0"sv}) {
        SCOPED_TRACE(patch.size());
        const IpsPlan plan = PlanIpsRecords(ToBytes(patch.substr(kIpsMagicSize)));
        EXPECT_FALSE(plan.whole);
        EXPECT_TRUE(plan.runs.empty());
        EXPECT_EQ(plan.end, 0u);
        EXPECT_FALSE(plan.newLength);
    }
}

// The plan names exactly the pages that records write, joined where they touch, and the end of
// the furthest byte; records at the last offsets reach past 16 MB.
TEST(IpsRecordsTest, PlanNamesThePagesWritten) {
    const std::string patch = Field(0x0FFF, 3) + Field(2, 2) + "ab" +                     // 0, 1
                              Field(0x5000, 3) + Field(0, 2) + Field(0x2001, 2) + "x" +   // 5-7
                              Field(0x3000, 3) + Field(1, 2) + "c" +                      // 3
                              Field(0xFFFFFF, 3) + Field(0, 2) + Field(0xFFFF, 2) + "y";  // last
    const IpsPlan plan = PlanIpsRecords(ToBytes(patch));
    ASSERT_TRUE(plan.whole);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {0, 2}, {3, 1}, {5, 3}, {0xFFF, 17}};
    ASSERT_EQ(plan.runs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan.runs[i].first, expected[i].first);
        EXPECT_EQ(plan.runs[i].count, expected[i].second);
    }
    EXPECT_EQ(plan.end, kIpsReach);
    EXPECT_EQ(IpsPagesSize(plan), (2 + 1 + 3 + 17) * kIpsPageSize);
    EXPECT_EQ(IpsResultLength(plan, 0x2000000), 0x2000000u);
    EXPECT_EQ(IpsResultLength(plan, 100), kIpsReach);
}

// Every prefix of a patch with each kind of record, against the byte-at-a-time model.
TEST(IpsRecordsTest, EveryPrefixMatchesTheModel) {
    const std::string patch = "PATCH" + Field(3, 3) + Field(4, 2) + "WXYZ" + Field(0x14, 3) +
                              Field(0, 2) + Field(3, 2) + "#" + Field(8, 3) + Field(0, 2) +
                              Field(0, 2) + "!" + Field(0x18, 3) + Field(2, 2) + "QR" + "EOF" +
                              Field(0x1C, 3) + "junk";
    for (std::size_t length = 5; length <= patch.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes prefix = ToBytes(std::string_view(patch).substr(0, length));
        const ModelResult model = ApplyByModel(prefix, ToBytes(kTarget));
        const Applied applied = ApplyInMemory(prefix, ToBytes(kTarget));
        EXPECT_EQ(applied.whole, !model.cutOff);
        EXPECT_EQ(applied.target, model.target);
    }
}

// Records and runs larger than a page, across page edges and out of order, over a target
// larger than the pages they write, cut off at and around the page edges.
TEST(IpsRecordsTest, LargeRecordsMatchTheModel) {
    const std::string first = Field(0x100, 3) + Field(10000, 2);
    const std::string second = Field(0x30000, 3) + Field(0, 2) + Field(65535, 2) + "\xA5";
    const std::string third = Field(0x1FFF0, 3) + Field(65535, 2);
    const std::string patch = "PATCH" + first + Pattern(10000, 1) + second + third +
                              Pattern(65535, 2) + Field(0x100, 3) + Field(3, 2) + "xyz" +
                              Field(0x40FFF, 3) + Field(2, 2) + "pq";
    const Bytes target = ToBytes(Pattern(200000, 3));
    std::vector<std::size_t> cuts = {patch.size()};
    for (std::size_t near = 5; near < patch.size(); near += 4093) {
        cuts.push_back(near);
    }
    for (const std::size_t length : cuts) {
        SCOPED_TRACE(length);
        const Bytes prefix = ToBytes(std::string_view(patch).substr(0, length));
        const ModelResult model = ApplyByModel(prefix, target);
        const Applied applied = ApplyInMemory(prefix, target);
        EXPECT_EQ(applied.whole, !model.cutOff);
        EXPECT_TRUE(applied.target == model.target);
    }
}

// Records that follow each other in one piece of the target are named together in its index:
// stretches of them, broken by records in another piece, by a record across a piece's edge and
// by empty runs, each writing over the one before, against the model.
TEST(IpsRecordsTest, RecordsTakenInStretchesKeepTheirOrder) {
    const auto record = [](std::uint32_t offset, std::string_view data) {
        return Field(offset, 3) + Field(static_cast<std::uint32_t>(data.size()), 2) +
               std::string(data);
    };
    const auto run = [](std::uint32_t offset, std::uint32_t count, char value) {
        return Field(offset, 3) + Field(0, 2) + Field(count, 2) + value;
    };
    const std::uint32_t edge = kIpsPieceSize;
    const std::string patch = "PATCH" + record(10, "aaaa") + record(12, "bb") + run(11, 2, '#') +
                              record(edge + 5, "cc") + record(13, "d") + run(20, 0, '!') +
                              record(14, "ee") + record(edge - 2, "ffff") + record(edge, "g") +
                              record(edge + 6, "hhh") + run(edge + 1, 0, '?') +
                              record(edge - 1, "ii") + record(9, "j") + "EOF";
    const Bytes target = ToBytes(Pattern(2 * kIpsPieceSize, 4));
    const ModelResult model = ApplyByModel(ToBytes(patch), target);
    const Applied applied = ApplyInMemory(ToBytes(patch), target);
    EXPECT_TRUE(applied.whole);
    EXPECT_TRUE(applied.target == model.target);
}

}  // namespace
}  // namespace cartix
