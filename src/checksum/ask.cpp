#include "checksum/ask.hpp"

#include "common/console.hpp"
#include "common/exit.hpp"

namespace cartix {

bool AskYesNo(std::string_view prompt) {
    for (;;) {
        WriteText(prompt);
        const int key = ReadKey();
        if (key < 0) {
            // Asking again could never get an answer.
            ExitProgram(kExitBreak);
        }
        WriteLineEnd();
        switch (key) {
            case 'Y':
            case 'y':
                return true;
            case 'N':
            case 'n':
                return false;
            default:
                break;
        }
    }
}

}  // namespace cartix
