/*
 * Builds a bash completion script from the CLI11 command tree. BashCompletion walks the visible
 * options and subcommands. Each option that takes a value becomes a case pattern with its listed
 * words, a live port list or file completion. Each subcommand's positionals become cases by
 * position, with the parameter table supplying names for read, watch and set and the accepted
 * texts of list parameters. Replace splices these pieces into kScript at its @...@ marks. At
 * completion time the script finds the subcommand and the positional index among the typed words,
 * and asks the program for current port names.
 */
#include "Completion.h"

#include "module/Parameters.h"
#include "module/Text.h"
#include "records/Corrections.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

// What the words of a positional are, by subcommand and positional name; any other
// positional takes file names, unless its check lists its values.
enum class Words { Files, Nothing, ReadNames, WatchNames, Assignments, CorrectableFields };
// Keyed by subcommand and by the positional's name as get_name(true) returns it. Pairs not listed
// here fall back to Files, unless CheckedValues finds a list.
const std::map<std::pair<std::string, std::string>, Words> kPositionalWords = {
    {{"read", "names"}, Words::ReadNames},
    {{"watch", "names"}, Words::WatchNames},
    {{"set", "assignments"}, Words::Assignments},
    {{"raw", "hex"}, Words::Nothing},
    {{"correct", "fields"}, Words::CorrectableFields},
};

bool Visible(const CLI::Option* option)
{
    // Options with no group are hidden from help, and the same test keeps them out of completion.
    return !option->get_group().empty();
}

bool TakesValue(const CLI::Option* option)
{
    return option->get_expected_max() > 0; // a flag expects none
}

std::string Joined(const std::vector<std::string>& words, const char* between = " ")
{
    std::string joined;
    for (const auto& word : words)
        joined += (joined.empty() ? "" : between) + word;
    return joined;
}

// A list text as a keyboard types it, in the form the user guide writes ("odd",
// "+-15mv"); a set matches list texts without regard to case.
std::string Typed(const std::string& text)
{
    std::string typed = ToLower(text);
    // "±" takes more than one byte in UTF-8, hence the replaced length comes from the string. The
    // search restarts from the start each time; this ends because "+-" holds no "±".
    for (auto at = typed.find("±"); at != std::string::npos; at = typed.find("±"))
        typed.replace(at, std::string("±").size(), "+-");
    return typed;
}

// The values a check lists: CLI11 describes IsMember as "{none,odd,even,all}".
std::vector<std::string> CheckedValues(const CLI::Option* option)
{
    // Takes the text between the first "{" and the next "}": "{None,Odd}" yields none and odd.
    // With no braces the list is empty, meaning the check lists no values.
    const std::string type = option->get_type_name();
    const auto open = type.find('{');
    const auto close = type.find('}', open);
    std::vector<std::string> values;
    if (open == std::string::npos || close == std::string::npos)
        return values;
    std::istringstream list(type.substr(open + 1, close - open - 1));
    for (std::string value; std::getline(list, value, ',');)
        values.push_back(Typed(value));
    return values;
}

// The names an option answers to, as a case pattern: "--port|-p".
std::string Pattern(const CLI::Option* option)
{
    std::vector<std::string> names;
    for (const auto& name : option->get_lnames())
        names.push_back("--" + name);
    for (const auto& name : option->get_snames())
        names.push_back("-" + name);
    return Joined(names, "|");
}

// The bash that sets `words` (or `files`) to an option's values; empty for a number.
std::string ValueCompletion(const CLI::Option* option)
{
    // Listed values take priority over the type name.
    if (const auto values = CheckedValues(option); !values.empty())
        return "words='" + Joined(values) + "'";
    const std::string type = option->get_type_name();
    // Type names beginning PORT get the live list from the script's port function; TEXT or FILE
    // get file completion; any other type, such as a number, gets nothing.
    if (type.rfind("PORT", 0) == 0)
        return "words=$(_velt4410_cli_ports)";
    if (type.rfind("TEXT", 0) == 0 || type.rfind("FILE", 0) == 0)
        return "files=1";
    return {};
}

