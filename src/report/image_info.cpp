#include "report/image_info.hpp"

#include "common/console.hpp"

namespace cartix {

void ShowImageInfo(const CommandLine& /*commandLine*/) {
    WriteLine("This command is not built yet.");
}

}  // namespace cartix
