#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "verify/md5.hpp"
#include "verify/sha1.hpp"
#include "verify/sha256.hpp"

namespace cartix {

// The four hashes by which the lists of known dumps name a ROM.
struct DumpHashes {
    std::uint32_t crc32 = 0;
    std::array<std::uint8_t, 16> md5{};
    std::array<std::uint8_t, 20> sha1{};
    std::array<std::uint8_t, 32> sha256{};
    std::uint64_t size = 0;

    friend bool operator==(const DumpHashes&, const DumpHashes&) = default;
};

// The four hashes at once: every piece added goes to all four while it is in the cache, so a
// file is read and hashed in one pass.
class DumpHasher {
  public:
    void Add(std::span<const std::uint8_t> bytes);
    // The hashes of every byte added so far; the hasher can go on taking bytes after it.
    DumpHashes Finish() const;

  private:
    std::uint32_t crc32_ = 0;
    Md5 md5_;
    Sha1Hash sha1_;
    Sha256 sha256_;
    std::uint64_t size_ = 0;
};

// The four hashes of the bytes.
DumpHashes HashDump(std::span<const std::uint8_t> bytes);

}  // namespace cartix
