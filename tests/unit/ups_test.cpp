#include "patch/ups.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "bps_patch.hpp"
#include "ups_patch.hpp"

namespace cartix {

// Faults show as their numbers in failure messages.
void PrintTo(UpsFault fault, std::ostream* out) {
    *out << "UpsFault " << static_cast<int>(fault);
}

namespace {

using fixtures::BpsNumber;
using fixtures::Bytes;
using fixtures::ReferenceCrc32;
using fixtures::UpsPatch;

Bytes Join(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// `body` followed by two zero CRCs and the patch CRC.
Bytes Framed(Bytes body) {
    body.insert(body.end(), 8, 0);
    const std::uint32_t crc = ReferenceCrc32(body);
    for (int shift = 0; shift < 32; shift += 8) {
        body.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return body;
}

TEST(UpsTest, BuildsTheOutputOrBackTheInput) {
    const Bytes input = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        const char* name;
        Bytes input;
        Bytes output;
    } cases[] = {
        {"one byte changed", input, {1, 2, 9, 4, 5, 6, 7, 8}},
        {"the last byte changed", input, {1, 2, 3, 4, 5, 6, 7, 0xFF}},
        {"two stretches", input, {0, 2, 3, 4, 5, 6, 0, 0}},
        {"the same", input, input},
        {"longer", input, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 11}},
        {"shorter", input, {1, 2, 7}},
        {"from nothing", {}, {4, 4}},
        {"to nothing", input, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes patch = UpsPatch(c.input, c.output).Build();
        const UpsCheck check = CheckUpsPatch(patch);
        ASSERT_EQ(check.fault, UpsFault::None);
        EXPECT_EQ(check.info.inputSize, c.input.size());
        EXPECT_EQ(check.info.outputSize, c.output.size());
        EXPECT_EQ(check.info.inputCrc, ReferenceCrc32(c.input));
        EXPECT_EQ(check.info.outputCrc, ReferenceCrc32(c.output));
        Bytes output(c.output.size(), 0xEE);
        EXPECT_EQ(BuildUpsTarget(patch, c.input, output), UpsFault::None);
        EXPECT_EQ(output, c.output);
        Bytes back(c.input.size(), 0xEE);
        EXPECT_EQ(BuildUpsTarget(patch, c.output, back, UpsDirection::Reverse), UpsFault::None);
        EXPECT_EQ(back, c.input);
    }
}

TEST(UpsTest, RefusesAFaultyPatch) {
    const Bytes input = {1, 2, 3, 4};
    const Bytes output = {1, 2, 0, 4};
    const Bytes good = UpsPatch(input, output).Build();
    const struct {
        const char* name;
        Bytes patch;
        UpsFault check;  // what CheckUpsPatch finds
        UpsFault build;  // what BuildUpsTarget finds, from the input to a target of 4 bytes
    } cases[] = {
        {"the magic wrong", Join(fixtures::ToBytes("UPS2"), Bytes(good.begin() + 4, good.end())),
         UpsFault::NotUps, UpsFault::NotUps},
        {"too short", Bytes(good.begin(), good.begin() + 17), UpsFault::NotUps, UpsFault::NotUps},
        {"the patch CRC wrong", UpsPatch(input, output).PatchCrc(0).Build(), UpsFault::PatchCrc,
         UpsFault::None},
        {"a size runs into the footer", Framed({'U', 'P', 'S', '1', 0x84, 0x04}),
         UpsFault::BadNumber, UpsFault::BadNumber},
        {"a skip past the end", UpsPatch(input, output).Records(Join(BpsNumber(5), {1, 0})).Build(),
         UpsFault::OutsideFile, UpsFault::OutsideFile},
        {"a change past the end",
         UpsPatch(input, output).Records(Join(BpsNumber(4), {1, 0})).Build(), UpsFault::OutsideFile,
         UpsFault::OutsideFile},
        {"no closing zero", UpsPatch(input, output).Records(Join(BpsNumber(2), {3})).Build(),
         UpsFault::Unterminated, UpsFault::Unterminated},
        {"the sizes not the files'", UpsPatch(input, output).OutputSize(5).Build(), UpsFault::None,
         UpsFault::WrongSizes},
        {"the output CRC wrong", UpsPatch(input, output).OutputCrc(0).Build(), UpsFault::None,
         UpsFault::TargetCrc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckUpsPatch(c.patch).fault, c.check);
        Bytes target(4);
        EXPECT_EQ(BuildUpsTarget(c.patch, input, target), c.build);
    }
}

TEST(UpsTest, AllowsTheClosingZeroJustPastTheEnd) {
    // The last byte changed: its closing zero passes over the byte after the file's end.
    const Bytes input = {1, 2};
    const Bytes output = {1, 3};
    const Bytes patch = UpsPatch(input, output).Records(Join(BpsNumber(1), {1, 0})).Build();
    EXPECT_EQ(CheckUpsPatch(patch).fault, UpsFault::None);
    Bytes target(2);
    EXPECT_EQ(BuildUpsTarget(patch, input, target), UpsFault::None);
    EXPECT_EQ(target, output);
}

}  // namespace
}  // namespace cartix
