// Writes pairs of images as two builds of one game make them, for the benchmark of P:
//   make_version_pairs FOLDER SIZE...      (sizes in KB, each a multiple of 16)
// writes FOLDER/old_SIZE.gb and FOLDER/new_SIZE.gb for each size.
//
// A game is laid out in banks of 16 KB. Each bank holds code (instructions, many of them with a
// 16-bit address of another place in the bank or in bank 0: calls, jumps, loads), then tile
// graphics and text, then padding up to the bank's end. The new build inserts a few pieces of
// code in some banks and removes a few instructions in others, so that everything after them in
// the bank moves, and every address of a moved place changes with it, in the bank and in every
// bank that calls into bank 0; it also replaces some tiles and rewrites some strings with texts
// of other lengths. The padding takes up what a bank grows or loses, as a linker's placement
// does; banks that nothing touches stay as they were.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBankSize = 16384;

class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }
    std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }
    bool Chance(std::uint32_t percent) { return Below(100) < percent; }

  private:
    std::uint64_t state_;
};

// One thing in a bank: an instruction (an opcode and an operand of 0 to 2 bytes, the 2-byte
// ones mostly an address of another item), or a block of data (tiles, a string).
struct Item {
    Bytes bytes;             // the opcode and an immediate operand, or the data
    int targetBank = -1;     // the bank of the item whose address follows, -1 for none
    std::size_t target = 0;  // that item's index in its bank
};

using Bank = std::vector<Item>;

// Opcodes that take an address, and some that take nothing or one byte.
constexpr std::uint8_t kAddressOpcodes[] = {0xCD, 0xC3, 0xCA, 0xC2, 0xFA, 0xEA, 0x21, 0x11, 0x01};
constexpr std::uint8_t kPlainOpcodes[] = {0x3E, 0x06, 0x0E, 0xFE, 0xE6, 0x18, 0x20, 0x28, 0x78,
                                          0x79, 0x7E, 0x77, 0x23, 0x2B, 0x3C, 0x3D, 0xC9, 0xAF,
                                          0xB7, 0xE5, 0xE1, 0xC5, 0xC1, 0xF5, 0xF1, 0x47, 0x4F};
const char* const kWords[] = {"THE ", "SWORD ", "OF ",   "HERO ", "YOU ",  "FOUND ", "A ",
                              "KEY ", "DOOR ",  "OPEN ", "GOLD ", "TOWN ", "KING ",  "SAYS ",
                              "GO ",  "NORTH ", "CAVE ", "ITEM ", "USE ",  "SAVE "};

Item Instruction(Random& random, int bank, std::size_t items) {
    Item item;
    if (random.Chance(35) && items > 0) {
        item.bytes.push_back(kAddressOpcodes[random.Below(sizeof kAddressOpcodes)]);
        // Most addresses are near, some into bank 0, the home bank.
        item.targetBank = bank != 0 && random.Chance(30) ? 0 : bank;
        item.target = random.Below(static_cast<std::uint32_t>(items));
        return item;
    }
    const std::uint8_t opcode = kPlainOpcodes[random.Below(sizeof kPlainOpcodes)];
    item.bytes.push_back(opcode);
    if (opcode < 0x40 && (opcode & 0x06) == 0x06) {
        item.bytes.push_back(static_cast<std::uint8_t>(random.Below(256)));
    } else if (opcode == 0xFE || opcode == 0xE6 || opcode == 0x18 || opcode == 0x20 ||
               opcode == 0x28) {
        item.bytes.push_back(static_cast<std::uint8_t>(random.Below(256)));
    }
    return item;
}

// A tile: 8 rows of two bit planes, drawn from a few shapes, so tiles repeat in part.
Item Tile(Random& random) {
    Item item;
    const std::uint8_t shape = static_cast<std::uint8_t>(random.Below(16) * 17);
    for (int row = 0; row < 8; ++row) {
        const auto low = static_cast<std::uint8_t>(random.Chance(50) ? shape : random.Below(256));
        item.bytes.push_back(low);
        item.bytes.push_back(static_cast<std::uint8_t>(random.Chance(70) ? low : ~low));
    }
    return item;
}

Item Text(Random& random) {
    Item item;
    const std::uint32_t words = 3 + random.Below(10);
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::string word = kWords[random.Below(sizeof kWords / sizeof *kWords)];
        item.bytes.insert(item.bytes.end(), word.begin(), word.end());
    }
    item.bytes.push_back(0);
    return item;
}

std::size_t BankBytes(const Bank& bank) {
    std::size_t size = 0;
    for (const Item& item : bank) {
        size += item.bytes.size() + (item.targetBank >= 0 ? 2 : 0);
    }
    return size;
}

