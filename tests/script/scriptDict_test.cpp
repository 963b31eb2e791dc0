// zDict and zDictMem from scripts, and the weighted selection lists.
#include "script/scriptDict.h"
#include "framework/dict.h"
#include "game/base/runState.h"
#include "scriptFixtures.h"

namespace {

// Registered with the script engine by address, so it must outlive the scripts using it. At file
// scope it does, but it also keeps its contents from one test to the next.
zavDict s_dict;
zavDict s_engineDict;
// Returns the address of the dictionary itself, not a copy, so scripts read what the C++ side has
// put into it.
zavDict *GetEngineDict() { return &s_engineDict; }

class ScriptDicts : public ScriptRunTest {
protected:
    ScriptDicts() : ScriptRunTest("d") {}
    void SetUp() override {
        ScriptRunTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone. Without this check
        // the registrations below would go ahead on a set-up that did not finish.
        if (HasFatalFailure()) {
            return;
        }
        // What the game types add later: the game dictionary and an engine
        // function handing out a dictionary it owns.
        zavScriptBinder b;
        // Binding by address lets script writes land directly in s_dict, where the tests read them
        // back from C++.
        b.GlobalProperty("zDict TestVariables", &s_dict);
        b.GlobalFunction("zDictMem @EngineDict()", asFUNCTION(GetEngineDict));
        ASSERT_EQ(zavScriptBinder::Failures(), 0);
        // Both dictionaries are shared by the tests in this file, so each test has to start by
        // emptying them.
        s_dict.Empty();
        s_engineDict.Empty();
    }
};

TEST_F(ScriptDicts, GameDictionaryAddsFindsAndChangesKeys) {
    // `body` is a run of script statements and `expected` is the final value of the script string
    // `r`, to which the statements append their results.
    struct Case {
        const char *body;
        const char *expected;
    };
    // A getter that misses returns false and still writes its output: GetFloat for "none" with
    // default 7 leaves f at 7, and GetVector without a default turns (4, 5, 6) into zeros. Keys
    // differ by case, and SetValue on an absent key adds nothing.
    const Case cases[] = {
        {"TestVariables.Add(\"k\", \"1\"); r = r + TestVariables.HasKey(\"k\") + TestVariables.HasKey(\"K\");",
         "truefalse"},
        // A second Add of a key is shadowed by the first; SetValue changes the first.
        {"TestVariables.Add(\"k\", \"first\"); TestVariables.Add(\"k\", \"second\");"
         " TestVariables.GetString(\"k\", r);",
         "first"},
        {"TestVariables.Add(\"k\", \"first\"); TestVariables.Add(\"k\", \"second\");"
         " TestVariables.SetValue(\"k\", \"changed\"); TestVariables.GetString(\"k\", r);",
         "changed"},
        {"TestVariables.SetValue(\"absent\", \"x\"); r = r + TestVariables.HasKey(\"absent\");", "false"},
        {"TestVariables.Add(\"k\", \"1\"); TestVariables.Empty(); r = r + TestVariables.HasKey(\"k\");", "false"},
        {"TestVariables.Add(\"f\", \"2.5\"); float f; bool a = TestVariables.GetFloat(\"f\", f);"
         " bool b = TestVariables.GetFloat(\"none\", f, 7); r = r + a + b + int(f);",
         "truefalse7"},
        {"TestVariables.Add(\"i\", \"42x\"); int i; bool a = TestVariables.GetInt(\"i\", i); r = r + a + i;", "true42"},
        {"int i; bool a = TestVariables.GetInt(\"none\", i, -3); r = r + a + i;", "false-3"},
        // atoi: "true" reads as false.
        {"TestVariables.Add(\"b\", \"true\"); TestVariables.Add(\"c\", \"2\"); bool x, y, z;"
         " TestVariables.GetBool(\"b\", x, true); TestVariables.GetBool(\"c\", y); TestVariables.GetBool(\"n\", z, "
         "true);"
         " r = r + x + y + z;",
         "falsetruetrue"},
        {"TestVariables.Add(\"v\", \"1 2.5 -3\"); zVec3 v; bool a = TestVariables.GetVector(\"v\", v);"
         " r = r + a + \" \" + v.ToString();",
         "true 1.000000 2.500000 -3.000000"},
        {"zVec3 v(4, 5, 6); bool a = TestVariables.GetVector(\"none\", v); r = r + a + \" \" + v.ToString();",
         "false 0.000000 0.000000 0.000000"},
    };
    // The cases reuse keys such as "k". As the first of two equal keys wins, a leftover entry
    // would hide the one a later case adds.
    for (const Case &c : cases) {
        s_dict.Empty();
        EXPECT_EQ(RunText(c.body), c.expected) << c.body;
    }
    // Writes reach the engine's dictionary.
    s_dict.Empty();
    RunText("TestVariables.Add(\"g_difficulty\", \"2\");");
    int difficulty = 0;
    EXPECT_TRUE(s_dict.GetInt("g_difficulty", difficulty));
    EXPECT_EQ(difficulty, 2);
}

// Exec returns an empty string on success and the error text otherwise, so each line expects a
// failure. The last one shows that the handle from EngineDict() offers no Add.
TEST_F(ScriptDicts, ScriptsCannotMakeOrCopyDictionaries) {
    EXPECT_NE(Exec("void run() { zDict d; d.Add(\"a\", \"b\"); }", "void run()"), "");
    EXPECT_NE(Exec("void run() { zDictMem d; }", "void run()"), "");
    EXPECT_NE(Exec("void run() { EngineDict().Add(\"a\", \"b\"); }", "void run()"), "");
}

TEST_F(ScriptDicts, EngineOwnedDictionaryIsReadOnly) {
    // Filled from C++, because scripts cannot write through this handle. The health is read as an
    // integer and appended after the name, giving "imp 30".
    s_engineDict.Add("name", "imp");
    s_engineDict.Add("health", "30");
    EXPECT_EQ(RunText("zDictMem @d = EngineDict(); int h; d.GetInt(\"health\", h); d.GetString(\"name\", r);"
                      " r += \" \"; r = r + h;"),
              "imp 30");
}

// Entries counted in the dictionary itself.
int Entries(const zavDict &d) {
    // Sums the chain lengths of all buckets, so two entries with the same key count as two.
    int n = 0;
    for (unsigned i = 0; i < d.BucketCount(); i++) {
        n += static_cast<int>(d.Bucket(i).Length());
    }
    return n;
}

// The game variables go into every save: past their cap (entries, or bytes)
// a write fails as a script exception naming the cap, the dictionary as it
// was, however often scripts try again.
TEST_F(ScriptDicts, WritesPastTheGameVariablesCapFailAsAScriptException) {
    static_assert(zavRunState::MAX_SCRIPT_GAME_VARIABLE_BYTES == int64_t(4) << 20, "the values below are sized for it");
    // The loop bound and the expected message are both built from the constants, so a changed
    // entry cap needs no edit here. With the byte cap at 4 << 20, `kib` is "4096".
    const std::string entries = std::to_string(zavRunState::MAX_SCRIPT_GAME_VARIABLES);
    const std::string kib = std::to_string(zavRunState::MAX_SCRIPT_GAME_VARIABLE_BYTES >> 10);
    const std::string full =
        "GameVariables full: scripts may put at most " + entries + " entries and " + kib + " KiB into it";
    // `entriesAfter` is what remains once the last write is refused. In the first case that is the
    // full cap. In the second just "k" is left. In the third both "k" and "a" stay, because the
    // refused SetValue leaves "k" in place with its old value.
    const struct {
        const char *name;
        std::string body;
        int entriesAfter;
    } cases[] = {
        {"one entry too many",
         "for (int i = 0; i < " + entries +
             "; i++) { TestVariables.Add(\"k\" + i, \"\"); } n = 1;"
             " TestVariables.Add(\"last\", \"\");",
         zavRunState::MAX_SCRIPT_GAME_VARIABLES},
        // 4 MiB, then 2 MiB twice: sized for a cap of 4 MiB.
        {"a value too long",
         "TestVariables.Add(\"k\", \"\"); zStr s = \"x\"; for (int i = 0; i < 22; i++) { s = s + s; }"
         " n = 1; TestVariables.Add(\"big\", s);",
         1},
        {"a value grown too long",
         "TestVariables.Add(\"k\", \"\"); zStr s = \"x\"; for (int i = 0; i < 21; i++) { s = s + s; }"
         " TestVariables.Add(\"a\", s); n = 1; TestVariables.SetValue(\"k\", s);",
         2},
    };
    // Doubling "x" 22 times gives 2^22 characters, which is the whole 4 MiB cap in one value.
    // Doubling it 21 times gives 2 MiB, so the third case reaches the cap with its second long
    // value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rec.warnings.clear();
        // Emptied by the script, so the count starts from nothing.
        const std::string text = "int n = 0;\nvoid run() { TestVariables.Empty();\n" + c.body + "\n n = 2; }\n";
        // The first attempt empties the dictionary and fills it up; the second does not empty it,
        // so it meets what the first one left behind.
        for (int attempt = 0; attempt < 2; attempt++) {
            // Tried again: an entry too many, and too long for any case.
            const std::string again =
                "int n = 1;\nvoid run() { zStr s = \"x\"; for (int i = 0; i < 22; i++) { s = s + s; }"
                " TestVariables.Add(\"again\", s); }\n";
            EXPECT_EQ(Exec(attempt == 0 ? text : again, "void run()"), full) << attempt;
            // Refused at the last write, not before it.
            EXPECT_EQ(Global<int>(RunModule(), "n"), 1);
        }
        // Counted after both attempts, so neither refused write may have added or removed an
        // entry.
        EXPECT_EQ(Entries(s_dict), c.entriesAfter);
        EXPECT_FALSE(s_dict.HasKey("again"));
    }
}

