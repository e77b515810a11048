// pmrctl config export|apply: the document round trip, changes made once,
// refusals named by their JSON pointer with nothing written, and the lock.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/instance/single_instance.h"
#include "platform/registry/reg_file.h"
#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_hive.h"

namespace {

using nlohmann::json;

// The poll list is two little-endian 32-bit addresses, EF and E8. The LUN map is two entries of 12
// bytes: eight for the FC LUN, low byte first, then the NT LUN, then a byte that flags a deleted
// entry. The second entry's 00,00,00,00,00,00,01,00,01 is thus FC LUN 0001000000000000 at NT LUN
// 1. The second target has a binding but no map value, and ALTOV and MapLuns are stored for
// Bus1Slot2 alone.
const char* kRegistry = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000
"EDTOV"=dword:00000bb8

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063
"MapLuns"=dword:00000002
"DidPollList"=hex:ef,00,00,00,e8,00,00,00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2\ScsiMap]
"210000005E005301"=dword:00000005
"210000005E005302"=dword:00000006
"LunMapping210000005e005301"=hex:00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\
  00,00,01,00,01,00,00,00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus3Slot1]
"EnableFailover"=dword:00000001
)";

// Each node serves a purpose in the tests. The first reports a third LUN that its stored map
// lacks, so that one can be added. 5303 is absent but can still be bound, 5304 is no target and
// 5305 is claimed elsewhere, which gives two different refusals for a binding.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "nodes": [
        {"wwpn": "210000005E005301", "fc_id": "0000E1",
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "QX ARRAY", "revision": "1.00"},
                  {"lun": "0001000000000000", "vendor": "PELMAR", "product": "QX ARRAY", "revision": "1.00"},
                  {"lun": "0002000000000000", "vendor": "PELMAR", "product": "QX ARRAY", "revision": "1.00"}]},
        {"wwpn": "210000005E005302", "fc_id": "0000E2"},
        {"wwpn": "210000005E005303", "fc_id": "0000E3", "present": false},
        {"wwpn": "210000005E005304", "fc_id": "0000E4", "target": false},
        {"wwpn": "210000005E005305", "fc_id": "0000E5", "claimed": true}
    ]
}]})";

// Tests pass this key to the registry export and also paste it into .reg text, so it carries no
// brackets.
constexpr const char* kServiceKey =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\pmrport";

class PmrctlConfigTest : public pmrctl_test::PmrctlHiveTest {
  protected:
    void SetUp() override { Prepare(kRegistry, kFabric); }

