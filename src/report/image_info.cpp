#include "report/image_info.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "image/header.hpp"
#include "image/probe.hpp"
#include "report/image_report.hpp"
#include "report/report_line.hpp"

namespace cartix {

namespace {

constexpr std::string_view kHeading = "******** IMAGE INFORMATION ********";

}  // namespace

void ShowImageInfo(const CommandLine& commandLine) {
    // File names here distinguish case: the file is found by the name as typed, and the report
    // shows the name upper-cased.
    const std::string name = commandLine.Argument(2);
    std::string shownName = name;
    UpperCaseInPlace(shownName);

    if (!FileExists(name)) {
        EndWithMessage(messages::kFileNotFound);
    }
    // Opened before the probe, which judges this very file: the report is of what it accepted.
    File image;
    Defer(image.Open(name, AccessMode::ReadOnly));
    const bool headerPresent = ProbeImage(name, image);

    WriteLine(kHeading);
    WriteText(ReportLabel(kFilenameLabel));
    WriteLine(shownName);
    WriteText(ReportLabel(kSmartCardLabel));
    WriteLine(headerPresent ? "Yes" : "No");

    // From here on a failure is only recorded: the console then drops the remaining lines, and
    // the trailer reports it once the file is closed. A file cut inside the header area ends
    // in a short read here.
    std::array<std::uint8_t, kReportedHeaderSize> header{};
    Defer(image.SetPosition(HeaderBias(headerPresent) + CartridgeHeader::kTitle));
    Defer(image.ReadExactly(header));
    for (const std::string& line : HeaderReportLines(header)) {
        WriteLine(line);
    }
    Defer(image.Close());
    FinishWithIoCheck();
}

}  // namespace cartix
