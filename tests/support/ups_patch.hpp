#pragma once

#include <cstdint>
#include <optional>

#include "image_builder.hpp"

namespace cartix::fixtures {

// Builds a UPS patch in memory from its input and its output: one record for each stretch of
// changed bytes, the header and the footer from the two files unless set otherwise.
//   UpsPatch(input, output).PatchCrc(0).Build()
class UpsPatch {
  public:
    UpsPatch(Bytes input, Bytes output);

    // Records of any bytes, in place of the ones the two files give.
    UpsPatch& Records(const Bytes& bytes);
    UpsPatch& InputSize(std::uint64_t size);
    UpsPatch& OutputSize(std::uint64_t size);
    UpsPatch& OutputCrc(std::uint32_t crc);
    UpsPatch& PatchCrc(std::uint32_t crc);

    Bytes Build() const;

  private:
    Bytes input_;
    Bytes output_;
    std::optional<Bytes> records_;
    std::optional<std::uint64_t> inputSize_;
    std::optional<std::uint64_t> outputSize_;
    std::optional<std::uint32_t> outputCrc_;
    std::optional<std::uint32_t> patchCrc_;
};

}  // namespace cartix::fixtures
