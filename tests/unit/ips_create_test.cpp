#include "patch/ips_create.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "ips_patch.hpp"

namespace cartix {
namespace {

using fixtures::Bytes;
using fixtures::IpsPatch;

constexpr std::uint32_t kEndMarkerOffset = 0x454F46;

// `source` with `bytes` put in at `at`.
Bytes With(Bytes source, std::size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), source.begin() + static_cast<long>(at));
    return source;
}

Bytes Repeat(std::size_t count, std::uint8_t value) {
    return Bytes(count, value);
}

TEST(CreateIpsPatchTest, WritesTheShortestRecords) {
    const Bytes zeros(0x100, 0);
    // Bytes 1, 2, 3, ...: no two neighbours alike, so no run.
    Bytes counting(0x11000);
    for (std::size_t i = 0; i < counting.size(); ++i) {
        counting[i] = static_cast<std::uint8_t>(i % 255 + 1);
    }
    const struct {
        const char* name;
        Bytes source;
        Bytes target;
        Bytes patch;
    } cases[] = {
        {"identical files", zeros, zeros, IpsPatch().End().Build()},
        {"one byte", zeros, With(zeros, 0x10, {7}), IpsPatch().Record(0x10, {7}).End().Build()},
        {"a gap of 4 joins", zeros, With(zeros, 0x10, {7, 0, 0, 0, 0, 8}),
         IpsPatch().Record(0x10, {7, 0, 0, 0, 0, 8}).End().Build()},
        {"a gap of 5 parts", zeros, With(zeros, 0x10, {7, 0, 0, 0, 0, 0, 8}),
         IpsPatch().Record(0x10, {7}).Record(0x16, {8}).End().Build()},
        {"a run of 3 alone stays plain", zeros, With(zeros, 0x10, Repeat(3, 9)),
         IpsPatch().Record(0x10, Repeat(3, 9)).End().Build()},
        {"a run of 4 alone is a run", zeros, With(zeros, 0x10, Repeat(4, 9)),
         IpsPatch().Run(0x10, 4, 9).End().Build()},
        {"a run of 8 at a record's end stays plain", zeros,
         With(zeros, 0x10, {1, 9, 9, 9, 9, 9, 9, 9, 9}),
         IpsPatch().Record(0x10, {1, 9, 9, 9, 9, 9, 9, 9, 9}).End().Build()},
        {"a run of 9 at a record's start is a run", zeros,
         With(zeros, 0x10, {9, 9, 9, 9, 9, 9, 9, 9, 9, 1}),
         IpsPatch().Run(0x10, 9, 9).Record(0x19, {1}).End().Build()},
        {"a run of 13 inside stays plain", zeros,
         With(zeros, 0x10,
              [] {
                  Bytes b = {1};
                  b.insert(b.end(), 13, 9);
                  b.push_back(2);
                  return b;
              }()),
         [] {
             Bytes b = {1};
             b.insert(b.end(), 13, 9);
             b.push_back(2);
             return IpsPatch().Record(0x10, b).End().Build();
         }()},
        {"a run of 14 inside is a run", zeros,
         With(zeros, 0x10,
              [] {
                  Bytes b = {1};
                  b.insert(b.end(), 14, 9);
                  b.push_back(2);
                  return b;
              }()),
         IpsPatch().Record(0x10, {1}).Run(0x11, 14, 9).Record(0x1F, {2}).End().Build()},
        {"a shorter target", zeros, Bytes(0x80, 0), IpsPatch().End().NewLength(0x80).Build()},
        {"a longer target", Bytes(0x80, 0), Bytes(0x82, 0),
         IpsPatch().Record(0x80, {0, 0}).End().Build()},
        {"an empty original", {}, {5, 6}, IpsPatch().Record(0, {5, 6}).End().Build()},
        {"a change over 0xFFFF bytes", Bytes(counting.size(), 0), counting,
         IpsPatch()
             .Record(0, Bytes(counting.begin(), counting.begin() + 0xFFFF))
             .Record(0xFFFF, Bytes(counting.begin() + 0xFFFF, counting.end()))
             .End()
             .Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IpsCreation made = CreateIpsPatch(c.source, c.target);
        EXPECT_EQ(made.fault, IpsCreateFault::None);
        EXPECT_EQ(made.patch, c.patch);
    }
}

TEST(CreateIpsPatchTest, StartsNoRecordAtTheEndMarkersOffset) {
    const Bytes source(kEndMarkerOffset + 0x10, 0);
    const struct {
        const char* name;
        Bytes target;
        Bytes patch;
    } cases[] = {
        {"plain bytes start a byte earlier", With(source, kEndMarkerOffset, {1, 2}),
         IpsPatch().Record(kEndMarkerOffset - 1, {0, 1, 2}).End().Build()},
        {"a run after another byte", With(source, kEndMarkerOffset, Repeat(6, 4)),
         IpsPatch()
             .Record(kEndMarkerOffset - 1, {0, 4})
             .Run(kEndMarkerOffset + 1, 5, 4)
             .End()
             .Build()},
        {"a run after the same byte",
         With(With(source, kEndMarkerOffset - 1, {4}), kEndMarkerOffset, Repeat(6, 4)),
         IpsPatch().Run(kEndMarkerOffset - 1, 7, 4).End().Build()},
        {"a record ending just before", With(source, kEndMarkerOffset - 2, {3}),
         IpsPatch().Record(kEndMarkerOffset - 2, {3}).End().Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IpsCreation made = CreateIpsPatch(source, c.target);
        EXPECT_EQ(made.fault, IpsCreateFault::None);
        EXPECT_EQ(made.patch, c.patch);
    }
}

TEST(CreateIpsPatchTest, RefusesWhatLiesAtOrPast16Megabytes) {
    constexpr std::size_t k16M = std::size_t{1} << 24;
    const Bytes source(k16M + 2, 0);
    const struct {
        const char* name;
        Bytes target;
        IpsCreateFault fault;
    } cases[] = {
        {"the last byte below 16 MB", With(source, k16M - 1, {1}), IpsCreateFault::None},
        {"the first byte at 16 MB", With(source, k16M, {1}), IpsCreateFault::TooFar},
        {"a stretch across 16 MB", With(source, k16M - 1, {1, 1}), IpsCreateFault::TooFar},
        {"a new length of 16 MB", Bytes(k16M, 0), IpsCreateFault::TooFar},
        {"a new length below 16 MB", Bytes(k16M - 1, 0), IpsCreateFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateIpsPatch(source, c.target).fault, c.fault);
    }
}

}  // namespace
}  // namespace cartix
