// Writes the inputs of the benchmarks into one directory:
//   image.gb          an 8 MB bare image with correct checksums
//   image.smc         the same image in the copier form
//   target.gb         a copy of image.gb, for the jobs that change their file in place
//   copier_header.bin the 512-byte copier header of image.gb, for the peer of H
//   patch.ips         an IPS patch of 100,000 records, plain and run records, for image.gb
//   patched.gb        image.gb as the patch leaves it, to check the job against
//   big.bin           a 64 MB target file
//   random.ips        an IPS patch of 100,000 records, plain and run records, in random order
//                     anywhere in the first 16 MB of big.bin, later ones overlapping earlier ones
//   big_patched.bin   big.bin as random.ips leaves it
//   patch.bps         a BPS patch for image.gb that rewrites half of it: in each 2 KB the first
//                     1 KB is kept, the second replaced by new bytes, a run or bytes from
//                     elsewhere
//   bps_patched.gb    image.gb as patch.bps leaves it
// Everything is derived from fixed seeds, so every run measures the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bps_patch.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"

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

struct Patch {
    Bytes file;
    std::size_t bytesWritten = 0;
};

// Adds a record of `length` random bytes (`data`) or a run of one random value at `offset` to
// the patch, and applies it to `target` as the program will.
void AddRecord(cartix::fixtures::IpsPatch& ips, Bytes& target, Random& random, std::uint32_t offset,
               std::size_t length, bool data) {
    if (data) {
        Bytes bytes(length);
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<std::uint8_t>(random.Next());
            target[offset + i] = bytes[i];
        }
        ips.Record(offset, bytes);
    } else {
        const auto value = static_cast<std::uint8_t>(random.Next());
        ips.Run(offset, static_cast<std::uint16_t>(length), value);
        std::fill_n(target.begin() + offset, length, value);
    }
}

// Builds the patch and applies each record to `target` as it goes, the plain way.
Patch MakePatch(Bytes& target) {
    Random random(0x2468ACE1u);
    cartix::fixtures::IpsPatch ips;
    Patch patch;
    for (int record = 0; record < kRecordCount; ++record) {
        const std::size_t length = 1 + random.Next() % kMaxRecordBytes;
        std::uint32_t offset = static_cast<std::uint32_t>(
            record * kSlotSize + random.Next() % (kSlotSize - kMaxRecordBytes));
        if (offset == kEofOffset) {
            ++offset;
        }
        AddRecord(ips, target, random, offset, length, record % 2 == 0);
        patch.bytesWritten += length;
    }
    patch.file = ips.End().Build();
    return patch;
}

constexpr std::size_t kBigSize = std::size_t{64} << 20;
constexpr std::size_t kPatchedRange = std::size_t{16} << 20;

// The random-order patch, applied to `target` record by record as it is built.
Patch MakeRandomPatch(Bytes& target) {
    Random random(0x13579BDFu);
    cartix::fixtures::IpsPatch ips;
    Patch patch;
    for (int record = 0; record < kRecordCount; ++record) {
        const std::size_t length = 1 + random.Next() % kMaxRecordBytes;
        std::uint32_t offset =
            static_cast<std::uint32_t>(random.Next() % (kPatchedRange - kMaxRecordBytes));
        if (offset == kEofOffset) {
            ++offset;
        }
        AddRecord(ips, target, random, offset, length, record % 3 != 2);
        patch.bytesWritten += length;
    }
    patch.file = ips.End().Build();
    return patch;
}

constexpr std::size_t kBpsSlot = 2048;
constexpr std::size_t kBpsKept = 1024;

// The BPS patch: every slot keeps its first half and replaces the second, with new bytes in
// half of the slots, a run of one byte in a quarter and bytes from elsewhere in the image in the
// rest, as a translation or a bug fix changes text, tables and moved code.
cartix::fixtures::BpsPatch MakeBpsPatch(const Bytes& image) {
    Random random(0x5A5A1234u);
    cartix::fixtures::BpsPatch bps(image);
    std::uint64_t sourceCursor = 0;
    std::uint64_t targetCursor = 0;
    for (std::size_t slot = 0; slot < image.size(); slot += kBpsSlot) {
        bps.SourceRead(kBpsKept);
        const std::size_t replaced = kBpsSlot - kBpsKept;
        switch (slot / kBpsSlot % 4) {
            case 0:
            case 1: {
                Bytes bytes(replaced);
                for (std::uint8_t& byte : bytes) {
                    byte = static_cast<std::uint8_t>(random.Next());
                }
                bps.TargetRead(bytes);
                break;
            }
            case 2: {
                const std::uint64_t from = random.Next() % (image.size() - replaced);
                bps.SourceCopy(static_cast<std::int64_t>(from - sourceCursor), replaced);
                sourceCursor = from + replaced;
                break;
            }
            default: {
                const std::uint64_t at = slot + kBpsKept;
                bps.TargetRead({static_cast<std::uint8_t>(random.Next())});
                bps.TargetCopy(static_cast<std::int64_t>(at - targetCursor), replaced - 1);
                targetCursor = at + replaced - 1;
                break;
            }
        }
    }
    return bps;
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
        Bytes big(kBigSize);
        Random fill(0x0F1E2D3Cu);
        for (std::size_t i = 0; i < big.size(); i += 4) {
            const std::uint32_t word = fill.Next();
            std::memcpy(big.data() + i, &word, sizeof word);
        }
        WriteFile(dir + "big.bin", big);
        const Patch random = MakeRandomPatch(big);
        WriteFile(dir + "random.ips", random.file);
        WriteFile(dir + "big_patched.bin", big);
        const cartix::fixtures::BpsPatch bps = MakeBpsPatch(image);
        const Bytes bpsFile = bps.Build();
        WriteFile(dir + "patch.bps", bpsFile);
        WriteFile(dir + "bps_patched.gb", bps.Target());
        std::printf(
            "patch.ips: %d records in order, %zu bytes, %zu bytes written to the image; "
            "random.ips: %d records in random order in the first 16 MB of a 64 MB file, "
            "%zu bytes, %zu bytes written; patch.bps: half of the image rewritten, %zu bytes\n",
            kRecordCount, patch.file.size(), patch.bytesWritten, kRecordCount, random.file.size(),
            random.bytesWritten, bpsFile.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_bench_inputs: %s\n", error.what());
        return 1;
    }
    return 0;
}
