#include "common/console.hpp"

#include <array>
#include <cstring>
#include <string>

#include "common/console_sink.hpp"
#include "common/io_error.hpp"

namespace cartix {

namespace {

// Output waiting for the next flush, and what the current line holds, so that a move to a
// column can rewrite the characters before it. Both belong to the one console of the process.
struct ConsoleState {
    std::array<char, std::size_t{64} * 1024> pending{};
    std::size_t pendingSize = 0;
    std::string line;
    std::size_t cursor = 0;  // 0-based column of the cursor in `line`
    bool stdoutIsTerminal = false;
    bool cp437 = false;
};

// Constant-initialised, so that reaching it costs no guard on every write.
ConsoleState consoleState;

ConsoleState& Console() {
    return consoleState;
}

void Emit(ConsoleState& c, const char* data, std::size_t size) {
    if (size > c.pending.size() - c.pendingSize) {
        FlushConsole();
        if (size > c.pending.size()) {
            PlatformWriteOut(data, size);
            return;
        }
    }
    std::memcpy(c.pending.data() + c.pendingSize, data, size);
    c.pendingSize += size;
}

}  // namespace

void InitConsole() {
    PlatformInitConsole();
    ConsoleState& c = Console();
    c.stdoutIsTerminal = PlatformStdoutIsTerminal();
    c.cp437 = PlatformUsesCp437();
}

void WriteText(std::string_view text) {
    if (PendingIoError != kNoError || text.empty()) {
        return;
    }
    ConsoleState& c = Console();
    Emit(c, text.data(), text.size());
    if (c.cursor == c.line.size()) {
        c.line.append(text);
    } else if (text.size() <= c.line.size() - c.cursor) {
        // Over characters already on the line, as a value rewritten in place is: copied
        // without the general replace.
        std::memcpy(c.line.data() + c.cursor, text.data(), text.size());
    } else {
        const std::size_t overlap = std::min(text.size(), c.line.size() - c.cursor);
        c.line.replace(c.cursor, overlap, text);
    }
    c.cursor += text.size();
}

void WriteLineEnd() {
    if (PendingIoError != kNoError) {
        return;
    }
    ConsoleState& c = Console();
    Emit(c, "\n", 1);
    c.line.clear();
    c.cursor = 0;
    FlushConsole();
}

void WriteLine(std::string_view text) {
    WriteText(text);
    WriteLineEnd();
}

void MoveToColumn(int column) {
    ConsoleState& c = Console();
    const std::size_t target = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
    if (c.line.size() < target) {
        c.line.resize(target, ' ');
    }
    if (target < c.pending.size() - c.pendingSize) {
        // The return and the characters before the column in one piece: F moves back after
        // every byte it sums.
        char* out = c.pending.data() + c.pendingSize;
        out[0] = '\r';
        std::memcpy(out + 1, c.line.data(), target);
        c.pendingSize += target + 1;
    } else {
        Emit(c, "\r", 1);
        Emit(c, c.line.data(), target);
    }
    c.cursor = target;
}

int ReadKey() {
    FlushConsole();
    return PlatformReadKey();
}

void FlushConsole() {
    ConsoleState& c = Console();
    if (c.pendingSize > 0) {
        PlatformWriteOut(c.pending.data(), c.pendingSize);
        c.pendingSize = 0;
    }
}

void RestoreConsole() {
    PlatformRestoreConsole();
}

bool ConsoleIsTerminal() {
    return Console().stdoutIsTerminal;
}

bool ConsoleUsesCp437() {
    return Console().cp437;
}

}  // namespace cartix
