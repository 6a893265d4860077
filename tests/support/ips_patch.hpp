#pragma once

#include <cstdint>

#include "image_builder.hpp"

namespace cartix::fixtures {

// Builds an IPS patch in memory: the magic "PATCH", then the pieces in the order they are
// added. Numbers are written big-endian in their field widths.
//   IpsPatch().Record(0x134, {1, 2, 3}).Run(0x10, 4, 0xFF).End().NewLength(0x8000).Build()
class IpsPatch {
  public:
    IpsPatch();

    // A plain record: offset (3 bytes), size (2 bytes), the data.
    IpsPatch& Record(std::uint32_t offset, const Bytes& data);
    // A run record: offset, size 0, run length (2 bytes), the value.
    IpsPatch& Run(std::uint32_t offset, std::uint16_t length, std::uint8_t value);
    // The end marker "EOF".
    IpsPatch& End();
    // The 3-byte new length that may follow the end marker.
    IpsPatch& NewLength(std::uint32_t length);
    // Any bytes, as they are (cut-off records, trailing junk).
    IpsPatch& Raw(const Bytes& bytes);

    Bytes Build() const { return bytes_; }

  private:
    void Number(std::uint32_t value, int width);

    Bytes bytes_;
};

}  // namespace cartix::fixtures
