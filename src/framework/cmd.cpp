#include "framework/cmd.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/actions.h"
#include "framework/config.h"
#include "framework/cvar.h"
#include "framework/str.h"
#include "platform/system.h"

namespace {

constexpr uint32_t COLOUR_GREEN = 0xFF00FF00u;
constexpr uint32_t COLOUR_CYAN = 0xFFFFFF00u;

struct zavCmdList {
    zavCmd *first;
    zavCmd *last;
};

zavCmdList &List() {
    static zavCmdList list{};
    return list;
}

// Shared by the executor and every handler.
int s_argc = 0;
char s_argv[CMD_MAX_ARGS][CMD_MAX_STRING];

// Only the slots of the last command were written: clearing just those keeps
// the whole table zero without touching 64 KiB per command (a configuration
// file of many lines runs one command per line).
void ClearArgs() {
    std::memset(s_argv, 0, sizeof(s_argv[0]) * static_cast<size_t>(s_argc));
    s_argc = 0;
}

bool InArgTable(const char *p) {
    const char *base = &s_argv[0][0];
    return p >= base && p < base + sizeof(s_argv);
}

// Set while Cmd_ExecuteConfig runs.
const char *s_configName = nullptr;
int s_configLine = 0;

void Run() {
    if (s_argc > 0) {
        for (zavCmd *c = List().first; c != nullptr; c = c->Next()) {
            if (!zavStr::ICompare(c->GetName(), s_argv[0])) {
                // Configuration files run while the program starts: a command
                // that needs the renderer, the game or a level is not safe there.
                if (s_configName != nullptr && !c->IsSetting()) {
                    sys->Warning("%s, line %i: %s skipped: a configuration file only sets variables and bindings\n",
                                 s_configName, s_configLine, c->GetName());
                } else if (c->GetHandler() != nullptr) {
                    c->GetHandler()();
                }
                return;
            }
        }
    }
    zavCvar *cvar = Cvar_Find(s_argv[0]);
    if (cvar != nullptr) {
        if (s_argc == 1) {
            sys->Printf("%s: %s (%s) - %s\n", cvar->GetName(), cvar->GetString(), cvar->GetDefault(),
                        cvar->GetDescription());
        } else {
            cvar->Set(s_argv[1]);
        }
        return;
    }
    if (s_argv[0][0] != '\0') {
        sys->Warning("Unknown command: %s\n", s_argv[0]);
    }
}

void Cmd_ListCmds_f() {
    sys->CPrintf(COLOUR_GREEN, "Available commands:\n");
    int n = 0;
    for (zavCmd *c = List().first; c != nullptr; c = c->Next(), n++) {
        sys->CPrintf(COLOUR_CYAN, "%s\n", c->GetName());
    }
    sys->CPrintf(COLOUR_GREEN, "%i commands\n", n);
}

ZAV_COMMAND(s_cmdListCmds, "listcmds", Cmd_ListCmds_f, "lists the console commands");

}  // namespace

void Cmd_Register(zavCmd *cmd) {
    zavCmdList &list = List();
    if (cmd == nullptr || cmd->m_next != nullptr || cmd == list.last) {
        return;  // already linked
    }
    if (list.last != nullptr) {
        list.last->m_next = cmd;
    } else {
        list.first = cmd;
    }
    list.last = cmd;
}

zavCmd *Cmd_First() { return List().first; }

int Cmd_Argc() { return s_argc; }

const char *Cmd_Argv(int i) {
    if (i < 0 || i >= s_argc || i >= CMD_MAX_ARGS) {
        return "";
    }
    return s_argv[i];
}

bool Cmd_Execute(const char *text) {
    if (text == nullptr) {
        return true;
    }
    // A handler may run a text held in the argument table, which is cleared below.
    char copy[CMD_MAX_STRING];
    if (InArgTable(text)) {
        zavStr::Copy(copy, text, sizeof(copy));
        text = copy;
    }

    ClearArgs();
    int stored = 0;  // characters stored for the current command
    int slot = -1;   // argument being filled; -1 between arguments
    int length = 0;  // characters in that slot
    bool inArg = false;
    bool inQuotes = false;
    int following = 0;  // continuation bytes still to come of a UTF-8 character

    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);; p++) {
        unsigned char c = *p;
        bool endCommand = false;
        if (c == '\0' || c == '\n' || (c == ';' && !inQuotes)) {
            endCommand = true;
        } else if (c == '"') {
            inQuotes = !inQuotes;  // groups, is not stored, does not end the argument
        } else if (c == ' ' && !inQuotes) {
            inArg = false;
        } else if (c < 0x20 || (following == 0 && zavStr::Utf8Length(reinterpret_cast<const char *>(p)) < 0)) {
            // dropped: a tab does not separate, '\r' vanishes, a byte that is
            // not UTF-8 is lost (a player's accented text is kept whole)
        } else {
            if (!inArg) {
                inArg = true;
                length = 0;
                // Beyond the table the argument is dropped, though still counted.
                slot = s_argc < CMD_MAX_ARGS ? s_argc++ : -1;
            }
            if (++stored >= CMD_MAX_STRING) {
                sys->Warning("Command string is too long (%i limit)\n", CMD_MAX_STRING);
                ClearArgs();
                return false;
            }
            if (slot >= 0) {
                s_argv[slot][length++] = static_cast<char>(c);
            }
            // The rest of a character checked whole at its first byte.
            following =
                following > 0 ? following - 1 : std::max(0, zavStr::Utf8Length(reinterpret_cast<const char *>(p)) - 1);
        }
        if (!endCommand) {
            continue;
        }
        if (inQuotes) {
            sys->Warning("Command contains incomplete quote\n");
            ClearArgs();
            return false;
        }
        Run();
        ClearArgs();
        // What a command changed is on disk before the next one runs; a
        // configuration file's lines are saved together, after it.
        if (s_configName == nullptr) {
            configFile.SaveChanges();
        }
        stored = 0;
        inArg = false;
        slot = -1;
        if (c == '\0') {
            return true;
        }
    }
}

