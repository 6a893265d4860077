#include "verify/sha1.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "verify/sha_hardware.hpp"

namespace cartix {

namespace {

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
void CompressBlock(std::array<std::uint32_t, 5>& state, const std::uint8_t* block) {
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

void Sha1Engine::Compress(State& state, const std::uint8_t* blocks, std::size_t count) {
    if (!Sha1Hardware(state, blocks, count)) {
        CompressPortable(state, blocks, count);
    }
}

void Sha1Engine::CompressPortable(State& state, const std::uint8_t* blocks, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        CompressBlock(state, blocks + 64 * n);
    }
}

void Sha1Engine::CompressPlain(State& state, const std::uint8_t* blocks, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        std::array<std::uint32_t, 80> w;
        for (std::size_t i = 0; i < 16; ++i) {
            w[i] = LoadBigEndian(blocks + 64 * n + 4 * i);
        }
        for (std::size_t i = 16; i < 80; ++i) {
            w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        State v = state;
        for (std::size_t i = 0; i < 80; ++i) {
            std::uint32_t mix = 0;
            std::uint32_t constant = 0;
            if (i < 20) {
                mix = (v[1] & v[2]) | (~v[1] & v[3]);
                constant = 0x5A827999;
            } else if (i < 40) {
                mix = v[1] ^ v[2] ^ v[3];
                constant = 0x6ED9EBA1;
            } else if (i < 60) {
                mix = (v[1] & v[2]) | (v[1] & v[3]) | (v[2] & v[3]);
                constant = 0x8F1BBCDC;
            } else {
                mix = v[1] ^ v[2] ^ v[3];
                constant = 0xCA62C1D6;
            }
            const std::uint32_t next = std::rotl(v[0], 5) + mix + v[4] + constant + w[i];
            v = {next, v[0], std::rotl(v[1], 30), v[2], v[3]};
        }
        for (std::size_t i = 0; i < state.size(); ++i) {
            state[i] += v[i];
        }
    }
}

std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> bytes) {
    Sha1Hash hash;
    hash.Add(bytes);
    return hash.Finish();
}

}  // namespace cartix
