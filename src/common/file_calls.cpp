// The program's file calls: the platform's own. Kept out of the library, so that the test
// program that injects faults can link its own table in this one's place.

#include "common/file_platform.hpp"

namespace cartix {

const FileCalls kFileCalls = {PlatformOpenExisting, PlatformCreate,   PlatformEmpty,
                              PlatformIdentify,     PlatformLock,     PlatformReadAt,
                              PlatformWriteAt,      PlatformTruncate, PlatformClose};

}  // namespace cartix
