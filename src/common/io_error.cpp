#include "common/io_error.hpp"

namespace cartix {

AccessMode OpenMode = AccessMode::ReadWrite;

}  // namespace cartix
