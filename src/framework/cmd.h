// Console commands and the command executor.
//
// Every textual instruction goes through Cmd_Execute: console input, the
// "bind" and "seta" lines of configuration files, key bindings and menus. The
// text is split into commands at ';' and line breaks, each command into
// arguments at blanks (double quotes group, and are not kept); the command
// runs by name, else a cvar of that name is shown or set, else a warning.
//
// Commands are constant-initialised static records linked into one list
// before main by ZAV_COMMAND; a handler takes no arguments and reads its own
// through Cmd_Argc/Cmd_Argv (valid only while it runs).
//
// Configuration files are read at start-up, before the renderer, the game
// or a level is there: they run only setting commands (ZAV_SETTING_COMMAND:
// those that change nothing but settings and need nothing started), besides
// variable lines. Any other command there is skipped with a warning naming
// the file and the line.
//
//   static void Cmd_Quit_f() { ... Cmd_Argv(1) ... }
//   ZAV_COMMAND(s_cmdQuit, "quit", Cmd_Quit_f, "quits");
//   ZAV_SETTING_COMMAND(s_cmdBind, "bind", Cmd_Bind_f, "binds a key");
//   Cmd_Execute("bind f1 \"say hi; jump\"\nseta v_width 1280");
#pragma once

#include <cstdint>

#include "framework/constinit.h"

// Characters one command may store in all its arguments together, plus one.
constexpr int CMD_MAX_STRING = 1024;
// Argument slots; further arguments of a command are dropped.
constexpr int CMD_MAX_ARGS = 64;

using zavCmdHandler = void (*)();

// Where a command may run.
enum zavCmdUse : uint8_t {
    CMD_USE_ANY = 0,  // the console, bindings, menus; not configuration files
    CMD_SETTING = 1,  // also configuration files: changes only settings, needs nothing started
};

class zavCmd {
public:
    constexpr zavCmd(const char *name, zavCmdHandler handler, const char *help, zavCmdUse use = CMD_USE_ANY)
        : m_name(name),
          m_help(help != nullptr ? help : ""),
          m_next(nullptr),
          m_handler(handler),
          m_bAllocated(false),
          m_use(use) {}

    const char *GetName() const { return m_name; }
    // One line for the reference: what it does, its arguments first.
    const char *GetHelp() const { return m_help; }
    zavCmdHandler GetHandler() const { return m_handler; }
    bool IsAllocated() const { return m_bAllocated; }
    // Whether a configuration file may run it.
    bool IsSetting() const { return m_use == CMD_SETTING; }
    zavCmd *Next() const { return m_next; }

private:
    friend void Cmd_Register(zavCmd *cmd);
    friend bool Cmd_AddCommand(const char *name, zavCmdHandler handler, const char *help, zavCmdUse use);
    friend void Cmd_Shutdown();

    const char *m_name;  // not copied: must live as long as the record
    const char *m_help;  // likewise
    zavCmd *m_next;      // registration order
    zavCmdHandler m_handler;
    bool m_bAllocated;  // made at run time
    zavCmdUse m_use;
};

// Links a static record at the end of the list; ZAV_COMMAND does this.
void Cmd_Register(zavCmd *cmd);

struct zavCmdLink {
    explicit zavCmdLink(zavCmd *cmd) { Cmd_Register(cmd); }
};

// Defines a constant-initialised command record `var` and links it before
// main; help is its line in docs/console.md.
#define ZAV_COMMAND(var, name, handler, help)      \
    ZAV_CONSTINIT zavCmd var(name, handler, help); \
    static zavCmdLink var##_link_(&var)
// The same for a setting command, which configuration files may run too.
#define ZAV_SETTING_COMMAND(var, name, handler, help)           \
    ZAV_CONSTINIT zavCmd var(name, handler, help, CMD_SETTING); \
    static zavCmdLink var##_link_(&var)

// Runs every command of text, in order. False when the rest of the text was
// given up (a command too long, a quote left open): the commands before it ran.
bool Cmd_Execute(const char *text);

// Runs a configuration file's text line by line, so that a bad line (one the
// executor gives up on, or one holding a zero byte) is skipped with a warning
// naming the file and the line, and the lines after it still run. Returns
// the number of lines skipped. "//" outside quotes starts a comment that runs
// to the end of its line. A command that is not a setting command is skipped
// with a warning too, not counted: it is no setting that could be lost.
int Cmd_ExecuteConfig(const char *name, const char *text, int size);
// While Cmd_ExecuteConfig runs: the file's name, and its line (from 1) in
// *line; null otherwise.
const char *Cmd_ConfigFile(int *line);
int Cmd_Argc();
// Argument i of the running command; "" outside 0..argc-1.
const char *Cmd_Argv(int i);

// Registers a command at run time; false (with a warning) when the name is
// taken by a cvar, a command or an input action.
bool Cmd_AddCommand(const char *name, zavCmdHandler handler, const char *help = "", zavCmdUse use = CMD_USE_ANY);
// Console completion: lists the commands matching text; false when none.
bool Cmd_ListMatching(const char *text);
// Deletes the records made at run time.
void Cmd_Shutdown();

// The first command record in list order (then Next()).
zavCmd *Cmd_First();

// Whether text reads back unchanged when written as one quoted argument:
// well-formed UTF-8 with no double quote and no control character.
bool Cmd_IsQuotable(const char *text);
