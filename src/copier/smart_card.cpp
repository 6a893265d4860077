#include "copier/smart_card.hpp"

#include "common/console.hpp"

namespace cartix {

void StripHeader(const CommandLine& /*commandLine*/) {
    WriteLine("This command is not built yet.");
}

void AppendHeader(const CommandLine& /*commandLine*/) {
    WriteLine("This command is not built yet.");
}

}  // namespace cartix
