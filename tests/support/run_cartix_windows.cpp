// Windows side of the test runner: CreateProcessW with the program beside the test executable,
// a pipe for standard output, a file for standard input, the NUL device for standard error; or
// a console of its own.

// Pseudo consoles came with Windows 10 1809.
#define NTDDI_VERSION 0x0A000006

#include "run_cartix_windows.hpp"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "common/wide_text.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {

namespace {

// One argument as the command-line parser of the C runtime and CommandLineToArgvW read it back.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, the quote itself escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }
    HANDLE* Out() { return &handle_; }
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) {
            CloseHandle(handle_);
        }
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

// Starts the program with the arguments in `dir`, with the given handles (inheritable) as its
// standard input, output and error. Returns the system's error code, 0 when it started.
DWORD StartProgram(const std::wstring& program, const std::vector<std::string>& args,
                   const TempDir& dir, HANDLE input, HANDLE output, HANDLE error,
                   PROCESS_INFORMATION* process) {
    std::wstring commandLine = Quoted(program);
    for (const std::string& arg : args) {
        commandLine += L" " + Quoted(WideFromUtf8(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    const std::wstring folderName = WideFromUtf8(dir.Path());
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folderName.c_str(), &startup, process) == 0) {
        return GetLastError();
    }
    return 0;
}

// Runs the program on the console, through a command prompt that keeps the console alive and
// that this process attaches to for the code page, the program's standard handles and the
// reading of the screen. Returns why it could not, or nothing.
std::string RunOnPseudoConsole(HPCON console, const TempDir& dir,
                               const std::vector<std::string>& args, unsigned codePage,
                               ConsoleRunResult* result) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string attributes(size, '\0');
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                              nullptr, nullptr);
    STARTUPINFOEXW holderStartup{};
    holderStartup.StartupInfo.cb = sizeof holderStartup;
    holderStartup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;  // none of this process's handles
    holderStartup.lpAttributeList = list;
    std::wstring holderLine = L"cmd.exe /k";
    PROCESS_INFORMATION holder{};
    if (CreateProcessW(nullptr, holderLine.data(), nullptr, nullptr, FALSE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &holderStartup.StartupInfo,
                       &holder) == 0) {
        return "no command prompt for the console: error " + std::to_string(GetLastError());
    }
    Handle holderThread(holder.hThread);
    Handle holderProcess(holder.hProcess);
    DeleteProcThreadAttributeList(list);

    // The prompt joins the console as it starts up: until then there is nothing to attach to.
    FreeConsole();
    bool attached = false;
    for (int wait = 0; wait < 6000 && !attached; ++wait) {
        attached = AttachConsole(holder.dwProcessId) != 0;
        if (!attached && WaitForSingleObject(holderProcess.Get(), 10) != WAIT_TIMEOUT) {
            break;
        }
    }
    if (!attached) {
        TerminateProcess(holderProcess.Get(), 0);
        return "cannot attach to the console";
    }
    SetConsoleOutputCP(codePage);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle screen(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr));
    Handle keys(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr));

    PROCESS_INFORMATION process{};
    std::string failure;
    if (const DWORD error = StartProgram(ProgramPath(CARTIX_BINARY), args, dir, keys.Get(),
                                         screen.Get(), screen.Get(), &process);
        error != 0) {
        failure = "CreateProcessW failed on the console: error " + std::to_string(error);
    } else {
        Handle thread(process.hThread);
        Handle child(process.hProcess);
        WaitForSingleObject(child.Get(), INFINITE);
        DWORD status = 0;
        result->status =
            GetExitCodeProcess(child.Get(), &status) != 0 ? static_cast<int>(status) : -1;

        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(screen.Get(), &info);
        for (SHORT row = 0; row < info.dwCursorPosition.Y ||
                            (row == info.dwCursorPosition.Y && info.dwCursorPosition.X > 0);
             ++row) {
            std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD got = 0;
            ReadConsoleOutputCharacterW(screen.Get(), line.data(), info.dwSize.X, COORD{0, row},
                                        &got);
            line.resize(got);
            line.erase(line.find_last_not_of(L' ') + 1);
            result->screen.push_back(Utf8FromWide(line.c_str()));
        }
    }
    FreeConsole();
    TerminateProcess(holderProcess.Get(), 0);
    WaitForSingleObject(holderProcess.Get(), INFINITE);
    return failure;
}

}  // namespace

