// What pmrctl shares with the administrators' other tools: global options
// before the command, help, --version, failures as JSON, completion, the
// question before destructive work and dump's refusal to replace files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"

namespace pmrctl_test {
namespace {

using json = nlohmann::json;
using Conventions = PmrctlTest;
// Each RefusalCase row becomes a test of its own, and gtest builds a new fixture object for each,
// so no row can lean on what an earlier one did.
class UnknownName : public PmrctlTest, public ::testing::WithParamInterface<RefusalCase> {};

// std::getline drops the newline and adds no empty line after the last one: "a\nb\n" gives {"a",
// "b"}, and an empty text gives an empty vector. A blank line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines, not parts of them. The completion cases rely on this: "completion" in the
// output does not count as "complete", which must not be offered.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Conventions, JsonBeforeTheCommandIsTheCommandsOwn) {
    const ProgramResult before = Run({"--json", "show", "Bus1Slot2"});
    const ProgramResult after = Run({"show", "Bus1Slot2", "--json"});
    // Stops the test here on a failure, since json::parse throws on text that is not JSON and
    // would hide the message in err.
    ASSERT_EQ(before.exitCode, 0) << before.err;
    EXPECT_EQ(json::parse(before.out)["key"], "Bus1Slot2");
    // Byte for byte, so the place of the option may change neither the content nor the layout.
    EXPECT_EQ(before.out, after.out);
}

TEST_F(Conventions, HelpNamesTheCommandsAndTheEnvironment) {
    const ProgramResult help = Run({"help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out, Run({"--help"}).out);
    for (const char* word : {"PMRPORT_REGISTRY", "PMRPORT_DEVICES", "adapters", "reset-bus",
                             "completion", "--json", "--yes", "--version"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // The trailing space matters: "complete" is also the start of "completion", which the loop
    // above requires. Without the space this check could not pass.
    EXPECT_EQ(help.out.find("complete "), std::string::npos) << "the scripts' command is listed";
}

TEST_F(Conventions, HelpOfACommandIsItsOwnHelp) {
    const ProgramResult apply = Run({"help", "config", "apply"});
    ASSERT_EQ(apply.exitCode, 0) << apply.err;
    // Both spellings must print the same text; the search for --check then proves that it is the
    // help of apply and not the general one.
    EXPECT_EQ(apply.out, Run({"config", "apply", "--help"}).out);
    EXPECT_NE(apply.out.find("--check"), std::string::npos);

    const ProgramResult unknown = Run({"help", "config", "bogus"});
    // An unknown command given to help counts as a refusal, exit 1, and the message repeats all
    // the words that were looked up.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "pmrctl: no command \"config bogus\" (see pmrctl help)\n");
}

TEST_F(Conventions, VersionIsTheProjectsWithTheCheckout) {
    const ProgramResult version = Run({"--version"});
    ASSERT_EQ(version.exitCode, 0);
    // rfind with position 0 tries only the start of the text, so this is a prefix test. Whatever
    // follows the project version is left open.
    EXPECT_EQ(version.out.rfind(std::string("pmrctl ") + PMR_PROJECT_VERSION, 0), 0u)
        << version.out;
}

TEST_F(Conventions, AFailureWithJsonIsADocumentOnStdoutToo) {
    const ProgramResult result = Run({"--json", "show", "Bus7Slot7"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "pmrctl: no adapter Bus7Slot7 (see pmrctl adapters; names are BusXSlotY)\n");
    // Parsed values are compared, so spacing and the order of members are free. The null members
    // still have to be there: an object without "pointer" is not equal to one where it is null.
    EXPECT_EQ(json::parse(result.out), json::parse(R"json({"schema_version": 1, "error": {
        "message": "no adapter Bus7Slot7 (see pmrctl adapters; names are BusXSlotY)",
        "pointer": null, "request": null, "code": null}})json"));

    const ProgramResult text = Run({"show", "Bus7Slot7"});
    EXPECT_EQ(text.exitCode, 1);
    // Without --json the failure goes to stderr alone, so a script reading stdout gets nothing.
    EXPECT_EQ(text.out, "");
}

TEST_F(Conventions, AUsageErrorWithJsonKeepsItsExitCode) {
    const ProgramResult result = Run({"--json", "show"});
    // 2 marks a wrong command line, 1 a well-formed command that is refused, as in the test above.
    // Asking for JSON must not blur the two.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(json::parse(result.out)["error"]["message"].get<std::string>().find("ADAPTER"),
              std::string::npos)
        << result.out;
}

TEST_F(Conventions, ParametersTellWhereTheWindowShowsEach) {
    // Typed in small letters on purpose: the lookup ignores case, and the line printed carries the
    // name as EDTOV.
    const ProgramResult text = Run({"parameters", "edtov"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    // Asserted rather than expected, because lines[1] is read below and would be out of bounds
    // with fewer lines.
    ASSERT_EQ(lines.size(), 2u) << text.out;
    EXPECT_NE(lines[1].find("EDTOV"), std::string::npos) << lines[1];
    // The spaces on both sides keep 2000 from matching inside a longer number such as 12000.
    EXPECT_NE(lines[1].find(" 2000 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("Pelmar Configuration Tool: E_D_TOV (ms)"), std::string::npos)
        << lines[1];

    const ProgramResult all = Run({"--json", "parameters"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // Copied into a named value so that begin, end and the iterator found all belong to one array
    // that outlives the search.
    const json parameters = json::parse(all.out)["parameters"];
    const auto hgp = std::find_if(parameters.begin(), parameters.end(),
                                  [](const json& p) { return p["name"] == "HgpOffset"; });
    ASSERT_NE(hgp, parameters.end());
    // This parameter takes only the two ends of its range, so "values" must be listed beside the
    // minimum and maximum. Member order is free here, but the order inside the array counts.
    EXPECT_EQ((*hgp)["range"], json::parse(R"({"minimum": 0, "maximum": 3200,
                                              "values": [0, 3200]})"));
    EXPECT_EQ((*hgp)["controls"], json::parse(R"([{"dialog": "Performance Parameters",
                                                 "label": "Host Pointers in SLIM", "unit": null}])"));
}

// A name that is no parameter is refused with the closest ones.
TEST_P(UnknownName, SuggestsTheClosest) {
    // The rows mix parameters and set, so both commands are held to the same kind of suggestion.
    const ProgramResult result = Run(GetParam().args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

// Each message is searched for as a part of stderr. The ALTOV row leaves the bracket open, so
// further suggestions may follow the first. The slips differ: EDTV lacks a letter, mut swaps two,
// MaxQueueDepth shortens a word. Throughput resembles nothing, so the list of parameters is
// pointed to instead of a guess.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownName,
    ::testing::Values(
        RefusalCase{"ParametersTypo", {"parameters", "EDTV"}, 1, "(did you mean EDTOV?)"},
        RefusalCase{"ParametersShortened",
                    {"parameters", "MaxQueueDepth"},
                    1,
                    "(did you mean MaximumQueueDepth?)"},
        RefusalCase{"SetTypo", {"set", "Bus1Slot2", "ALTV=20"}, 1, "(did you mean ALTOV"},
        RefusalCase{"SetPartTypo", {"set", "Bus1Slot2", "mut=2000"}, 1, "(did you mean mtu?)"},
        RefusalCase{"NothingClose",
                    {"parameters", "Throughput"},
                    1,
                    "unknown parameter \"Throughput\"; pmrctl parameters lists them"}),
    test_support::CaseName());

TEST_F(Conventions, DumpKeepsAFileThatExistsUnlessForced) {
    const std::string path = m_Hive.Dir() + "/adapter.dmp";
    const ProgramResult first = Run({"dump", "Bus1Slot2", path, "--json"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The name comes from the reply and not from path, since dump may write under a name derived
    // from the one given. The refusal below has to name this same file.
    const std::string written = json::parse(first.out)["files"][0]["file"];
    // Opening truncates the dump and leaves 4 bytes. The temporary stream closes at the end of the
    // statement, so the bytes are in the file before pmrctl runs again.
    std::ofstream(written) << "kept";

    const ProgramResult refused = Run({"dump", "Bus1Slot2", path});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "pmrctl: " + written + " exists; --force replaces it\n");
    // 4 is the length of "kept": the refused run neither emptied nor rewrote the file. After
    // --force the size must exceed 4, which shows that a real dump took its place.
    EXPECT_EQ(std::filesystem::file_size(written), 4u);

    const ProgramResult forced = Run({"dump", "Bus1Slot2", path, "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_GT(std::filesystem::file_size(written), 4u);
}

// Completion: the words typed (the last under the cursor), what must be
// offered and what must not.
struct CompletionCase {
    const char* name;
    // An empty last word means the cursor stands after a space with nothing typed yet: {"show",
    // ""} asks what may follow show.
    std::vector<std::string> words;
    // A subset: further words in the output do not fail the case, so a new command or adapter
    // needs no change here. What must stay away goes into notOffered.
    std::vector<std::string> offered;
    std::vector<std::string> notOffered;
};

// gtest finds this overload through the type's namespace and prints the case by its name in
// failures, not as raw bytes.
void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.name;
}

class Completion : public PmrctlTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, OffersWhatMayFollow) {
    // The -- ends the options of complete itself, so typed words such as - or --json arrive as
    // words to be completed and are not acted on.
    std::vector<std::string> args = {"complete", "--"};
    args.insert(args.end(), GetParam().words.begin(), GetParam().words.end());
    const ProgramResult result = Run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    for (const std::string& word : GetParam().offered) EXPECT_TRUE(Has(lines, word)) << word;
    for (const std::string& word : GetParam().notOffered) EXPECT_FALSE(Has(lines, word)) << word;
}

// The words that must not appear show how position narrows the choice. After "luns Bus1Slot2" the
// adapter is already given, so WWPNs come and adapter names do not. After -o the marker <files>
// stands for file names. The name mtu is no parameter of its own, only a part accepted by set, so
// parameters does not offer it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Completion,
    ::testing::Values(
        CompletionCase{"Commands", {""}, {"adapters", "config", "reset-bus", "help"}, {"complete"}},
        CompletionCase{"GlobalOptions", {"-"}, {"--json", "--yes", "--version", "--help"}, {}},
        CompletionCase{"AdapterNames", {"show", ""}, {"Bus1Slot2", "Bus3Slot1"}, {"adapters"}},
        CompletionCase{"AfterAGlobalOption", {"--json", "nodes", ""}, {"Bus1Slot2"}, {}},
        CompletionCase{"WwpnsTheAdapterSees",
                       {"luns", "Bus1Slot2", ""},
                       {"200000005E005301", "200000005E005302", "200000005E005303"},
                       {"Bus1Slot2"}},
        CompletionCase{"CommandOptions",
                       {"config", "apply", "x.json", "--"},
                       {"--check", "--diff", "--json"},
                       {"--yes"}},
        CompletionCase{"FixedWords", {"poll", "Bus1Slot2", ""}, {"add", "delete"}, {}},
        CompletionCase{"Subcommands", {"config", ""}, {"export", "apply"}, {"adapters"}},
        CompletionCase{"SubcommandsAfterOperands",
                       {"scsi", "Bus1Slot2", "200000005E005301", ""},
                       {"inquiry", "report-luns"},
                       {}},
        CompletionCase{
            "FileOfAnOption", {"config", "export", "-o", ""}, {"<files>"}, {"Bus1Slot2"}},
        CompletionCase{"HelpTakesCommands", {"help", ""}, {"show", "lunmap"}, {}},
        CompletionCase{"Shells", {"completion", ""}, {"bash", "zsh"}, {}},
        CompletionCase{"ParameterNames", {"parameters", ""}, {"EDTOV", "HgpOffset"}, {"mtu"}}),
    test_support::CaseName());

TEST_F(Conventions, TheBashScriptCompletesThroughPmrctl) {
    const std::string script = m_Hive.Dir() + "/pmrctl.bash";
    std::ofstream(script) << Run({"completion", "bash"}).out;
    // Sets by hand what bash would set on Tab. COMP_CWORD=2 counts from 0, the program itself, so
    // the cursor is on Bus1 and the empty word lies after it. Only Bus1Slot2 begins with Bus1, so
    // Bus3Slot1 must be missing from the result.
    const ProgramResult result = RunProgram(
        "/bin/bash",
        {"-c", "source " + script + "; COMP_WORDS=(" + PMRCTL_PATH +
                   " luns Bus1 ''); COMP_CWORD=2; _pmrctl; printf '%s\\n' \"${COMPREPLY[@]}\""},
        {{"PMRPORT_REGISTRY", m_Hive.Path()}, {"PMRPORT_DEVICES", "sim:" + FabricPath()}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Bus1Slot2\n");
}

// A destructive command at a terminal: `script` gives it one, the answer
// comes from the pipe.
struct QuestionCase {
    const char* name;
    // Used as a printf format by the shell, so the backslash and n written here become a newline
    // there. An empty answer makes the pipe end at once.
    const char* answer;
    const char* words;  // after pmrctl
    bool asked;
    // Decides the exit code as well: 0 when the key is gone, 1 when it stays.
    bool removed;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << c.name;
}

class Question : public PmrctlTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(Question, OnATerminalRemoveAsksFirst) {
    const std::string command = std::string(PMRCTL_PATH) + " " + GetParam().words;
    // Ends this process's own use of the hive before pmrctl, running as a separate process,
    // changes it.
    reg::CloseHive();
    // With -e script returns the exit code of the command it ran, and a pipeline returns that of
    // its last member, so exitCode is pmrctl's. The terminal merges both output streams, which is
    // why the question is looked for in out.
    const ProgramResult result = RunProgram(
        "/bin/bash",
        {"-c", "printf '" + std::string(GetParam().answer) + "' | script -qec '" + command +
                   "' /dev/null"},
        {{"PMRPORT_REGISTRY", m_Hive.Path()}, {"PMRPORT_DEVICES", "sim:" + FabricPath()}});
    const bool asked = result.out.find("Delete the registry key of Bus3Slot1") != std::string::npos;
    EXPECT_EQ(asked, GetParam().asked) << result.out;
    EXPECT_EQ(result.exitCode, GetParam().removed ? 0 : 1) << result.out;
    // Reads the hive itself, so an exit code that does not match what happened to the key is
    // caught.
    EXPECT_EQ(Hive().find("Bus3Slot1") == std::string::npos, GetParam().removed);
}

// The answer may carry spaces and capitals, so " YES " agrees. End of input without an answer
// counts as no. With --yes, or -y before the command, the question is not even printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Question,
    ::testing::Values(QuestionCase{"Yes", "y\\n", "remove Bus3Slot1", true, true},
                      QuestionCase{"No", "n\\n", "remove Bus3Slot1", true, false},
                      QuestionCase{"YesInCapitals", " YES \\n", "remove Bus3Slot1", true, true},
                      QuestionCase{"NoAnswer", "", "remove Bus3Slot1", true, false},
                      QuestionCase{"YesFlag", "", "remove Bus3Slot1 --yes", false, true},
                      QuestionCase{"YesBeforeTheCommand", "", "-y remove Bus3Slot1", false, true}),
    test_support::CaseName());

TEST_F(Conventions, LongWorkShowsWhatItDoesOnATerminalOnly) {
    const std::string path = m_Hive.Dir() + "/adapter.dmp";
    const ProgramResult script = Run({"dump", "Bus1Slot2", path});
    ASSERT_EQ(script.exitCode, 0) << script.err;
    EXPECT_EQ(script.err, "");

    reg::CloseHive();
    // --force is needed because the first run has already written the files. Input comes from
    // /dev/null, as nothing is to be answered.
    const ProgramResult terminal = RunProgram(
        "/bin/bash",
        {"-c", "script -qec '" + std::string(PMRCTL_PATH) + " dump Bus1Slot2 " + path +
                   " --force' /dev/null </dev/null"},
        {{"PMRPORT_REGISTRY", m_Hive.Path()}, {"PMRPORT_DEVICES", "sim:" + FabricPath()}});
    // In the text sought next, \r goes back to the start of the line and \033[K erases it. The
    // path is cut by 3 characters, to "adapter.", so the rest of the file name is left open.
    ASSERT_EQ(terminal.exitCode, 0) << terminal.out;
    // Shown while the regions are read, then erased before the result.
    EXPECT_NE(terminal.out.find("Reading the memory of Bus1Slot2 ...\r\033[K" +
                                path.substr(0, path.size() - 3)),
              std::string::npos)
        << terminal.out;
}

TEST_F(Conventions, AScriptIsNotAsked) {
    // The same command as in the question cases, but without a terminal and without --yes: it must
    // go ahead at once and not wait for an answer nobody can give.
    const ProgramResult result = Run({"remove", "Bus3Slot1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Hive().find("Bus3Slot1"), std::string::npos);
}

}  // namespace
}  // namespace pmrctl_test