TEST(SelectionList, SelectWalksTheRunningSum) {
    // (5, weight 1), (9, weight 3): 5 for r = 0, 9 for r = 1, 2 and 3: each
    // value as often as its weight says.
    zavSelectionList<int> list;
    list.AddItem(5, 1);
    list.AddItem(9, 3);
    struct Case {
        int r;
        int expected;
    };
    const Case cases[] = {{0, 5}, {1, 9}, {2, 9}, {3, 9}};
    for (const Case &c : cases) {
        // Find a seed whose next draw gives r.
        uint32_t seed = 0;
        // Searches upwards from 0 until the first draw after seeding, modulo 4, equals r. The 4 is
        // the total weight, 1 + 3, and must change with the weights above.
        for (;; seed++) {
            zavMath::SetRawSeed(seed);
            if (zavMath::Rand() % 4 == c.r) {
                break;
            }
        }
        // The search used up the draw it was testing. Seeding again makes Select see that same
        // draw and not the one after it.
        zavMath::SetRawSeed(seed);
        EXPECT_EQ(list.Select(), c.expected) << c.r;
    }
}

TEST(SelectionList, EmptyAndZeroWeightListsDrawNothing) {
    // The seed serves as a marker: any draw from the generator would move it, and the last check
    // expects it still to be 555.
    zavMath::SetRawSeed(555);
    zavSelectionList<int> empty;
    EXPECT_EQ(empty.Select(), 0);
    zavSelectionList<float> emptyFloat;
    EXPECT_EQ(emptyFloat.Select(), 0.0f);
    zavSelectionList<int> zero;
    zero.AddItem(7, 0);
    zero.AddItem(8, 0);
    // With a total weight of 0 there is nothing to draw, and the first entry is returned.
    EXPECT_EQ(zero.Select(), 7);
    EXPECT_EQ(zavMath::GetSeed(), 555u);
}

