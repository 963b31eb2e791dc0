// The scripts' memory budget: a script that keeps allocating, in any of the
// containers scripts have (arrays of arrays, arrays of strings, a growing
// string, selection lists and arrays of them, the game's dictionary, a chain
// of script objects), is stopped at the budget with a warning naming its
// file, its memory is given back, and the next call runs as before, however
// slowly the collector gets through the garbage it left, within its bound.
#include <string>

#include "game/base/runState.h"
#include "script/scriptMemory.h"
#include "script/scriptSystem.h"
#include "scriptFixtures.h"

namespace {

// Small, so each case reaches it at once; the mechanism is the game's.
constexpr int64_t TEST_BUDGET = int64_t(8) << 20;

// Each function allocates without end, each in its own container shape.
const char MAIN[] = R"(
int calls = 0;
void ok() { calls++; }
void arrays() {
    array<array<int>@> a;
    while (true) { array<int> b(1 << 16); a.insertLast(b); }
}
void strings() {
    zStr s = "0123456789abcdef";
    for (int i = 0; i < 14; i++) { s += s; }
    array<zStr> a;
    while (true) { a.insertLast(s); }
}
void stringSum() {
    zStr s = "0123456789abcdef";
    while (true) { s = s + s; }
}
void stringAppend() {
    zStr s = "0123456789abcdef";
    while (true) { s += s; }
}
void stringCopies() {
    zStr s = "0123456789abcdef";
    for (int i = 0; i < 16; i++) { s += s; }
    array<zStr> a(64);
    for (uint i = 0; i < a.length(); i++) { a[i] = s; }
}
void filledArray() {
    zStr s = "0123456789abcdef";
    for (int i = 0; i < 16; i++) { s += s; }
    array<zStr> a(64, s);
}
void selectionList() {
    zSelectionListInt l;
    while (true) { l.AddItem(1, 1); }
}
void selectionLists() {
    zSelectionListInt l;
    for (int i = 0; i < 16384; i++) { l.AddItem(i, 1); }
    array<zSelectionListInt> a;
    while (true) { a.insertLast(l); }
}
void dictionary() {
    zStr s = "0123456789abcdef";
    for (int i = 0; i < 12; i++) { s += s; }
    int i = 0;
    while (true) { GameVariables.Add("k" + i, s); i++; }
}
void objects() {
    Node@ head;
    while (true) { Node n; @n.next = head; @head = n; }
}
// A chain linked in an order shuffled with a fixed seed: the collector meets
// its objects in no order of the chain's, and one cycle of its steps frees a
// few of them, wherever the allocator put them.
Node@ kept;
int chainLength = 0;
void shuffledChain() {
    array<Node@> nodes(chainLength);
    for (int i = 0; i < chainLength; i++) { @nodes[i] = Node(); }
    uint seed = 1;
    for (int i = chainLength - 1; i > 0; i--) {
        seed = seed * 1103515245 + 12345;
        const int j = int((seed >> 8) % uint(i + 1));
        Node@ t = nodes[i]; @nodes[i] = nodes[j]; @nodes[j] = t;
    }
    for (int i = 0; i + 1 < chainLength; i++) { @nodes[i].next = nodes[i + 1]; }
    @kept = nodes[0];
}
void dropChain() { @kept = null; }
int smallLength = 0;
void small() { array<int> a(65536); smallLength = a.length(); }
)";

// A chain of script objects, made by the engine alone: big ones, so that
// the collector's passes over the chain stay few.
std::string MainText() {
    std::string text = MAIN;
    text += "class Node { Node@ next;";
    for (int i = 0; i < 1024; i++) {
        text += " int m" + std::to_string(i) + ";";
    }
    return text + " }\n";
}

class ScriptMemory : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        MountMain(MainText());
        ASSERT_EQ(Init(), "<no fatal error>");
        zavScriptMemory::SetBudget(TEST_BUDGET);
    }
    void TearDown() override {
        zavScriptMemory::SetBudget(0);
        runState.GameVariables().Empty();
        ScriptTest::TearDown();
    }
};