std::string PositionalCompletion(const std::string& subcommand, const CLI::Option* positional)
{
    if (const auto values = CheckedValues(positional); !values.empty())
        return "words='" + Joined(values) + "'";
    const auto found = kPositionalWords.find({subcommand, positional->get_name(true)});
    // Any pair not in the map takes file names.
    const Words words = found == kPositionalWords.end() ? Words::Files : found->second;
    std::vector<std::string> names;
    switch (words) {
    case Words::Files:
        return "files=1";
    case Words::Nothing:
        return {};
    case Words::ReadNames:
        // read also accepts "all", then falls through to share watch's list of readable names.
        names.push_back("all");
        [[fallthrough]];
    case Words::WatchNames:
        for (const Parameter* p : ReadableParameters())
            names.emplace_back(p->name);
        return "words='" + Joined(names) + "'";
    case Words::Assignments:
        for (const Parameter& p : Parameters()) {
            if (IsSettable(p))
                names.push_back(std::string(p.name) + (p.kind == ParameterKind::Action ? "" : "="));
        }
        return "words='" + Joined(names) + "'";
    case Words::CorrectableFields:
        for (const std::string& field : CorrectableFields())
            names.push_back(field + "=");
        return "words='" + Joined(names) + "'";
    }
    // Reached only for a value outside the enum.
    return {};
}

// A subcommand's positionals, each by its place among the words after the subcommand
// ($position): "records) files=1", then a list that takes every further word as "*)".
std::string PositionalCases(const std::string& subcommand, const std::vector<const CLI::Option*>& positionals)
{
    // A single positional needs no case on $position.
    if (positionals.size() == 1)
        return PositionalCompletion(subcommand, positionals.front());
    std::string cases = "case $position in";
    for (std::size_t i = 0; i < positionals.size(); ++i) {
        // A last positional taking more than one word becomes "*" to match every later position,
        // as in "0) files=1 ;; *) words='...' ;;". An empty completion becomes ":", a no-op, so
        // the arm stays valid shell.
        const bool rest = i + 1 == positionals.size() && positionals[i]->get_expected_max() > 1;
        std::string words = PositionalCompletion(subcommand, positionals[i]);
        cases += " " + (rest ? std::string("*") : std::to_string(i)) + ") " + (words.empty() ? ":" : words) + " ;;";
    }
    return cases + " esac";
}

// set NAME=: the texts each list (or on/off) parameter takes.
std::string ParameterValueCases()
{
    // Each arm is indented and ends in a newline to line up with the template's esac. Only
    // settable parameters with accepted texts get one.
    std::string cases;
    for (const Parameter& p : Parameters()) {
        std::vector<std::string> texts;
        for (const auto& text : AcceptedTexts(p))
            texts.push_back(Typed(text));
        if (IsSettable(p) && !texts.empty())
            cases += "            " + std::string(p.name) + ") words='" + Joined(texts) + "' ;;\n";
    }
    return cases;
}

void Replace(std::string& text, const std::string& mark, const std::string& with)
{
    // The search resumes after the inserted text, so a replacement containing the mark is not
    // replaced again.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
        text.replace(at, mark.size(), with);
}

// The marks are filled by BashCompletion. Pieces that fill the case blocks begin with twelve
// spaces and end in a newline, so the following esac stays on its own line.
const char* const kScript = R"(# bash completion for velt4410-cli, written by `velt4410-cli completion bash` from
# the program's own command tree. zsh: autoload -U +X bashcompinit && bashcompinit,
# then source this script.

# The COM numbers the [Ports] map and the machine give now, asked at completion time.
_velt4410_cli_ports()
{
    local program=${COMP_WORDS[0]}
    command -v "$program" >/dev/null 2>&1 || program=velt4410-cli
    "$program" completion --ports 2>/dev/null
}

_velt4410_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}
    local sub= i word name= prefix= option= words= files=
    COMPREPLY=()

    # The subcommand: the first word that names one, past the values of options.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            @VALUE_OPTIONS@) ((i++)) ;;
            @SUBCOMMAND_PATTERN@) sub=$word; break ;;
        esac
    done
    # Which of the subcommand's positionals the word is: the words since that are
    # neither an option nor an option's value.
    local position=0
    for ((i++; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            @VALUE_OPTIONS@) ((i++)) ;;
            -*) ;;
            *) ((position++)) ;;
        esac
    done

    # NAME=VALUE and --option=VALUE: bash parts the word at "=", zsh does not.
    if [[ $cur == = ]]; then
        name=$prev; cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        name=${COMP_WORDS[COMP_CWORD-2]}
    elif [[ $cur == *=* ]]; then
        name=${cur%%=*}; prefix=$name=; cur=${cur#*=}
    fi
    if [[ $name == -* ]]; then
        option=$name
    elif [[ -z $name ]]; then
        case $prev in
            @VALUE_OPTIONS@) option=$prev ;;
        esac
    fi

    if [[ -n $option ]]; then
        case $option in
