#pragma once

#include <span>
#include <string>

#include "verify/dump_hashes.hpp"
#include "verify/known_dumps.hpp"

namespace cartix::testing {

// The listing of these bytes as a list would give it.
inline ListedDump ListingOf(std::span<const std::uint8_t> bytes, std::string name,
                            bool badDump = false) {
    const DumpHashes hashes = HashDump(bytes);
    return {std::move(name), hashes.crc32, static_cast<std::uint32_t>(hashes.size),
            ToSha1Words(hashes.sha1), badDump};
}

}  // namespace cartix::testing
