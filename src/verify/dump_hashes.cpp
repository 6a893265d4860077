#include "verify/dump_hashes.hpp"

#include <algorithm>
#include <cstddef>

#include "common/crc32.hpp"

namespace cartix {

namespace {

// A piece small enough that it stays in the first-level cache while the four hashes take it.
constexpr std::size_t kPieceSize = 16384;

}  // namespace

void DumpHasher::Add(std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kPieceSize) {
        const auto piece = bytes.subspan(at, std::min(kPieceSize, bytes.size() - at));
        crc32_ = Crc32(piece, crc32_);
        md5_.Add(piece);
        sha1_.Add(piece);
        sha256_.Add(piece);
    }
    size_ += bytes.size();
}

DumpHashes DumpHasher::Finish() const {
    return {crc32_, md5_.Finish(), sha1_.Finish(), sha256_.Finish(), size_};
}

DumpHashes HashDump(std::span<const std::uint8_t> bytes) {
    DumpHasher hasher;
    hasher.Add(bytes);
    return hasher.Finish();
}

}  // namespace cartix