std::vector<Bank> OldGame(Random& random, std::size_t banks) {
    std::vector<Bank> game(banks);
    for (std::size_t b = 0; b < banks; ++b) {
        Bank& bank = game[b];
        const std::size_t fill = kBankSize - 512 - random.Below(2048);
        const std::size_t codeEnd = fill * (55 + random.Below(30)) / 100;
        while (BankBytes(bank) < codeEnd) {
            bank.push_back(Instruction(random, static_cast<int>(b), bank.size()));
        }
        while (BankBytes(bank) < fill) {
            bank.push_back(random.Chance(60) ? Tile(random) : Text(random));
        }
    }
    return game;
}

// Removes item `index` from the bank; addresses of it or past it are renumbered, so they go to
// what now stands there.
void RemoveItem(std::vector<Bank>& game, std::size_t bankIndex, std::size_t index) {
    Bank& bank = game[bankIndex];
    bank.erase(bank.begin() + static_cast<long>(index));
    for (Bank& other : game) {
        for (Item& item : other) {
            if (item.targetBank == static_cast<int>(bankIndex) && item.target > index) {
                --item.target;
            }
        }
    }
}

void InsertItem(std::vector<Bank>& game, std::size_t bankIndex, std::size_t index, Item item) {
    for (Bank& other : game) {
        for (Item& existing : other) {
            if (existing.targetBank == static_cast<int>(bankIndex) && existing.target >= index) {
                ++existing.target;
            }
        }
    }
    Bank& bank = game[bankIndex];
    bank.insert(bank.begin() + static_cast<long>(index), std::move(item));
}

std::size_t CodeItems(const Bank& bank) {
    std::size_t count = 0;
    while (count < bank.size() && bank[count].bytes.size() <= 2) {
        ++count;
    }
    return count;
}

void NewBuild(std::vector<Bank>& game, Random& random) {
    for (std::size_t b = 0; b < game.size(); ++b) {
        if (!random.Chance(b == 0 ? 100 : 45)) {
            continue;
        }
        const std::uint32_t edits = 1 + random.Below(4);
        for (std::uint32_t e = 0; e < edits; ++e) {
            const std::size_t code = CodeItems(game[b]);
            if (code < 64) {
                break;
            }
            const auto at =
                static_cast<std::size_t>(random.Below(static_cast<std::uint32_t>(code)));
            if (random.Chance(60)) {
                const std::uint32_t count = 1 + random.Below(24);
                for (std::uint32_t i = 0; i < count; ++i) {
                    InsertItem(game, b, at,
                               Instruction(random, static_cast<int>(b), game[b].size()));
                }
            } else {
                const std::uint32_t count = 1 + random.Below(8);
                for (std::uint32_t i = 0; i < count && at < CodeItems(game[b]); ++i) {
                    RemoveItem(game, b, at);
                }
            }
        }
        Bank& bank = game[b];
        const std::size_t code = CodeItems(bank);
        for (std::size_t i = code; i < bank.size(); ++i) {
            if (random.Chance(4)) {
                bank[i] = bank[i].bytes.size() == 16 ? Tile(random) : Text(random);
            }
        }
        // What the bank grew past its room comes off its last data.
        while (BankBytes(bank) > kBankSize && bank.size() > code) {
            bank.pop_back();
        }
    }
}

// The item offsets in each bank, then the bytes: addresses little-endian, the switchable banks
// at 0x4000 on.
Bytes Layout(const std::vector<Bank>& game) {
    std::vector<std::vector<std::size_t>> offsets(game.size());
    for (std::size_t b = 0; b < game.size(); ++b) {
        std::size_t at = 0;
        for (const Item& item : game[b]) {
            offsets[b].push_back(at);
            at += item.bytes.size() + (item.targetBank >= 0 ? 2 : 0);
        }
        offsets[b].push_back(at);
    }
    Bytes image;
    for (std::size_t b = 0; b < game.size(); ++b) {
        const std::size_t start = image.size();
        for (const Item& item : game[b]) {
            image.insert(image.end(), item.bytes.begin(), item.bytes.end());
            if (item.targetBank >= 0) {
                const auto t = static_cast<std::size_t>(item.targetBank);
                const std::size_t address =
                    offsets[t][std::min(item.target, offsets[t].size() - 1)] +
                    (t == 0 ? 0 : 0x4000);
                image.push_back(static_cast<std::uint8_t>(address));
                image.push_back(static_cast<std::uint8_t>(address >> 8));
            }
        }
        image.resize(start + kBankSize, 0xFF);
    }
    return image;
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_version_pairs: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_version_pairs FOLDER SIZE_KB...\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const unsigned long kilobytes = std::strtoul(argv[i], nullptr, 10);
        if (kilobytes == 0 || kilobytes % 16 != 0) {
            std::fprintf(stderr, "make_version_pairs: %s is not a multiple of 16 KB\n", argv[i]);
            return 2;
        }
        Random random(kilobytes);
        std::vector<Bank> game = OldGame(random, kilobytes / 16);
        Write(folder + "/old_" + argv[i] + ".gb", Layout(game));
        NewBuild(game, random);
        Write(folder + "/new_" + argv[i] + ".gb", Layout(game));
    }
    return 0;
}
