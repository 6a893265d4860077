#pragma once

#include <string_view>

namespace cartix::messages {

// Message texts that more than one routine writes.
inline constexpr std::string_view kIoErrorReported = "Error:  I/O error reported from DOS!";
inline constexpr std::string_view kSpecifyOutputName =
    "Error:  Specify a name for the output file please...";
inline constexpr std::string_view kFileNotFound = "Error:  File not found!";
inline constexpr std::string_view kInputfileNotFound = "Error:  Inputfile not found!";
inline constexpr std::string_view kTargetfileNotFound = "Error:  Targetfile not found!";
inline constexpr std::string_view kPatchIsTarget =
    "Error:  Specify a targetfile other than the IPS file please...";
inline constexpr std::string_view kTargetfileChanged =
    "Error:  Targetfile has changed since it was checked!";
inline constexpr std::string_view kInputfileInUse =
    "Error:  Inputfile is in use by another program!";
inline constexpr std::string_view kTargetfileInUse =
    "Error:  Targetfile is in use by another program!";
inline constexpr std::string_view kNotEnoughMemory = "Error:  Not enough memory!";
inline constexpr std::string_view kNotAGameBoyImage = "Error:  File is not a Game Boy ROM image!";

}  // namespace cartix::messages
