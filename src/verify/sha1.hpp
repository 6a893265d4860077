#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "verify/block_hash.hpp"

namespace cartix {

struct Sha1Engine {
    using State = std::array<std::uint32_t, 5>;
    static constexpr State kStart = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    static constexpr bool kBigEndian = true;
    static constexpr std::size_t kDigestSize = 20;

    // The processor's SHA instructions where it has them, else CompressPortable.
    static void Compress(State& state, const std::uint8_t* blocks, std::size_t count);
    // The rounds written out five at
    // a time.
    static void CompressPortable(State& state, const std::uint8_t* blocks, std::size_t count);
    // The 80 rounds as one loop over a full schedule: the plain form the fast one is tested
    // against.
    static void CompressPlain(State& state, const std::uint8_t* blocks, std::size_t count);
};

using Sha1Hash = BlockHash<Sha1Engine, Sha1Engine::Compress>;
using Sha1Portable = BlockHash<Sha1Engine, Sha1Engine::CompressPortable>;
using Sha1Plain = BlockHash<Sha1Engine, Sha1Engine::CompressPlain>;

// The SHA-1 digest of the bytes (FIPS 180-4), the value a dump is checked against in the
// lists of known dumps.
std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> bytes);

}  // namespace cartix
