// The script string zStr (construction, factory constants, operators, the
// 4-byte slot layout) and the system object Sys.
#include <cstring>

#include "framework/cvar.h"
#include "platform/input.h"
#include "platform/system.h"
#include "script/scriptString.h"
#include "scriptFixtures.h"
#include "support/fakeTimer.h"

namespace {

// The tests share two ways to run script text. RunInt hands back an int, while the inherited
// RunText runs a body that leaves its answer in the script string r. Tests needing their own
// declarations or an expected exception call Exec directly.
class ScriptStrings : public ScriptRunTest {
protected:
    ScriptStrings() : ScriptRunTest("s") {}

    // The body becomes the whole of an int function, so it must return on every path, and a float
    // or uint result needs int(...) around it. Exec gives an empty string on success and the
    // exception's text otherwise. The return register is read as an unsigned 32-bit word, and the
    // cast brings negative results such as -23 back. The check is an EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    int RunInt(const std::string &body) {
        const std::string text = "int run() {\n" + body + "\n}\n";
        EXPECT_EQ(Exec(text, "int run()"), "") << body;
        return static_cast<int>(m_ctx->GetReturnDWord());
    }
};

TEST(ScriptStringClass, LayoutAndOwnBuffers) {
    static_assert(sizeof(zavScriptString) == 16, "three words");
    zavScriptString a("abc");
    zavScriptString b(a);
    EXPECT_STREQ(b.c_str(), "abc");
    // Equal text at different addresses shows that the copy owns its buffer, so changing or
    // destroying one string cannot disturb the other.
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(a.BufferLength(), 32);
    // Source and destination are one object here. An append that looked for the source's zero byte
    // while copying would overwrite that byte with the first letter and never find the end.
    b += b;
    EXPECT_STREQ(b.c_str(), "abcabc");
    const zavScriptString &sameB = b;
    // Self-assignment through a reference: the text would be lost if the old buffer were released
    // or emptied before the copy.
    b = sameB;
    EXPECT_STREQ(b.c_str(), "abcabc");
    const zavStr copy = b.Str();
    EXPECT_STREQ(copy.c_str(), "abcabc");
}

TEST(ScriptStringClass, WorksAtFourByteAlignment) {
    // Where the script engine's stack slots put it.
    alignas(8) unsigned char memory[4 + sizeof(zavScriptString)];
    // The array is aligned to 8, so four bytes in is an address that is a multiple of 4 and never
    // of 8. Without the alignas, the string might land on an 8-byte boundary by chance and the
    // test would prove nothing.
    zavScriptString *s = new (memory + 4) zavScriptString("slot");
    *s += zavScriptString(" four");
    EXPECT_STREQ(s->c_str(), "slot four");
    {
        // The inner block ends the loan before the string is read again below.
        zavScriptStrLoan loan(*s);
        loan->ToUpper();
    }
    EXPECT_STREQ(s->c_str(), "SLOT FOUR");
    // Placement new took no heap memory for the object itself, so the destructor is called by hand
    // and there is no delete.
    s->~zavScriptString();
}

