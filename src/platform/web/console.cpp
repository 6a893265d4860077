// Web side of the console: the page is the terminal. The text goes to the page as it is
// flushed, and a key is the answer the page gives to the question it shows; while the program
// waits for it, the module's stack is put aside (emscripten's Asyncify), so that the page's
// message can come in.

#include <emscripten.h>

#include <cstddef>

#include "common/console_sink.hpp"

namespace cartix {

namespace {

// The page's script sets these on the module before the program starts.
EM_JS(void, SendToPage, (const char* data, std::size_t size, int error),
      { Module["cartixText"](HEAPU8.slice(data, data + size), Boolean(error)); });

EM_ASYNC_JS(int, AnswerFromPage, (), { return await Module["cartixKey"](); });

}  // namespace

void PlatformStartProcess() {}

void PlatformInitConsole() {}

bool PlatformWriteOut(const char* data, std::size_t size) {
    SendToPage(data, size, 0);
    return true;
}

void PlatformWriteError(const char* data, std::size_t size) {
    SendToPage(data, size, 1);
}

void PlatformQuietInput() {}

int PlatformReadKey() {
    return AnswerFromPage();
}

void PlatformRestoreConsole() {}

// The page keeps the one line the cursor is on and rewrites it in place, as a terminal does:
// F shows its running sum as on a terminal, a few times a second, and a control byte of a title
// or a name shows in caret form, as a terminal would show it.
bool PlatformStdoutIsTerminal() {
    return true;
}

// The page reads the text as UTF-8.
bool PlatformUsesCp437() {
    return false;
}

}  // namespace cartix