    // The checks here are EXPECT because gtest's ASSERT macros can only be used in functions that
    // return void. If the export printed no JSON, the parse throws and the test fails there.
    json Export() {
        const ProgramResult result = Run({"config", "export"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return json::parse(result.out);
    }

    // The whole service key as .reg text: what a change leaves behind.
    std::string ServiceKeyText() {
        const ProgramResult result = Run({"registry", "export", kServiceKey});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    // Every call writes the same path, so a later document replaces an earlier one. The temporary
    // stream is destroyed at the end of its statement, which flushes the file before the path is
    // handed to pmrctl.
    std::string Write(const json& document) {
        const std::string path = m_Hive.Dir() + "/document.json";
        std::ofstream(path) << document.dump(2);
        return path;
    }

    // A final newline does not produce an empty last element, so expected lists need no entry for
    // it.
    std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The changes the apply tests make, beside what they leave in Bus1Slot2.
json Changed(json document) {
    json& adapter = document["adapters"]["Bus1Slot2"];
    // ALTOV 15 equals the service level, so applying it removes the adapter's own value instead of
    // storing one. The low part of Network is the MTU, 0xFA0 or 4000. The high byte of
    // InterruptCoalesce is the longest latency, and 0x1F is 31, the largest one accepted.
    adapter["parameters"] = {{"ALTOV", 15},
                             {"MaximumLun", 64},
                             {"MapLuns", 1},
                             {"Network", 0x80000FA0},
                             {"InterruptCoalesce", 0x1F05}};
    // This keeps E8, drops EF and adds E3, so order, removal and addition all show in one change.
    adapter["poll_list"] = {"0000E8", "0000E3"};
    // The first target keeps its ID and only its map changes: one LUN goes, one moves from NT LUN
    // 1 to 7 and one is new. The second moves from ID 6 to 9 and the third takes the 6 it frees,
    // so the result depends on doing the rebind before the bind. The third has no lun_map on
    // purpose, to show what a new binding gets without one.
    adapter["bindings"] = {{{"wwpn", "210000005E005301"},
                            {"scsi_id", 5},
                            {"lun_map",
                             {{{"fc_lun", "0001000000000000"}, {"nt_lun", 7}},
                              {{"fc_lun", "0002000000000000"}, {"nt_lun", 2}}}}},
                           {{"wwpn", "210000005E005302"}, {"scsi_id", 9}, {"lun_map", "disabled"}},
                           {{"wwpn", "210000005E005303"}, {"scsi_id", 6}}};
    return document;
}

TEST_F(PmrctlConfigTest, ExportHoldsWhatDiffersFromTheServiceLevel) {
    const json document = Export();
    EXPECT_EQ(document["service"]["EDTOV"], 3000);
    // kRegistry stores no ALTOV for the service, so 15 is the value in force when the key has
    // none.
    EXPECT_EQ(document["service"]["ALTOV"], 15);
    const json& adapter = document["adapters"]["Bus1Slot2"];
    // The parentheses are needed because the preprocessor would split the macro's arguments at
    // commas inside braces. A brace list whose elements are all pairs beginning with a string
    // becomes a JSON object; other lists, such as the poll list below, become arrays.
    EXPECT_EQ(adapter["parameters"], (json{{"ALTOV", 99}, {"MapLuns", 2}}));
    EXPECT_EQ(adapter["poll_list"], (json{"0000EF", "0000E8"}));
    // The second target has no map value in the registry and is exported with an empty array, not
    // without the member.
    EXPECT_EQ(adapter["bindings"],
              (json{{{"wwpn", "210000005E005301"},
                     {"scsi_id", 5},
                     {"lun_map",
                      {{{"fc_lun", "0000000000000000"}, {"nt_lun", 0}},
                       {{"fc_lun", "0001000000000000"}, {"nt_lun", 1}}}}},
                    {{"wwpn", "210000005E005302"}, {"scsi_id", 6}, {"lun_map", json::array()}}}));
    // EnableFailover is the only value stored under Bus3Slot1, so nothing taken from the service
    // level or a default may appear beside it.
    EXPECT_EQ(document["adapters"]["Bus3Slot1"]["parameters"], (json{{"EnableFailover", 1}}));

    const ProgramResult one = Run({"config", "export", "Bus3Slot1"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // Naming an adapter limits the export to that one, while the export above held both.
    EXPECT_EQ(json::parse(one.out)["adapters"].size(), 1u);
}

TEST_F(PmrctlConfigTest, ApplyingTheExportChangesNothing) {
    // The comparison uses the registry text rather than a second export, because two different
    // stored forms could export as the same document.
    const std::string before = ServiceKeyText();
    const std::string file = Write(Export());
    const ProgramResult check = Run({"config", "apply", file, "--check", "--diff"});
    // With --check, 0 says that the hive already matches; differences would give 3.
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "");
    const ProgramResult apply = Run({"config", "apply", file, "--diff"});
    EXPECT_EQ(apply.exitCode, 0) << apply.err;
    EXPECT_EQ(apply.out, "");
    EXPECT_EQ(ServiceKeyText(), before);
}

TEST_F(PmrctlConfigTest, CheckTellsWhatWouldChangeAndChangesNothing) {
    const std::string before = ServiceKeyText();
    const std::string file = Write(Changed(Export()));
    const ProgramResult check = Run({"config", "apply", file, "--check", "--diff"});
    // Exit code 3 tells a script that changes are pending, apart from both success and an error.
    EXPECT_EQ(check.exitCode, 3) << check.err;
    // The lines come grouped: parameters, poll list, bindings, then LUN maps. Within the
    // parameters they do not follow the document, whose keys nlohmann sorts by name. The numbers
    // are decimal: 0x80000FA0 is 2147483648 + 4000 = 2147487648, and 0x1F05 is 7936 + 5 = 7941. A
    // LUN that moves shows as a delete and an add, with the deletes ahead of the adds, and the
    // rebind that frees SCSI ID 6 comes before the bind that takes it.
    EXPECT_EQ(Lines(check.out),
              (std::vector<std::string>{
                  "Bus1Slot2 MaximumLun: 32 -> 64",
                  "Bus1Slot2 ALTOV: 99 -> 15 (service level)",
                  "Bus1Slot2 MapLuns: 2 -> 1",
                  "Bus1Slot2 Network: 1514 -> 2147487648",
                  "Bus1Slot2 InterruptCoalesce: 0 -> 7941",
                  "Bus1Slot2 poll list: 0000EF 0000E8 -> 0000E8 0000E3",
                  "Bus1Slot2 rebind 210000005E005302 from SCSI ID 6 to 9",
                  "Bus1Slot2 bind 210000005E005303 to SCSI ID 6",
                  "Bus1Slot2 210000005E005301 LUN 0000000000000000: delete NT LUN 0",
                  "Bus1Slot2 210000005E005301 LUN 0001000000000000: delete NT LUN 1",
                  "Bus1Slot2 210000005E005301 LUN 0001000000000000: add NT LUN 7",
                  "Bus1Slot2 210000005E005301 LUN 0002000000000000: add NT LUN 2",
                  "Bus1Slot2 210000005E005302 LUN mapping: disable",
              }));
    EXPECT_EQ(Run({"config", "apply", file, "--check"}).out, "") << "lines only with --diff";
    EXPECT_EQ(ServiceKeyText(), before);
}

TEST_F(PmrctlConfigTest, ApplyMakesTheHiveMatchOnceAndTheSecondTimeChangesNothing) {
    const json wanted = Changed(Export());
    const std::string file = Write(wanted);
    const ProgramResult apply = Run({"config", "apply", file, "--json"});
    ASSERT_EQ(apply.exitCode, 0) << apply.err;
    EXPECT_EQ(json::parse(apply.out)["changed"], true);

    const json after = Export();
    // The expectation starts as a copy of the applied document and is then adjusted where the
    // export differs from it by design.
    json expected = wanted["adapters"]["Bus1Slot2"];
    expected["parameters"].erase("ALTOV");  // the service level is not stored
    // The third binding was given without a map, and the export writes that state as an empty
    // array.
    expected["bindings"][2]["lun_map"] = json::array();
    EXPECT_EQ(after["adapters"]["Bus1Slot2"]["parameters"], expected["parameters"]);
    EXPECT_EQ(after["adapters"]["Bus1Slot2"]["poll_list"], expected["poll_list"]);
    // Bindings come out in SCSI ID order.
    EXPECT_EQ(after["adapters"]["Bus1Slot2"]["bindings"],
              (json{expected["bindings"][0], expected["bindings"][2], expected["bindings"][1]}));
    // The document repeats this adapter unchanged from the export, so applying it must leave the
    // adapter as it was.
    EXPECT_EQ(after["adapters"]["Bus3Slot1"], wanted["adapters"]["Bus3Slot1"]);

    const std::string once = ServiceKeyText();
    // A diff that reappeared here would mean that some value is written in a form that does not
    // compare equal to the document, and each run would then write it again.
    const ProgramResult again = Run({"config", "apply", file, "--diff"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(ServiceKeyText(), once);
    EXPECT_EQ(Run({"config", "apply", file, "--check"}).exitCode, 0);
}

TEST_F(PmrctlConfigTest, LeftOutMembersStayAsTheyAre) {
    const std::string before = ServiceKeyText();
    // ALTOV 99 and MapLuns 2 repeat what the hive holds and give no diff line. RATOV is not stored
    // at all, so the old value 2 in its line is the one in force without an entry.
    const std::string file =
        Write({{"adapters",
                {{"Bus1Slot2", {{"parameters", {{"ALTOV", 99}, {"MapLuns", 2}, {"RATOV", 4}}}}}}}});
    const ProgramResult apply = Run({"config", "apply", file, "--diff"});
    ASSERT_EQ(apply.exitCode, 0) << apply.err;
    EXPECT_EQ(apply.out, "Bus1Slot2 RATOV: 2 -> 4\n");
    json document = Export();
    // The document names neither bindings nor a poll list, and an absent member must not be taken
    // for an empty one. The counts are those of kRegistry.
    EXPECT_EQ(document["adapters"]["Bus1Slot2"]["bindings"].size(), 2u);
    EXPECT_EQ(document["adapters"]["Bus1Slot2"]["bindings"][0]["lun_map"].size(), 2u);
    EXPECT_EQ(document["adapters"]["Bus1Slot2"]["poll_list"].size(), 2u);
}

// As the window's Modify: a moved target leaves its map behind, unless the
// document gives it one.
TEST_F(PmrctlConfigTest, ARebindDropsTheMapUnlessTheDocumentGivesOne) {
    // The first target moves from ID 5 to 12 without a map. The second is repeated with its
    // present ID, 6, so it is not part of the change.
    json document = {{"adapters",
                      {{"Bus1Slot2",
                        {{"bindings",
                          {{{"wwpn", "210000005E005301"}, {"scsi_id", 12}},
                           {{"wwpn", "210000005E005302"}, {"scsi_id", 6}}}}}}}}};
    ASSERT_EQ(Run({"config", "apply", Write(document)}).exitCode, 0);
    json bindings = Export()["adapters"]["Bus1Slot2"]["bindings"];
    // Bindings are exported in SCSI ID order, so after the move the first target stands behind ID
    // 6, at index 1.
    EXPECT_EQ(bindings[1]["scsi_id"], 12);
    EXPECT_EQ(bindings[1]["lun_map"], json::array());

    // This is a reference into the document, so the edits below change what the next Write puts in
    // the file. There the target still has index 0, unlike in the export.
    json& moved = document["adapters"]["Bus1Slot2"]["bindings"][0];
    moved["scsi_id"] = 13;
    moved["lun_map"] = {{{"fc_lun", "0001000000000000"}, {"nt_lun", 1}}};
    const ProgramResult result = Run({"config", "apply", Write(document)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    bindings = Export()["adapters"]["Bus1Slot2"]["bindings"];
    EXPECT_EQ(bindings[1]["scsi_id"], 13);
    EXPECT_EQ(bindings[1]["lun_map"], moved["lun_map"]);
}

// An entry flagged deleted is no mapping: export leaves it out, and a
// rebind never stores it live again.
TEST_F(PmrctlConfigTest, AnEntryFlaggedDeletedStaysDeleted) {
    // The value is a single 12-byte entry: FC LUN 0003000000000000, NT LUN 3, and then 01 in the
    // byte that flags it as deleted. It belongs to the second target, which has no map value in
    // kRegistry.
    ASSERT_TRUE(reg::ImportRegText(
                    std::string("Windows Registry Editor Version 5.00\n\n[") + kServiceKey +
                    "\\Bus1Slot2\\ScsiMap]\n\"LunMapping210000005e005302\"=hex:00,00,00,00,00,"
                    "00,03,00,03,01,00,00\n")
                    .ok());
    // The import was made in the test's own process; the hive is closed before pmrctl opens it in
    // another one.
    reg::CloseHive();
    json document = Export();
    json& bindings = document["adapters"]["Bus1Slot2"]["bindings"];
    EXPECT_EQ(bindings[1]["lun_map"], json::array());
    // The rebind comes without a map, the case in which a stored map is dropped. Copying the old
    // entry to the new binding without its flag would bring the LUN back.
    bindings[1]["scsi_id"] = 9;
    bindings[1].erase("lun_map");
    ASSERT_EQ(Run({"config", "apply", Write(document)}).exitCode, 0);
    // The raw key is searched because an export would hide an entry that is still stored with its
    // flag.
    EXPECT_EQ(ServiceKeyText().find("LunMapping210000005e005302"), std::string::npos);
    // The IDs are now 5 and 9, so the target is still at index 1.
    EXPECT_EQ(Export()["adapters"]["Bus1Slot2"]["bindings"][1]["lun_map"], json::array());
}

// One way to spoil a valid document, with the refusal expected for it. The edit runs on the result
// of Changed, so the indexes and IDs in the table refer to that document and not to kRegistry.
struct Refusal {
    const char* name;
    std::function<void(json&)> edit;
    // A JSON pointer to the offending member, as it appears both in the text message and in the
    // JSON error.
    const char* pointer;
    const char* message;
};

// Without this gtest would print the bytes of the struct, since it cannot print a std::function.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class PmrctlConfigRefusalTest : public PmrctlConfigTest,
                                public ::testing::WithParamInterface<Refusal> {};

// Returns a reference into the document, so an edit through it changes the caller's copy. As with
// any nlohmann operator[] on an object, a missing member is created.
json& Bus12(json& d) {
    return d["adapters"]["Bus1Slot2"];
}

TEST_P(PmrctlConfigRefusalTest, RefusesWholeWithThePointerAndWritesNothing) {
    // The valid changes go first: none of them may be written.
    json document = Changed(Export());
    // A second adapter also gets a valid change, so a program that writes adapter by adapter would
    // be caught if it stored this one before it met the error.
    document["adapters"]["Bus3Slot1"]["parameters"]["EnableFailover"] = 0;
    GetParam().edit(document);
    const std::string before = ServiceKeyText();
    const std::string file = Write(document);
    // An invalid document gives 1 even with --check, where 3 would wrongly say that it could be
    // applied. With --diff, not even the lines of the valid changes may be printed.
    for (const char* flag : {"--diff", "--check"}) {
        const ProgramResult result = Run({"config", "apply", file, flag});
        EXPECT_EQ(result.exitCode, 1) << flag;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "pmrctl: " + file + ": " + GetParam().pointer + ": " + GetParam().message + "\n");
    }
    // With --json the same failure is a document on stdout, its pointer apart.
    const ProgramResult result = Run({"--json", "config", "apply", file});
    EXPECT_EQ(result.exitCode, 1);
    const json error = json::parse(result.out)["error"];
    // The pointer stands in a field of its own for programs, while the message repeats the file
    // and the pointer for people.
    EXPECT_EQ(error["pointer"], GetParam().pointer);
    EXPECT_EQ(error["message"], file + ": " + GetParam().pointer + ": " + GetParam().message);
    // One comparison after all three runs covers the two that were real applies as well as the
    // check.
    EXPECT_EQ(ServiceKeyText(), before);
}

// The messages hold derived numbers: Network 0x80000400 has the MTU 0x400 = 1024, and
// InterruptCoalesce 0x2305 the latency 0x23 = 35. ScsiIdTaken picks 9 because Changed gives it to
// the second target. TargetTwice uses lower-case digits, so WWPNs must compare without regard to
// case. A ten-digit poll address fails on its length, an eight-digit one on the 24-bit range. In a
// JSON pointer ~ is written ~0 and / is written ~1, which turns Bus1/Slot~2 into Bus1~1Slot~02.
INSTANTIATE_TEST_SUITE_P(
    Cases, PmrctlConfigRefusalTest,
    ::testing::Values(
        Refusal{"UnknownTopField", [](json& d) { d["version"] = 1; }, "/version", "unknown field"},
        Refusal{"UnknownAdapterField", [](json& d) { Bus12(d)["luns"] = json::array(); },
                "/adapters/Bus1Slot2/luns", "unknown field"},
        Refusal{"UnknownParameter", [](json& d) { Bus12(d)["parameters"]["Speed"] = 1; },
                "/adapters/Bus1Slot2/parameters/Speed",
                "unknown field: no parameter has this name"},
        Refusal{"FlagOutOfRange", [](json& d) { Bus12(d)["parameters"]["AutoMap"] = 2; },
                "/adapters/Bus1Slot2/parameters/AutoMap", "2 is outside 0-1"},
        Refusal{"NegativeNumber", [](json& d) { Bus12(d)["parameters"]["EDTOV"] = -1; },
                "/adapters/Bus1Slot2/parameters/EDTOV", "not a number from 0 to 4294967295"},
        Refusal{"TextForNumber", [](json& d) { Bus12(d)["parameters"]["EDTOV"] = "2000"; },
                "/adapters/Bus1Slot2/parameters/EDTOV", "not a number from 0 to 4294967295"},
        Refusal{"MtuTooSmall", [](json& d) { Bus12(d)["parameters"]["Network"] = 0x80000400; },
                "/adapters/Bus1Slot2/parameters/Network",
                "its MTU 1024 is outside 1514-50000 (give mtu=)"},
        Refusal{"LatencyTooLarge",
                [](json& d) { Bus12(d)["parameters"]["InterruptCoalesce"] = 0x2305; },
                "/adapters/Bus1Slot2/parameters/InterruptCoalesce",
                "its longest latency 35 is outside 0-31"},
        Refusal{"ParameterTwice", [](json& d) { Bus12(d)["parameters"]["altov"] = 15; },
                "/adapters/Bus1Slot2/parameters/altov", "names ALTOV twice"},
        Refusal{"BadPollAddress", [](json& d) { Bus12(d)["poll_list"][1] = "1234567890"; },
                "/adapters/Bus1Slot2/poll_list/1", "not an address of 1 to 8 hexadecimal digits"},
        Refusal{"PollAddressBeyond24Bits", [](json& d) { Bus12(d)["poll_list"][1] = "12345678"; },
                "/adapters/Bus1Slot2/poll_list/1",
                "12345678 is not a port address (at most 6 hexadecimal digits)"},
        Refusal{"BindsANodeThatIsNotATarget",
                [](json& d) { Bus12(d)["bindings"][2]["wwpn"] = "210000005E005304"; },
                "/adapters/Bus1Slot2/bindings/2/wwpn", "210000005E005304 is not a target"},
        Refusal{"BindsAClaimedNode",
                [](json& d) { Bus12(d)["bindings"][2]["wwpn"] = "210000005E005305"; },
                "/adapters/Bus1Slot2/bindings/2/wwpn",
                "210000005E005305 is claimed by another path (MultipleScsiClaims is off)"},
        Refusal{"LunMapWhileLunMappingIsOff",
                [](json& d) { Bus12(d)["parameters"]["MapLuns"] = 0; },
                "/adapters/Bus1Slot2/bindings/0/lun_map", "LUN mapping is off on Bus1Slot2"},
        Refusal{
            "LunTheTargetDoesNotReport",
            [](json& d) { Bus12(d)["bindings"][0]["lun_map"][1]["fc_lun"] = "0007000000000000"; },
            "/adapters/Bus1Slot2/bindings/0/lun_map/1/fc_lun",
            "210000005E005301 reports no LUN 0007000000000000"},
        Refusal{"ScsiIdOutOfRange", [](json& d) { Bus12(d)["bindings"][2]["scsi_id"] = 128; },
                "/adapters/Bus1Slot2/bindings/2/scsi_id", "not a number from 0 to 127"},
        Refusal{"ScsiIdTaken", [](json& d) { Bus12(d)["bindings"][2]["scsi_id"] = 9; },
                "/adapters/Bus1Slot2/bindings/2/scsi_id", "SCSI ID 9 is already taken"},
        Refusal{"TargetTwice",
                [](json& d) { Bus12(d)["bindings"][2]["wwpn"] = "210000005e005301"; },
                "/adapters/Bus1Slot2/bindings/2/wwpn", "this target is bound twice"},
        Refusal{"ShortWwpn", [](json& d) { Bus12(d)["bindings"][0]["wwpn"] = "21000000"; },
                "/adapters/Bus1Slot2/bindings/0/wwpn", "not 16 hexadecimal digits"},
        Refusal{"MissingScsiId", [](json& d) { Bus12(d)["bindings"][1].erase("scsi_id"); },
                "/adapters/Bus1Slot2/bindings/1/scsi_id", "missing"},
        Refusal{"NtLunTwice", [](json& d) { Bus12(d)["bindings"][0]["lun_map"][1]["nt_lun"] = 7; },
                "/adapters/Bus1Slot2/bindings/0/lun_map/1/nt_lun", "NT LUN 7 is used twice"},
        Refusal{"NtLunOutOfRange",
                [](json& d) { Bus12(d)["bindings"][0]["lun_map"][0]["nt_lun"] = 256; },
                "/adapters/Bus1Slot2/bindings/0/lun_map/0/nt_lun", "not a number from 0 to 255"},
        Refusal{
            "FcLunTwice",
            [](json& d) { Bus12(d)["bindings"][0]["lun_map"][1]["fc_lun"] = "0001000000000000"; },
            "/adapters/Bus1Slot2/bindings/0/lun_map/1/fc_lun", "the map holds this FC LUN twice"},
        Refusal{"LunMapWord", [](json& d) { Bus12(d)["bindings"][0]["lun_map"] = "off"; },
                "/adapters/Bus1Slot2/bindings/0/lun_map",
                "neither \"disabled\" nor an array of LUNs"},
        Refusal{"UnknownAdapter", [](json& d) { d["adapters"]["Bus9Slot9"] = json::object(); },
                "/adapters/Bus9Slot9", "no adapter of this name in the hive"},
        Refusal{"WwpnNotSixteenDigits",
                [](json& d) { d["adapters"]["wwpn:5E0053"] = json::object(); },
                "/adapters/wwpn:5E0053", "not wwpn: with 16 hexadecimal digits"},
        Refusal{"AdapterNameWithSlash",
                [](json& d) { d["adapters"]["Bus1/Slot~2"] = json::object(); },
                "/adapters/Bus1~1Slot~02", "no adapter of this name in the hive"},
        Refusal{"ServiceLevelDiffers", [](json& d) { d["service"]["EDTOV"] = 2000; },
                "/service/EDTOV",
                "the service level here is 3000, not 2000; pmrctl changes adapter keys only"}),
    [](const auto& info) { return info.param.name; });

// The OEMCode profile holds for config apply as for the window and pmrctl's
// commands: a change to what the profile hides is refused whole with its
// pointer; under a profile that shows it, the same change is made.
struct ProfileCase {
    const char* name;
    // Must be a single digit, because the test appends it to seven zeros to form the dword.
    uint32_t oemCode;
    std::function<void(json&)> edit;
    const char* pointer;  // null: the profile offers the change
    // The end of the message, after "offers no"; null whenever pointer is null.
    const char* refused;
};

void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.name;
}

class PmrctlConfigProfileTest : public PmrctlConfigTest,
                                public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(PmrctlConfigProfileTest, AppliesOnlyWhatTheProfileOffers) {
    const ProfileCase& c = GetParam();
    // For code 3 this imports OEMCode as dword:00000003 into the service key, where it adds to the
    // values that the fixture has stored.
    ASSERT_TRUE(reg::ImportRegText("Windows Registry Editor Version 5.00\n\n[" +
                                   std::string(kServiceKey) + "]\n\"OEMCode\"=dword:0000000" +
                                   std::to_string(c.oemCode) + "\n")
                    .ok());
    reg::CloseHive();
    // The export is taken after the profile is set and the edit is the sole difference, so a
    // refusal can only be due to that edit.
    json document = Export();
    c.edit(document);
    const std::string before = ServiceKeyText();
    const std::string file = Write(document);
    const ProgramResult result = Run({"config", "apply", file});
    if (c.pointer == nullptr) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Success alone would not show that the change was made, so the stored text has to differ
        // too.
        EXPECT_NE(ServiceKeyText(), before);
        return;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pmrctl: " + file + ": " + c.pointer + ": the profile of OEMCode " +
                              std::to_string(c.oemCode) + " offers no " + c.refused + "\n");
    EXPECT_EQ(ServiceKeyText(), before);
}

// The adapter stores 99, and 15 is the service level, so this change removes a stored value. A
// profile that hides the parameter must refuse that as well.
void AltovTo15(json& d) {
    Bus12(d)["parameters"]["ALTOV"] = 15;
}
// Drops EF from the stored pair and keeps E8.
void PollListOfOne(json& d) {
    Bus12(d)["poll_list"] = {"0000E8"};
}
// The second target keeps its ID 6, so the switch of its map is the only change to the binding.
void SecondTargetsMapDisabled(json& d) {
    Bus12(d)["bindings"][1]["lun_map"] = "disabled";
}

// Each edit appears twice, under code 3 which hides the control and under code 2 which shows it.
// The accepted twin proves that the refusal comes from the profile and not from a fault in the
// edit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PmrctlConfigProfileTest,
    ::testing::Values(
        ProfileCase{"HiddenParameter", 3, AltovTo15, "/adapters/Bus1Slot2/parameters/ALTOV",
                    "control for ALTOV"},
        ProfileCase{"ShownParameter", 2, AltovTo15, nullptr, nullptr},
        ProfileCase{"HiddenPollList", 3, PollListOfOne, "/adapters/Bus1Slot2/poll_list",
                    "static poll list"},
        ProfileCase{"ShownPollList", 2, PollListOfOne, nullptr, nullptr},
        ProfileCase{"HiddenLunMappingSwitch", 3, SecondTargetsMapDisabled,
                    "/adapters/Bus1Slot2/bindings/1/lun_map", "switch of a target's LUN mapping"},
        ProfileCase{"ShownLunMappingSwitch", 2, SecondTargetsMapDisabled, nullptr, nullptr}),
    [](const auto& info) { return info.param.name; });

TEST_F(PmrctlConfigTest, ADocumentThatIsNotJsonIsRefused) {
    const std::string file = m_Hive.Dir() + "/broken.json";
    // The text breaks off inside an object, as a file cut short would. The message has no pointer,
    // since there is no parsed member to name.
    std::ofstream(file) << "{\"adapters\": {";
    const ProgramResult result = Run({"config", "apply", file});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pmrctl: " + file + ": not a JSON document\n");
}

// Documents as text: what a parsed value can no longer show.
struct DocumentText {
    const char* name;
    // Written to the file as it stands. Going through a json value would lose repeated names,
    // because an object keeps one member for each.
    const char* text;
    const char* refusal;  // after "pmrctl: FILE: "
};

// Lets gtest name the case in a failure instead of printing three pointers.
void PrintTo(const DocumentText& c, std::ostream* os) {
    *os << c.name;
}

class PmrctlDocumentTextTest : public PmrctlConfigTest,
                               public ::testing::WithParamInterface<DocumentText> {};

TEST_P(PmrctlDocumentTextTest, IsRefusedInOneLineWithNothingWritten) {
    const std::string file = m_Hive.Dir() + "/document.json";
    std::ofstream(file) << GetParam().text;
    // Taken after the file is written but before pmrctl runs, so that any difference is the work
    // of the apply.
    const std::string before = ServiceKeyText();
    const ProgramResult result = Run({"config", "apply", file});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pmrctl: " + file + ": " + GetParam().refusal + "\n");
    EXPECT_EQ(ServiceKeyText(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PmrctlDocumentTextTest,
    ::testing::Values(
        DocumentText{"TopMemberTwice", R"({"adapters": {}, "adapters": {"Bus1Slot2": {}}})",
                     "/adapters: this member name is given twice"},
        DocumentText{"AdapterTwice",
                     R"({"adapters": {"Bus1Slot2": {"poll_list": []}, "Bus1Slot2": {}}})",
                     "/adapters/Bus1Slot2: this member name is given twice"},
        DocumentText{"ScsiIdTwiceInABinding",
                     R"({"adapters": {"Bus1Slot2": {"bindings": [
                         {"wwpn": "210000005E005301", "scsi_id": 5},
                         {"wwpn": "210000005E005302", "scsi_id": 9, "scsi_id": 6}]}}})",
                     "/adapters/Bus1Slot2/bindings/1/scsi_id: this member name is given twice"},
        DocumentText{"NameWithSlashTwice", R"({"adapters": {"a/b": {}, "a/b": {}}})",
                     "/adapters/a~1b: this member name is given twice"},
        DocumentText{"ControlCharactersInAName",
                     R"({"adapters": {"Bus\u001b[2J\nSlot\u0007": {}}})",
                     "/adapters/Bus\\u001b[2J\\u000aSlot\\u0007: no adapter of this name in "
                     "the hive"},
        DocumentText{"ControlCharactersInAField",
                     R"({"adapters": {"Bus1Slot2": {"parameters": {"\r\tALTOV": 1}}}})",
                     "/adapters/Bus1Slot2/parameters/\\u000d\\u0009ALTOV: unknown field: no "
                     "parameter has this name"}),
    test_support::CaseName());

// A stream is read only up to the bound: an endless one is refused, not held.
TEST_F(PmrctlConfigTest, ADocumentLargerThanTheBoundIsRefusedUnheld) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer needs the address space the memory limit takes away";
#endif
    // The shell takes the argument after the script as $0, which is how it gets the program's
    // path, and exec makes the exit code pmrctl's own. The limit is in KiB, about 1.4 GiB of
    // address space: ample for a 64 MiB bound, but soon used up by a program that tries to hold
    // all of /dev/zero.
    const ProgramResult result = RunProgram(
        "/bin/sh", {"-c", "ulimit -v 1500000; exec \"$0\" config apply /dev/zero", PMRCTL_PATH},
        {{"PMRPORT_REGISTRY", m_Hive.Path()}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pmrctl: /dev/zero: larger than 64 MiB; not applied\n");
}

TEST_F(PmrctlConfigTest, ApplyWaitsForTheLockThatCheckDoesNotTake) {
    const std::string file = Write(Changed(Export()));
    const std::string before = ServiceKeyText();
    // The test process plays the window by holding the lock of that name in the hive's directory.
    instance::SingleInstance window(m_Hive.Dir(), "pmrcfgAccess");
    // A wait of zero is enough because nobody else can hold the lock yet. If this failed, the
    // refusal below would prove nothing.
    ASSERT_EQ(window.Acquire(std::chrono::milliseconds(0)),
              instance::SingleInstance::Result::kAcquired);

    // The short wait bounds the test, since the lock is not released until the command has given
    // up.
    const ProgramResult refused = Run({"config", "apply", file, "--wait", "0.2"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("in use by the window or another pmrctl"), std::string::npos)
        << refused.err;
    // Exactly one newline means one line of explanation, without a usage text or a second error
    // after it.
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
    EXPECT_EQ(ServiceKeyText(), before);
    EXPECT_EQ(Run({"config", "apply", file, "--check"}).exitCode, 3) << "reading needs no lock";

    // The same file is applied once the lock is free, which shows that the lock was the only
    // reason for the refusal.
    window.Release();
    EXPECT_EQ(Run({"config", "apply", file}).exitCode, 0);
}

}  // namespace
