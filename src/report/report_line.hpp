#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cartix {

// The lines of the reports of I and V: a label, blanks up to one column, ": ", the value.
inline constexpr std::size_t kReportLabelWidth = 26;

// The labels that both reports show.
inline constexpr std::string_view kFilenameLabel = "Filename";
inline constexpr std::string_view kSmartCardLabel = "Smart Card header";
inline constexpr std::string_view kRomSizeLabel = "ROM size";
inline constexpr std::string_view kComplementLabel = "Complement checksum";
inline constexpr std::string_view kChecksumLabel = "Checksum";

// The label, padded to the column, and the ": " after it.
std::string ReportLabel(std::string_view label);
// The label's line with its value.
std::string ReportLine(std::string_view label, std::string_view value);

}  // namespace cartix
