// The console reference: every command with its help, every variable but the
// hidden ones with default, flags and description, every input action; each
// list sorted by name, whatever the case, and the text made safe for a table.
#include "framework/consoleReference.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/cvar.h"

namespace {

void Nothing_f() {}

// Registered in reverse order and with a capital on purpose: by byte value "Z" (90) comes before
// "a" (97), so a sort that minds case would put t_refZeta ahead of t_refalpha and fail the
// expected order below.
ZAV_COMMAND(s_zeta, "t_refZeta", Nothing_f, "zeta <a|b>: the last");
ZAV_COMMAND(s_alpha, "t_refalpha", Nothing_f, "the first, *not* emphasised");
ZAV_CVAR(t_refnumber, "t_refnumber", "12", CVF_INT | CVF_ARCHIVE, "A number");
ZAV_CVAR(t_reftext, "t_refText", "", CVF_STRING | CVF_READONLY, "Some text");
ZAV_CVAR(t_refsecret, "t_refsecret", "s3cret", CVF_STRING | CVF_HIDDEN, "Never shown");

TEST(ConsoleReference, ListsCommandsVariablesAndActionsSortedByName) {
    Action_Add(0, "t_refjump");
    Action_Add(1, "+t_refnext");
    const std::string text = Console_Reference().c_str();
    const char *const expected[] = {
        "## Commands\n",
        "| `t_refalpha` | the first, \\*not\\* emphasised |\n",
        "| `t_refZeta` | zeta \\<a\\|b\\>: the last |\n",
        "## Variables\n",
        "| `t_refnumber` | `12` | int, archive | A number |\n",
        "| `t_refText` | (empty) | text, read-only | Some text |\n",
        "## Input actions\n",
        "- `+t_refnext`\n",
        "- `t_refjump`\n",
    };
    // Each search starts where the last part was found, so a part that appears only earlier in the
    // text counts as missing. A failed search leaves the position alone, and the remaining parts
    // are still checked.
    size_t at = 0;
    for (const char *part : expected) {
        const size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part << "\nin:\n" << text;
        if (found != std::string::npos) {
            at = found;
        }
    }
    // The whole action list in order, whatever else the process registered.
    std::string previous;
    // The marker is four characters long, so a name runs from line + 4 to the closing backquote.
    // Without the heading both searches give npos, the loop is skipped and the count check below
    // fails.
    size_t line = text.find("\n- `", text.find("## Input actions"));
    int actions = 0;
    while (line != std::string::npos) {
        const size_t end = text.find('`', line + 4);
        ASSERT_NE(end, std::string::npos);
        std::string name = text.substr(line + 4, end - line - 4);
        for (char &c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_LE(previous, name) << "actions out of order";
        previous = name;
        actions++;
        line = text.find("\n- `", end);
    }
    EXPECT_GE(actions, 2);
    EXPECT_EQ(text.find("t_refsecret"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    Action_Shutdown();
}

TEST(ConsoleReference, FlagWordsNameTheTypeThenTheOtherFlags) {
    EXPECT_STREQ(Console_FlagWords(0).c_str(), "");
    EXPECT_STREQ(Console_FlagWords(CVF_BOOL | CVF_ARCHIVE).c_str(), "bool, archive");
    // The words come in a fixed order, not that of the flags passed: hidden is given last here but
    // is named before read-only.
    EXPECT_STREQ(Console_FlagWords(CVF_FLOAT | CVF_READONLY | CVF_HIDDEN).c_str(), "float, hidden, read-only");
}

}  // namespace
