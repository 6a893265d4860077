// The parts of V measured in the process, where the start of a program would hide them:
//   bench_verify hashes FILE RUNS   the four hashes of FILE at once (DumpHasher)
//   bench_verify make-dat FILE MB   writes an XML DAT of about MB megabytes of made-up games
//   bench_verify dat FILE RUNS      parses FILE with pugixml alone, then reads it as V does
// Each prints the median of RUNS runs in nanoseconds (dat: pugixml's, then V's reading).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "verify/dat_file.hpp"
#include "verify/dump_hashes.hpp"

namespace {

std::vector<char> ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Job>
long long Median(int runs, Job job) {
    std::vector<long long> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        job();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int MakeDat(const char* path, long megabytes) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<datafile>\n\t<header><name>Bench</name></header>\n";
    std::uint64_t written = 0;
    char line[512];
    for (std::uint32_t i = 0; written < static_cast<std::uint64_t>(megabytes) << 20; ++i) {
        const std::uint32_t x = i * 2654435761u;
        const int n = std::snprintf(
            line, sizeof line,
            "\t<game name=\"Game number %u (World) (Rev %u)\">\n"
            "\t\t<description>Game number %u (World) (Rev %u)</description>\n"
            "\t\t<rom name=\"Game number %u (World).gb\" size=\"%u\" crc=\"%08x\" "
            "md5=\"%08x%08x%08x%08x\" sha1=\"%08x%08x%08x%08x%08x\" status=\"verified\"/>\n"
            "\t</game>\n",
            i, i % 4, i, i % 4, i, 32768u << (i % 8), x, x, ~x, i, x ^ i, i, x, ~i, x + i,
            i ^ 0x5A5A);
        out.write(line, n);
        written += static_cast<std::uint64_t>(n);
    }
    out << "</datafile>\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_verify hashes|dat FILE RUNS | make-dat FILE MB\n");
        return 2;
    }
    const std::string job = argv[1];
    const long count = std::strtol(argv[3], nullptr, 10);
    if (job == "make-dat") {
        return MakeDat(argv[2], count);
    }
    const std::vector<char> bytes = ReadAll(argv[2]);
    const int runs = static_cast<int>(count);
    if (job == "hashes") {
        const std::span<const std::uint8_t> data(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::uint32_t sink = 0;
        std::printf("%lld\n", Median(runs, [&] { sink ^= cartix::HashDump(data).crc32; }));
        return sink == 1 ? 1 : 0;
    }
    if (job == "dat") {
        // Each run parses a fresh copy: both parse in place. The copy is made outside the time.
        std::vector<char> copy;
        std::size_t games = 0;
        const auto timeIt = [&](auto parse) {
            std::vector<long long> times;
            for (int run = 0; run < runs; ++run) {
                copy = bytes;
                times.push_back(Median(1, [&] { parse(); }));
            }
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        const long long alone = timeIt([&] {
            pugi::xml_document document;
            document.load_buffer_inplace(copy.data(), copy.size(),
                                         pugi::parse_default & ~pugi::parse_wconv_attribute,
                                         pugi::encoding_utf8);
        });
        const long long read = timeIt([&] {
            cartix::OwnedDumpTable table;
            cartix::DatFault fault;
            if (!cartix::ReadDatFile(copy, "bench.dat", table, fault)) {
                std::fprintf(stderr, "line %zu: %s\n", fault.line, fault.what.c_str());
                std::exit(1);
            }
            games = table.dumps.size();
        });
        std::printf("%lld %lld %zu\n", alone, read, games);
        return 0;
    }
    return 2;
}
