#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace cartix {

// The program's arguments, numbered from 1; one that is not given reads as the empty string.
class CommandLine {
  public:
    explicit CommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

    std::size_t Count() const { return arguments_.size(); }
    std::string Argument(std::size_t number) const {
        return number >= 1 && number <= arguments_.size() ? arguments_[number - 1] : std::string();
    }

  private:
    std::vector<std::string> arguments_;
};

}  // namespace cartix