namespace {
// A configuration line without its comment: "//" outside quotes to the end.
size_t CommentStart(const char *line, size_t length) {
    bool inQuotes = false;
    for (size_t i = 0; i < length; i++) {
        if (line[i] == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && line[i] == '/' && i + 1 < length && line[i + 1] == '/') {
            return i;
        }
    }
    return length;
}
}  // namespace

int Cmd_ExecuteConfig(const char *name, const char *text, int size) {
    if (text == nullptr || size <= 0) {
        return 0;
    }
    name = name != nullptr ? name : "";
    const char *const previousName = s_configName;
    const int previousLine = s_configLine;
    s_configName = name;
    int skipped = 0;
    std::string line;
    const char *p = text;
    const char *const end = text + size;
    for (int number = 1; p < end; number++) {
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *lineEnd = newline != nullptr ? newline : end;
        const size_t length = static_cast<size_t>(lineEnd - p);
        s_configLine = number;
        if (std::memchr(p, '\0', length) != nullptr) {
            sys->Warning("%s, line %i: holds a zero byte; line skipped\n", name, number);
            skipped++;
        } else {
            line.assign(p, CommentStart(p, length));
            if (!Cmd_Execute(line.c_str())) {
                sys->Warning("%s, line %i: line skipped\n", name, number);
                skipped++;
            }
        }
        if (newline == nullptr) {
            break;
        }
        p = newline + 1;
    }
    s_configName = previousName;
    s_configLine = previousLine;
    return skipped;
}

const char *Cmd_ConfigFile(int *line) {
    if (line != nullptr) {
        *line = s_configLine;
    }
    return s_configName;
}

bool Cmd_AddCommand(const char *name, zavCmdHandler handler, const char *help, zavCmdUse use) {
    if (name == nullptr) {
        return false;
    }
    if (Cvar_Find(name) != nullptr) {
        sys->Warning("Cmd_AddCommand: %s already defined as a var\n", name);
        return false;
    }
    for (zavCmd *c = List().first; c != nullptr; c = c->Next()) {
        if (!zavStr::Compare(c->GetName(), name)) {
            sys->Warning("Cmd_AddCommand: %s already defined\n", name);
            return false;
        }
    }
    if (Action_Find(name) >= 0) {
        sys->Warning("%s is already added as an action\n", name);
        return false;
    }
    zavCmd *cmd = new zavCmd(name, handler, help, use);
    cmd->m_bAllocated = true;
    Cmd_Register(cmd);
    return true;
}

bool Cmd_ListMatching(const char *text) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    bool any = false;
    auto list = [&](const char *name) {
        if (!any) {
            sys->CPrintf(COLOUR_CYAN, "\nCommands:\n");
            any = true;
        }
        sys->CPrintf(COLOUR_GREEN, "%s\n", name);
    };
    size_t n = std::strlen(text);
    for (zavCmd *c = List().first; c != nullptr; c = c->Next()) {
        if (!zavStr::Compare(c->GetName(), text)) {
            list(c->GetName());
        }
    }
    for (zavCmd *c = List().first; c != nullptr; c = c->Next()) {
        if (std::strncmp(c->GetName(), text, n) == 0) {
            list(c->GetName());
        }
    }
    return any;
}

void Cmd_Shutdown() {
    zavCmdList &list = List();
    zavCmd *prev = nullptr;
    for (zavCmd *c = list.first; c != nullptr;) {
        zavCmd *next = c->m_next;
        if (c->m_bAllocated) {
            if (prev != nullptr) {
                prev->m_next = next;
            } else {
                list.first = next;
            }
            if (list.last == c) {
                list.last = prev;
            }
            delete c;
        } else {
            prev = c;
        }
        c = next;
    }
}

bool Cmd_IsQuotable(const char *text) {
    if (text == nullptr) {
        return true;
    }
    for (const char *p = text; *p != 0;) {
        const int n = zavStr::Utf8Length(p);
        if (*p == '"' || static_cast<unsigned char>(*p) < 0x20 || n < 0) {
            return false;
        }
        p += n;
    }
    return true;
}
