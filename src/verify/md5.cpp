#include "verify/md5.hpp"

#include <bit>
#include <utility>

namespace cartix {

namespace {

// The step constants: the integer part of 2^32 times the absolute sine of 1 to 64.
constexpr std::array<std::uint32_t, 64> kSines = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// The left rotations, four per round, each used for every fourth step.
constexpr std::array<int, 16> kShifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// Which word of the block step i takes: in order, then 5i + 1, 3i + 5 and 7i, modulo 16.
constexpr std::size_t WordOfStep(std::size_t i) {
    switch (i / 16) {
        case 0:
            return i;
        case 1:
            return (5 * i + 1) % 16;
        case 2:
            return (3 * i + 5) % 16;
        default:
            return (7 * i) % 16;
    }
}

constexpr std::uint32_t Mix(std::size_t i, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    switch (i / 16) {
        case 0:
            return d ^ (b & (c ^ d));
        case 1:
            return c ^ (d & (b ^ c));
        case 2:
            return b ^ c ^ d;
        default:
            return c ^ (b | ~d);
    }
}

// Step I of a block, written so that the four working values need not move: the caller turns
// their roles instead, and four steps bring them back where they started.
template <std::size_t I>
void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
          const std::array<std::uint32_t, 16>& w) {
    a = b +
        std::rotl(a + Mix(I, b, c, d) + kSines[I] + w[WordOfStep(I)], kShifts[I / 16 * 4 + I % 4]);
}

template <std::size_t... Quads>
void Steps(std::array<std::uint32_t, 4>& v, const std::array<std::uint32_t, 16>& w,
           std::index_sequence<Quads...>) {
    std::uint32_t a = v[0];
    std::uint32_t b = v[1];
    std::uint32_t c = v[2];
    std::uint32_t d = v[3];
    ((Step<4 * Quads>(a, b, c, d, w), Step<4 * Quads + 1>(d, a, b, c, w),
      Step<4 * Quads + 2>(c, d, a, b, w), Step<4 * Quads + 3>(b, c, d, a, w)),
     ...);
    v = {a, b, c, d};
}

std::array<std::uint32_t, 16> BlockWords(const std::uint8_t* block) {
    std::array<std::uint32_t, 16> w;
    for (std::size_t i = 0; i < w.size(); ++i) {
        w[i] = LoadLittleEndian(block + 4 * i);
    }
    return w;
}

}  // namespace

void Md5Engine::Compress(State& state, const std::uint8_t* blocks, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        const std::array<std::uint32_t, 16> w = BlockWords(blocks + 64 * n);
        State v = state;
        Steps(v, w, std::make_index_sequence<16>());
        for (std::size_t i = 0; i < state.size(); ++i) {
            state[i] += v[i];
        }
    }
}

void Md5Engine::CompressPlain(State& state, const std::uint8_t* blocks, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        const std::array<std::uint32_t, 16> w = BlockWords(blocks + 64 * n);
        std::uint32_t a = state[0];
        std::uint32_t b = state[1];
        std::uint32_t c = state[2];
        std::uint32_t d = state[3];
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t sum = a + Mix(i, b, c, d) + kSines[i] + w[WordOfStep(i)];
            a = d;
            d = c;
            c = b;
            b += std::rotl(sum, kShifts[i / 16 * 4 + i % 4]);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
}

}  // namespace cartix
