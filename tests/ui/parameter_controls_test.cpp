// Where the window shows each parameter, as pmrctl parameters reports it:
// read from the dialog templates, so that it says what a user reads there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/parameter_catalogue.h"
#include "tests/support/case_name.h"
#include "ui/parameter_controls.h"

namespace {

// Checks which dialog, label and unit are reported for a parameter. A table row names a parameter
// and lists the controls expected for it; the parameterized test looks the name up in the
// catalogue, turns the reported controls into comparable Shown values and compares the two lists.
// A second test needs no table: it walks the catalogue itself and asks for at least one control
// per parameter, with dialog and label filled in.
constexpr const char* kMain = "Pelmar Configuration Tool";
constexpr const char* kPerformance = "Performance Parameters";
constexpr const char* kNetworking = "Networking Configuration";

struct Shown {
    std::string dialog, label, unit;
    bool operator==(const Shown&) const = default;
};

// Gtest finds PrintTo by argument-dependent lookup and uses it in failure messages; without it a
// Shown would be printed as raw bytes.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.dialog << ": " << s.label << " (" << s.unit << ")";
}

struct ControlsCase {
    const char* name;  // the parameter
    std::vector<Shown> shown;
};

void PrintTo(const ControlsCase& c, std::ostream* os) {
    *os << c.name;
}

class ParameterControlsTest : public testing::TestWithParam<ControlsCase> {};

TEST_P(ParameterControlsTest, AreTheLabelsAndUnitsTheWindowShows) {
    const ParameterInfo* info = FindParameter(GetParam().name);
    // Fatal, because info is dereferenced in the loop below.
    ASSERT_NE(info, nullptr);
    std::vector<Shown> shown;
    for (const ParameterControl& c : ParameterControls(*info))
        shown.push_back({c.dialog, c.label, c.unit});
    // Whole lists are compared, so a missing, extra or reordered control fails: MapLuns must
    // report Lun Mapping before Automatic Lun Mapping.
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterControlsTest,
    testing::Values(
        ControlsCase{"AutoMap", {{kMain, "Automatically Map SCSI Devices", ""}}},
        ControlsCase{"InitLinkFlags", {{kMain, "Point to Point", ""}}},
        ControlsCase{"EDTOV", {{kMain, "E_D_TOV", "ms"}}},
        ControlsCase{"RATOV", {{kMain, "R_A_TOV", "sec"}}},
        ControlsCase{"WaitReadyTimeVal", {{kMain, "Wait Ready Timer", "sec"}}},
        ControlsCase{"RetryAttempts", {{kMain, "Retries", ""}}},
        ControlsCase{"MaximumQueueDepth", {{kMain, "Maximum Queue Depth", ""}}},
        ControlsCase{"MapLuns", {{kMain, "Lun Mapping", ""}, {kMain, "Automatic Lun Mapping", ""}}},
        ControlsCase{"Network",
                     {{kNetworking, "Enable Networking", ""},
                      {kNetworking, "MTU (1514 - 50000)", ""},
                      {kNetworking, "Class of Service", ""},
                      {kNetworking, "Disable FCP Poll", ""}}},
        ControlsCase{"InterruptCoalesce",
                     {{kPerformance, "Max Interrupt Latency", "ms"},
                      {kPerformance, "Min I/O Completions per Interrupt", ""}}},
        ControlsCase{"IosPerInterrupt", {{kPerformance, "Max I/O Completions per Interrupt", ""}}},
        ControlsCase{"HgpOffset", {{kPerformance, "Host Pointers in SLIM", ""}}}),
    test_support::CaseName());

// A parameter the catalogue gains, or a control a template loses, shows here.
TEST(ParameterControls, EveryParameterHasALabelledControlInADialog) {
    for (const ParameterInfo& info : ParameterCatalogue()) {
        const std::vector<ParameterControl> controls = ParameterControls(info);
        EXPECT_FALSE(controls.empty()) << info.name;
        for (const ParameterControl& c : controls) {
            // The unit is left out of these checks because it may be empty, as it is for
            // RetryAttempts.
            EXPECT_FALSE(c.dialog.empty()) << info.name;
            EXPECT_FALSE(c.label.empty()) << info.name;
        }
    }
}

}  // namespace
