// Windows side of the console: the standard handles, the console's modes for reading a key
// without echo, and the handler of Ctrl-C, Ctrl-Break and the closing of the console window.
//
// Output goes out in one of two ways. Redirected to a file or a pipe, the program's bytes
// (UTF-8 text) are written as they are. On a console the UTF-8 text is converted and written
// as UTF-16, which every console shows the same whatever its code page: names as typed, and
// the title's frame in the box-drawing characters that code page 437 has too. A sequence cut
// by the end of one buffer is carried over to the next.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/console_sink.hpp"
#include "common/exit.hpp"
#include "common/text.hpp"
#include "common/wide_text.hpp"

namespace cartix {

namespace {

// The input mode from before the question, kept where the control handler (which the system
// runs on a thread of its own) can reach it.
struct WindowsConsole {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    bool outputIsConsole = false;
    char carry[4] = {};  // the start of a UTF-8 sequence that the last buffer cut off
    std::size_t carrySize = 0;
    DWORD savedInputMode = 0;
    volatile LONG inputModeChanged = 0;
};

WindowsConsole windowsConsole;

void RestoreInputMode() {
    WindowsConsole& c = windowsConsole;
    if (InterlockedExchange(&c.inputModeChanged, 0) != 0) {
        SetConsoleMode(c.input, c.savedInputMode);
    }
}

BOOL WINAPI OnControl(DWORD event) {
    RestoreInputMode();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        ExitProcess(kExitBreak);
    }
    return FALSE;  // the window closes, or the user logs off: the system ends the program
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

bool WriteBytes(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        const auto ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (WriteFile(handle, data, ask, &written, nullptr) == 0 || written == 0) {
            return false;  // a full disk, a reader that has closed the pipe
        }
        data += written;
        size -= written;
    }
    return true;
}

bool WriteUtf16(const char* data, std::size_t size) {
    WindowsConsole& c = windowsConsole;
    std::string text(c.carry, c.carrySize);
    text.append(data, size);
    c.carrySize = IncompleteUtf8Tail(text);
    std::memcpy(c.carry, text.data() + text.size() - c.carrySize, c.carrySize);
    text.resize(text.size() - c.carrySize);
    const std::wstring wide = WideFromUtf8(text);
    const wchar_t* at = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
        // In pieces: older consoles refuse a single write of more than 64 KB.
        DWORD written = 0;
        if (WriteConsoleW(c.output, at, std::min<DWORD>(left, 8192), &written, nullptr) == 0 ||
            written == 0) {
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

}  // namespace

void PlatformStartProcess() {
    // A file the program opens never takes a standard handle's place here, but a missing one
    // gets the NUL device all the same, so that it behaves as on POSIX: no key, no text, and
    // no write error for output that nobody asked to see.
    const struct {
        DWORD id;
        DWORD access;
    } kStandard[] = {{STD_INPUT_HANDLE, GENERIC_READ},
                     {STD_OUTPUT_HANDLE, GENERIC_WRITE},
                     {STD_ERROR_HANDLE, GENERIC_WRITE}};
    for (const auto& standard : kStandard) {
        const HANDLE handle = GetStdHandle(standard.id);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            continue;
        }
        const HANDLE nul = CreateFileW(L"NUL", standard.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        if (nul != INVALID_HANDLE_VALUE) {
            SetStdHandle(standard.id, nul);
        }
    }
}

void PlatformInitConsole() {
    WindowsConsole& c = windowsConsole;
    c.input = GetStdHandle(STD_INPUT_HANDLE);
    c.output = GetStdHandle(STD_OUTPUT_HANDLE);
    // GetFileType alone would take the NUL device for a console: it is a character device too.
    c.outputIsConsole = IsConsole(c.output);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

bool PlatformWriteOut(const char* data, std::size_t size) {
    WindowsConsole& c = windowsConsole;
    return c.outputIsConsole ? WriteUtf16(data, size) : WriteBytes(c.output, data, size);
}

void PlatformWriteError(const char* data, std::size_t size) {
    WriteBytes(GetStdHandle(STD_ERROR_HANDLE), data, size);
}

void PlatformQuietInput() {
    WindowsConsole& c = windowsConsole;
    DWORD mode = 0;
    if (c.inputModeChanged != 0 || !IsConsole(c.input) || GetConsoleMode(c.input, &mode) == 0) {
        return;
    }
    c.savedInputMode = mode;
    InterlockedExchange(&c.inputModeChanged, 1);
    // One key, no echo; processed input stays on, so that Ctrl-C reaches the handler.
    SetConsoleMode(c.input, (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                                ENABLE_PROCESSED_INPUT);
}

int PlatformReadKey() {
    WindowsConsole& c = windowsConsole;
    if (IsConsole(c.input)) {
        char key = 0;
        DWORD got = 0;
        const BOOL read = ReadConsoleA(c.input, &key, 1, &got, nullptr);
        return read != 0 && got == 1 ? static_cast<unsigned char>(key) : -1;
    }
    unsigned char key = 0;
    DWORD got = 0;
    if (ReadFile(c.input, &key, 1, &got, nullptr) == 0 || got != 1) {
        return -1;
    }
    return key;
}

void PlatformRestoreConsole() {
    RestoreInputMode();
}

bool PlatformStdoutIsTerminal() {
    return windowsConsole.outputIsConsole;
}

bool PlatformUsesCp437() {
    // A console takes UTF-16 at every code page, and redirected output is UTF-8.
    return false;
}

}  // namespace cartix
