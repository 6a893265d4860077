#include "patch/ips.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.hpp"

namespace cartix {
namespace {

using namespace std::string_view_literals;
using fixtures::Bytes;
using fixtures::TempDir;
using fixtures::ToBytes;

// What a patch pass left: the target's bytes, the failure pending afterwards, and how far the
// patch was read.
struct Applied {
    Bytes target;
    IoError error = kNoError;
    std::uint64_t patchRead = 0;
};

class IpsRecordsTest : public ::testing::Test {
  protected:
    // Applies the records of `patch` (magic included) to a file holding `target`, with the files
    // opened as the command opens them.
    Applied Apply(const Bytes& patch, const Bytes& target) const {
        dir.Write("patch.ips", patch);
        dir.Write("target", target);
        return ApplyTo(dir / "target");
    }

    // Checks the records of `patch` (magic included) as the command does before it opens the
    // target: how the walk ended, the failure it left pending, and how far it got.
    struct Checked {
        IpsRecordsEnd end = IpsRecordsEnd::Whole;
        IoError error = kNoError;
        std::uint64_t patchRead = 0;
    };
    Checked Check(const Bytes& patch) const {
        dir.Write("patch.ips", patch);
        TakeIoError();
        File patchFile;
        Defer(patchFile.Open(dir / "patch.ips", AccessMode::ReadOnly));
        Defer(patchFile.SetPosition(5));
        Checked checked;
        checked.end = CheckIpsRecords(patchFile);
        checked.patchRead = patchFile.Position();
        Defer(patchFile.Close());
        checked.error = TakeIoError();
        return checked;
    }

    Applied ApplyTo(const std::string& targetName) const {
        TakeIoError();
        File patchFile;
        File targetFile;
        Defer(patchFile.Open(dir / "patch.ips", AccessMode::ReadOnly));
        Defer(patchFile.SetPosition(5));
        WindowCache cache(targetFile);
        EXPECT_TRUE(cache.Reserve());
        Defer(targetFile.Open(targetName, AccessMode::ReadWrite));
        ApplyIpsRecords(patchFile, cache);
        Applied applied;
        applied.patchRead = patchFile.Position();
        Defer(patchFile.Close());
        Defer(targetFile.Close());
        applied.error = TakeIoError();
        if (dir.Exists("target")) {
            applied.target = dir.Read("target");
        }
        return applied;
    }

