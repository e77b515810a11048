/*
 * Prints the bash and zsh completion scripts and answers the hidden command that those scripts
 * call at each completion. The answer comes from walking the words already typed through the CLI11
 * command tree, which yields the current command, the operand position, any option still waiting
 * for its value and the adapter named so far. From that state the candidates are chosen: option
 * names, subcommands, fixed words, or names read from the hive and the driver. Nothing is filtered
 * by the partly typed word.
 */
#include "pmrctl/completion.h"

#include <cstdio>
#include <memory>

#include "driver/wwn.h"
#include "model/parameter_catalogue.h"
#include "model/registry_paths.h"
#include "pmrctl/command_support.h"

namespace pmrctl {

namespace {

// Both scripts compare against this literal text, so a change here must be made in them too.
constexpr char kFiles[] = "<files>";

// IFS is a newline so that each output line is one candidate. The slice passes the words after the
// program name up to and including the one under the cursor: with the cursor on the second of
// them, COMP_CWORD is 2 and two words are sent. Messages on stderr are dropped so that they do not
// disturb the prompt.
constexpr char kBashScript[] = R"sh(# bash completion for pmrctl, made by `pmrctl completion bash`
_pmrctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} candidates IFS=$'\n'
    candidates=$("${COMP_WORDS[0]}" complete -- "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null)
    if [[ $candidates == "<files>" ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
    fi
}
complete -F _pmrctl pmrctl
)sh";

// In zsh the word array starts at 1, which is the program itself, so the words sent run from 2 to
// CURRENT.
constexpr char kZshScript[] = R"sh(#compdef pmrctl
# zsh completion for pmrctl, made by `pmrctl completion zsh`
local -a candidates
candidates=(${(f)"$(${words[1]} complete -- "${(@)words[2,CURRENT]}" 2>/dev/null)"})
if [[ ${candidates[1]} == "<files>" ]]; then
    _files
else
    compadd -a candidates
fi
)sh";

// CLI11 hides a subcommand whose group is empty, and completion follows the same rule.
bool Visible(const CLI::App& command) {
    return !command.get_group().empty();
}

std::vector<CLI::App*> Subcommands(const CLI::App& command) {
    // The cast selects the overload that yields non-const pointers; the callers here only read
    // through them.
    return const_cast<CLI::App&>(command).get_subcommands(
        [](CLI::App* sub) { return Visible(*sub); });
}

const CLI::App* FindSubcommand(const CLI::App& command, const std::string& word) {
    for (const CLI::App* sub : Subcommands(command)) {
        if (sub->check_name(word)) return sub;
    }
    return nullptr;
}

const CLI::Option* FindOption(const CLI::App& command, const std::string& word) {
    for (const CLI::Option* option : command.get_options()) {
        if (option->nonpositional() && option->check_name(word)) return option;
    }
    return nullptr;
}

// The operand at `index`; a repeated one takes every later index.
const CLI::Option* Operand(const CLI::App& command, size_t index) {
    // Options are skipped and do not count. With the operands ADAPTER and WWPN, index 1 gives WWPN
    // and index 2 gives null, unless the last operand accepts more than one value.
    const CLI::Option* last = nullptr;
    size_t at = 0;
    for (const CLI::Option* option : command.get_options()) {
        if (option->nonpositional()) continue;
        if (at++ == index) return option;
        last = option;
    }
    return last != nullptr && last->get_items_expected_max() > 1 ? last : nullptr;
}

// The fixed words of a checked option: "TEXT:{add,delete}" gives add, delete.
std::vector<std::string> Choices(const CLI::Option& option) {
    // CLI11 puts a validator's description into the type name, and that is where the braces come
    // from. Text without a pair of braces gives an empty list, which callers take as "no fixed
    // words".
    const std::string typeName = option.get_type_name();
    const size_t open = typeName.find('{');
    const size_t close = typeName.rfind('}');
    std::vector<std::string> words;
    if (open == std::string::npos || close == std::string::npos || close < open) return words;
    std::string word;
    for (char c : typeName.substr(open + 1, close - open - 1)) {
        if (c == ',') {
            words.push_back(word);
            word.clear();
        } else if (c != ' ') {
            word += c;
        }
    }
    // The last word has no comma after it, so it is still pending here.
    words.push_back(word);
    return words;
}

std::vector<std::string> AdapterNames() {
    std::vector<std::string> names;
    int exitCode = 0;
    auto loaded = Load(exitCode);
    // A hive that cannot be loaded means no candidates; the exit code is dropped, as completion
    // has no use for it.
    if (!loaded) return names;
    for (const auto& adapter : loaded->table.adapters)
        names.push_back(AdapterKeyName(adapter->Bus(), adapter->Slot()));
    return names;
}

std::vector<std::string> Wwpns(const std::string& adapterName) {
    std::vector<std::string> wwpns;
    // The node list comes from the driver, hence kDevice: an adapter without its device gives no
    // names.
    const auto found = LoadAdapter(adapterName, Needs::kDevice);
    if (found.adapter == nullptr) return wwpns;
    for (const driver::NodeRecord& node : found.adapter->Device().Nodes())
        wwpns.push_back(driver::FormatWwn(node.wwpnHigh, node.wwpnLow));
    return wwpns;
}

std::vector<std::string> OperandWords(const CLI::App& app, const CLI::Option& operand,
                                      const std::string& adapter) {
    // Fixed words win over the operand's name. After that the choice rests on the exact names
    // given when the operands were registered, so an operand with a new name gets no candidates
    // until it is added here.
    std::vector<std::string> words = Choices(operand);
    if (!words.empty()) return words;
    const std::string kind = operand.get_name();
    if (kind == "ADAPTER") return AdapterNames();
    if (kind == "WWPN") return adapter.empty() ? words : Wwpns(adapter);
    if (kind == "FILE" || kind == "PATH") return {kFiles};
    if (kind == "NAME") {
        for (const ParameterInfo& info : ParameterCatalogue()) words.emplace_back(info.name);
    }
    if (kind == "COMMAND") {
        for (const CLI::App* sub : Subcommands(app)) words.push_back(sub->get_name());
    }
    return words;
}

std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        if (!option->nonpositional()) continue;
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

}  // namespace

