/*
 * Folds 64-byte blocks into an eight-word SHA-256 state by three routes that must agree bit for
 * bit. Compress offers the blocks to the processor first and runs the portable rounds when it is
 * declined. The portable and plain routes share the small bit functions but differ in how they
 * hold the schedule and move the working values. No padding is done here: count is in whole
 * blocks, and a count of zero leaves the state as it was.
 */
#include "verify/sha256.hpp"

#include <bit>
#include <utility>

#include "verify/sha_hardware.hpp"

namespace cartix {

namespace {

constexpr std::uint32_t Sigma0(std::uint32_t x) {
    return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
constexpr std::uint32_t Sigma1(std::uint32_t x) {
    return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
constexpr std::uint32_t Spread0(std::uint32_t x) {
    return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
constexpr std::uint32_t Spread1(std::uint32_t x) {
    return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}
// Takes f's bit where e has a 1 and g's bit where e has a 0, in three operations and without a
// NOT.
constexpr std::uint32_t Choose(std::uint32_t e, std::uint32_t f, std::uint32_t g) {
    return g ^ (e & (f ^ g));
}
constexpr std::uint32_t Majority(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (a & b) | (c & (a | b));
}

// Round I, written so that the eight working values need not move: the caller turns their
// roles instead, and eight rounds bring them back where they started. The schedule's words
// from round 16 on are made in the ring of the last sixteen as they are used.
template <std::size_t I>
void Round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
           std::uint32_t f, std::uint32_t g, std::uint32_t& h, std::array<std::uint32_t, 16>& w) {
    if constexpr (I >= 16) {
        // The slot still holds the word from sixteen rounds ago, so += supplies that term of the
        // sum. In round 16, w[0] gains Spread1(w[14]), w[9] and Spread0(w[1]).
        w[I % 16] += Spread1(w[(I - 2) % 16]) + w[(I - 7) % 16] + Spread0(w[(I - 15) % 16]);
    }
    const std::uint32_t t1 = h + Sigma1(e) + Choose(e, f, g) + kSha256RoundConstants[I] + w[I % 16];
    d += t1;
    // h was used up in t1, so its place can take the new a; the next call passes it first.
    h = t1 + Sigma0(a) + Majority(a, b, c);
}

template <std::size_t... Eights>
void Rounds(std::array<std::uint32_t, 8>& v, std::array<std::uint32_t, 16>& w,
            std::index_sequence<Eights...>) {
    // These names are bound to a copy of v, so the result has to be stored back after the last
    // round.
    auto [a, b, c, d, e, f, g, h] = v;
    ((Round<8 * Eights>(a, b, c, d, e, f, g, h, w),
      Round<8 * Eights + 1>(h, a, b, c, d, e, f, g, w),
      Round<8 * Eights + 2>(g, h, a, b, c, d, e, f, w),
      Round<8 * Eights + 3>(f, g, h, a, b, c, d, e, w),
      Round<8 * Eights + 4>(e, f, g, h, a, b, c, d, w),
      Round<8 * Eights + 5>(d, e, f, g, h, a, b, c, w),
      Round<8 * Eights + 6>(c, d, e, f, g, h, a, b, w),
      Round<8 * Eights + 7>(b, c, d, e, f, g, h, a, w)),
     ...);
    v = {a, b, c, d, e, f, g, h};
}

}  // namespace

void Sha256Engine::Compress(State& state, const std::uint8_t* blocks, std::size_t count) {
    // Starting over in portable code is right only because a refusal leaves the state untouched.
    if (!Sha256Hardware(state, blocks, count)) {
        CompressPortable(state, blocks, count);
    }
}

void Sha256Engine::CompressPortable(State& state, const std::uint8_t* blocks, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        std::array<std::uint32_t, 16> w;
        for (std::size_t i = 0; i < w.size(); ++i) {
            w[i] = LoadBigEndian(blocks + 64 * n + 4 * i);
        }
        // The rounds work on a copy, since the state from before the block must be added to their
        // result.
        State v = state;
        Rounds(v, w, std::make_index_sequence<8>());
        for (std::size_t i = 0; i < state.size(); ++i) {
            state[i] += v[i];
        }
    }
}

void Sha256Engine::CompressPlain(State& state, const std::uint8_t* blocks, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        std::array<std::uint32_t, 64> w;
        for (std::size_t i = 0; i < 16; ++i) {
            w[i] = LoadBigEndian(blocks + 64 * n + 4 * i);
        }
        for (std::size_t i = 16; i < 64; ++i) {
            w[i] = Spread1(w[i - 2]) + w[i - 7] + Spread0(w[i - 15]) + w[i - 16];
        }
        State v = state;
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t t1 =
                v[7] + Sigma1(v[4]) + Choose(v[4], v[5], v[6]) + kSha256RoundConstants[i] + w[i];
            const std::uint32_t t2 = Sigma0(v[0]) + Majority(v[0], v[1], v[2]);
            // The right side is built whole from the old v before it is assigned, so no value is
            // overwritten too early.
            v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
        }
        for (std::size_t i = 0; i < state.size(); ++i) {
            state[i] += v[i];
        }
    }
}

}  // namespace cartix
