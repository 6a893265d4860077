#include "ups_patch.hpp"

#include <algorithm>

#include "bps_patch.hpp"

namespace cartix::fixtures {

UpsPatch::UpsPatch(Bytes input, Bytes output)
    : input_(std::move(input)), output_(std::move(output)) {}

UpsPatch& UpsPatch::Records(const Bytes& bytes) {
    records_ = bytes;
    return *this;
}

UpsPatch& UpsPatch::InputSize(std::uint64_t size) {
    inputSize_ = size;
    return *this;
}

UpsPatch& UpsPatch::OutputSize(std::uint64_t size) {
    outputSize_ = size;
    return *this;
}

UpsPatch& UpsPatch::OutputCrc(std::uint32_t crc) {
    outputCrc_ = crc;
    return *this;
}

UpsPatch& UpsPatch::PatchCrc(std::uint32_t crc) {
    patchCrc_ = crc;
    return *this;
}

Bytes UpsPatch::Build() const {
    Bytes patch = ToBytes("UPS1");
    Append(patch, BpsNumber(inputSize_.value_or(input_.size())));
    Append(patch, BpsNumber(outputSize_.value_or(output_.size())));
    if (records_) {
        Append(patch, *records_);
    } else {
        // Past its end a file reads as zeros; each stretch of differing bytes is one record.
        const std::size_t size = std::max(input_.size(), output_.size());
        const auto at = [](const Bytes& bytes, std::size_t i) -> std::uint8_t {
            return i < bytes.size() ? bytes[i] : 0;
        };
        std::size_t last = 0;  // where the last record ended
        for (std::size_t i = 0; i < size; ++i) {
            if (at(input_, i) == at(output_, i)) {
                continue;
            }
            Append(patch, BpsNumber(i - last));
            for (; i < size && at(input_, i) != at(output_, i); ++i) {
                patch.push_back(at(input_, i) ^ at(output_, i));
            }
            patch.push_back(0);
            last = i + 1;
        }
    }
    AppendWord(patch, ReferenceCrc32(input_));
    AppendWord(patch, outputCrc_.value_or(ReferenceCrc32(output_)));
    AppendWord(patch, patchCrc_.value_or(ReferenceCrc32(patch)));
    return patch;
}

}  // namespace cartix::fixtures
