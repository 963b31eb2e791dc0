/*
 * Tests the command executor: how a text is split into commands and arguments, where its limits
 * lie, how names reach commands or cvars, and what changes when the text comes from a
 * configuration file. Test commands log their arguments in g_runs, and console output is captured
 * in g_lines as colour and text, so most cases run a text and compare both lists. The lists, the
 * cvar and the command table are shared by all tests: the fixture resets the first two, but a test
 * that adds commands or locks the cvar has to undo that itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/consoleRecord.h"
#include "framework/cvar.h"
#include "platform/system.h"

ZAV_CVAR(t_cmdvar, "t_cmdvar", "def", CVF_STRING, "a cvar for the executor");

namespace {

// Runs its first argument as a command text, from the argument table itself.
void Exec_f() {
    // Recorded before the nested call, because Cmd_Execute fills the same argument table with the
    // commands of the inner text.
    Record_f();
    Cmd_Execute(Cmd_Argv(1));
}

// Records where a configuration file is being read.
std::vector<std::pair<std::string, int>> g_where;
void Where_f() {
    // Starts at -1 so that the 0 expected outside a configuration file can only have been written
    // by Cmd_ConfigFile.
    int line = -1;
    const char *file = Cmd_ConfigFile(&line);
    g_where.emplace_back(file != nullptr ? file : "(none)", line);
}

// Configuration files run the first two; t_exec and t_run are no settings.
ZAV_SETTING_COMMAND(s_record, "t_record", Record_f, "test");
ZAV_SETTING_COMMAND(s_where, "cfgwhere", Where_f, "test");
ZAV_COMMAND(s_exec, "t_exec", Exec_f, "test");
// A known name with a null handler: running it does nothing and gives no warning, while a
// configuration file still skips it like other commands that are no settings.
ZAV_COMMAND(s_nothing, "t_nothing", nullptr, "test");
ZAV_COMMAND(s_run, "t_run", Record_f, "test");

using Args = std::vector<std::string>;

// Gives each test empty logs, a captured console and t_cmdvar at its default. The capture that was
// installed before is kept and put back afterwards, so output outside these tests goes where it
// went.
class Cmd : public ::testing::Test {
protected:
    void SetUp() override {
        g_runs.clear();
        g_lines.clear();
        m_previous = zavSetConsoleCapture(CaptureConsole);
        t_cmdvar.Set("def");
    }
    void TearDown() override { zavSetConsoleCapture(m_previous); }
    zavConsoleCapture m_previous = nullptr;
};

}  // namespace

// Quotes switch separators off and may open in the middle of a word, so a"b c"d is the single
// argument ab cd, while an empty pair adds no argument at all. A tab is dropped instead of
// separating, which joins a and b into ab. Semicolons and line breaks end a command, and empty
// commands are passed over.
TEST_F(Cmd, CommandLinesSplitIntoRunsAndArgumentsAsQuotedAndSeparated) {
    struct Case {
        const char *text;
        std::vector<Args> runs;
    } cases[] = {
        {"t_record a b", {{"t_record", "a", "b"}}},
        {"T_RECORD x", {{"T_RECORD", "x"}}},  // names match in any case; argument 0 as typed
        {"  t_record   a   ", {{"t_record", "a"}}},
        {"t_record \"a b;c\" d", {{"t_record", "a b;c", "d"}}},
        {"t_record a\"b c\"d", {{"t_record", "ab cd"}}},
        {"t_record \"\" x", {{"t_record", "x"}}},
        {"t_record \" lead\"", {{"t_record", " lead"}}},
        {"t_record a\tb", {{"t_record", "ab"}}},
        {"t_record a\r\n", {{"t_record", "a"}}},
        {"t_record a;", {{"t_record", "a"}}},
        {"t_record 1;t_record 2\nt_record 3", {{"t_record", "1"}, {"t_record", "2"}, {"t_record", "3"}}},
        {"t_record caf\xc3\xa9!", {{"t_record", "caf\xc3\xa9!"}}},          // UTF-8 is kept whole
        {"t_record caf\xe9!", {{"t_record", "caf!"}}},                      // a byte that is not UTF-8 is dropped
        {"t_record \xe6\x97\xa5\xe6\x9c", {{"t_record", "\xe6\x97\xa5"}}},  // so is a character cut short
        {";;\n  \n", {}},
        {"t_nothing a; t_record b", {{"t_record", "b"}}},
    };
    for (const Case &c : cases) {
        g_runs.clear();
        g_lines.clear();
        Cmd_Execute(c.text);
        EXPECT_EQ(g_runs, c.runs) << c.text;
        // None of the cases warns, not even those that lose bytes which are not UTF-8.
        EXPECT_TRUE(g_lines.empty()) << c.text << " warned " << (g_lines.empty() ? "" : g_lines[0].second);
    }
}

TEST_F(Cmd, LineBreakInsideQuotesAbandonsTheRest) {
    // Commands run as they are split off, so the first has already run when the bad quote is met;
    // the third is lost although it is well formed.
    EXPECT_FALSE(Cmd_Execute("t_record 1; t_record \"a\nb\"; t_record 3"));
    EXPECT_EQ(g_runs, (std::vector<Args>{{"t_record", "1"}}));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFF00FFFFu, std::string("Command contains incomplete quote\n")));
    g_lines.clear();
    // The end of the text inside quotes counts as an incomplete quote too.
    Cmd_Execute("t_record \"open");
    EXPECT_EQ(g_lines[0].second, "Command contains incomplete quote\n");
}

TEST_F(Cmd, CommandLengthLimit) {
    // "t_record" stores 8 characters; blanks between arguments are not counted.
    Cmd_Execute(("t_record " + std::string(1015, 'a') + "; t_record next").c_str());
    // 8 + 1015 = 1023 characters still run, and counting starts anew with the next command.
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[0][1].size(), 1015u);
    EXPECT_TRUE(g_lines.empty());

    g_runs.clear();
    // One character more makes 1024 and is refused. The command before it has run; the one after
    // it is given up with the rest of the text.
    EXPECT_FALSE(Cmd_Execute(("t_record 0; t_record " + std::string(1016, 'a') + "; t_record next").c_str()));
    EXPECT_EQ(g_runs, (std::vector<Args>{{"t_record", "0"}}));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFF00FFFFu, std::string("Command string is too long (1024 limit)\n")));
}

TEST_F(Cmd, ArgumentsBeyondTheTableAreDropped) {
    std::string text = "t_record";
    for (int i = 1; i < 200; i++) {
        text += " " + std::to_string(i);
    }
    Cmd_Execute((text + "; t_record after").c_str());
    ASSERT_EQ(g_runs.size(), 2u);
    // The table holds 64 entries with the name at index 0, so "63" is the last argument kept.
    // Numbers 64 to 199 vanish without a warning being checked here, and the next command still
    // runs.
    ASSERT_EQ(g_runs[0].size(), 64u);
    EXPECT_EQ(g_runs[0][63], "63");
    EXPECT_EQ(g_runs[1], (Args{"t_record", "after"}));
    // An index outside the table gives an empty string and not null, so handlers can read an
    // argument without checking the count first.
    EXPECT_STREQ(Cmd_Argv(64), "");
    EXPECT_STREQ(Cmd_Argv(-1), "");
    EXPECT_STREQ(Cmd_Argv(100000), "");
}

TEST_F(Cmd, CvarByNameIsShownOrSet) {
    Cmd_Execute("t_cmdvar");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFFFFFFFFu, std::string("t_cmdvar: def (def) - a cvar for the executor\n")));
    // The name matches in any case, and only the first argument becomes the value.
    Cmd_Execute("T_CMDVAR first second");
    EXPECT_STREQ(t_cmdvar.GetString(), "first");
}

TEST_F(Cmd, UnknownCommandWarns) {
    Cmd_Execute("nosuchthing 1");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFF00FFFFu, std::string("Unknown command: nosuchthing\n")));
}

TEST_F(Cmd, HandlerMayRunTheExecutorOnItsOwnArgument) {
    Cmd_Execute("t_exec \"t_record inner; t_record two\"; t_record outer");
    // The first run is t_exec itself. The outer command coming last shows that the rest of the
    // outer text survives the nested call, although both use one argument table.
    ASSERT_EQ(g_runs.size(), 4u);
    EXPECT_EQ(g_runs[1], (Args{"t_record", "inner"}));
    EXPECT_EQ(g_runs[2], (Args{"t_record", "two"}));
    EXPECT_EQ(g_runs[3], (Args{"t_record", "outer"}));
}

// A name is refused when a cvar, a command or an action holds it. Cvar names collide in any case,
// so T_CMDVAR is refused, while command names collide only in the same case, so T_Record is
// accepted beside t_record.
TEST_F(Cmd, AddCommandRefusesTakenNames) {
    // The current count serves as the new action's index, one past the existing ones if they are
    // numbered from 0.
    Action_Add(static_cast<uint8_t>(Action_Count()), "t_action");
    struct Case {
        const char *name;
        const char *warning;
    } refused[] = {
        {"t_cmdvar", "Cmd_AddCommand: t_cmdvar already defined as a var\n"},
        {"T_CMDVAR", "Cmd_AddCommand: T_CMDVAR already defined as a var\n"},
        {"t_record", "Cmd_AddCommand: t_record already defined\n"},
        {"t_action", "t_action is already added as an action\n"},
    };
    for (const Case &c : refused) {
        g_lines.clear();
        EXPECT_FALSE(Cmd_AddCommand(c.name, Record_f)) << c.name;
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], std::make_pair(0xFF00FFFFu, std::string(c.warning)));
    }
    // Only the same case is refused.
    EXPECT_TRUE(Cmd_AddCommand("T_Record", Record_f));
    EXPECT_TRUE(Cmd_AddCommand("t_added", Exec_f));
    zavCmd *last = nullptr;
    // Walks to the tail, since a command added at run time is expected at the end of the list.
    for (zavCmd *c = Cmd_First(); c != nullptr; c = c->Next()) {
        last = c;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetName(), "t_added");
    EXPECT_TRUE(last->IsAllocated());

    // Takes the run-time commands off the list; whatever is left must not be marked as allocated.
    Cmd_Shutdown();
    for (zavCmd *c = Cmd_First(); c != nullptr; c = c->Next()) {
        EXPECT_FALSE(c->IsAllocated()) << c->GetName();
    }
    g_lines.clear();
    Cmd_Execute("t_added");
    EXPECT_EQ(g_lines[0].second, "Unknown command: t_added\n");
    EXPECT_TRUE(Cmd_AddCommand("t_added", Record_f));  // the name is free again
    // Removes t_added again. Left in the table it would add a line to the "t_" listing that
    // ListMatchingListsExactNamesThenPrefixes counts.
    Cmd_Shutdown();
}

TEST_F(Cmd, ListCmdsCountsWhatItLists) {
    Cmd_Execute("listcmds ");
    ASSERT_GE(g_lines.size(), 3u);
    EXPECT_EQ(g_lines.front(), std::make_pair(0xFF00FF00u, std::string("Available commands:\n")));
    int names = 0;
    bool sawRecord = false, sawSeta = false;
    for (auto &line : g_lines) {
        // Names have a colour of their own here, which keeps the header and the closing total out
        // of the count.
        if (line.first == 0xFFFFFF00u) {
            names++;
            sawRecord |= line.second == "t_record\n";
            sawSeta |= line.second == "seta\n";
        }
    }
    EXPECT_TRUE(sawRecord);
    EXPECT_TRUE(sawSeta);
    EXPECT_EQ(g_lines.back(), std::make_pair(0xFF00FF00u, std::to_string(names) + " commands\n"));
}

TEST_F(Cmd, ListMatchingListsExactNamesThenPrefixes) {
    // An empty prefix matches nothing instead of everything, and without a match not even the
    // header is printed.
    EXPECT_FALSE(Cmd_ListMatching(""));
    EXPECT_FALSE(Cmd_ListMatching("zzz"));
    EXPECT_TRUE(g_lines.empty());
    EXPECT_TRUE(Cmd_ListMatching("t_record"));
    // t_record comes twice: once as the exact name and once more in the prefix pass, since a name
    // is also a prefix of itself. The colours are the reverse of listcmds, with yellow for the
    // header and green for the names.
    std::vector<std::pair<uint32_t, std::string>> expected = {
        {0xFFFFFF00u, "\nCommands:\n"}, {0xFF00FF00u, "t_record\n"}, {0xFF00FF00u, "t_record\n"}};
    EXPECT_EQ(g_lines, expected);
    g_lines.clear();
    EXPECT_TRUE(Cmd_ListMatching("t_"));
    // Holds only while no run-time command starting with t_ is left over, so tests that add some
    // end with Cmd_Shutdown.
    EXPECT_EQ(g_lines.size(), 5u);         // header, t_record, t_exec, t_nothing, t_run
    EXPECT_FALSE(Cmd_ListMatching("T_"));  // case-sensitive
}

// A configuration file runs line by line: a line the executor gives up on,
// or one holding a zero byte, is skipped with a warning naming the file and
// the line, and every line after it still runs.
TEST_F(Cmd, AConfigurationSkipsBadLinesAndReadsTheRest) {
    const std::string openQuote = "t_record \"open";
    const std::string tooLong = "t_record " + std::string(1100, 'x');
    // The length is given because a plain literal would end at the zero byte: 8 letters, a blank,
    // a, the zero byte and b make 12.
    const std::string zeroByte("t_record a\0b", 12);
    const struct {
        const char *name;
        std::vector<std::string> bad;
        std::vector<std::string> warnings;
    } cases[] = {
        {"open quote", {openQuote}, {"Command contains incomplete quote\n", "my.cfg, line 2: line skipped\n"}},
        {"too long", {tooLong}, {"Command string is too long (1024 limit)\n", "my.cfg, line 2: line skipped\n"}},
        {"zero byte", {zeroByte}, {"my.cfg, line 2: holds a zero byte; line skipped\n"}},
        {"all three",
         {zeroByte, tooLong, openQuote},
         {"my.cfg, line 2: holds a zero byte; line skipped\n", "Command string is too long (1024 limit)\n",
          "my.cfg, line 3: line skipped\n", "Command contains incomplete quote\n", "my.cfg, line 4: line skipped\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "t_record 1\r\n";
        for (const std::string &line : c.bad) {
            text += line + "\n";
        }
        // The last line has no line break.
        text += "t_record 3;cfgwhere\nt_record 5";
        g_runs.clear();
        g_lines.clear();
        g_where.clear();
        // The result is the number of lines skipped.
        EXPECT_EQ(Cmd_ExecuteConfig("my.cfg", text.data(), static_cast<int>(text.size())),
                  static_cast<int>(c.bad.size()));
        EXPECT_EQ(g_runs, (std::vector<Args>{{"t_record", "1"}, {"t_record", "3"}, {"t_record", "5"}}));
        std::vector<std::string> warnings;
        for (const auto &line : g_lines) {
            warnings.push_back(line.second);
        }
        // A line the executor gives up on leaves two warnings, its own reason and then the file
        // and line. A zero byte leaves just one.
        EXPECT_EQ(warnings, c.warnings);
        const int whereLine = 2 + static_cast<int>(c.bad.size());
        EXPECT_EQ(g_where, (std::vector<std::pair<std::string, int>>{{"my.cfg", whereLine}}));
    }
    // Outside a configuration file nothing is being read.
    g_where.clear();
    Cmd_Execute("cfgwhere");
    EXPECT_EQ(g_where, (std::vector<std::pair<std::string, int>>{{"(none)", 0}}));
    EXPECT_EQ(Cmd_ExecuteConfig("empty.cfg", "", 0), 0);
}

// Quotable means the text can stand between quotes in a command and come back unchanged. A
// semicolon is harmless there, but a quote would close the argument, a line break would abandon
// the command and a byte that is not UTF-8 would be dropped.
TEST_F(Cmd, QuotableTextsHaveNoQuoteNewlineOrBrokenUtf8) {
    EXPECT_TRUE(Cmd_IsQuotable("say hi; jump"));
    EXPECT_TRUE(Cmd_IsQuotable(""));
    EXPECT_FALSE(Cmd_IsQuotable("a\"b"));
    EXPECT_FALSE(Cmd_IsQuotable("a\nb"));
    EXPECT_FALSE(Cmd_IsQuotable("\xff"));
    EXPECT_TRUE(Cmd_IsQuotable("/home/jos\xc3\xa9 \xc3\xbc"));
    EXPECT_FALSE(Cmd_IsQuotable("/home/jos\xe9"));  // Latin-1
}

// Two slashes outside quotes end the line's commands, even inside a word: a//b leaves a. A single
// slash is an ordinary character, and quoted slashes are kept.
TEST_F(Cmd, ConfigurationCommentsRunNothing) {
    const struct {
        const char *line;
        Args run;  // empty: nothing runs
    } cases[] = {
        {"// t_record commented out", {}},
        {"   // indented comment", {}},
        {"t_record a // the rest is a comment", {"t_record", "a"}},
        {"t_record \"a // inside quotes\" b", {"t_record", "a // inside quotes", "b"}},
        {"t_record a/b /c", {"t_record", "a/b", "/c"}},
        {"t_record a//b", {"t_record", "a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        g_runs.clear();
        g_lines.clear();
        const std::string text = c.line;
        EXPECT_EQ(Cmd_ExecuteConfig("c.cfg", text.data(), static_cast<int>(text.size())), 0);
        // An empty run means that no command ran at all, not that one ran without arguments.
        EXPECT_EQ(g_runs, c.run.empty() ? std::vector<Args>{} : std::vector<Args>{c.run});
        EXPECT_TRUE(g_lines.empty()) << g_lines.front().second;
    }
}

TEST_F(Cmd, AReadOnlyCvarNamesTheFileOrCommandThatTriedToSetIt) {
    t_cmdvar.SetReadOnly(true);
    // Four ways to set the cvar follow: by name and by seta in a file, by seta from the console,
    // and by a direct Set. The start of the warning tells them apart, giving file and line, the
    // command, or nothing.
    const std::string text = "t_cmdvar one\nseta t_cmdvar \"two\"";
    Cmd_ExecuteConfig("mod.cfg", text.data(), static_cast<int>(text.size()));
    Cmd_Execute("seta t_cmdvar three");
    EXPECT_FALSE(t_cmdvar.Set("four"));
    EXPECT_STREQ(t_cmdvar.GetString(), "def");
    std::vector<std::string> warnings;
    for (const auto &line : g_lines) {
        warnings.push_back(line.second);
    }
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"mod.cfg, line 1: t_cmdvar is read-only while the game runs; not changed\n",
                                        "mod.cfg, line 2: t_cmdvar is read-only while the game runs; not changed\n",
                                        "seta: t_cmdvar is read-only while the game runs; not changed\n",
                                        "t_cmdvar is read-only while the game runs; not changed\n"}));
    // Must be undone before the test ends, or the Set("def") in SetUp would be refused for the
    // tests after it.
    t_cmdvar.SetReadOnly(false);
    EXPECT_TRUE(t_cmdvar.Set("five"));
    EXPECT_STREQ(t_cmdvar.GetString(), "five");
}

// A configuration file runs while the program starts: a command that is no
// setting is skipped there with a warning naming the file, the line and the
// command, and the rest of its line and file still runs. A skipped command
// is not a skipped line: no setting of the file was lost. The same commands
// run from the console.
TEST_F(Cmd, AConfigurationSkipsCommandsThatAreNoSettings) {
    const std::string text =
        "t_record 1\n"
        "t_run 2; t_record 3\n"
        "T_RUN 4 // a comment\n"
        "t_exec \"t_record 5\"\n"
        "t_cmdvar set; t_nothing\n"
        "t_record 7";
    EXPECT_EQ(Cmd_ExecuteConfig("mod.cfg", text.data(), static_cast<int>(text.size())), 0);
    // Runs 2, 4 and 5 are missing. The last is t_record, a setting, but it sits in the argument of
    // t_exec, which was itself skipped.
    EXPECT_EQ(g_runs, (std::vector<Args>{{"t_record", "1"}, {"t_record", "3"}, {"t_record", "7"}}));
    EXPECT_STREQ(t_cmdvar.GetString(), "set");
    std::vector<std::string> warnings;
    for (const auto &line : g_lines) {
        EXPECT_EQ(line.first, 0xFF00FFFFu) << line.second;
        warnings.push_back(line.second);
    }
    const std::string why = " skipped: a configuration file only sets variables and bindings\n";
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"mod.cfg, line 2: t_run" + why, "mod.cfg, line 3: t_run" + why,
                                        "mod.cfg, line 4: t_exec" + why, "mod.cfg, line 5: t_nothing" + why}));

    // Outside a configuration file every command runs.
    g_runs.clear();
    g_lines.clear();
    // The nested t_run is allowed as well, since no configuration file is being read.
    Cmd_Execute("t_run 2; t_exec \"t_run 5\"");
    EXPECT_EQ(g_runs, (std::vector<Args>{{"t_run", "2"}, {"t_exec", "t_run 5"}, {"t_run", "5"}}));
    EXPECT_TRUE(g_lines.empty()) << g_lines.front().second;
}

// The mark is the record's: a command made at run time may be a setting too.
TEST_F(Cmd, ARunTimeCommandCarriesItsMark) {
    ASSERT_TRUE(Cmd_AddCommand("t_addedsetting", Record_f, "test", CMD_SETTING));
    // Without the flag a run-time command is no setting, so the file skips it.
    ASSERT_TRUE(Cmd_AddCommand("t_addedother", Record_f, "test"));
    const std::string text = "t_addedsetting a\nt_addedother b";
    EXPECT_EQ(Cmd_ExecuteConfig("c.cfg", text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(g_runs, (std::vector<Args>{{"t_addedsetting", "a"}}));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].second,
              "c.cfg, line 2: t_addedother skipped: a configuration file only sets variables and bindings\n");
    // Both added names start with t_ and would upset the prefix listing if they stayed.
    Cmd_Shutdown();
}