std::wstring ProgramPath(const std::string& program) {
    const std::size_t slash = program.find_last_of("/\\");
    if (slash == std::string::npos) {
        std::wstring found(MAX_PATH, L'\0');
        const DWORD length = SearchPathW(nullptr, WideFromUtf8(program).c_str(), L".exe",
                                         static_cast<DWORD>(found.size()), found.data(), nullptr);
        found.resize(length < found.size() ? length : 0);
        return found;
    }
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(self.size() * 2);
    }
    return self.substr(0, self.find_last_of(L"\\/") + 1) + WideFromUtf8(program.substr(slash + 1));
}

std::string WhyUnprivilegedRunsFail() {
    // There are no privileges to drop: a read-only file is read-only for every user. Under wine
    // run by root it is not, since wine keeps the attribute as permissions that root ignores.
    static const std::string why = [] {
        const TempDir probe;
        probe.Write("locked", "x");
        const std::wstring name = WideFromUtf8(probe / "locked");
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY);
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE) {
            return std::string();
        }
        CloseHandle(file);
        return std::string("read-only files can be written here (wine run as root)");
    }();
    return why;
}

RunResult RunCartix(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options) {
    return RunProgram(dir, CARTIX_BINARY, args, options);
}

RunResult RunProgram(const TempDir& dir, const std::string& name,
                     const std::vector<std::string>& args, const RunOptions& options) {
    // Read-only files are read-only for every user on Windows: there are no privileges to drop.
    // Nor is there a limit on the size of the files a process writes: a test that asks for one
    // skips here (WhyNoFullDisk), and a run without it would test something else.
    if (options.fileSizeLimit) {
        throw std::logic_error("Windows has no file-size limit");
    }
    if (options.stackLimit || options.memoryLimit) {
        throw std::logic_error("Windows has no limits on a process's stack or memory");
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

    // Standard input comes from a file, so that any amount of it is there without a writer.
    wchar_t folder[MAX_PATH + 1];
    wchar_t inputName[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 ||
        GetTempFileNameW(folder, L"cin", 0, inputName) == 0) {
        throw std::runtime_error("no temporary file for standard input");
    }
    Handle input(CreateFileW(inputName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                             nullptr));
    if (input.Get() == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open standard input");
    }
    DWORD written = 0;
    if (!options.input.empty() &&
        (::WriteFile(input.Get(), options.input.data(), static_cast<DWORD>(options.input.size()),
                     &written, nullptr) == 0 ||
         written != options.input.size())) {
        throw std::runtime_error("cannot write standard input");
    }
    SetFilePointer(input.Get(), 0, nullptr, FILE_BEGIN);

    Handle outRead;
    Handle outWrite;
    if (CreatePipe(outRead.Out(), outWrite.Out(), &inherit, 0) == 0) {
        throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0);
    Handle errors(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr));

    const std::wstring program = ProgramPath(name);
    if (program.empty()) {
        throw std::runtime_error("no program " + name);
    }
    PROCESS_INFORMATION process{};
    if (const DWORD error =
            StartProgram(program, args, dir, input.Get(), outWrite.Get(), errors.Get(), &process);
        error != 0) {
        throw std::runtime_error("CreateProcessW failed with error " + std::to_string(error));
    }
    Handle thread(process.hThread);
    Handle child(process.hProcess);
    outWrite.Close();
    input.Close();
    errors.Close();

    RunResult result;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(outRead.Get(), buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        result.out.append(buffer, got);
    }
    WaitForSingleObject(child.Get(), INFINITE);
    DWORD status = 0;
    result.status = GetExitCodeProcess(child.Get(), &status) != 0 ? static_cast<int>(status) : -1;
    return result;
}

// The console is a pseudo console. It draws its screen into a pipe that only needs to be kept
// flowing: the screen itself is read back, character by character, once the program has ended.
ConsoleRunResult RunCartixOnConsole(const TempDir& dir, const std::vector<std::string>& args,
                                    unsigned codePage) {
    Handle inputRead;
    Handle inputWrite;
    Handle drawnRead;
    Handle drawnWrite;
    if (CreatePipe(inputRead.Out(), inputWrite.Out(), nullptr, 0) == 0 ||
        CreatePipe(drawnRead.Out(), drawnWrite.Out(), nullptr, 0) == 0) {
        throw std::runtime_error("CreatePipe failed");
    }
    HPCON console = nullptr;
    if (FAILED(
            CreatePseudoConsole(COORD{120, 60}, inputRead.Get(), drawnWrite.Get(), 0, &console))) {
        throw std::runtime_error("CreatePseudoConsole failed");
    }
    inputRead.Close();
    drawnWrite.Close();
    std::thread drain([&drawnRead] {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(drawnRead.Get(), buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        }
    });

    ConsoleRunResult result;
    const std::string failure = RunOnPseudoConsole(console, dir, args, codePage, &result);
    ClosePseudoConsole(console);
    drain.join();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    return result;
}

}  // namespace cartix::fixtures