@OPTION_VALUES@        esac
    elif [[ -n $name ]]; then
        [[ $sub == set ]] || return 0
        case $name in
@PARAMETER_VALUES@        esac
    elif [[ $cur == -* ]]; then
        words='@COMMON_OPTIONS@'
        case $sub in
@SUBCOMMAND_OPTIONS@        esac
    elif [[ -z $sub ]]; then
        words='@SUBCOMMANDS@'
    else
        case $sub in
@POSITIONALS@        esac
    fi

    if [[ -n $files ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
        type compopt >/dev/null 2>&1 && compopt -o filenames 2>/dev/null
    else
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
    fi
    [[ -n $prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    # A parameter name ends in "=": its value follows without a blank.
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && type compopt >/dev/null 2>&1; then
        compopt -o nospace 2>/dev/null
    fi
    return 0
}
complete -F _velt4410_cli velt4410-cli
)";

} // namespace

std::string BashCompletion(const CLI::App& app)
{
    std::vector<std::string> valueOptions;
    std::vector<std::string> commonOptions;
    std::string optionValues;
    // An option shared by several subcommands gets only one value arm.
    std::set<std::string> patternsDone;
    // Hidden and positional options are skipped. Every visible option's long names are listed, but
    // only options taking a value enter the patterns used to skip option values.
    const auto noteOption = [&](const CLI::Option* option, std::vector<std::string>& longNames) {
        if (!Visible(option) || !option->nonpositional())
            return;
        for (const auto& name : option->get_lnames())
            longNames.push_back("--" + name);
        if (!TakesValue(option))
            return;
        const std::string pattern = Pattern(option);
        valueOptions.push_back(pattern);
        const std::string values = ValueCompletion(option);
        if (!values.empty() && patternsDone.insert(pattern).second)
            optionValues += "            " + pattern + ") " + values + " ;;\n";
    };

    for (const CLI::Option* option : app.get_options())
        noteOption(option, commonOptions);

    std::vector<std::string> subcommands;
    std::string subcommandOptions;
    std::string positionals;
    // Only subcommands with a group are offered, matching the hidden-option rule.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); })) {
        const std::string name = sub->get_name();
        subcommands.push_back(name);
        std::vector<std::string> own;
        std::vector<const CLI::Option*> ownPositionals;
        for (const CLI::Option* option : sub->get_options()) {
            // Options that are purely positional go to the position cases instead of the option
            // words.
            if (option->get_positional() && !option->nonpositional()) {
                ownPositionals.push_back(option);
                continue;
            }
            // The help flag is among the common options already.
            if (option != sub->get_help_ptr())
                noteOption(option, own);
        }
        if (!ownPositionals.empty()) {
            const std::string words = PositionalCases(name, ownPositionals);
            if (!words.empty())
                positionals += "            " + name + ") " + words + " ;;\n";
        }
        if (!own.empty())
            subcommandOptions += "            " + name + ") words+=' " + Joined(own) + "' ;;\n";
    }
    // Sorted and deduplicated because the same option can be noted under several subcommands.
    std::sort(valueOptions.begin(), valueOptions.end());
    valueOptions.erase(std::unique(valueOptions.begin(), valueOptions.end()), valueOptions.end());

    std::string script = kScript;
    // A non-empty pattern is kept so the case arm stays valid shell when no option takes a value.
    Replace(script, "@VALUE_OPTIONS@", valueOptions.empty() ? "--" : Joined(valueOptions, "|"));
    Replace(script, "@SUBCOMMAND_PATTERN@", Joined(subcommands, "|"));
    Replace(script, "@SUBCOMMANDS@", Joined(subcommands));
    Replace(script, "@COMMON_OPTIONS@", Joined(commonOptions));
    Replace(script, "@OPTION_VALUES@", optionValues);
    Replace(script, "@PARAMETER_VALUES@", ParameterValueCases());
    Replace(script, "@SUBCOMMAND_OPTIONS@", subcommandOptions);
    Replace(script, "@POSITIONALS@", positionals);
    return script;
}