// Example: for "bind", "Bus1Slot2" and an empty last word, "bind" selects the subcommand,
// "Bus1Slot2" fills ADAPTER and moves the index to 1, and the operand there is WWPN, so the port
// names seen by that adapter are returned.
std::vector<std::string> CompletionCandidates(const CLI::App& app,
                                              const std::vector<std::string>& words) {
    const CLI::App* command = &app;
    const CLI::Option* valueOf = nullptr;
    size_t index = 0;
    std::string adapter;
    // The last word is the one being completed, so it is left out of the walk.
    const size_t typed = words.empty() ? 0 : words.size() - 1;
    for (size_t i = 0; i < typed; ++i) {
        const std::string& word = words[i];
        // This word is the value of the option before it and must not count as an operand or a
        // subcommand.
        if (valueOf != nullptr) {
            valueOf = nullptr;
            continue;
        }
        // A lone "-" is treated as an operand. For "--wait=5" the name looked up is "--wait", and
        // as the value is already attached, the next word is not taken for it.
        if (word.size() > 1 && word[0] == '-') {
            const CLI::Option* option = FindOption(*command, word.substr(0, word.find('=')));
            // An option of the top-level command may also be typed after a subcommand.
            if (option == nullptr) option = FindOption(app, word);
            // A flag expects no value, so its maximum is 0 and the next word is read normally.
            if (option != nullptr && option->get_items_expected_max() != 0 &&
                word.find('=') == std::string::npos)
                valueOf = option;
            continue;
        }
        if (const CLI::App* sub = FindSubcommand(*command, word)) {
            command = sub;
            // Operands are counted afresh for each subcommand.
            index = 0;
            continue;
        }
        const CLI::Option* operand = Operand(*command, index);
        // Kept so that a later WWPN operand knows which adapter's driver to ask.
        if (operand != nullptr && operand->get_name() == "ADAPTER") adapter = word;
        ++index;
    }
    const std::string current = words.empty() ? "" : words.back();
    if (valueOf != nullptr) {
        std::vector<std::string> choices = Choices(*valueOf);
        if (!choices.empty()) return choices;
        const std::string name = valueOf->get_type_name();
        if (name.find("FILE") != std::string::npos || valueOf->check_lname("output"))
            return {kFiles};
        return {};
    }
    if (current.size() > 0 && current[0] == '-') return OptionNames(*command);

    std::vector<std::string> candidates;
    const CLI::Option* operand = Operand(*command, index);
    // Subcommands are offered before the first operand, and also where no operand fits the
    // position.
    if (index == 0 || operand == nullptr) {
        for (const CLI::App* sub : Subcommands(*command)) candidates.push_back(sub->get_name());
    }
    if (operand != nullptr) {
        std::vector<std::string> operandWords = OperandWords(app, *operand, adapter);
        // The file marker works only as the sole answer, since the bash script compares the whole
        // output with it. When subcommands are candidates too, the loop below leaves it out.
        if (!operandWords.empty() && operandWords.front() == kFiles && candidates.empty())
            return operandWords;
        for (auto& word : operandWords) {
            if (word != kFiles) candidates.push_back(word);
        }
    }
    return candidates;
}

void AddCompletionCommands(CLI::App& app, int& exitCode) {
    auto shell = std::make_shared<std::string>();
    auto* completion = app.add_subcommand(
        "completion", "Print the shell completion script (bash or zsh) to install or source");
    completion->add_option("SHELL", *shell, "bash or zsh")
        ->required()
        ->check(CLI::IsMember({"bash", "zsh"}));
    completion->callback([shell, &exitCode] {
        const char* script = *shell == "zsh" ? kZshScript : kBashScript;
        // Output is buffered, so a write error may not show until the flush; both results are
        // checked.
        if (std::fputs(script, stdout) < 0 || std::fflush(stdout) != 0)
            exitCode = Fail("the completion script cannot be written");
    });

    // What the scripts call; not listed among the commands.
    auto words = std::make_shared<std::vector<std::string>>();
    auto* complete = app.add_subcommand("complete", "The candidates for the last word");
    // The empty group is what Visible tests, so this command is not offered as a candidate either.
    complete->group("");
    complete->add_option("WORDS", *words, "the words typed after pmrctl");
    // `app` is held by reference and must outlive the parse. The candidates are worked out when
    // the command runs, not when it is registered.
    complete->callback([&app, words, &exitCode] {
        std::string out;
        for (const std::string& word : CompletionCandidates(app, *words)) out += word + "\n";
        if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) exitCode = 1;
    });
}

}  // namespace pmrctl
