#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace cartix {

// The frame that MD5, SHA-1 and SHA-256 share: the bytes go through a compression function in
// 64-byte blocks, and the last block is padded with 0x80, zeros and the length in bits as a
// 64-bit number (little-endian for MD5, big-endian for the others). An engine gives the
// state's words, their start, the word order and the digest's length; `Compress` takes any
// number of whole blocks, so that the fast and the plain form of an engine share the frame.
template <typename Engine,
          void (*Compress)(typename Engine::State&, const std::uint8_t*, std::size_t)>
class BlockHash {
  public:
    static constexpr std::size_t kBlockSize = 64;
    using Digest = std::array<std::uint8_t, Engine::kDigestSize>;

    // Adds the bytes after those added before.
    void Add(std::span<const std::uint8_t> bytes) {
        const std::uint8_t* at = bytes.data();
        std::size_t left = bytes.size();
        total_ += left;
        if (pendingSize_ > 0) {
            const std::size_t taken = std::min(left, kBlockSize - pendingSize_);
            std::memcpy(pending_.data() + pendingSize_, at, taken);
            pendingSize_ += taken;
            at += taken;
            left -= taken;
            if (pendingSize_ < kBlockSize) {
                return;
            }
            Compress(state_, pending_.data(), 1);
            pendingSize_ = 0;
        }
        const std::size_t blocks = left / kBlockSize;
        if (blocks > 0) {
            Compress(state_, at, blocks);
        }
        at += blocks * kBlockSize;
        left -= blocks * kBlockSize;
        if (left > 0) {
            std::memcpy(pending_.data(), at, left);
        }
        pendingSize_ = left;
    }

    // The digest of every byte added so far; the hash can go on taking bytes after it.
    Digest Finish() const {
        typename Engine::State state = state_;
        std::array<std::uint8_t, 2 * kBlockSize> tail{};
        std::memcpy(tail.data(), pending_.data(), pendingSize_);
        tail[pendingSize_] = 0x80;
        const std::size_t tailSize =
            pendingSize_ + 1 + 8 <= kBlockSize ? kBlockSize : 2 * kBlockSize;
        const std::uint64_t bits = total_ * 8;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::size_t at = Engine::kBigEndian ? tailSize - 1 - i : tailSize - 8 + i;
            tail[at] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
        Compress(state, tail.data(), tailSize / kBlockSize);
        Digest digest{};
        for (std::size_t i = 0; i < digest.size(); ++i) {
            const unsigned shift = Engine::kBigEndian ? 24 - 8 * (i % 4) : 8 * (i % 4);
            digest[i] = static_cast<std::uint8_t>(state[i / 4] >> shift);
        }
        return digest;
    }

  private:
    typename Engine::State state_ = Engine::kStart;
    std::array<std::uint8_t, kBlockSize> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

// Four bytes as a word, in either order, whatever the machine's (one load where they agree).
inline std::uint32_t LoadLittleEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}
inline std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

}  // namespace cartix