TEST_F(ScriptStrings, StringOperatorsBuildTheExpectedText) {
    struct Case {
        const char *body;
        const char *expected;
    };
    // Each body assigns to r. Backslashes are doubled so that the escape reaches the script
    // compiler: in the \x00 case it is the script's own literal that holds the zero byte, and the
    // text ends there.
    const Case cases[] = {
        {"r = \"abc\";", "abc"},
        {"zStr a = \"ab\"; zStr b(a); b += \"cd\"; r = a + \"|\" + b;", "ab|abcd"},
        {"r = zStr(\"x\") + true + false;", "xtruefalse"},
        {"r = zStr(\"n=\") + 42 + \",\" + -7;", "n=42,-7"},
        {"r = zStr(\"f=\") + 1.5f;", "f=1.500000"},
        {"r = \"a\"; r += true; r += r;", "atrueatrue"},
        {"r = \"MiXeD 09\"; r.ToUpper();", "MIXED 09"},
        {"r = \"MiXeD 09\"; r.ToLower();", "mixed 09"},
        {"r = \"a\"; r.ToUpper().ToLower();", "a"},
        {"r = \"a\\x00b\";", "a"},
        {"r = \"\";", ""},
        {"zStr t = \"long text that outgrows the first thirty-two bytes\"; r = t;",
         "long text that outgrows the first thirty-two bytes"},
        {"r = zVec3(1, -2, 0.5f).ToString();", "1.000000 -2.000000 0.500000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RunText(c.body), c.expected) << c.body;
    }
}

// "+" reads its left operand only, so a constant, a const reference or a
// temporary may stand there; numbers and booleans are written "%i", "%f" and
// "true"/"false".
TEST_F(ScriptStrings, ExpressionsMixingStringsNumbersAndBooleans) {
    struct Case {
        const char *body;
        const char *expected;
    };
    // Operators group from the left after the usual precedence. In the last row 2 + 3 gives 5, 1 <
    // 2 gives true, 7 / 2 divides integers to 3 and 7 / 2.0f gives 3.500000, hence
    // "n5true33.500000". Indexing gives a character's number, so "abc"[1] is written 98. The
    // lowest int is spelled as a subtraction because 2147483648 does not fit in an int before the
    // minus applies.
    const Case cases[] = {
        {"r = \"n=\" + 42;", "n=42"},
        {"r = \"x\" + -7;", "x-7"},
        {"r = \"big\" + 2147483647;", "big2147483647"},
        {"r = \"low\" + (-2147483647 - 1);", "low-2147483648"},
        {"r = \"f=\" + 1.5f;", "f=1.500000"},
        {"r = \"d=\" + 0.25;", "d=0.250000"},
        {"r = \"e\" + 1e10f;", "e10000000000.000000"},
        {"r = \"tiny\" + 0.0000001f;", "tiny0.000000"},
        {"r = \"b=\" + true;", "b=true"},
        {"r = \"\" + false;", "false"},
        {"r = \"a\" + \"b\" + 3 + true + 0.5f;", "ab3true0.500000"},
        {"r = (\"p\" + 2) + (\"q\" + 0.25f);", "p2q0.250000"},
        {"const zStr c = \"c\"; r = c + 1 + c;", "c1c"},
        {"int i = 5; float f = -0.5f; bool b = false; r = \"i\" + i + \" f\" + f + \" b\" + b;",
         "i5 f-0.500000 bfalse"},
        {"uint u = 7; int8 s8 = -3; int16 s16 = 300; r = \"u\" + u + \" \" + s8 + \" \" + s16;", "u7 -3 300"},
        {"r = \"at\" + \"hello\".IndexOf(\"l\");", "at2"},
        {"r = \"t\" + \"12\".Atoi() * 2;", "t24"},
        {"r = \"h\" + \"ab\".Hash();", "h6363201"},
        {"r = \"c\" + \"abc\"[1];", "c98"},
        {"r = \"a\"; r += \"b\"; r += true; r += \"\" + 4;", "abtrue4"},
        {"zStr s = \"x\"; (s += \"y\") += \"z\"; r = s;", "xyz"},
        {"r = \"n\" + (2 + 3) + (1 < 2) + 7 / 2 + 7 / 2.0f;", "n5true33.500000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RunText(c.body), c.expected) << c.body;
    }
}

TEST_F(ScriptStrings, NumbersAndSearch) {
    struct Case {
        const char *body;
        int expected;
    };
    // Characters are signed: \xe9 is 233, read as 233 - 256 = -23. The hash multiplies what it has
    // by 0x1003F (65599) and adds the next character, so "ab" gives 97 * 65599 + 98 = 6363201, and
    // an empty string stays at 0.
    const Case cases[] = {
        {"return zStr(\"hello world\").IndexOf(\"world\");", 6},
        {"return zStr(\"hello\").IndexOf(\"z\");", -1},
        {"return zStr(\" 123abc\").Atoi();", 123},
        {"return zStr(\"abc\").Atoi();", 0},
        {"return int(zStr(\"2.5\").Atof() * 10);", 25},
        {"zStr s = \"abc\"; return s[0] + s[2];", 'a' + 'c'},
        {"zStr s = \"\\xe9\"; return s[0];", -23},
        {"return int(zStr(\"\").Hash());", 0},
        {"return int(zStr(\"ab\").Hash());", static_cast<int>('a' * 0x1003Fu + 'b')},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RunInt(c.body), c.expected) << c.body;
    }
    // A single character hashes to its own value, so \xff must give -1. Reading bytes as unsigned
    // would give 255 and change the hash of any text outside ASCII.
    EXPECT_EQ(RunInt("return int(zStr(\"\\xff\").Hash());"), -1);
}

TEST_F(ScriptStrings, IndexOutsideTheTextRaisesAScriptException) {
    // Index 3 is the length of "abc": the closing zero byte counts as outside, as do negative
    // indexes.
    for (const char *index : {"-1", "3", "100000"}) {
        const std::string text = std::string("int run() { zStr s = \"abc\"; return s[") + index + "]; }";
        EXPECT_EQ(Exec(text, "int run()"), "String index out of range") << index;
    }
}

TEST_F(ScriptStrings, ConstantsStopAtTheirFirstZeroByte) {
    zavScriptStringFactory factory;
    const char text[] = {'a', 'b', '\0', 'c'};
    const void *constant = factory.GetStringConstant(text, sizeof(text));
    // A value no correct answer has, so a call that left length unwritten would be noticed.
    asUINT length = 99;
    EXPECT_EQ(factory.GetRawStringData(constant, nullptr, &length), asSUCCESS);
    EXPECT_EQ(length, 2u);
    // Zero-filled, so the comparison below finds an end even if only the two letters are copied.
    // Length and text are fetched by separate calls, each passing null for the part it does not
    // want.
    char out[8] = {};
    EXPECT_EQ(factory.GetRawStringData(constant, out, nullptr), asSUCCESS);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(static_cast<const zavScriptString *>(constant)->BufferLength(), 32);
    EXPECT_EQ(factory.ReleaseStringConstant(constant), asSUCCESS);
    EXPECT_EQ(factory.ReleaseStringConstant(nullptr), asERROR);
    // The given length bounds the text even without a zero byte.
    const char unterminated[] = {'x', 'y', 'z'};
    constant = factory.GetStringConstant(unterminated, 2);
    EXPECT_STREQ(static_cast<const zavScriptString *>(constant)->c_str(), "xy");
    factory.ReleaseStringConstant(constant);
}

TEST_F(ScriptStrings, StringsInScriptClassesArraysAndArguments) {
    const std::string text = R"(
        class Holder { int pad; zStr name; zStr Get() { return name + "!"; } }
        zStr Join(const zStr &in a, const zStr &in b) { return a + "," + b; }
        zStr r;
        void run() {
            Holder h; h.name = "held";
            array<zStr> list = { "one", "two" };
            list.insertLast(h.Get());
            r = Join(list[0], list[2]);
        }
    )";
    // insertLast makes h.Get() the third element, so list[2] is "held!", a temporary that has to
    // be copied into the array to outlive the call.
    EXPECT_EQ(Exec(text, "void run()"), "");
    EXPECT_STREQ(Global<zavScriptString>(RunModule(), "r").c_str(), "one,held!");
}

