/*
 * Runs SHA-1 and SHA-256 blocks on the x86 SHA instructions, once CPUID has shown that they exist.
 * Each public function asks HasShaExtensions first and returns false before reading a block if the
 * answer is no. Otherwise the state is rearranged into the lane order the instructions expect,
 * kept in registers over all the blocks, and put back in plain order at the end. Within a block,
 * the group templates do four rounds each and build the message schedule in a ring of four
 * vectors.
 */
#include <cpuid.h>
#include <immintrin.h>

#include <utility>

#include "verify/sha256.hpp"
#include "verify/sha_hardware.hpp"

namespace cartix {

namespace {

// The SHA extensions, with the SSSE3 and SSE4.1 byte shuffles and blends the kernels need.
bool HasShaExtensions() {
    // CPUID is asked once, on the first call; later calls reuse the answer.
    static const bool has = [] {
        unsigned a = 0;
        unsigned b = 0;
        unsigned c = 0;
        unsigned d = 0;
        // The call must come first in the condition, since it fills c; it returns 0 when the
        // processor lacks the leaf.
        if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0) {
            return false;
        }
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_SHA) != 0;
    }();
    return has;
}

using Words = __m128i;

// The four message vectors of a block, in a plain array: a vector type keeps its alignment
// only outside a template argument.
struct Schedule {
    Words w[4];
    Words& operator[](int i) { return w[i]; }
};

// Lets the marked functions use these instructions without building the whole file for them. They
// may run only after HasShaExtensions has returned true.
#define CARTIX_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// Four rounds of SHA-1, group G of twenty: the message words of group G + 1 finished, those
// of groups G + 2 and G + 3 begun, in the order that keeps the units busy.
template <int G>
CARTIX_SHA_TARGET inline void Sha1Group(Words& abcd, Words& e0, Words& e1, Schedule& m) {
    // e0 and e1 swap roles from group to group: one feeds these rounds while the other keeps the
    // state from which the next group's E is derived.
    Words& current = G % 2 == 0 ? e0 : e1;
    Words& other = G % 2 == 0 ? e1 : e0;
    if constexpr (G == 0) {
        // At the start of a block E is already in the top lane, so it needs no rotation, only the
        // message words added.
        current = _mm_add_epi32(current, m[0]);
    } else {
        current = _mm_sha1nexte_epu32(current, m[G % 4]);
    }
    // Must precede the rounds, because the next group gets its E from A as it stands here.
    other = abcd;
    if constexpr (G >= 3 && G <= 18) {
        // The last of three steps. Words 16 to 19, for group 4, are made in m[0]: msg1 in group 1,
        // the XOR in group 2, and this in group 3.
        m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[G % 4]);
    }
    // G / 5 picks the round function and constant, which change every 20 rounds: groups 0 to 4
    // give 0, groups 15 to 19 give 3.
    abcd = _mm_sha1rnds4_epu32(abcd, current, G / 5);
    if constexpr (G >= 1 && G <= 16) {
        m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], m[G % 4]);
    }
    if constexpr (G >= 2 && G <= 17) {
        m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], m[G % 4]);
    }
}

template <int... G>
CARTIX_SHA_TARGET inline void Sha1Groups(Words& abcd, Words& e0, Words& e1, Schedule& m,
                                         std::integer_sequence<int, G...>) {
    (Sha1Group<G>(abcd, e0, e1, m), ...);
}

