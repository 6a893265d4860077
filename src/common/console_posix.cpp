// POSIX side of the console: standard output and input file descriptors, the terminal's
// settings for reading a key without echo, and the Ctrl-C handler.

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <string>

#include "common/console_sink.hpp"
#include "common/exit.hpp"

namespace cartix {

namespace {

// The terminal's settings from before a key read, kept where the signal handler can reach
// them, so that Ctrl-C in the middle of a read leaves the terminal as it found it.
struct termios savedTerminal;
volatile std::sig_atomic_t terminalChanged = 0;

void RestoreTerminal() {
    if (terminalChanged != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
    }
}

extern "C" void OnBreak(int /*signal*/) {
    if (terminalChanged != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
    _exit(kExitBreak);
}

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char ca = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 0x20) : *a;
        const char cb = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 0x20) : *b;
        if (ca != cb) {
            return false;
        }
    }
    return *a == *b;
}

}  // namespace

void PlatformInitConsole() {
    struct sigaction action {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    // A closed pipe on standard output must not kill the program in the middle of a write to
    // a file; console output simply goes nowhere then.
    std::signal(SIGPIPE, SIG_IGN);
}

void PlatformWriteOut(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // console output never fails the program
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

int PlatformReadKey() {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    if (terminal && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        struct termios raw = savedTerminal;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        terminalChanged = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    unsigned char key = 0;
    ssize_t got = 0;
    do {
        got = read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    RestoreTerminal();
    return got == 1 ? key : -1;
}

void PlatformRestoreConsole() {
    RestoreTerminal();
}

bool PlatformStdoutIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool PlatformUsesCp437() {
    // The character set of the user's locale, as LC_ALL, LC_CTYPE or LANG name it.
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        return false;
    }
    const char* codeset = nl_langinfo(CODESET);
    const bool cp437 = codeset != nullptr && (EqualsIgnoringCase(codeset, "CP437") ||
                                              EqualsIgnoringCase(codeset, "IBM437") ||
                                              EqualsIgnoringCase(codeset, "437"));
    std::setlocale(LC_CTYPE, saved.c_str());
    return cp437;
}

}  // namespace cartix
