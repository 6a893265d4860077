#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "verify/block_hash.hpp"

namespace cartix {

struct Md5Engine {
    using State = std::array<std::uint32_t, 4>;
    static constexpr State kStart = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    static constexpr bool kBigEndian = false;
    static constexpr std::size_t kDigestSize = 16;

    // The 64 steps of each block written out, their constants and shifts in the code.
    static void Compress(State& state, const std::uint8_t* blocks, std::size_t count);
    // The same steps as one loop over the tables of constants, shifts and word order: the plain
    // form the fast one is tested against.
    static void CompressPlain(State& state, const std::uint8_t* blocks, std::size_t count);
};

// The MD5 digest (RFC 1321), the third hash that the lists of known dumps give.
using Md5 = BlockHash<Md5Engine, Md5Engine::Compress>;
using Md5Plain = BlockHash<Md5Engine, Md5Engine::CompressPlain>;

}  // namespace cartix
