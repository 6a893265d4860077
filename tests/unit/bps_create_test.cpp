#include "patch/bps_create.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bps_patch.hpp"
#include "patch/bps.hpp"

namespace cartix {
namespace {

using fixtures::Bytes;

// Bytes that repeat nowhere within a few thousand, so that no match is found by chance.
Bytes Noise(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    seed = seed * 0x9E3779B9 + 1;  // seeds close together give unlike bytes
    for (auto& byte : bytes) {
        seed = seed * 1664525 + 1013904223;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t size) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + size));
}

// One action as the patch holds it: for a copy the cursor move, signed.
struct Step {
    int kind;  // 0 SourceRead, 1 TargetRead, 2 SourceCopy, 3 TargetCopy
    std::uint64_t length;
    std::int64_t move = 0;
    bool operator==(const Step&) const = default;
};

void PrintTo(const Step& step, std::ostream* out) {
    *out << "{" << step.kind << ", " << step.length << ", " << step.move << "}";
}

// The actions of a patch with no metadata.
std::vector<Step> Actions(const Bytes& patch) {
    std::size_t at = 4;
    const std::span<const std::uint8_t> body(patch.data(), patch.size() - 12);
    ReadBpsNumber(body, at);
    ReadBpsNumber(body, at);
    ReadBpsNumber(body, at);
    std::vector<Step> steps;
    while (at < body.size()) {
        const std::uint64_t number = *ReadBpsNumber(body, at);
        Step step{static_cast<int>(number & 3), (number >> 2) + 1};
        if (step.kind == 1) {
            at += step.length;
        } else if (step.kind >= 2) {
            const std::uint64_t move = *ReadBpsNumber(body, at);
            step.move = (move & 1) != 0 ? -static_cast<std::int64_t>(move >> 1)
                                        : static_cast<std::int64_t>(move >> 1);
        }
        steps.push_back(step);
    }
    return steps;
}

TEST(CreateBpsPatchTest, TakesTheCheapestActions) {
    const Bytes a = Noise(300, 1);
    const Bytes b = Noise(300, 5);
    const Bytes c = Noise(300, 3);
    const Bytes run(200, 0xFF);
    const Bytes inserted = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9};
    const Bytes abc = Join({a, b, c});
    const struct {
        const char* name;
        Bytes source;
        Bytes target;
        std::vector<Step> actions;
    } cases[] = {
        {"identical files", abc, abc, {{0, 900}}},
        {"both empty", {}, {}, {}},
        {"an empty target", abc, {}, {}},
        {"an empty original, a repeated block", {}, Join({a, a, a}), {{1, 300}, {3, 600, 0}}},
        {"a run over the middle",
         abc,
         Join({a, run, Slice(abc, 500, 400)}),
         {{0, 300}, {1, 1}, {3, 199, 300}, {0, 400}}},
        {"a moved block", abc, Join({a, c, b}), {{0, 300}, {2, 300, 600}, {2, 300, -600}}},
        {"an insertion at the start", abc, Join({inserted, abc}), {{1, 10}, {2, 900, 0}}},
        {"a removal at the start", abc, Join({b, c}), {{2, 600, 300}}},
        {"two bytes changed in moved code",
         abc,
         Join({inserted, Slice(abc, 0, 400), {0x12, 0x34}, Slice(abc, 402, 498)}),
         {{1, 10}, {2, 400, 0}, {1, 2}, {2, 498, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes patch = CreateBpsPatch(c.source, c.target);
        EXPECT_EQ(Actions(patch), c.actions);
        const BpsCheck check = CheckBpsPatch(patch);
        ASSERT_EQ(check.fault, BpsFault::None);
        EXPECT_EQ(check.info.sourceSize, c.source.size());
        EXPECT_EQ(check.info.targetSize, c.target.size());
        EXPECT_EQ(check.info.sourceCrc, fixtures::ReferenceCrc32(c.source));
        Bytes made(c.target.size());
        ASSERT_EQ(BuildBpsTarget(patch, c.source, made), BpsFault::None);
        EXPECT_EQ(made, c.target);
    }
}

TEST(CreateBpsPatchTest, WritesAnEmptyMetadataAndTheSizes) {
    const Bytes source = Noise(200, 7);
    const Bytes patch = CreateBpsPatch(source, source);
    // The magic, 200, 200 and 0 in the patch's numbers, one SourceRead of 200.
    const Bytes head = {'B', 'P', 'S', '1', 0x48, 0x80, 0x48, 0x80, 0x80, 0x1C, 0x85};
    EXPECT_EQ(Bytes(patch.begin(), patch.end() - 12), head);
}

TEST(BpsNumberWriterTest, WritesWhatTheReaderReadsInTheSizeItTells) {
    for (const std::uint64_t value :
         {std::uint64_t{0}, std::uint64_t{127}, std::uint64_t{128}, std::uint64_t{16511},
          std::uint64_t{16512}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        SCOPED_TRACE(value);
        std::vector<std::uint8_t> bytes;
        AppendBpsNumber(bytes, value);
        EXPECT_EQ(bytes, fixtures::BpsNumber(value));
        EXPECT_EQ(BpsNumberSize(value), bytes.size());
    }
}

}  // namespace
}  // namespace cartix