    TempDir dir;
};

// The reference: the patch applied one byte at a time to a byte array.
struct ModelResult {
    Bytes target;
    bool cutOff = false;
};

ModelResult ApplyByModel(const Bytes& patch, Bytes target) {
    std::size_t at = 5;
    const auto field = [&](std::size_t width, std::uint32_t& value) {
        if (patch.size() - at < width) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value = value * 256 + patch[at++];
        }
        return true;
    };
    const auto put = [&](std::size_t position, std::uint8_t byte) {
        if (position >= target.size()) {
            target.resize(position + 1, 0);
        }
        target[position] = byte;
    };
    while (at < patch.size()) {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        if (!field(3, offset)) {
            return {target, true};
        }
        if (offset == 0x454F46) {
            std::uint32_t length = 0;
            if (at == patch.size()) {
                break;
            }
            if (!field(3, length)) {
                return {target, true};
            }
            target.resize(length, 0);
            break;
        }
        if (!field(2, size)) {
            return {target, true};
        }
        if (size > 0) {
            for (std::uint32_t i = 0; i < size; ++i) {
                if (at == patch.size()) {
                    return {target, true};
                }
                put(offset + i, patch[at++]);
            }
            continue;
        }
        std::uint32_t length = 0;
        std::uint32_t value = 0;
        if (!field(2, length) || !field(1, value)) {
            return {target, true};
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            put(offset + i, static_cast<std::uint8_t>(value));
        }
    }
    return {target, false};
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

TEST_F(IpsRecordsTest, AppliesEachKindOfRecord) {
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Applied applied = Apply(ToBytes(c.patch), ToBytes(kTarget));
        EXPECT_EQ(applied.target, ToBytes(c.target));
        EXPECT_EQ(applied.error, kNoError);
        EXPECT_EQ(ApplyByModel(ToBytes(c.patch), ToBytes(kTarget)).target, ToBytes(c.target));
        EXPECT_EQ(Check(ToBytes(c.patch)).end, IpsRecordsEnd::Whole);
    }
}

TEST_F(IpsRecordsTest, OffsetSpellingEofIsTheEndMarker) {
    // "EOF", then what would be a record's size and data is taken as the new length 0x000358.
    const Applied applied = Apply(ToBytes("PATCHEOF\0\x03XYZ"sv), ToBytes(kTarget));
    Bytes expected = ToBytes(kTarget);
    expected.resize(0x358, 0);
    EXPECT_EQ(applied.target, expected);
    EXPECT_EQ(applied.error, kNoError);
    EXPECT_EQ(applied.patchRead, 11u);
}

// A patch cut off inside a field: the check finds it, having read the patch to its end. Applied
// all the same (the patch changed after the check), what was whole stays applied, and so do the
// data bytes read before the cut; nothing is taken from the incomplete field.
TEST_F(IpsRecordsTest, CutOffRecordsKeepOnlyWhatWasRead) {
    const struct {
        const char* name;
        std::string_view patch;
        std::string_view target;
    } cases[] = {
        {"in the offset", "PATCH\0\0"sv, kTarget},
        {"in the marker", "PATCHEO"sv, kTarget},
        {"in the size", "PATCH\0\0\x02\0"sv, kTarget},
        {"before the data", "PATCH\0\0\x02\0\x03"sv, kTarget},
        {"in the data", "PATCH\0\0\x02\0\x03XY"sv, "abXYefghijklmnop"sv},
        {"before data past the end", "PATCH\0\0\x20\0\x02"sv, kTarget},
        {"in data past the end", "PATCH\0\0\x12\0\x02Q"sv, "abcdefghijklmnop\0\0Q"sv},
        {"in the run length", "PATCH\0\0\x02\0\0\0"sv, kTarget},
        {"before the run value", "PATCH\0\0\x02\0\0\0\x03"sv, kTarget},
        {"before a run past the end", "PATCH\0\0\x20\0\0\0\x03"sv, kTarget},
        {"in the new length", "PATCHEOF\0\0"sv, kTarget},
        {"after a whole record", "PATCH\0\0\x01\0\x01X\0\0\x05\0"sv, "aXcdefghijklmnop"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Applied applied = Apply(ToBytes(c.patch), ToBytes(kTarget));
        EXPECT_EQ(applied.target, ToBytes(c.target));
        EXPECT_EQ(applied.error, kShortRead);
        EXPECT_EQ(applied.patchRead, c.patch.size());
        const Checked checked = Check(ToBytes(c.patch));
        EXPECT_EQ(checked.end, IpsRecordsEnd::CutShort);
        EXPECT_EQ(checked.error, kShortRead);
        EXPECT_EQ(checked.patchRead, c.patch.size());
    }
}

// Every prefix of a patch with each kind of record, against the byte-at-a-time model.
TEST_F(IpsRecordsTest, EveryPrefixMatchesTheModel) {
    const std::string patch = "PATCH" + Field(3, 3) + Field(4, 2) + "WXYZ" + Field(0x14, 3) +
                              Field(0, 2) + Field(3, 2) + "#" + Field(8, 3) + Field(0, 2) +
                              Field(0, 2) + "!" + Field(0x18, 3) + Field(2, 2) + "QR" + "EOF" +
                              Field(0x1C, 3) + "junk";
    for (std::size_t length = 5; length <= patch.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes prefix = ToBytes(std::string_view(patch).substr(0, length));
        const ModelResult model = ApplyByModel(prefix, ToBytes(kTarget));
        const Applied applied = Apply(prefix, ToBytes(kTarget));
        EXPECT_EQ(applied.target, model.target);
        EXPECT_EQ(applied.error, model.cutOff ? kShortRead : kNoError);
        const Checked checked = Check(prefix);
        EXPECT_EQ(checked.end, model.cutOff ? IpsRecordsEnd::CutShort : IpsRecordsEnd::Whole);
        EXPECT_EQ(checked.error, model.cutOff ? kShortRead : kNoError);
    }
}

// Records and runs far larger than the pieces data moves in, cut off at and around the piece
// boundaries, on a target that is also larger than the file layer's buffers.
TEST_F(IpsRecordsTest, LargeRecordsCutAnywhereMatchTheModel) {
    const std::string first = Field(0x100, 3) + Field(10000, 2);
    const std::string second = Field(0x30000, 3) + Field(0, 2) + Field(65535, 2) + "\xA5";
    const std::string third = Field(0x1FFF0, 3) + Field(65535, 2);
    const std::string patch = "PATCH" + first + Pattern(10000, 1) + second + third +
                              Pattern(65535, 2) + Field(0x100, 3) + Field(3, 2) + "xyz";
    const Bytes target = ToBytes(Pattern(200000, 3));

    std::vector<std::size_t> cuts = {patch.size()};
    const struct {
        std::size_t start;
        std::size_t size;
    } data[] = {{5 + first.size(), 10000},
                {5 + first.size() + 10000 + second.size() + third.size(), 65535}};
    for (const auto& d : data) {
        for (std::size_t piece = 0; piece < d.size; piece += 4096) {
            for (const std::size_t near : {piece, piece + 1, piece + 4095}) {
                cuts.push_back(d.start + std::min(near, d.size - 1));
            }
        }
    }
    for (std::size_t i = 1; i < second.size(); ++i) {
        cuts.push_back(5 + first.size() + 10000 + i);
    }
    for (const std::size_t length : cuts) {
        SCOPED_TRACE(length);
        const Bytes prefix = ToBytes(std::string_view(patch).substr(0, length));
        const ModelResult model = ApplyByModel(prefix, target);
        const Applied applied = Apply(prefix, target);
        EXPECT_TRUE(applied.target == model.target);
        EXPECT_EQ(applied.error, model.cutOff ? kShortRead : kNoError);
        EXPECT_EQ(Check(prefix).end, model.cutOff ? IpsRecordsEnd::CutShort : IpsRecordsEnd::Whole);
    }
}

// The check reads the fields and passes over the data: it stops at the end marker or its new
// length, as the record loop does, and leaves no failure behind for a whole patch.
TEST_F(IpsRecordsTest, CheckStopsWhereTheRecordLoopStops) {
    const struct {
        const char* name;
        std::string_view patch;
        std::uint64_t read;
    } cases[] = {
        {"magic only", "PATCH"sv, 5},
        {"data passed over", "PATCH\0\0\x02\0\x03XYZ"sv, 13},
        {"run, then the marker", "PATCH\0\0\x02\0\0\0\x03*EOF"sv, 16},
        {"new length, the rest unread", "PATCHEOF\0\0\x04\0\0"sv, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Checked checked = Check(ToBytes(c.patch));
        EXPECT_EQ(checked.end, IpsRecordsEnd::Whole);
        EXPECT_EQ(checked.error, kNoError);
        EXPECT_EQ(checked.patchRead, c.read);
    }
}

// A target that cannot be opened changes nothing, but the patch is still read to its end.
TEST_F(IpsRecordsTest, TargetThatIsNotOpenStillReadsThePatch) {
    const std::string_view patch = "PATCH\0\0\x02\0\x03XYZ\0\0\x04\0\0\0\x03*"sv;
    dir.Write("patch.ips", ToBytes(patch));
    const Applied applied = ApplyTo(dir / "missing");
    EXPECT_EQ(applied.error, kFileNotOpen);
    EXPECT_EQ(applied.patchRead, patch.size());
    EXPECT_FALSE(dir.Exists("missing"));
}

}  // namespace
}  // namespace cartix
