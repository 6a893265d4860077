#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "image_builder.hpp"

namespace cartix::fixtures {

// Builds a BPS patch in memory for a source, from its actions in the order they are added, and
// makes the target they describe as it goes (a read outside the source or the target so far
// gives zeros there, so that faulty patches can be built too). The header and footer come from
// the source and that target unless set otherwise:
//   BpsPatch(source).SourceRead(0x100).TargetRead({1, 2}).TargetCopy(-1, 30).Build()
class BpsPatch {
  public:
    explicit BpsPatch(Bytes source = {});

    // The metadata, which comes before the actions whenever it is set.
    BpsPatch& Metadata(std::string_view text);
    // The source's bytes at the target's write position.
    BpsPatch& SourceRead(std::uint64_t length);
    // The bytes themselves.
    BpsPatch& TargetRead(const Bytes& bytes);
    // The source's bytes from the source cursor on, after it has moved by `move`.
    BpsPatch& SourceCopy(std::int64_t move, std::uint64_t length);
    // The target's bytes from the target cursor on, after it has moved by `move`, copied a byte
    // at a time, so that they may overlap the bytes written.
    BpsPatch& TargetCopy(std::int64_t move, std::uint64_t length);
    // Any bytes among the actions, as they are.
    BpsPatch& Raw(const Bytes& bytes);

    // Header and footer values other than the true ones.
    BpsPatch& SourceSize(std::uint64_t size);
    BpsPatch& TargetSize(std::uint64_t size);
    BpsPatch& SourceCrc(std::uint32_t crc);
    BpsPatch& TargetCrc(std::uint32_t crc);
    BpsPatch& PatchCrc(std::uint32_t crc);

    // The target that the actions make.
    const Bytes& Target() const { return target_; }
    Bytes Build() const;

  private:
    void Action(int kind, std::uint64_t length);
    // Appends `length` bytes of `from` (the source or the target) from `at` on to the target,
    // a byte at a time.
    void Copy(const Bytes& from, std::uint64_t at, std::uint64_t length);

    Bytes source_;
    Bytes target_;
    Bytes metadata_;
    Bytes actions_;
    std::uint64_t sourceCursor_ = 0;
    std::uint64_t targetCursor_ = 0;
    std::optional<std::uint64_t> sourceSize_;
    std::optional<std::uint64_t> targetSize_;
    std::optional<std::uint32_t> sourceCrc_;
    std::optional<std::uint32_t> targetCrc_;
    std::optional<std::uint32_t> patchCrc_;
};

// Appends `bytes` to `to`; a 32-bit word to `to`, lowest byte first, as the footers hold their
// CRCs.
void Append(Bytes& to, const Bytes& bytes);
void AppendWord(Bytes& to, std::uint32_t word);

// A number in the patch's variable-length encoding.
Bytes BpsNumber(std::uint64_t value);

// An action's number: the kind (0 SourceRead, 1 TargetRead, 2 SourceCopy, 3 TargetCopy) in the
// low two bits, the length less one above them.
Bytes BpsActionNumber(int kind, std::uint64_t length);

// The CRC-32 of the bytes, computed the plain way, a bit at a time.
std::uint32_t ReferenceCrc32(std::span<const std::uint8_t> bytes);

}  // namespace cartix::fixtures
