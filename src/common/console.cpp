#include "common/console.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "common/console_sink.hpp"
#include "common/exit.hpp"
#include "common/hex.hpp"
#include "common/io_error.hpp"
#include "common/text.hpp"

namespace cartix {

namespace {

// Output waiting for the next flush, and what the current line holds, so that a move to a
// column can rewrite the characters before it. Both belong to the one console of the process.
struct ConsoleState {
    // Not cleared by the constructor: the object is static, so it starts zeroed anyway, and
    // clearing 64 KB at every start-up would cost more than some whole runs spend otherwise.
    std::array<char, std::size_t{64} * 1024> pending;
    std::size_t pendingSize = 0;
    std::string line;
    std::size_t cursor = 0;  // 0-based column of the cursor in `line`
    // Rewrites built in bulk: the block holds `rewrite` (a value's digits, the return and the
    // characters before the cursor) again and again, so that only the digits change.
    std::unique_ptr<char[]> rewriteBlock;
    std::string rewrite;
    bool terminalKnown = false;
    bool stdoutIsTerminal = false;
    bool cp437 = false;
    bool writeFailed = false;  // some console output could not be written
};

// At namespace scope, so that reaching it costs no guard on every write.
ConsoleState consoleState;

ConsoleState& Console() {
    return consoleState;
}

// Everything that reaches standard output goes through here, so that a failed write is never
// missed.
void Send(ConsoleState& c, const char* data, std::size_t size) {
    if (!PlatformWriteOut(data, size)) {
        c.writeFailed = true;
    }
}

void Emit(ConsoleState& c, const char* data, std::size_t size) {
    if (size > c.pending.size() - c.pendingSize) {
        FlushConsole();
        if (size > c.pending.size()) {
            Send(c, data, size);
            return;
        }
    }
    std::memcpy(c.pending.data() + c.pendingSize, data, size);
    c.pendingSize += size;
}

// The four hex digits of a value as they lie in memory, computed rather than looked up, so that
// the rewrites of many values do not wait on each other: each half-byte is spread into a byte of
// its own (the highest first in memory), then '0' is added, and 7 more where it is 10 or above.
std::uint32_t WordDigitsAsWord(std::uint16_t value) {
    const std::uint32_t v = value;
    const std::uint32_t nibbles =
        (v >> 12) | ((v >> 8) & 0x0F) << 8 | ((v >> 4) & 0x0F) << 16 | (v & 0x0F) << 24;
    const std::uint32_t letters = ((nibbles + 0x06060606) >> 4) & 0x01010101;
    std::uint32_t text = nibbles + 0x30303030 + letters * 7;
    if constexpr (std::endian::native == std::endian::big) {
        text = (text >> 24) | ((text >> 8) & 0xFF00) | ((text << 8) & 0xFF0000) | (text << 24);
    }
    return text;
}

}  // namespace

void InitConsole() {
    PlatformStartProcess();
    PlatformInitConsole();
    Console().cp437 = PlatformUsesCp437();
}

void WriteText(std::string_view text) {
    if (PendingIoError != kNoError) {
        return;
    }
    // A title or a file name may hold control bytes, which a terminal would take for commands
    // (a new window title, colours, a cleared screen): it is shown them in caret form. Into a
    // file or a pipe every byte goes as it is.
    std::string shown;
    if (HasControlBytes(text) && ConsoleIsTerminal()) {
        shown = ShowControlBytes(text);
        text = shown;
    }
    ConsoleState& c = Console();
    Emit(c, text.data(), text.size());
    // Over the characters at the cursor, as a terminal shows it; past the end, the line grows.
    if (c.line.size() < c.cursor + text.size()) {
        c.line.resize(c.cursor + text.size());
    }
    std::copy(text.begin(), text.end(), c.line.begin() + static_cast<std::ptrdiff_t>(c.cursor));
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
    Emit(c, "\r", 1);
    Emit(c, c.line.data(), target);
    c.cursor = target;
}

void RewriteWordInPlace(std::uint16_t value) {
    const int column = static_cast<int>(Console().cursor) + 1;
    const std::array<char, 4> digits = WordDigits(value);
    WriteText(std::string_view(digits.data(), digits.size()));
    MoveToColumn(column);
}

void RewriteWordsInPlace(std::span<const std::uint16_t> values) {
    if (values.empty()) {
        return;
    }
    ConsoleState& c = Console();
    // The first the plain way: it puts the digits on the line, and so into the template.
    RewriteWordInPlace(values.front());
    values = values.subspan(1);
    if (PendingIoError != kNoError) {
        for (const std::uint16_t value : values) {
            RewriteWordInPlace(value);  // the text is dropped, the moves go out
        }
        return;
    }
    constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
    std::string rewrite(4, ' ');
    rewrite += '\r';
    rewrite.append(c.line, 0, c.cursor);
    const std::size_t unit = rewrite.size();
    const std::size_t perBlock = kBlockSize / unit;
    if (c.rewriteBlock == nullptr) {
        c.rewriteBlock = std::unique_ptr<char[]>(new char[kBlockSize]);  // filled below
    }
    if (c.rewrite != rewrite) {
        for (std::size_t i = 0; i < perBlock; ++i) {
            std::memcpy(c.rewriteBlock.get() + i * unit, rewrite.data(), unit);
        }
        c.rewrite = rewrite;
    }
    FlushConsole();
    while (!values.empty()) {
        const std::size_t count = std::min(perBlock, values.size());
        char* out = c.rewriteBlock.get();
        for (std::size_t i = 0; i < count; ++i, out += unit) {
            const std::uint32_t digits = WordDigitsAsWord(values[i]);
            std::memcpy(out, &digits, sizeof digits);
        }
        Send(c, c.rewriteBlock.get(), count * unit);
        values = values.subspan(count);
        if (values.empty()) {
            // The line shows the last value's digits.
            std::memcpy(c.line.data() + c.cursor, out - unit, 4);
        }
    }
}

int ReadKey() {
    // Echo goes off before the question is on the screen, so that a key typed the moment it
    // shows is not echoed either.
    PlatformQuietInput();
    FlushConsole();
    return PlatformReadKey();
}

void FlushConsole() {
    ConsoleState& c = Console();
    if (c.pendingSize > 0) {
        Send(c, c.pending.data(), c.pendingSize);
        c.pendingSize = 0;
    }
}

bool ConsoleWriteFailed() {
    return Console().writeFailed;
}

void WriteErrorLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    PlatformWriteError(line.data(), line.size());
}

void RestoreConsole() {
    PlatformRestoreConsole();
}

bool ConsoleIsTerminal() {
    // Asked only by the command that needs it, so that other runs spare the system call.
    ConsoleState& c = Console();
    if (!c.terminalKnown) {
        c.stdoutIsTerminal = PlatformStdoutIsTerminal();
        c.terminalKnown = true;
    }
    return c.stdoutIsTerminal;
}

bool ConsoleUsesCp437() {
    return Console().cp437;
}

}  // namespace cartix