TEST_F(ScriptMemory, EveryContainerStopsAtTheBudgetAndTheGameGoesOn) {
    struct Case {
        const char *function;
        const char *warning;  // what the warning tells
        const char *where;    // the script function it names
    };
    const Case cases[] = {
        {"arrays", "Out of script memory", "arrays"},
        {"strings", "Out of script memory", "strings"},
        {"stringSum", "Out of script memory", "stringSum"},
        {"stringAppend", "Out of script memory", "stringAppend"},
        {"stringCopies", "Out of script memory", "stringCopies"},
        {"filledArray", "Out of script memory", "filledArray"},
        {"selectionList", "Out of script memory", "selectionList"},
        {"selectionLists", "Out of script memory", "selectionLists"},
        // The game variables' own cap comes before this budget.
        {"dictionary", "GameVariables full", "dictionary"},
        {"objects", "more than their 8 MiB of memory", "Node"},
    };
    const int64_t before = zavScriptMemory::Used();
    ASSERT_LT(before, TEST_BUDGET / 2) << "the test's budget leaves the scripts no room";
    int calls = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        rec.warnings.clear();
        const std::string decl = std::string("void ") + c.function + "()";
        EXPECT_FALSE(scriptManager.CallFunction(decl.c_str())) << "the call ran to its end";
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_NE(rec.warnings[0].find(c.warning), std::string::npos) << rec.warnings[0];
        EXPECT_NE(rec.warnings[0].find("main.txt"), std::string::npos) << rec.warnings[0];
        EXPECT_NE(rec.warnings[0].find(c.where), std::string::npos) << rec.warnings[0];
        // The scripts go on, and what the call held is given back (once the
        // next call has taken the context and the collector has run).
        rec.warnings.clear();
        EXPECT_TRUE(scriptManager.CallFunction("void ok()"));
        EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "calls"), ++calls);
        EXPECT_TRUE(rec.warnings.empty()) << rec.warnings[0];
        runState.GameVariables().Empty();
        Engine()->GarbageCollect();
        EXPECT_LT(zavScriptMemory::Used(), before + (TEST_BUDGET >> 4));
    }
}

