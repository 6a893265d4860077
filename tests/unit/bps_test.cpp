/*
 * Tests the BPS patch reader from its numbers, through the overlapping copy, to whole patches. The
 * BpsPatch builder makes most patches, with overrides for sizes and CRCs so that a case can break
 * a chosen rule; WithFooter completes those written byte by byte. RunCases gives each patch to
 * CheckBpsPatch and goes on to BuildBpsTarget only when the check finds no fault, with a target
 * buffer of the size the check reported. CRCs are compared with ReferenceCrc32 from the fixtures.
 */
#include "patch/bps.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "bps_patch.hpp"

namespace cartix {

// Faults show as their numbers in failure messages.
void PrintTo(BpsFault fault, std::ostream* out) {
    *out << "BpsFault " << static_cast<int>(fault);
}

namespace {

using fixtures::BpsActionNumber;
using fixtures::BpsNumber;
using fixtures::BpsPatch;
using fixtures::Bytes;
using fixtures::ReferenceCrc32;
using fixtures::ToBytes;

// The largest 64-bit value, used where a number or a cursor move must not wrap around.
constexpr std::uint64_t kMax = ~std::uint64_t{0};

// A byte carries seven bits, lowest group first, and its high bit marks the last byte. Each
// further byte also adds one at its own place, so no value has two encodings: 00 80 is 0 + 128 + 0
// = 128, and 7F FF is 127 + 128 + 127 * 128 = 16511. The next value, 16512, therefore needs three
// bytes. The refused cases overflow 64 bits, run too long or end before a last byte.
TEST(BpsNumberTest, ReadsEachEncodingOnceOrRefusesIt) {
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<std::uint64_t> value;
        std::size_t end;  // where reading stops, when it gives a value
    } cases[] = {
        {"0", {0x80}, 0, 1},
        {"127", {0xFF}, 127, 1},
        {"128", {0x00, 0x80}, 128, 2},
        {"255", {0x7F, 0x80}, 255, 2},
        {"16511", {0x7F, 0xFF}, 16511, 2},
        {"16512", {0x00, 0x00, 0x80}, 16512, 3},
        {"bytes after the number", {0x81, 0x55, 0x80}, 1, 1},
        {"largest", {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}, kMax, 10},
        {"largest plus one",
         {0x00, 0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80},
         std::nullopt,
         0},
        {"over 64 bits in the last byte",
         {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81},
         std::nullopt,
         0},
        {"eleven bytes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, std::nullopt, 0},
        {"no last byte", {0x00, 0x7F}, std::nullopt, 0},
        {"nothing", {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t at = 0;
        EXPECT_EQ(ReadBpsNumber(c.bytes, at), c.value);
        // The end position is part of the result only when a number was read; after a refusal it
        // is left unchecked.
        if (c.value) {
            EXPECT_EQ(at, c.end);
        }
    }
}

TEST(BpsNumberTest, ReadsBackWhatTheEncoderWrites) {
    // The values sit on both sides of the steps in encoded length: 0x7F is the last that fits one
    // byte, 0x80 the first of two, 0x407F (16511) the last of two and 0x4080 the first of three.
    // The high powers and kMax test the shifts near the top of 64 bits.
    for (const std::uint64_t value :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x7F}, std::uint64_t{0x80},
          std::uint64_t{0x407F}, std::uint64_t{0x4080}, std::uint64_t{1} << 32,
          (std::uint64_t{1} << 56) - 1, std::uint64_t{1} << 63, kMax - 1, kMax}) {
        SCOPED_TRACE(value);
        const Bytes bytes = BpsNumber(value);
        std::size_t at = 0;
        EXPECT_EQ(ReadBpsNumber(bytes, at), value);
        // The reader must use up exactly what the encoder wrote, or the next number in a patch
        // would start at the wrong byte.
        EXPECT_EQ(at, bytes.size());
    }
}

// The doubling pieces of the fast copy must give what a copy a byte at a time gives, for every
// distance around the piece sizes and every length around their sums.
TEST(CopyForwardTest, MatchesTheCopyAByteAtATime) {
    // When the distance is shorter than the length, the copy reads bytes it has itself just
    // written. With distance 3 and length 7, the three bytes before the destination repeat as 1 2
    // 3 1 2 3 1, which a plain memmove would not give.
    for (std::size_t distance = 1; distance <= 20; ++distance) {
        for (std::size_t length = 0; length <= 70; ++length) {
            SCOPED_TRACE(testing::Message() << "distance " << distance << ", length " << length);
            // Three spare bytes lie on each side of the copied range. Since whole buffers are
            // compared below, a write beyond either end shows as well.
            Bytes fast(3 + distance + length + 3);
            for (std::size_t i = 0; i < fast.size(); ++i) {
                // The buffer has at most 96 bytes and 7 is odd, so no value occurs twice and a
                // byte from a wrong offset cannot match by chance.
                fast[i] = static_cast<std::uint8_t>(i * 7 + 1);
            }
            Bytes plain = fast;
            CopyForward(fast.data(), 3, 3 + distance, length);
            CopyForwardPlain(plain.data(), 3, 3 + distance, length);
            EXPECT_EQ(fast, plain);
        }
    }
}

// A source of distinct bytes, so that every byte taken from the wrong place shows.
Bytes Source(std::size_t size = 64) {
    // The bytes stay distinct up to a size of 256, after which the pattern repeats. The default 64
    // bytes run from 1 to 190.
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 3 + 1);
    }
    return bytes;
}