// The weights add up to -9. Which entry comes out is left open; over 50 seeds it must be one of
// the three that were added.
TEST(SelectionList, NegativeWeightsStillChooseAnEntry) {
    zavSelectionList<int> list;
    list.AddItem(1, -5);
    list.AddItem(2, -5);
    list.AddItem(3, 1);
    for (uint32_t seed = 0; seed < 50; seed++) {
        zavMath::SetRawSeed(seed);
        const int v = list.Select();
        EXPECT_TRUE(v == 1 || v == 2 || v == 3) << v;
    }
}

TEST(SelectionList, CopiesOwnTheirEntries) {
    zavSelectionList<float> a;
    a.AddItem(1.5f, 2);
    zavSelectionList<float> b(a);
    // Emptying the source after the copy shows that b holds entries of its own: its value and
    // weight must survive.
    a.Reset();
    EXPECT_EQ(a.GetNumEntries(), 0u);
    ASSERT_EQ(b.GetNumEntries(), 1u);
    EXPECT_EQ(b[0].value, 1.5f);
    EXPECT_EQ(b[0].weight, 2);
    // Assigns the list to itself through a reference. An assignment that cleared its target before
    // copying would lose the entry here.
    const auto &sameB = b;
    b = sameB;
    ASSERT_EQ(b.GetNumEntries(), 1u);
    // Here the target is the list emptied above. Growing b afterwards must leave a at one entry.
    a = b;
    b.AddItem(2.5f, 1);
    EXPECT_EQ(a.GetNumEntries(), 1u);
    EXPECT_EQ(b.GetNumEntries(), 2u);
}

