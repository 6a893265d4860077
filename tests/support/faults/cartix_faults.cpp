// The program with a file layer that fails chosen calls: the same library as the program, with a
// table of file calls that passes each call on to the platform's unless a step of the plan says
// otherwise. Run as `cartix_faults PLAN ARGUMENTS...`: the plan is argument 1 and the program
// gets the rest. The plan is a list of steps, separated by ';':
//
//   read#N=E        the Nth read of any file (counted from 1) delivers nothing and fails with E
//   write#N=E       the Nth write stores nothing and fails with E
//   read@P=E        a read that reaches offset P of a file delivers the bytes before P, then
//                   fails with E; with E = 0 it finds the file's end there instead
//   write@P=E       a write that reaches offset P stores the bytes before P, then fails with E;
//                   with E = 0 the system stores nothing more and says so (a short write)
//   identify#N=E    the Nth look at an open file's identity (fstat) fails with E; likewise
//   empty#N=E       the Nth emptying of a created file,
//   lock#N=E        the Nth lock taken,
//   cut#N=E         the Nth cut (a change of a file's length), which changes nothing, and
//   close#N=E       the Nth close, which still closes the file
//   open#N:rename:X:Y   just before the Nth open or create of a file, X is renamed over Y
//   open#N:symlink:X:Y  ... Y is replaced by a symbolic link to X
//   open#N:copy:X:Y     ... Y's bytes are replaced by X's, in the same file
//   memory@S        every allocation of S bytes or more fails (std::bad_alloc)
//   memory@S=N      ... from the Nth such allocation on
//
// E is one of the program's error numbers (common/io_error.hpp). Every read and write of the
// file layer counts, whatever the file: the probe's as well as a command's own.
//
// Any step but open and memory may end with a file, /NAME or /NAME#K: the step is then only
// for the files opened or created under that name (as the program names it), or only for the
// Kth opening of that name, which tells a command's own file from the probe's or the existence
// check's opening of the same name; a count N then counts only the calls on those files.
//   write@100=5/out           a write that reaches offset 100 of out fails
//   close#1=31/game.gb#2      the first close of the second opening of game.gb fails

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "common/command_line.hpp"
#include "common/command_line_platform.hpp"
#include "common/console.hpp"
#include "common/file_platform.hpp"

