#include "verify/sha1.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace cartix {

namespace {

constexpr std::size_t kBlockSize = 64;

std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// The four mixing functions of the rounds, twenty rounds each.
struct Choose {
    static constexpr std::uint32_t kConstant = 0x5A827999;
    static std::uint32_t Mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return d ^ (b & (c ^ d));
    }
};
// Rounds 20 to 39 and 60 to 79 mix alike, each group with its own constant.
template <std::uint32_t K>
struct Parity {
    static constexpr std::uint32_t kConstant = K;
    static std::uint32_t Mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return b ^ c ^ d;
    }
};
struct Majority {
    static constexpr std::uint32_t kConstant = 0x8F1BBCDC;
    static std::uint32_t Mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return (b & c) | (d & (b | c));
    }
};

// One round, written so that the five working values need not move: the caller turns their
// roles instead, and five rounds bring them back where they started.
template <typename F>
void Round(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
           std::uint32_t word) {
    e += std::rotl(a, 5) + F::Mix(b, c, d) + F::kConstant + word;
    b = std::rotl(b, 30);
}

// The schedule's word of round `i` from round 16 on, in place of the word sixteen rounds
// before it in the ring of the last sixteen.
std::uint32_t NextWord(std::array<std::uint32_t, 16>& w, std::size_t i) {
    w[i % 16] = std::rotl(w[(i + 13) % 16] ^ w[(i + 8) % 16] ^ w[(i + 2) % 16] ^ w[i % 16], 1);
    return w[i % 16];
}

// Twenty rounds from round `first`, five at a time, the schedule's words made as they are used.
template <typename F>
void Rounds(std::array<std::uint32_t, 5>& v, std::array<std::uint32_t, 16>& w, std::size_t first) {
    std::uint32_t a = v[0];
    std::uint32_t b = v[1];
    std::uint32_t c = v[2];
    std::uint32_t d = v[3];
    std::uint32_t e = v[4];
    for (std::size_t i = first; i < first + 20; i += 5) {
        const auto word = [&](std::size_t round) {
            return round < 16 ? w[round] : NextWord(w, round);
        };
        Round<F>(a, b, c, d, e, word(i));
        Round<F>(e, a, b, c, d, word(i + 1));
        Round<F>(d, e, a, b, c, word(i + 2));
        Round<F>(c, d, e, a, b, word(i + 3));
        Round<F>(b, c, d, e, a, word(i + 4));
    }
    v = {a, b, c, d, e};
}

// One 64-byte block into the state: four groups of twenty rounds over the block's sixteen words
// and the sixty-four the schedule makes of them.
void Compress(std::array<std::uint32_t, 5>& state, const std::uint8_t* block) {
    std::array<std::uint32_t, 16> w;
    for (std::size_t i = 0; i < w.size(); ++i) {
        w[i] = LoadBigEndian(block + 4 * i);
    }
    std::array<std::uint32_t, 5> v = state;
    Rounds<Choose>(v, w, 0);
    Rounds<Parity<0x6ED9EBA1>>(v, w, 20);
    Rounds<Majority>(v, w, 40);
    Rounds<Parity<0xCA62C1D6>>(v, w, 60);
    for (std::size_t i = 0; i < state.size(); ++i) {
        state[i] += v[i];
    }
}

}  // namespace

std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> bytes) {
    std::array<std::uint32_t, 5> state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                          0xC3D2E1F0};
    const std::size_t whole = bytes.size() / kBlockSize * kBlockSize;
    for (std::size_t at = 0; at < whole; at += kBlockSize) {
        Compress(state, bytes.data() + at);
    }
    // The rest, the 0x80 byte, zeros, and the length in bits as a 64-bit big-endian number at
    // the end of the last block: one block, or two when the length no longer fits.
    std::array<std::uint8_t, 2 * kBlockSize> tail{};
    const std::size_t rest = bytes.size() - whole;
    if (rest > 0) {
        std::memcpy(tail.data(), bytes.data() + whole, rest);
    }
    tail[rest] = 0x80;
    const std::size_t tailSize = rest + 1 + 8 <= kBlockSize ? kBlockSize : 2 * kBlockSize;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    for (std::size_t at = 0; at < tailSize; at += kBlockSize) {
        Compress(state, tail.data() + at);
    }
    std::array<std::uint8_t, 20> digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
}

}  // namespace cartix
