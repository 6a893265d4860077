#include "app/program.hpp"

#include <new>

#include "checksum/complement.hpp"
#include "checksum/global.hpp"
#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/text.hpp"
#include "copier/smart_card.hpp"
#include "patch/apply.hpp"
#include "patch/create.hpp"
#include "patch/hex_dump.hpp"
#include "report/image_info.hpp"
#include "verify/verify.hpp"

namespace cartix {

namespace {

// A command: its letter, what the usage text says it does, and its routine.
struct Command {
    char letter;
    std::string_view usage;
    void (*routine)(const CommandLine&);
};

constexpr std::array<Command, 9> kCommands = {{
    {'I', "Show image information", ShowImageInfo},
    {'S', "Strip Smart Card header from file", StripHeader},
    {'H', "Append Smart Card header to file", AppendHeader},
    {'C', "Fix complement checksum", FixComplementChecksum},
    {'F', "Fix checksum", FixChecksum},
    {'A', "Apply IPS, BPS or UPS on file", ApplyPatch},
    {'D', "Create hexdump", CreateHexDump},
    {'P', "Create patch from inputfile to outputfile", CreatePatch},
    {'V', "Verify image against known dumps", VerifyImage},
}};

// The usage text: these lines, then a line for each command (the indent, the letter, the gap,
// what it does), then an empty line.
constexpr std::array<std::string_view, 4> kUsageHead = {
    "Usage:",
    "           CARTIX command inputfile [outputfile]",
    "",
    "Commands:",
};
constexpr std::string_view kCommandIndent = "           ";
constexpr std::string_view kUsageGap = "      ";

constexpr int kBannerWidth = 51;

// The frame characters: top-left, horizontal, top-right, vertical, bottom-left, bottom-right.
struct Frame {
    std::string_view topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};
constexpr Frame kCp437Frame = {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xBC"};
constexpr Frame kUnicodeFrame = {"\u2554", "\u2550", "\u2557", "\u2551", "\u255A", "\u255D"};

std::string Repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out.append(piece);
    }
    return out;
}

}  // namespace

std::array<std::string, 3> Banner(bool cp437) {
    const Frame& f = cp437 ? kCp437Frame : kUnicodeFrame;
    const std::string_view title = "  CARTIX 1.2";
    const std::string rule = Repeat(f.horizontal, kBannerWidth - 2);
    return {
        std::string(f.topLeft) + rule + std::string(f.topRight),
        std::string(f.vertical) + std::string(title) +
            std::string(kBannerWidth - 2 - title.size(), ' ') + std::string(f.vertical),
        std::string(f.bottomLeft) + rule + std::string(f.bottomRight),
    };
}

std::string CommandLetter(const CommandLine& commandLine) {
    std::string letter = commandLine.Argument(1);
    UpperCaseInPlace(letter);
    return letter;
}

void ShowUsage() {
    for (std::string_view line : kUsageHead) {
        WriteLine(line);
    }
    for (const Command& command : kCommands) {
        WriteText(kCommandIndent);
        WriteText(std::string_view(&command.letter, 1));
        WriteText(kUsageGap);
        WriteLine(command.usage);
    }
    WriteLine("");
    ExitProgram(kExitSuccess);
}

void RunProgram(const CommandLine& commandLine) {
    for (const std::string& line : Banner(ConsoleUsesCp437())) {
        WriteLine(line);
    }
    const std::string letter = CommandLetter(commandLine);
    if (commandLine.Count() == 0 || letter.size() != 1) {
        ShowUsage();
    }
    for (const Command& command : kCommands) {
        if (command.letter == letter[0]) {
            // Each command takes its large buffers before it changes any file; memory that
            // runs out anywhere else still ends the program with a refusal, not an abort.
            try {
                command.routine(commandLine);
            } catch (const std::bad_alloc&) {
                EndForWantOfMemory();
            }
            ExitProgram(kExitSuccess);
        }
    }
    WriteLineEnd();
    EndWithMessage("Error:  Invalid command specified!");
}

}  // namespace cartix