TEST_F(ScriptStrings, SysPrintAndWarningPassTextLiterally) {
    rec.prints.clear();
    rec.warnings.clear();
    EXPECT_EQ(Exec("void run() { Sys.Print(\"100% %s done\"); Sys.Warning(\"%d warn\"); }", "void run()"), "");
    ASSERT_EQ(rec.prints.size(), 1u);
    // Print adds a newline and Warning does not. The percent signs must come through unchanged:
    // used as a format, "%s" would read an argument that was never passed.
    EXPECT_EQ(rec.prints[0], "100% %s done\n");
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0], "%d warn");
}

// The print buffer holds ZAV_PRINT_BUFFER_SIZE - 1 characters: a longer line
// is cut there, and keeps its newline, so the next line starts a line of its own.
TEST_F(ScriptStrings, ALongSysPrintLineKeepsItsNewline) {
    rec.prints.clear();
    // Thirteen doublings of one letter make 2^13 = 8192, which has to exceed the print buffer for
    // the cut to happen.
    EXPECT_EQ(Exec("void run() { zStr s = \"x\"; for (int i = 0; i < 13; i++) { s = s + s; }"
                   " Sys.Print(s); Sys.Print(\"next\"); }",
                   "void run()"),
              "");
    ASSERT_EQ(rec.prints.size(), 2u);
    const size_t fits = static_cast<size_t>(ZAV_PRINT_BUFFER_SIZE - 1);
    EXPECT_EQ(rec.prints[0].size(), fits);
    // The newline takes the last place that fits, so one letter fewer than fits remains.
    EXPECT_EQ(rec.prints[0], std::string(fits - 1, 'x') + "\n");
    EXPECT_EQ(rec.prints[1], "next\n");
}

