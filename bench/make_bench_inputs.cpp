// Writes the inputs of the benchmarks into one directory:
//   image.gb          an 8 MB bare image with correct checksums
//   image.smc         the same image in the copier form
//   target.gb         a copy of image.gb, for the jobs that change their file in place
//   copier_header.bin the 512-byte copier header of image.gb, for the peer of H
//   patch.ips         an IPS patch of 100,000 records, plain and run records, for image.gb
//   patched.gb        image.gb as the patch leaves it, to check the job against
// Everything is derived from fixed seeds, so every run measures the same bytes.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "image_builder.hpp"

namespace {

using cartix::fixtures::Bytes;
using cartix::fixtures::ImageBuilder;

constexpr std::size_t kImageSize = std::size_t{8} << 20;
constexpr std::size_t kCopierHeaderSize = 512;
constexpr int kRecordCount = 100000;
constexpr std::size_t kMaxRecordBytes = 80;  // 40.5 bytes a record on average: about 4 MB
// Each record starts in its own slot, so the offsets ascend as in patches made by diff tools
// and no record overlaps the next one.
constexpr std::size_t kSlotSize = kImageSize / kRecordCount;
// The one offset that would read as the end marker.
constexpr std::uint32_t kEofOffset = 0x454F46;

// A small fixed-seed generator: the same patch on every machine and every run.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

  private:
    std::uint32_t state_;
};

void PutBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

struct Patch {
    Bytes file;
    std::size_t bytesWritten = 0;
};

// Builds the patch and applies each record to `target` as it goes, the plain way.
Patch MakePatch(Bytes& target) {
    Random random(0x2468ACE1u);
    Patch patch;
    patch.file = cartix::fixtures::ToBytes("PATCH");
    for (int record = 0; record < kRecordCount; ++record) {
        const std::size_t length = 1 + random.Next() % kMaxRecordBytes;
        std::uint32_t offset = static_cast<std::uint32_t>(
            record * kSlotSize + random.Next() % (kSlotSize - kMaxRecordBytes));
        if (offset == kEofOffset) {
            ++offset;
        }
        PutBigEndian(patch.file, offset, 3);
        if (record % 2 == 0) {
            PutBigEndian(patch.file, static_cast<std::uint32_t>(length), 2);
            for (std::size_t i = 0; i < length; ++i) {
                const auto value = static_cast<std::uint8_t>(random.Next());
                patch.file.push_back(value);
                target[offset + i] = value;
            }
        } else {
            const auto value = static_cast<std::uint8_t>(random.Next());
            PutBigEndian(patch.file, 0, 2);
            PutBigEndian(patch.file, static_cast<std::uint32_t>(length), 2);
            patch.file.push_back(value);
            for (std::size_t i = 0; i < length; ++i) {
                target[offset + i] = value;
            }
        }
        patch.bytesWritten += length;
    }
    PutBigEndian(patch.file, kEofOffset, 3);
    return patch;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_inputs DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    try {
        using cartix::fixtures::WriteFile;
        ImageBuilder builder(kImageSize);
        builder.Pattern().Title("CARTIX BENCH").FixChecksums();
        const Bytes image = builder.Build();
        const Bytes copier = builder.CopierHeader().Build();
        WriteFile(dir + "image.gb", image);
        WriteFile(dir + "image.smc", copier);
        WriteFile(dir + "target.gb", image);
        WriteFile(dir + "copier_header.bin", std::span(copier).first(kCopierHeaderSize));

        Bytes patched = image;
        const Patch patch = MakePatch(patched);
        WriteFile(dir + "patch.ips", patch.file);
        WriteFile(dir + "patched.gb", patched);
        std::printf("patch.ips: %d records, %zu bytes, %zu bytes written to the target\n",
                    kRecordCount, patch.file.size(), patch.bytesWritten);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_bench_inputs: %s\n", error.what());
        return 1;
    }
    return 0;
}
