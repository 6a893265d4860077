// The BPS decoder, checked against a plain model of the same rules written for this target
// alone: the check must accept a patch exactly when the model does, and building must give the
// model's target, or refuse, for any patch at all, never reading or writing out of bounds (the
// buffers are exactly the patch's sizes, so the sanitizers see every stray access).
//
// Input: one byte of flags, then the patch. Flag 1 puts the patch's right CRC into its last
// four bytes, and flag 2 first the CRC of the model's target into the footer, so that mutated
// patches get past the checksums to the actions. The source is a fixed pattern of the size the
// patch gives, when that is at most kLimit; larger sizes are only checked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/crc32.hpp"
#include "fuzz_support.hpp"
#include "patch/bps.hpp"

namespace {

using cartix::fuzzing::Require;

using Bytes = std::vector<std::uint8_t>;
using Wide = __int128;

constexpr std::uint64_t kLimit = std::uint64_t{1} << 17;
constexpr std::size_t kFooter = 12;

std::uint32_t WordAt(const Bytes& bytes, std::size_t at) {
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i) {
        word = word << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    return word;
}

void PutWord(Bytes& bytes, std::size_t at, std::uint32_t word) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
}

// What the model makes of a patch, its own CRC aside.
struct Model {
    bool whole = false;  // header, metadata and actions within the rules
    std::uint64_t sourceSize = 0;
    std::uint64_t targetSize = 0;
    std::uint32_t targetCrc = 0;
    Bytes target;  // when whole and targetSize is at most kLimit
};

// A number: 7 bits a byte, the high bit ending it, one more for every byte that does not.
std::optional<Wide> Number(const Bytes& patch, std::size_t end, std::size_t& at) {
    Wide value = 0;
    Wide weight = 1;
    while (at < end) {
        const std::uint8_t byte = patch[at++];
        value += (byte & 0x7F) * weight;
        if (value > Wide{~std::uint64_t{0}}) {
            return std::nullopt;
        }
        if ((byte & 0x80) != 0) {
            return value;
        }
        weight <<= 7;
        value += weight;
    }
    return std::nullopt;
}

Model Run(const Bytes& patch, const Bytes& sourceFor) {
    Model model;
    if (patch.size() < 4 + 3 + kFooter || patch[0] != 'B' || patch[1] != 'P' || patch[2] != 'S' ||
        patch[3] != '1') {
        return model;
    }
    const std::size_t end = patch.size() - kFooter;
    std::size_t at = 4;
    const std::optional<Wide> sourceSize = Number(patch, end, at);
    const std::optional<Wide> targetSize = Number(patch, end, at);
    const std::optional<Wide> metadata = Number(patch, end, at);
    if (!sourceSize || !targetSize || !metadata || *metadata > Wide{end - at}) {
        return model;
    }
    at += static_cast<std::size_t>(*metadata);
    model.sourceSize = static_cast<std::uint64_t>(*sourceSize);
    model.targetSize = static_cast<std::uint64_t>(*targetSize);
    model.targetCrc = WordAt(patch, end + 4);
    const bool write = model.targetSize <= kLimit && model.sourceSize <= kLimit;
    if (write) {
        model.target.assign(static_cast<std::size_t>(model.targetSize), 0);
    }
    Wide output = 0;
    Wide sourceCursor = 0;
    Wide targetCursor = 0;
    while (at < end) {
        const std::optional<Wide> command = Number(patch, end, at);
        if (!command) {
            return model;
        }
        const Wide length = (*command >> 2) + 1;
        if (output + length > *targetSize) {
            return model;
        }
        const int kind = static_cast<int>(*command & 3);
        if (kind == 0) {
            if (output + length > *sourceSize) {
                return model;
            }
            for (Wide i = 0; write && i < length; ++i) {
                model.target[static_cast<std::size_t>(output + i)] =
                    sourceFor[static_cast<std::size_t>(output + i)];
            }
        }
        if (kind == 1) {
            if (Wide{at} + length > Wide{end}) {
                return model;
            }
            for (Wide i = 0; write && i < length; ++i) {
                model.target[static_cast<std::size_t>(output + i)] =
                    patch[at + static_cast<std::size_t>(i)];
            }
            at += static_cast<std::size_t>(length);
        }
        if (kind >= 2) {
            const std::optional<Wide> move = Number(patch, end, at);
            if (!move) {
                return model;
            }
            Wide& cursor = kind == 2 ? sourceCursor : targetCursor;
            cursor += (*move & 1) != 0 ? -(*move >> 1) : *move >> 1;
            // From the source anywhere in it; from the target only bytes already written.
            if (cursor < 0 || (kind == 2 && cursor + length > *sourceSize) ||
                (kind == 3 && cursor >= output)) {
                return model;
            }
            for (Wide i = 0; write && i < length; ++i) {
                const auto from = static_cast<std::size_t>(cursor + i);
                model.target[static_cast<std::size_t>(output + i)] =
                    kind == 2 ? sourceFor[from] : model.target[from];
            }
            cursor += length;
        }
        output += length;
    }
    model.whole = output == *targetSize;
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cartix;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    Bytes patch(data + 1, data + size);
    static const Bytes source = [] {
        Bytes bytes(kLimit);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 13 + 7);
        }
        return bytes;
    }();

    Model model = Run(patch, source);
    if ((flags & 2) != 0 && model.whole && model.targetSize <= kLimit &&
        model.sourceSize <= kLimit) {
        PutWord(patch, patch.size() - 8, Crc32Plain(model.target));
        model.targetCrc = Crc32Plain(model.target);
    }
    if ((flags & 1) != 0 && patch.size() >= 4) {
        PutWord(patch, patch.size() - 4, Crc32Plain(std::span(patch).first(patch.size() - 4)));
    }
    const bool crcRight =
        patch.size() >= 4 + 3 + kFooter &&
        Crc32Plain(std::span(patch).first(patch.size() - 4)) == WordAt(patch, patch.size() - 4);

    const BpsCheck check = CheckBpsPatch(patch);
    Require((check.fault == BpsFault::None) == (model.whole && crcRight));
    if (check.fault == BpsFault::None) {
        Require(check.info.sourceSize == model.sourceSize);
        Require(check.info.targetSize == model.targetSize);
        Require(check.info.targetCrc == model.targetCrc);
    }

    // Building checks everything again but the patch's own CRC, whatever the check said.
    if (model.sourceSize <= kLimit && model.targetSize <= kLimit) {
        const std::span<const std::uint8_t> from =
            std::span(source).first(static_cast<std::size_t>(model.sourceSize));
        Bytes target(static_cast<std::size_t>(model.targetSize));
        const BpsFault built = BuildBpsTarget(patch, from, target);
        const bool made = model.whole && Crc32Plain(model.target) == model.targetCrc;
        Require((built == BpsFault::None) == made);
        if (made) {
            Require(target == model.target);
        }
    }
    return 0;
}
