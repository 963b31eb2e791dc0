#include "framework/consoleReference.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/cvar.h"

namespace {

// Text for a markdown table cell: a '|' would end the cell, a '<' start a tag.
std::string Cell(const char *text) {
    std::string out;
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++) {
        if (*p == '|' || *p == '<' || *p == '>' || *p == '\\' || *p == '*' || *p == '`') {
            out += '\\';
        }
        out += *p;
    }
    return out;
}

// A value shown as code; an empty one as nothing at all.
std::string Code(const char *text) {
    const std::string s = text != nullptr ? text : "";
    return s.empty() ? "(empty)" : "`" + s + "`";
}

bool NameLess(const std::string &a, const std::string &b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        const char x = static_cast<char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] - 'A' + 'a' : a[i]);
        const char y = static_cast<char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] - 'A' + 'a' : b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

zavStr Console_FlagWords(uint32_t flags) {
    static const struct {
        uint32_t bit;
        const char *word;
    } words[] = {
        {CVF_BOOL, "bool"},       {CVF_INT, "int"},       {CVF_FLOAT, "float"},        {CVF_STRING, "text"},
        {CVF_ARCHIVE, "archive"}, {CVF_HIDDEN, "hidden"}, {CVF_READONLY, "read-only"},
    };
    std::string out;
    for (const auto &w : words) {
        if (flags & w.bit) {
            out += (out.empty() ? "" : ", ") + std::string(w.word);
        }
    }
    return zavStr(out.c_str(), static_cast<int>(out.size()));
}

zavStr Console_Reference() {
    std::string out =
        "# Console reference\n\n"
        "Every console command and variable of the program, read from its registrations by `zavref`. Do not edit: "
        "regenerate it with `cmake --build build/release --target docs` (see [testing.md](testing.md)); the test "
        "`program_reference_test` fails while it differs from what the program registers.\n\n"
        "The console opens with the backquote key. Names are matched in any case. A variable is shown by "
        "typing its name and set by typing its name and a value, or by `seta name value` (what `config.cfg` and "
        "`default.cfg` hold); `-setvar name value` sets one on the command line. Variables marked archive are "
        "written to `config.cfg` as they change (and the key bindings with them).\n";

    std::vector<std::pair<std::string, std::string>> commands;
    std::vector<std::string> settings;
    for (const zavCmd *c = Cmd_First(); c != nullptr; c = c->Next()) {
        commands.push_back({c->GetName(), "| `" + std::string(c->GetName()) + "` | " + Cell(c->GetHelp()) + " |\n"});
        if (c->IsSetting()) {
            settings.push_back(c->GetName());
        }
    }
    std::sort(commands.begin(), commands.end(),
              [](const auto &a, const auto &b) { return NameLess(a.first, b.first); });
    std::sort(settings.begin(), settings.end(), NameLess);
    std::string settingList;
    for (size_t i = 0; i < settings.size(); i++) {
        settingList += (i == 0 ? "" : i + 1 == settings.size() ? " and " : ", ") + ("`" + settings[i] + "`");
    }
    out +=
        "\n## Commands\n\nA cheat disables achievements for the rest of the game. A configuration file "
        "(`config.cfg`, `default.cfg`, `gpu_*.cfg`), read while the game starts, runs only variable lines and "
        "the setting commands " +
        settingList +
        "; any other command in it is skipped with a warning naming the file and the line.\n\n| command | what "
        "it does |\n|---|---|\n";
    for (const auto &c : commands) {
        out += c.second;
    }

    std::vector<std::pair<std::string, std::string>> vars;
    for (const zavCvar *v = Cvar_First(); v != nullptr; v = v->Next()) {
        // Hidden ones are the program's own business, as in listvars.
        if (v->GetFlags() & CVF_HIDDEN) {
            continue;
        }
        vars.push_back({v->GetName(), "| `" + std::string(v->GetName()) + "` | " + Code(v->GetDefault()) + " | " +
                                          Console_FlagWords(v->GetFlags()).c_str() + " | " + Cell(v->GetDescription()) +
                                          " |\n"});
    }
    std::sort(vars.begin(), vars.end(), [](const auto &a, const auto &b) { return NameLess(a.first, b.first); });
    out +=
        "\n## Variables\n\nA read-only variable cannot be set while the game runs.\n\n| variable | default | flags | "
        "description |\n|---|---|---|---|\n";
    for (const auto &v : vars) {
        out += v.second;
    }

    out +=
        "\n## Input actions\n\n`bind KEY ACTION` makes a key drive an action instead of running a command: held "
        "while the key is down, or, for a name beginning with `+`, once per press.\n\n";
    std::vector<std::string> actions;
    for (int i = 0; i < Action_Count(); i++) {
        actions.push_back(Action_Get(i).name.c_str());
    }
    std::sort(actions.begin(), actions.end(), NameLess);
    for (const std::string &a : actions) {
        out += "- `" + a + "`\n";
    }
    return zavStr(out.c_str(), static_cast<int>(out.size()));
}