// The range must lie within `bytes`; nothing here checks it.
Bytes Part(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// A patch made by hand up to its footer: the source and target CRCs of nothing, then its own.
Bytes WithFooter(Bytes patch) {
    // The CRC-32 of no bytes is 0, so eight zero bytes serve as both CRCs. The patch's own CRC
    // covers them too, which is why they are added before it is computed.
    patch.insert(patch.end(), 8, 0);
    const std::uint32_t crc = ReferenceCrc32(patch);
    // The CRC is stored lowest byte first. With it correct, a malformed header is reported as such
    // and not as a CRC mismatch.
    for (int shift = 0; shift < 32; shift += 8) {
        patch.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return patch;
}

// One patch with the source it is applied to and the result expected. `fault` may come from the
// check or from the build; RunCases does not tell the two apart.
struct ActionCase {
    const char* name;
    Bytes patch;
    Bytes source;
    BpsFault fault;
    Bytes target;  // when there is no fault
};

// Checks each patch as the command does, then builds its target when the check finds no fault.
void RunCases(const std::vector<ActionCase>& cases) {
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BpsCheck check = CheckBpsPatch(c.patch);
        BpsFault fault = check.fault;
        Bytes target;
        // A refused patch has no sizes to rely on, so nothing is allocated or built for it. An
        // accepted one can still fail in the build, as the case with a wrong target CRC does.
        if (fault == BpsFault::None) {
            EXPECT_EQ(check.info.sourceSize, c.source.size());
            EXPECT_EQ(check.info.sourceCrc, ReferenceCrc32(c.source));
            // BuildBpsTarget requires a target of exactly the patch's size and does not resize it.
            target.resize(check.info.targetSize);
            fault = BuildBpsTarget(c.patch, c.source, target);
        }
        EXPECT_EQ(fault, c.fault);
        if (c.fault == BpsFault::None) {
            EXPECT_EQ(target, c.target);
            EXPECT_EQ(check.info.targetCrc, ReferenceCrc32(target));
        }
    }
}

// The copy actions take signed moves of a cursor that stays where the last copy of its kind ended.
// In the last case SourceCopy(60, 4) leaves the source cursor at 64, SourceRead(4) takes source
// bytes 4 to 7 because the output stands at 4, TargetCopy(1, 2) repeats output bytes 1 and 2,
// which are source bytes 61 and 62, and SourceCopy(-8, 2) starts at 64 - 8 = 56.
TEST(BpsPatchTest, EachActionWritesItsBytes) {
    const Bytes source = Source();
    RunCases({
        {"only the header and the footer", BpsPatch().Build(), {}, BpsFault::None, {}},
        {"the whole source cut away", BpsPatch(source).Build(), source, BpsFault::None, {}},
        {"metadata passed over",
         BpsPatch(source).Metadata("<made by hand/>").SourceRead(64).Build(), source,
         BpsFault::None, source},
        {"SourceRead keeps bytes where they are",
         BpsPatch(source).SourceRead(10).TargetRead({0xEE}).SourceRead(53).Build(), source,
         BpsFault::None, Join({Part(source, 0, 10), {0xEE}, Part(source, 11, 53)})},
        {"TargetRead into an empty source",
         BpsPatch().TargetRead({1, 2, 3}).Build(),
         {},
         BpsFault::None,
         {1, 2, 3}},
        {"SourceCopy forwards, backwards, to the last byte",
         BpsPatch(source).SourceCopy(40, 8).SourceCopy(-48, 8).SourceCopy(55, 1).Build(), source,
         BpsFault::None, Join({Part(source, 40, 8), Part(source, 0, 8), {source[63]}})},
        {"TargetCopy repeats one byte",
         BpsPatch().TargetRead({0xAA}).TargetCopy(0, 4095).Build(),
         {},
         BpsFault::None,
         Bytes(4096, 0xAA)},
        {"TargetCopy repeats a pattern",
         BpsPatch().TargetRead({1, 2, 3}).TargetCopy(0, 7).Build(),
         {},
         BpsFault::None,
         {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
        {"TargetCopy without overlap, forwards and backwards",
         BpsPatch().TargetRead({1, 2, 3, 4, 5, 6, 7, 8}).TargetCopy(4, 2).TargetCopy(-6, 2).Build(),
         {},
         BpsFault::None,
         {1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 1, 2}},
        {"the cursors move apart from the write position",
         BpsPatch(source)
             .SourceCopy(60, 4)
             .SourceRead(4)
             .TargetCopy(1, 2)
             .SourceCopy(-8, 2)
             .Build(),
         source, BpsFault::None,
         Join({Part(source, 60, 4), Part(source, 4, 4), Part(source, 61, 2), Part(source, 56, 2)})},
    });
}

// Each case expects one particular fault, so the order of the checks matters where a patch breaks
// several rules. The smallest patch is 19 bytes: four of magic, three one-byte numbers and a
// twelve-byte footer. In a cursor move the lowest bit is the sign and the rest the distance, so
// kMax moves back and kMax - 1 forward by 2^63 - 1; neither may wrap into range.
TEST(BpsPatchTest, PatchThatBreaksAnyBoundIsRefused) {
    const Bytes source = Source();
    const Bytes whole = BpsPatch(source).SourceRead(64).Build();
    Bytes changed = whole;
    // The stored CRC no longer fits, so PatchCrc must be reported whatever the changed byte would
    // mean to the actions.
    changed[8] ^= 0x01;
    Bytes lowerCase = whole;
    // This spoils the CRC as well; expecting NotBps shows that the magic is looked at first.
    lowerCase[0] = 'b';
    RunCases({
        {"nothing", {}, {}, BpsFault::NotBps, {}},
        {"one byte short of the smallest patch",
         Part(BpsPatch().Build(), 0, 18),
         {},
         BpsFault::NotBps,
         {}},
        {"magic in lower case", lowerCase, source, BpsFault::NotBps, {}},
        {"an IPS patch",
         ToBytes("PATCH\x00\x00\x10\x00\x01\x41"
                 "EOF"),
         {},
         BpsFault::NotBps,
         {}},
        {"own CRC wrong",
         BpsPatch(source).SourceRead(64).PatchCrc(0).Build(),
         source,
         BpsFault::PatchCrc,
         {}},
        {"a byte changed", changed, source, BpsFault::PatchCrc, {}},
        {"header number into the footer",
         WithFooter(Join({ToBytes("BPS1"), {0x80, 0x80, 0x00}})),
         {},
         BpsFault::BadNumber,
         {}},
        {"header number over 64 bits",
         WithFooter(Join({ToBytes("BPS1"), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80}})),
         {},
         BpsFault::BadNumber,
         {}},
        {"metadata into the footer",
         WithFooter(Join({ToBytes("BPS1"), {0x80, 0x80, 0x83}, ToBytes("ab")})),
         {},
         BpsFault::BadMetadata,
         {}},
        {"action number into the footer",
         BpsPatch().Raw({0x00}).Build(),
         {},
         BpsFault::BadNumber,
         {}},
        {"action number over 64 bits",
         BpsPatch().Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}).TargetSize(1).Build(),
         {},
         BpsFault::BadNumber,
         {}},
        {"cursor move into the footer",
         BpsPatch().TargetRead({1}).Raw(BpsActionNumber(3, 1)).TargetSize(2).Build(),
         {},
         BpsFault::BadNumber,
         {}},
        {"TargetRead into the footer",
         BpsPatch().Raw(Join({BpsActionNumber(1, 4), {1, 2, 3}})).TargetSize(4).Build(),
         {},
         BpsFault::PastActions,
         {}},
        {"an action past the target size",
         BpsPatch(source).SourceRead(64).TargetSize(63).Build(),
         source,
         BpsFault::PastTarget,
         {}},
        {"actions short of the target size",
         BpsPatch(source).SourceRead(63).TargetSize(64).Build(),
         source,
         BpsFault::TargetShort,
         {}},
        {"SourceRead past the source",
         BpsPatch(source).SourceRead(65).Build(),
         source,
         BpsFault::OutsideSource,
         {}},
        {"SourceRead with the target past the source",
         BpsPatch(source).TargetRead(Bytes(64, 1)).SourceRead(1).Build(),
         source,
         BpsFault::OutsideSource,
         {}},
        {"SourceRead from an empty source",
         BpsPatch().SourceRead(1).Build(),
         {},
         BpsFault::OutsideSource,
         {}},
        {"SourceCopy cursor below 0",
         BpsPatch(source).SourceCopy(-1, 1).Build(),
         source,
         BpsFault::OutsideSource,
         {}},
        {"SourceCopy past the source",
         BpsPatch(source).SourceCopy(60, 5).Build(),
         source,
         BpsFault::OutsideSource,
         {}},
        {"SourceCopy cursor moved past the source",
         BpsPatch(source).SourceCopy(65, 1).Build(),
         source,
         BpsFault::OutsideSource,
         {}},
        {"SourceCopy cursor moved to the source's end",
         BpsPatch(source).SourceCopy(64, 1).Build(),
         source,
         BpsFault::OutsideSource,
         {}},
        {"SourceCopy cursor moved below 0 by the largest distance",
         BpsPatch(source).Raw(Join({BpsActionNumber(2, 1), BpsNumber(kMax)})).TargetSize(1).Build(),
         source,
         BpsFault::OutsideSource,
         {}},
        {"TargetCopy with nothing written",
         BpsPatch().TargetCopy(0, 1).Build(),
         {},
         BpsFault::OutsideTarget,
         {}},
        {"TargetCopy cursor below 0",
         BpsPatch().TargetRead({1}).TargetCopy(-1, 1).Build(),
         {},
         BpsFault::OutsideTarget,
         {}},
        {"TargetCopy from where nothing is written yet",
         BpsPatch().TargetRead({1, 2}).TargetCopy(2, 1).Build(),
         {},
         BpsFault::OutsideTarget,
         {}},
        {"TargetCopy cursor moved past the write position",
         BpsPatch()
             .TargetRead({1, 2})
             .Raw(Join({BpsActionNumber(3, 1), BpsNumber(kMax - 1)}))
             .TargetSize(3)
             .Build(),
         {},
         BpsFault::OutsideTarget,
         {}},
        {"target CRC wrong",
         BpsPatch(source).SourceRead(64).TargetCrc(0).Build(),
         source,
         BpsFault::TargetCrc,
         {}},
    });
}

