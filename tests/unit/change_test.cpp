#include "patch/change.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "temp_dir.hpp"

namespace cartix {
namespace {

using fixtures::Bytes;

// A write as offsets: where it starts, how many bytes, how many of them old ones.
struct Span {
    std::uint64_t at;
    std::size_t size;
    std::size_t before;
    bool operator==(const Span&) const = default;
};

std::vector<Span> Spans(const std::vector<ChangeWrite>& writes) {
    std::vector<Span> spans;
    for (const ChangeWrite& write : writes) {
        spans.push_back({write.at, write.size, write.before.size()});
    }
    return spans;
}

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// Changed bytes are written in blocks of 64 within the stretch, gathered when less than a
// page apart; past the end only bytes other than zero count; cut-off bytes are not written.
TEST(ChangeTest, OnlyChangedBlocksAreWritten) {
    const Bytes old = Pattern(3 * 4096 + 100);
    const struct {
        const char* name;
        std::uint64_t at;
        std::size_t beforeSize;
        std::vector<std::size_t> changed;  // offsets in the stretch given new bytes
        std::size_t afterSize;
        std::vector<Span> inside;
        std::vector<Span> past;
    } cases[] = {
        {"nothing changes", 0x1000, old.size(), {}, old.size(), {}, {}},
        {"one byte", 0x1000, old.size(), {65}, old.size(), {{0x1040, 64, 64}}, {}},
        {"close together", 0, old.size(), {0, 4095 + 64}, old.size(), {{0, 4160, 4160}}, {}},
        {"a page apart",
         0,
         old.size(),
         {0, 4096 + 64},
         old.size(),
         {{0, 64, 64}, {4160, 64, 64}},
         {}},
        {"in the last short block",
         0,
         old.size(),
         {old.size() - 1},
         old.size(),
         {{3 * 4096 + 64, 36, 36}},
         {}},
        {"cut off", 0, old.size(), {old.size() - 1}, 100, {}, {}},
        {"growth: zeros are none", 0, 200, {300}, 400, {}, {{264, 64, 0}}},
        {"growth and inside", 0, 200, {0, 250}, 400, {{0, 64, 64}}, {{200, 64, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes after(c.afterSize, 0);
        std::copy_n(old.begin(), std::min(c.afterSize, c.beforeSize), after.begin());
        for (const std::size_t offset : c.changed) {
            if (offset >= after.size()) {
                continue;  // cut off with the rest
            }
            after[offset] ^= 0xFF;
            if (after[offset] == 0) {
                after[offset] = 1;
            }
        }
        const TargetStretch stretch = {c.at, std::span(old).first(c.beforeSize), after.size()};
        for (const std::size_t room : {std::size_t{0}, std::size_t{4096}, std::size_t{192}}) {
            SCOPED_TRACE(room);
            // The new bytes made a piece at a time into the room given, or all at once.
            Bytes space(room);
            const NewBytes newBytes = {
                [&](std::uint64_t at, std::span<const std::uint8_t>, std::size_t size,
                    std::span<std::uint8_t> into) {
                    if (into.empty()) {
                        return std::span<const std::uint8_t>(after).subspan(at - c.at, size);
                    }
                    std::copy_n(after.begin() + static_cast<long>(at - c.at), size, into.begin());
                    return std::span<const std::uint8_t>(into.first(size));
                },
                space};
            const ChangeWrites writes = PlanChangeWrites(std::span(&stretch, 1), newBytes);
            EXPECT_EQ(Spans(writes.inside), c.inside);
            EXPECT_EQ(Spans(writes.past), c.past);
            for (const ChangeWrite& write : writes.inside) {
                EXPECT_EQ(write.before.data(), old.data() + (write.at - c.at));
                Bytes made;
                ForEachNewPiece(stretch, newBytes, write.at, write.size,
                                [&](std::uint64_t, std::span<const std::uint8_t> bytes) {
                                    made.insert(made.end(), bytes.begin(), bytes.end());
                                    return true;
                                });
                EXPECT_TRUE(std::equal(made.begin(), made.end(),
                                       after.begin() + static_cast<long>(write.at - c.at)));
                EXPECT_EQ(made.size(), write.size);
            }
        }
    }
}

}  // namespace
}  // namespace cartix
