#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cartix::fixtures {

using Bytes = std::vector<std::uint8_t>;

// Builds a Game Boy image in memory: by default a bare 32 KB ROM of zero bytes with the logo
// in place and nothing else set.
//   ImageBuilder().Title("TEST").FixChecksums().CopierHeader().Build()
class ImageBuilder {
  public:
    explicit ImageBuilder(std::size_t romSize = 32768);

    ImageBuilder& Title(std::string_view title);  // at 0x134, at most 16 bytes
    ImageBuilder& Set(std::size_t romOffset, std::uint8_t value);
    ImageBuilder& Fill(std::size_t romOffset, std::size_t count, std::uint8_t value);
    ImageBuilder& Pattern();       // every ROM byte from its offset, logo kept
    ImageBuilder& BreakLogo();     // the logo's last byte changed
    ImageBuilder& FixChecksums();  // complement, then global checksum, made correct
    ImageBuilder& CopierHeader(std::optional<std::uint8_t> fill = std::nullopt);

    Bytes Rom() const;    // the ROM alone, checksums fixed when asked
    Bytes Build() const;  // the file: copier header (when asked) and ROM

  private:
    Bytes rom_;
    bool fixChecksums_ = false;
    bool copier_ = false;
    std::optional<std::uint8_t> copierFill_;
};

// The two checksums by their plain rules, for images with correct checksums and for the values
// the end-to-end tests expect of any image. The unit tests of the program's own routines check
// them against values worked out by hand instead (tests/unit/checksums_test.cpp), not these.
std::uint8_t ReferenceComplement(std::span<const std::uint8_t> rom);
std::uint16_t ReferenceChecksum(std::span<const std::uint8_t> rom);

// The four upper-case hex digits of the low 16 bits of `value`, as the program writes a word.
std::string Hex4(unsigned value);

// The first `length` bytes: a file cut short.
Bytes CutTo(Bytes bytes, std::size_t length);

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
void WriteFile(const std::string& path, std::string_view text);
Bytes ReadFile(const std::string& path);
Bytes ToBytes(std::string_view text);

}  // namespace cartix::fixtures