TEST_F(ScriptDicts, SelectionListsFromScripts) {
    zavMath::SetRawSeed(4321);
    zavSelectionList<int> expectedInt;
    expectedInt.AddItem(10, 1);
    expectedInt.AddItem(20, 2);
    expectedInt.AddItem(30, 3);
    // Draws the expected values from C++ lists with the same entries. The order, int list first
    // and float list second, must match the script's, since both use one generator.
    const int firstInt = expectedInt.Select();
    zavSelectionList<float> expectedFloat;
    expectedFloat.AddItem(0.5f, 2);
    expectedFloat.AddItem(1.5f, 2);
    const float firstFloat = expectedFloat.Select();
    // Returns the generator to its starting point, so the script repeats the two draws just made.
    zavMath::SetRawSeed(4321);
    const std::string body =
        "zSelectionListInt l; l.AddItem(10, 1); l.AddItem(20, 2); l.AddItem(30, 3);\n"
        "zSelectionListInt copy = l; zSelectionListInt assigned; assigned = l; assigned = assigned;\n"
        "zSelectionListFloat f; f.AddItem(0.5f, 2); f.AddItem(1.5f, 2);\n"
        "r = r + l.Select() + \" \" + f.Select() + \" \" + copy.GetNumEntries() + assigned.GetNumEntries();\n"
        "l.Reset(); zSelectionListFloat none;\n"
        "r = r + \" \" + l.GetNumEntries() + \" \" + l.Select() + \" \" + none.Select();";
    // "33" is two counts side by side: three entries in the copy and three in the assigned list,
    // which has also been assigned to itself. The rest comes from the reset list and an empty one.
    // Floats are formatted with %f because scripts append them with six decimals.
    const std::string expected =
        std::to_string(firstInt) + " " + zavStr::Format("%f", firstFloat) + " 33 0 0 " + zavStr::Format("%f", 0.0);
    EXPECT_EQ(RunText(body), expected);
}

TEST_F(ScriptDicts, SelectionListsPassedByValueKeepTheirOwnEntries) {
    // Grow receives a copy with one entry and adds two, so it returns 3. The caller's list still
    // has 1 entry, and its Select can return nothing but 7. Joined as text, the three results read
    // "317".
    const std::string text = R"(
        uint Grow(zSelectionListInt l) { l.AddItem(1, 1); l.AddItem(2, 1); return l.GetNumEntries(); }
        zStr r;
        void run() {
            zSelectionListInt l; l.AddItem(7, 1);
            uint n = Grow(l);
            r = r + n + l.GetNumEntries() + l.Select();
        }
    )";
    EXPECT_EQ(Exec(text, "void run()"), "");
    EXPECT_STREQ(Global<zavScriptString>(RunModule(), "r").c_str(), "317");
}

}  // namespace