// After a breach the scripts hold more than their budget, most of it
// garbage. A call that then asks for what the garbage makes room for runs,
// whatever order the garbage is in: the collector's cycles go on while they
// free something and the call does not fit. The garbage here is a chain
// linked in a shuffled order, of which one cycle frees about a dozen objects.
// The cycles stop at their bound (COLLECT_CYCLES, some five hundred of such a
// chain's objects): a call that needs most of a long one gone is aborted as
// before. The breach is the budget put below what the scripts hold once the
// chain is dropped: the state a breach leaves, with the garbage's shape chosen.
TEST_F(ScriptMemory, AfterABreachTheCollectorGoesOnWhileItFreesUpToItsBound) {
    struct Case {
        const char *call;
        int chain;   // the chain's objects
        int needed;  // how many of them must go before the call fits
        bool runs;   // whether the call runs to its end
    };
    // small() asks for an array of 65536 ints; ok() for nothing.
    constexpr int64_t SMALL_BYTES = 65536 * 4;
    const Case cases[] = {
        {"void ok()", 250, 40, true},
        {"void small()", 250, 40, true},
        {"void ok()", 2000, 1600, false},
    };
    auto held = [] {
        asUINT size = 0;
        Engine()->GetGCStatistics(&size);
        return size;
    };
    int calls = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " after a chain of " + std::to_string(c.chain));
        // Room for the longest chain.
        zavScriptMemory::SetBudget(0);
        Engine()->GarbageCollect();
        const asUINT live = held();
        const int64_t before = zavScriptMemory::Used();
        Global<int>(scriptManager.CoreModule(), "chainLength") = c.chain;
        ASSERT_TRUE(scriptManager.CallFunction("void shuffledChain()"));
        // The shuffle's array goes; the chain lives on.
        Engine()->GarbageCollect();
        ASSERT_EQ(held(), live + asUINT(c.chain));
        const int64_t nodeBytes = (zavScriptMemory::Used() - before) / c.chain;
        ASSERT_TRUE(scriptManager.CallFunction("void dropChain()"));
        ASSERT_EQ(held(), live + asUINT(c.chain)) << "the chain went without the collector";
        const bool small = std::string(c.call) == "void small()";
        const int64_t asked = small ? SMALL_BYTES : 0;
        zavScriptMemory::SetBudget(zavScriptMemory::Used() + asked - c.needed * nodeBytes);
        rec.warnings.clear();
        const bool ran = scriptManager.CallFunction(c.call);
        if (c.runs) {
            EXPECT_TRUE(ran) << "aborted with " << held() - live << " of the chain's " << c.chain << " objects left, "
                             << c.needed << " of them had to go";
            EXPECT_TRUE(rec.warnings.empty()) << rec.warnings[0];
            EXPECT_LE(held(), live + asUINT(c.chain - c.needed));
        } else {
            EXPECT_FALSE(ran) << "the collection went on past its bound: " << held() - live << " of the chain's "
                              << c.chain << " objects left";
            ASSERT_EQ(rec.warnings.size(), 1u);
            EXPECT_NE(rec.warnings[0].find("more than their"), std::string::npos) << rec.warnings[0];
            EXPECT_GT(held(), live + asUINT(c.chain - c.needed));
        }
        // What the call did, or that it did nothing.
        if (small) {
            EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "smallLength"), c.runs ? 65536 : 0);
        } else {
            calls += c.runs ? 1 : 0;
            EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "calls"), calls);
        }
    }
}

// References are only memory: a script may hold more than a million of them
// to one object, one class or one function, well inside the budget, and the
// counts still free each thing when its last reference goes.
const char REFERENCES[] = R"(
class Thing { int v = 7; ~Thing() { freed++; } }
class Plain { int x = 1; }
funcdef int IntFn();
int seven() { return 7; }
int freed = 0;
int result = 0;
const uint many = 1100000;
void handlesToOneObject() {
    Thing t;
    array<Thing@> a(many, t);
    int sum = 0;
    for (uint i = 0; i < a.length(); i += 100000) { sum += a[i].v; }
    a.resize(0);
    result = sum + t.v;
}
void objectsOfOneClass() {
    array<Plain> a(many);
    int sum = 0;
    for (uint i = 0; i < a.length(); i += 100000) { sum += a[i].x; }
    result = sum;
}
void handlesToOneFunction() {
    IntFn@ f = @seven;
    array<IntFn@> a(many, f);
    int sum = 0;
    for (uint i = 0; i < a.length(); i += 100000) { sum += a[i](); }
    result = sum;
}
)";

class ScriptReferences : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        MountMain(REFERENCES);
        ASSERT_EQ(Init(), "<no fatal error>");
    }
};

TEST_F(ScriptReferences, AMillionReferencesToOneThingAreOnlyMemory) {
    struct Case {
        const char *function;
        int result;  // one in every 100,000 of the 1,100,000 read back
    };
    const Case cases[] = {
        {"handlesToOneObject", 11 * 7 + 7},
        {"objectsOfOneClass", 11},
        {"handlesToOneFunction", 11 * 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        const std::string decl = std::string("void ") + c.function + "()";
        ASSERT_TRUE(scriptManager.CallFunction(decl.c_str())) << "the call was stopped";
        EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "result"), c.result);
        EXPECT_TRUE(rec.warnings.empty()) << rec.warnings[0];
    }
    // The object's count came back down through the million: it was freed
    // once, when the function returned.
    EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "freed"), 1);
}

}  // namespace