// Four rounds of SHA-256, group G of sixteen, with the schedule made alongside as for SHA-1.
template <int G>
CARTIX_SHA_TARGET inline void Sha256Group(Words& abef, Words& cdgh, Schedule& m) {
    Words sum = _mm_add_epi32(
        m[G % 4], _mm_loadu_si128(reinterpret_cast<const Words*>(&kSha256RoundConstants[4 * G])));
    // Two rounds use the low two lanes of sum. The result is the new ABEF, and the old abef serves
    // as CDGH, so the variables trade roles here and trade back in the second call.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
    if constexpr (G >= 3 && G <= 14) {
        // Adds the words from seven places back: for words 16 to 19, in group 3, those are 9 to
        // 12, taken across m[2] and m[3]. It has to come before the msg1 step below, which
        // overwrites m[2] in that same group.
        m[(G + 1) % 4] =
            _mm_add_epi32(m[(G + 1) % 4], _mm_alignr_epi8(m[G % 4], m[(G + 3) % 4], 4));
        m[(G + 1) % 4] = _mm_sha256msg2_epu32(m[(G + 1) % 4], m[G % 4]);
    }
    sum = _mm_shuffle_epi32(sum, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, sum);
    if constexpr (G >= 1 && G <= 12) {
        m[(G + 3) % 4] = _mm_sha256msg1_epu32(m[(G + 3) % 4], m[G % 4]);
    }
}

template <int... G>
CARTIX_SHA_TARGET inline void Sha256Groups(Words& abef, Words& cdgh, Schedule& m,
                                           std::integer_sequence<int, G...>) {
    (Sha256Group<G>(abef, cdgh, m), ...);
}

CARTIX_SHA_TARGET void Sha1Blocks(std::array<std::uint32_t, 5>& state, const std::uint8_t* blocks,
                                  std::size_t count) {
    // Reverses all 16 bytes, which makes the words big-endian and puts the first one in the top
    // lane.
    const Words byteOrder = _mm_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F);
    Words abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const Words*>(state.data())), 0x1B);
    // E sits in the top lane with zeros below, so that adding m[0] in the first group leaves the
    // other three words unchanged.
    Words e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (std::size_t n = 0; n < count; ++n) {
        const Words abcdBefore = abcd;
        const Words eBefore = e0;
        Schedule m;
        for (int i = 0; i < 4; ++i) {
            m[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const Words*>(blocks + 64 * n + 16 * i)),
                byteOrder);
        }
        Words e1 = _mm_setzero_si128();
        Sha1Groups(abcd, e0, e1, m, std::make_integer_sequence<int, 20>());
        // After group 19, e0 holds the state from before the last four rounds. Its A, rotated, is
        // the final E, and the block's starting E is added to it.
        e0 = _mm_sha1nexte_epu32(e0, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<Words*>(state.data()), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

CARTIX_SHA_TARGET void Sha256Blocks(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                                    std::size_t count) {
    // Swaps the bytes within each word but leaves the words in order, unlike the SHA-1 mask.
    const Words byteOrder = _mm_set_epi64x(0x0C0D0E0F08090A0B, 0x0405060700010203);
    // The instructions keep the working values as ABEF and CDGH.
    const Words dcba =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const Words*>(state.data())), 0xB1);
    const Words hgfe =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const Words*>(state.data() + 4)), 0x1B);
    // From the lowest lane up, dcba holds b, a, d, c and hgfe holds h, g, f, e. Joining their
    // halves gives f, e, b, a here and h, g, d, c below.
    Words abef = _mm_alignr_epi8(dcba, hgfe, 8);
    Words cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (std::size_t n = 0; n < count; ++n) {
        const Words abefBefore = abef;
        const Words cdghBefore = cdgh;
        Schedule m;
        for (int i = 0; i < 4; ++i) {
            m[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const Words*>(blocks + 64 * n + 16 * i)),
                byteOrder);
        }
        Sha256Groups(abef, cdgh, m, std::make_integer_sequence<int, 16>());
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the arrangement made on entry, so that the words are stored again as a to h.
    const Words feba = _mm_shuffle_epi32(abef, 0x1B);
    const Words dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<Words*>(state.data()), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<Words*>(state.data() + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace

bool Sha1Hardware(std::array<std::uint32_t, 5>& state, const std::uint8_t* blocks,
                  std::size_t count) {
    if (!HasShaExtensions()) {
        return false;
    }
    Sha1Blocks(state, blocks, count);
    return true;
}

bool Sha256Hardware(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                    std::size_t count) {
    if (!HasShaExtensions()) {
        return false;
    }
    Sha256Blocks(state, blocks, count);
    return true;
}

}  // namespace cartix