namespace cartix {

namespace {

enum class Call { Read, Write, Open, Memory, Identify, Empty, Lock, Cut, Close };
enum class Action { None, Rename, Symlink, Copy };

struct Step {
    Call call = Call::Read;
    std::optional<std::uint64_t> number;   // the Nth call, or
    std::optional<std::uint64_t> offset;   // every call that reaches this offset
    std::optional<std::string> name;       // only on the files opened under this name,
    std::optional<std::uint64_t> opening;  // and only on its Kth opening
    IoError error = kNoError;
    Action action = Action::None;
    std::string from;
    std::string to;
};

// An open file: the name it was opened under, and which opening of that name it is.
struct OpenFile {
    std::string name;
    std::uint64_t opening = 0;
};

// The plan, read once at start; the counts of the calls made so far.
struct Plan {
    std::vector<Step> steps;
    std::uint64_t opens = 0;
    std::map<Call, std::uint64_t> calls;  // of each kind, on any file
    std::uint64_t largeAllocations = 0;
    std::map<std::intptr_t, OpenFile> files;        // the open handles
    std::map<std::string, std::uint64_t> openings;  // of each name
    // Of each kind on each step's files, by step.
    std::map<std::pair<const Step*, Call>, std::uint64_t> stepCalls;
};

Plan& ThePlan() {
    static Plan plan;
    return plan;
}

[[noreturn]] void BadPlan(const std::string& text) {
    std::fprintf(stderr, "cartix_faults: cannot read the step \"%s\"\n", text.c_str());
    std::exit(2);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end = text.find(separator); end != std::string::npos;
         end = text.find(separator, start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::uint64_t Number(const std::string& text, const std::string& step) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        BadPlan(step);
    }
    return std::stoull(text);
}

Step ReadStep(const std::string& text) {
    Step step;
    const std::size_t mark = text.find_first_of("#@");
    if (mark == std::string::npos) {
        BadPlan(text);
    }
    const std::string call = text.substr(0, mark);
    if (call == "open") {
        const std::vector<std::string> parts = Split(text.substr(mark + 1), ':');
        if (text[mark] != '#' || parts.size() != 4) {
            BadPlan(text);
        }
        step.call = Call::Open;
        step.number = Number(parts[0], text);
        if (parts[1] == "rename") {
            step.action = Action::Rename;
        } else if (parts[1] == "symlink") {
            step.action = Action::Symlink;
        } else if (parts[1] == "copy") {
            step.action = Action::Copy;
        } else {
            BadPlan(text);
        }
        step.from = parts[2];
        step.to = parts[3];
        return step;
    }
    if (call == "memory") {
        if (text[mark] != '@') {
            BadPlan(text);
        }
        const std::vector<std::string> parts = Split(text.substr(mark + 1), '=');
        if (parts.size() > 2) {
            BadPlan(text);
        }
        step.call = Call::Memory;
        step.offset = Number(parts[0], text);
        step.number = parts.size() == 2 ? Number(parts[1], text) : 1;
        return step;
    }
    const std::map<std::string, Call> kinds = {
        {"read", Call::Read},   {"write", Call::Write}, {"identify", Call::Identify},
        {"empty", Call::Empty}, {"lock", Call::Lock},   {"cut", Call::Cut},
        {"close", Call::Close},
    };
    const auto kind = kinds.find(call);
    if (kind == kinds.end() ||
        (kind->second != Call::Read && kind->second != Call::Write && text[mark] != '#')) {
        BadPlan(text);
    }
    step.call = kind->second;
    const std::size_t equals = text.find('=', mark);
    if (equals == std::string::npos) {
        BadPlan(text);
    }
    const std::uint64_t at = Number(text.substr(mark + 1, equals - mark - 1), text);
    (text[mark] == '#' ? step.number : step.offset) = at;
    const std::size_t slash = text.find('/', equals);
    step.error = static_cast<IoError>(Number(text.substr(equals + 1, slash - equals - 1), text));
    if (slash != std::string::npos) {
        std::string name = text.substr(slash + 1);
        if (const std::size_t hash = name.rfind('#'); hash != std::string::npos) {
            step.opening = Number(name.substr(hash + 1), text);
            name.erase(hash);
        }
        if (name.empty()) {
            BadPlan(text);
        }
        step.name = name;
    }
    return step;
}

// Whether the step is for the file of this handle.
bool StepNamesFile(const Step& step, std::intptr_t handle) {
    if (!step.name) {
        return true;
    }
    const auto file = ThePlan().files.find(handle);
    return file != ThePlan().files.end() && file->second.name == *step.name &&
           (!step.opening || file->second.opening == *step.opening);
}

// Counts a call of this kind on `handle`, which reaches up to `end`, and returns the step that
// applies to it; null when none does.
const Step* StepFor(Call call, std::intptr_t handle, std::uint64_t end) {
    Plan& plan = ThePlan();
    const std::uint64_t count = ++plan.calls[call];
    const Step* found = nullptr;
    for (const Step& step : plan.steps) {
        if (step.call != call || !StepNamesFile(step, handle)) {
            continue;
        }
        const std::uint64_t counted = step.name ? ++plan.stepCalls[{&step, call}] : count;
        if (found == nullptr &&
            ((step.number && *step.number == counted) || (step.offset && end > *step.offset))) {
            found = &step;
        }
    }
    return found;
}

// Takes the steps due before this open or create.
void TakeOpenSteps() {
    const std::uint64_t count = ++ThePlan().opens;
    for (const Step& step : ThePlan().steps) {
        if (step.call != Call::Open || *step.number != count) {
            continue;
        }
        std::error_code ignored;
        if (step.action == Action::Rename) {
            std::filesystem::rename(step.from, step.to, ignored);
        } else if (step.action == Action::Symlink) {
            std::filesystem::remove(step.to, ignored);
            std::filesystem::create_symlink(step.from, step.to, ignored);
        } else {
            std::filesystem::copy_file(step.from, step.to,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }
}

// Notes which opening of its name the file of a new handle is.
void NoteOpening(const std::string& name, std::intptr_t handle) {
    ThePlan().files[handle] = {name, ++ThePlan().openings[name]};
}

IoError OpenExisting(const std::string& name, AccessMode mode, std::intptr_t* handle,
                     std::uint64_t* length) {
    TakeOpenSteps();
    const IoError error = PlatformOpenExisting(name, mode, handle, length);
    if (error == kNoError) {
        NoteOpening(name, *handle);
    }
    return error;
}

IoError Create(const std::string& name, std::intptr_t* handle) {
    TakeOpenSteps();
    const IoError error = PlatformCreate(name, handle);
    if (error == kNoError) {
        NoteOpening(name, *handle);
    }
    return error;
}

// The error the plan gives this call of the kind on `handle`, or 0.
IoError PlannedError(Call call, std::intptr_t handle) {
    const Step* step = StepFor(call, handle, 0);
    return step != nullptr ? step->error : kNoError;
}

IoError Empty(std::intptr_t handle) {
    const IoError error = PlannedError(Call::Empty, handle);
    return error != kNoError ? error : PlatformEmpty(handle);
}

IoError Identify(std::intptr_t handle, FileIdentity* identity) {
    const IoError error = PlannedError(Call::Identify, handle);
    return error != kNoError ? error : PlatformIdentify(handle, identity);
}

IoError Lock(std::intptr_t handle, LockKind kind) {
    const IoError error = PlannedError(Call::Lock, handle);
    return error != kNoError ? error : PlatformLock(handle, kind);
}

IoError Truncate(std::intptr_t handle, std::uint64_t length) {
    const IoError error = PlannedError(Call::Cut, handle);
    return error != kNoError ? error : PlatformTruncate(handle, length);
}

IoError Close(std::intptr_t handle) {
    const IoError error = PlannedError(Call::Close, handle);
    ThePlan().files.erase(handle);
    const IoError closed = PlatformClose(handle);
    return error != kNoError ? error : closed;
}

// The part of [position, position + size) before a step's offset.
std::size_t Before(const Step& step, std::uint64_t position, std::size_t size) {
    if (!step.offset) {
        return 0;
    }
    return *step.offset > position
               ? static_cast<std::size_t>(std::min<std::uint64_t>(size, *step.offset - position))
               : 0;
}

IoError ReadAt(std::intptr_t handle, std::uint64_t position, std::uint8_t* data, std::size_t size,
               std::size_t* got) {
    const Step* step = StepFor(Call::Read, handle, position + size);
    if (step == nullptr) {
        return PlatformReadAt(handle, position, data, size, got);
    }
    const std::size_t before = Before(*step, position, size);
    const IoError error = PlatformReadAt(handle, position, data, before, got);
    // The file's own end, or its own failure, comes first.
    return error != kNoError || *got < before ? error : step->error;
}

IoError WriteAt(std::intptr_t handle, std::uint64_t position, const std::uint8_t* data,
                std::size_t size, std::size_t* stored) {
    const Step* step = StepFor(Call::Write, handle, position + size);
    if (step == nullptr) {
        return PlatformWriteAt(handle, position, data, size, stored);
    }
    const IoError error =
        PlatformWriteAt(handle, position, data, Before(*step, position, size), stored);
    if (error != kNoError) {
        return error;
    }
    return step->error != kNoError ? step->error : kShortWrite;
}

}  // namespace

// True when an allocation of `size` bytes is to fail.
bool AllocationFails(std::size_t size) {
    Plan& plan = ThePlan();
    for (const Step& step : plan.steps) {
        if (step.call == Call::Memory && size >= *step.offset) {
            return ++plan.largeAllocations >= *step.number;
        }
    }
    return false;
}

const FileCalls kFileCalls = {OpenExisting, Create,  Empty,    Identify, Lock,
                              ReadAt,       WriteAt, Truncate, Close};

}  // namespace cartix

// The allocations of the whole program, so that the plan can make them fail. The aligned ones
// keep the block that malloc gave just before the address they return.
void* operator new(std::size_t size) {
    if (!cartix::AllocationFails(size)) {
        if (void* const memory = std::malloc(size == 0 ? 1 : size)) {
            return memory;
        }
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}

// The array forms, which a sanitizer's runtime would otherwise take over without passing them
// on to the ones above.
void* operator new[](std::size_t size) {
    return operator new(size);
}

void operator delete[](void* memory) noexcept {
    operator delete(memory);
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    operator delete(memory);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    if (!cartix::AllocationFails(size)) {
        if (void* const block = std::malloc(size + align + sizeof(void*))) {
            const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
            void** const memory = reinterpret_cast<void**>((start + align - 1) / align * align);
            memory[-1] = block;
            return memory;
        }
    }
    throw std::bad_alloc();
}

void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept {
    if (memory != nullptr) {
        std::free(static_cast<void**>(memory)[-1]);
    }
}

void operator delete(void* memory, std::size_t /*size*/, std::align_val_t alignment) noexcept {
    operator delete(memory, alignment);
}

int main(int argc, char** argv) {
    std::vector<std::string> arguments = cartix::PlatformArguments(argc, argv);
    if (arguments.empty()) {
        std::fprintf(stderr, "usage: cartix_faults PLAN ARGUMENTS...\n");
        return 2;
    }
    for (const std::string& text : cartix::Split(arguments.front(), ';')) {
        if (!text.empty()) {
            cartix::ThePlan().steps.push_back(cartix::ReadStep(text));
        }
    }
    arguments.erase(arguments.begin());
    cartix::InitConsole();
    cartix::RunProgram(cartix::CommandLine(std::move(arguments)));
}
