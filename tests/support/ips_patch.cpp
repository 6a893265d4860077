/*
 * Appends the pieces of an IPS patch to one byte vector as they are called for. Their order is not
 * checked, so a test can build malformed patches too.
 */
#include "ips_patch.hpp"

namespace cartix::fixtures {

IpsPatch::IpsPatch() : bytes_(ToBytes("PATCH")) {}

void IpsPatch::Number(std::uint32_t value, int width) {
    // Starts at the highest byte that fits the width and drops those above it: 0x8000 in 3 bytes
    // gives 00 80 00.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

IpsPatch& IpsPatch::Record(std::uint32_t offset, const Bytes& data) {
    Number(offset, 3);
    Number(static_cast<std::uint32_t>(data.size()), 2);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

IpsPatch& IpsPatch::Run(std::uint32_t offset, std::uint16_t length, std::uint8_t value) {
    Number(offset, 3);
    // Size 0 is what tells a run from a plain record.
    Number(0, 2);
    Number(length, 2);
    bytes_.push_back(value);
    return *this;
}

IpsPatch& IpsPatch::End() {
    const Bytes marker = ToBytes("EOF");
    bytes_.insert(bytes_.end(), marker.begin(), marker.end());
    return *this;
}

IpsPatch& IpsPatch::NewLength(std::uint32_t length) {
    Number(length, 3);
    return *this;
}

IpsPatch& IpsPatch::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

}  // namespace cartix::fixtures
