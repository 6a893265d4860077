// POSIX side of the console: standard output and input file descriptors, the terminal's
// settings for reading a key without echo, and the Ctrl-C handler.

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char ca = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 0x20) : a[i];
        const char cb = (b[i] >= 'a' && b[i] <= 'z') ? static_cast<char>(b[i] - 0x20) : b[i];
        if (ca != cb) {
            return false;
        }
    }
    return true;
}

bool IsCp437Name(std::string_view codeset) {
    return EqualsIgnoringCase(codeset, "CP437") || EqualsIgnoringCase(codeset, "IBM437") ||
           EqualsIgnoringCase(codeset, "437");
}

// The name of the locale that decides the character set, looked up as the C library does for
// setlocale(LC_CTYPE, ""): the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string_view CharacterSetLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

// False when the locale's name alone settles that its character set is not code page 437:
// the C and POSIX locales, and a name that states another code set (language_TERRITORY.codeset
// with an optional @modifier). Such runs, nearly all of them, load no locale data at all.
bool MayUseCp437(std::string_view name) {
    if (name.empty() || name == "C" || name == "POSIX") {
        return false;
    }
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return true;
    }
    const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    return IsCp437Name(codeset);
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
    if (!MayUseCp437(CharacterSetLocaleName())) {
        return false;
    }
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        return false;
    }
    const char* codeset = nl_langinfo(CODESET);
    const bool cp437 = codeset != nullptr && IsCp437Name(codeset);
    std::setlocale(LC_CTYPE, saved.c_str());
    return cp437;
}

}  // namespace cartix
