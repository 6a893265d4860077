/*
 * Pads report labels to a common column and appends values to them.
 */
#include "report/report_line.hpp"

#include <algorithm>

namespace cartix {

std::string ReportLabel(std::string_view label) {
    std::string text(label);
    // std::min keeps the unsigned difference from wrapping when a label exceeds the column.
    text.append(kReportLabelWidth - std::min(label.size(), kReportLabelWidth), ' ');
    text.append(": ");
    return text;
}

std::string ReportLine(std::string_view label, std::string_view value) {
    std::string line = ReportLabel(label);
    line.append(value);
    return line;
}

}  // namespace cartix