// What scripts print is a budget that refills with time: a print in a loop
// stops at it with one warning naming it, and prints come again only once it
// has refilled whole. Time is the test's own clock.
TEST_F(ScriptStrings, SysPrintsPastTheirBudgetAreDroppedUntilItRefills) {
    struct SteppedTimer : zavFakeTimer {
        uint32_t ms = 1000;
        uint32_t GetMS() override { return ms; }
    } clock;
    zavTimer *previous = timerSys;
    // The clock is a local object, so timerSys must be put back before the test returns. That is
    // why the checks from here on are EXPECTs: a failing ASSERT would leave early with the global
    // pointing at a dead object.
    timerSys = &clock;
    rec.prints.clear();
    rec.warnings.clear();
    // Lines of 1000 bytes with their newline; Sys.Warning counts too.
    const std::string loop =
        "void run() { zStr s = \"x\"; for (int i = 1; i < 999; i++) { s = s + \"x\"; }"
        " for (int i = 0; i < 300; i++) { Sys.Print(s); Sys.Warning(s); } }";
    const size_t fit = static_cast<size_t>(zavScriptPrintBudget::MAX_BYTES / 1000);
    EXPECT_EQ(Exec(loop, "void run()"), "");
    // One of the recorded warnings is the notice that the budget ran out, not a script's line, so
    // it is taken off the count. The loop offers 600 lines, and the budget must be smaller than
    // that for the notice to appear.
    EXPECT_EQ(rec.prints.size() + rec.warnings.size() - 1, fit);
    const std::string named = "Sys.Print: scripts may print " + std::to_string(zavScriptPrintBudget::MAX_BYTES >> 10) +
                              " KiB at once and " + std::to_string(zavScriptPrintBudget::BYTES_PER_SECOND >> 10) +
                              " KiB a second";
    size_t said = 0;
    for (const std::string &w : rec.warnings) {
        said += w.find(named) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(said, 1u);
    // A second has refilled a little: still silent until the budget is whole.
    const struct {
        uint32_t later;
        bool prints;
    } steps[] = {{1000, false},
                 {1000 * (zavScriptPrintBudget::MAX_BYTES / zavScriptPrintBudget::BYTES_PER_SECOND), true}};
    // The second step's whole-number division may drop part of a second, which the first step's
    // 1000 ms makes up for. Neither step may warn again, whether its print is dropped or let
    // through.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.later);
        clock.ms += step.later;
        rec.prints.clear();
        rec.warnings.clear();
        EXPECT_EQ(Exec("void run() { Sys.Print(\"again\"); }", "void run()"), "");
        EXPECT_EQ(rec.prints.size(), step.prints ? 1u : 0u);
        EXPECT_TRUE(rec.warnings.empty());
    }
    // Whole again for the tests after this one.
    clock.ms += 60000;
    // This print has to run while the test's clock is still installed, since the minute just added
    // exists only there.
    EXPECT_EQ(Exec("void run() { Sys.Print(\"\"); }", "void run()"), "");
    timerSys = previous;
}

TEST_F(ScriptStrings, SysScreenAndMouse) {
    const int oldWidth = sys->m_width, oldHeight = sys->m_height;
    sys->m_width = 800;
    sys->m_height = 600;
    const int oldX = inputSys->mouseX, oldY = inputSys->mouseY;
    inputSys->mouseX = 12;
    inputSys->mouseY = 34;
    // One number carries both values, so swapped sizes would show: 800 and 600 give 8000600, the
    // reverse 6000800. The mouse check does the same with 12 and 34.
    EXPECT_EQ(RunInt("return Sys.VideoWidth() * 10000 + Sys.VideoHeight();"), 8000600);
    EXPECT_EQ(RunInt("return Sys.Mouse_X() * 100 + Sys.Mouse_Y();"), 1234);
    inputSys->mouseX = oldX;
    inputSys->mouseY = oldY;
    sys->m_width = oldWidth;
    sys->m_height = oldHeight;
}

ZAV_CVAR(cv_scriptStrTest, "s_scriptStrTest", "abc 1", 0, "test variable");

TEST_F(ScriptStrings, GetCvarValue) {
    // The name is given in capitals though the variable is registered in small letters, so the
    // lookup must ignore case. A result of "kept" would mean it reported success without writing
    // the value.
    EXPECT_EQ(RunText("r = \"kept\"; if (!Sys.GetCvarValue(\"S_SCRIPTSTRTEST\", r)) r = \"missing\";"), "abc 1");
    // No such variable: false, and the out string as it was.
    zavScriptSys system;
    zavScriptString out("before");
    EXPECT_FALSE(system.GetCvarValue(zavScriptString("no_such_cvar"), out));
    EXPECT_STREQ(out.c_str(), "before");
    // A script's "&out" argument is a fresh string that the engine copies back.
    EXPECT_EQ(RunText("zStr v = \"before\"; bool found = Sys.GetCvarValue(\"no_such_cvar\", v); r = v + found;"),
              "false");
}

}  // namespace