// The caller supplies both buffers, so the build has to compare their sizes with the patch before
// it reads or writes them. Source and target are each tried one byte short.
TEST(BpsPatchTest, SourceAndTargetMustHaveThePatchsSizes) {
    const Bytes source = Source();
    const Bytes patch = BpsPatch(source).SourceRead(32).Build();
    Bytes target(32);
    EXPECT_EQ(BuildBpsTarget(patch, Source(63), target), BpsFault::WrongSizes);
    Bytes shortTarget(31);
    EXPECT_EQ(BuildBpsTarget(patch, source, shortTarget), BpsFault::WrongSizes);
    // The same patch succeeds with the right sizes, so the refusals above come from the sizes
    // alone.
    EXPECT_EQ(BuildBpsTarget(patch, source, target), BpsFault::None);
    EXPECT_EQ(target, Part(source, 0, 32));
}

TEST(BpsPatchTest, LargeSizesAreCheckedWithoutMemory) {
    // A 4 GB run is a few bytes of patch: the check takes its sizes without writing anything.
    const std::uint64_t size = std::uint64_t{1} << 32;
    // One literal byte is followed by a TargetCopy of 2^32 - 1 bytes from offset 0, which together
    // make exactly 2^32. The size does not fit 32 bits, so a narrower counter would show here.
    const BpsCheck check =
        CheckBpsPatch(BpsPatch()
                          .TargetRead({0x55})
                          .Raw(Join({BpsActionNumber(3, size - 1), BpsNumber(0)}))
                          .TargetSize(size)
                          .TargetCrc(0x12345678)
                          .Build());
    // The target CRC is made up and the check still passes: it can only be verified against a
    // built target, so the check just hands it on.
    EXPECT_EQ(check.fault, BpsFault::None);
    EXPECT_EQ(check.info.targetSize, size);
    EXPECT_EQ(check.info.sourceSize, 0u);
    EXPECT_EQ(check.info.targetCrc, 0x12345678u);
}

}  // namespace
}  // namespace cartix
