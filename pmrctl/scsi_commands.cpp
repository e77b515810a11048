/*
 * Sends one INQUIRY or REPORT LUNS to a target port through an adapter and prints the answer as
 * hex, JSON or plain text. Both subcommands share one Options object and the function Scsi, which
 * tells them apart by reportLuns. Scsi checks the arguments, loads the adapter, finds the port's
 * FC id and sends the command. PrintAnswer runs only after both the driver and the target have
 * reported success.
 */
#include "pmrctl/scsi_commands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "driver/lun_discovery.h"
#include "driver/scsi.h"
#include "driver/wwn.h"
#include "pmrctl/command_support.h"
#include "pmrctl/driver_text.h"

namespace pmrctl {

namespace {

using nlohmann::json;

struct Options {
    std::string adapter;
    std::string wwpn;
    // The default matters for report-luns too: it has no FC_LUN argument, yet Scsi parses this
    // field for both commands.
    std::string lun = "0000000000000000";
    bool hex = false;
    bool json = false;
};

// Sixteen bytes a line, two groups of eight: what sg_inq -HHHH prints and
// what --inhex reads.
std::string HexLines(std::span<const std::byte> bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", std::to_integer<unsigned>(bytes[i]));
        // The separator goes in front of a byte: none at the start of a line, two spaces before
        // the ninth byte, one space elsewhere.
        if (i % 16 != 0) text += i % 16 == 8 ? "  " : " ";
        text += byte;
        // Ends a full line or the last short one. Eighteen bytes give lines of 16 and 2; exactly
        // sixteen give one line with no blank line after it; no bytes give an empty string.
        if (i % 16 == 15 || i + 1 == bytes.size()) text += "\n";
    }
    return text;
}

// One unbroken run of digits for the JSON output: bytes 00 and 1f become "001f".
std::string HexString(std::span<const std::byte> bytes) {
    std::string text;
    for (std::byte b : bytes) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", std::to_integer<unsigned>(b));
        text += byte;
    }
    return text;
}

// The LUNs of a REPORT LUNS answer that it holds whole, as 16 hex digits.
std::vector<std::string> ReportedLuns(std::span<const std::byte> data) {
    std::vector<std::string> luns;
    for (scsi::FcLun lun : scsi::DecodeReportLuns(data)) luns.push_back(scsi::FormatFcLun(lun));
    return luns;
}

int PrintAnswer(const Options& options, bool reportLuns, std::span<const std::byte> data) {
    // Tested before the JSON flag, so --hex wins when both are given.
    if (options.hex) {
        std::cout << HexLines(data);
        return 0;
    }
    if (reportLuns) {
        const auto luns = ReportedLuns(data);
        if (options.json) {
            Print({{"data", HexString(data)}, {"luns", luns}});
        } else {
            for (const auto& lun : luns) std::cout << lun << "\n";
        }
        return 0;
    }
    const scsi::StandardInquiry inquiry = scsi::DecodeStandardInquiry(data);
    const json decoded{{"data", HexString(data)},
                       {"qualifier", inquiry.qualifier},
                       {"device_type", inquiry.deviceType},
                       {"vendor", DriverText(inquiry.vendor)},
                       {"product", DriverText(inquiry.product)},
                       {"revision", DriverText(inquiry.revision)}};
    if (options.json) {
        Print(decoded);
        return 0;
    }
    // Each text up to its first NUL.
    std::printf("qualifier %u  device type 0x%02x  %.*s%.*s%.*s\n", unsigned{inquiry.qualifier},
                unsigned{inquiry.deviceType}, int(inquiry.vendor.size()), inquiry.vendor.data(),
                int(inquiry.product.size()), inquiry.product.data(), int(inquiry.revision.size()),
                inquiry.revision.data());
    return 0;
}

int Scsi(const Options& options, bool reportLuns) {
    // The text itself, not the parsed value, goes on to FindNodeFcId, so its length is held to 16
    // characters as well.
    if (!driver::ParseWwn(options.wwpn) || options.wwpn.size() != 16)
        return Fail("not a WWPN: \"" + options.wwpn + "\" (16 hexadecimal digits)");
    const auto lun = scsi::ParseFcLun(options.lun);
    if (!lun) return Fail("not an FC LUN: \"" + options.lun + "\" (16 hexadecimal digits)");
    const auto [loaded, adapter, exitCode] = LoadAdapter(options.adapter, Needs::kDevice);
    if (adapter == nullptr) return exitCode;
    const uint32_t fcId = adapter->Device().FindNodeFcId(options.wwpn);
    // An FC id of 0 means that the adapter has no such node.
    if (fcId == 0) return Fail("adapter " + options.adapter + " sees no node " + options.wwpn);

    std::vector<std::byte> data(reportLuns ? driver::kReportLunsBytes : driver::kInquiryBytes);
    // The cast gives both arms of the conditional one span type.
    const std::span<const uint8_t> cdb =
        reportLuns ? std::span<const uint8_t>(driver::kReportLunsCdb) : driver::kInquiryCdb;
    // Starts at a value other than GOOD, so a call that leaves the status untouched cannot pass
    // for a successful answer.
    uint8_t status = 0xFF;
    uint32_t transferred = 0;
    // REPORT LUNS ignores the parsed LUN and goes to a default FcLun.
    const scsi::FcLun target = reportLuns ? scsi::FcLun{} : *lun;
    const int error = adapter->Device().ScsiPassThrough(fcId, target.high, target.low, data, 1, cdb,
                                                        &status, &transferred);
    const std::string what = reportLuns ? "REPORT LUNS" : "INQUIRY";
    // Two layers can fail. A nonzero error means the driver did not carry the command out, and the
    // SCSI status is looked at only when that error is 0.
    if (error != 0)
        return Fail("the driver did not send " + what + " (error " + std::to_string(error) + ")");
    if (status != scsi::kStatusGood) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x", status);
        return Fail("the target answered " + what + " with SCSI status " + text);
    }
    // The buffer was allocated for the largest answer asked for. Cutting it to the bytes that
    // arrived keeps the unused tail from being printed or decoded as data.
    data.resize(transferred);
    return PrintAnswer(options, reportLuns, data);
}

}  // namespace

void AddScsiCommands(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<Options>();
    auto* scsi = app.add_subcommand("scsi", "Send a target INQUIRY or REPORT LUNS");
    scsi->add_option("ADAPTER", options->adapter, "BusXSlotY")->required();
    scsi->add_option("WWPN", options->wwpn, "the target's port name, 16 hex digits")->required();
    // The adapter and WWPN belong to the parent command, so they are written before the
    // subcommand: scsi ADAPTER WWPN inquiry.
    scsi->require_subcommand(1);
    auto withOutput = [options](CLI::App* command) {
        command->add_flag("--hex", options->hex, "Print the answer as hex for sg_inq --inhex");
        command->add_flag("--json", options->json, "Print JSON");
    };
    auto* inquiry = scsi->add_subcommand("inquiry", "The standard INQUIRY answer of a LUN");
    inquiry->add_option("FC_LUN", options->lun, "16 hex digits (default: LUN 0)");
    withOutput(inquiry);
    inquiry->callback([options, &exitCode] { exitCode = Scsi(*options, false); });
    auto* report = scsi->add_subcommand("report-luns", "The REPORT LUNS answer of LUN 0");
    withOutput(report);
    report->callback([options, &exitCode] { exitCode = Scsi(*options, true); });
}

}  // namespace pmrctl
