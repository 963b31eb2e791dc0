// The script array on an engine of its own: construction, element access,
// growth and shrinking, searching and sorting, handles and their references,
// and the faults a script can cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "script/objectTypes.h"
#include "script/scriptArray.h"
#include "script/scriptMemory.h"

namespace {

// Registered as nan() below, so that the scripts can make the value for the sorting and searching
// cases.
double NotANumber() { return std::numeric_limits<double>::quiet_NaN(); }

// What a script run gave. The value counts only while exception is empty.
struct Outcome {
    int value = 0;
    std::string exception;
};

// Every case runs with both registrations: native calls (param false) and
// the generic calling convention of engines built for maximum portability.
class ScriptArrayTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // An engine for this test alone, so that types and modules from one case can't be seen by
        // another test.
        m_engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
        ASSERT_NE(m_engine, nullptr);
        // Set before the array is registered, so that complaints about the registration are
        // collected too.
        m_engine->SetMessageCallback(asMETHOD(ScriptArrayTest, OnMessage), this, asCALL_THISCALL);
        if (GetParam()) {
            RegisterScriptArrayGeneric(m_engine);
        } else {
            RegisterScriptArrayNative(m_engine);
        }
        // Makes "int[]" another spelling of "array<int>"; the test scripts use both. A negative
        // result means that the engine refused it.
        ASSERT_GE(m_engine->RegisterDefaultArrayType("array<T>"), 0);
        m_engine->RegisterGlobalFunction("double nan()", asFUNCTION(NotANumber), asCALL_CDECL);
    }
    void TearDown() override { m_engine->ShutDownAndRelease(); }

    // Keeps all messages for tests that look for one, but prints only errors, so that a script
    // that fails to build can be read about in the test's output.
    void OnMessage(const asSMessageInfo *msg) {
        messages.push_back(msg->message);
        if (msg->type == asMSGTYPE_ERROR) {
            std::printf("%s (%d, %d): %s\n", msg->section, msg->row, msg->col, msg->message);
        }
    }

    bool Build(const std::string &text) {
        // Any earlier module "t" is thrown away here, so functions and types fetched from it must
        // not be used after another Build.
        asIScriptModule *module = m_engine->GetModule("t", asGM_ALWAYS_CREATE);
        module->AddScriptSection("t", text.data(), text.size());
        return module->Build() >= 0;
    }

    // Builds text and runs its "int run()".
    Outcome Run(const std::string &text) {
        Outcome out;
        // A failed build is given back as an exception text. A case that expects "" or a script
        // exception then fails with a clear reason and nothing is run.
        if (!Build(text)) {
            out.exception = "<build failed>";
            return out;
        }
        asIScriptFunction *run = m_engine->GetModule("t")->GetFunctionByDecl("int run()");
        EXPECT_NE(run, nullptr);
        asIScriptContext *ctx = m_engine->CreateContext();
        ctx->Prepare(run);
        const int r = ctx->Execute();
        if (r == asEXECUTION_FINISHED) {
            out.value = static_cast<int>(ctx->GetReturnDWord());
        } else if (r == asEXECUTION_EXCEPTION) {
            // Copied into the string before the context is released, since the text belongs to the
            // context.
            out.exception = ctx->GetExceptionString();
        } else {
            // Neither finished nor an exception, for instance suspended or aborted; the state's
            // number is kept so that the case fails visibly.
            out.exception = "<state " + std::to_string(r) + ">";
        }
        ctx->Release();
        return out;
    }

    // One script with what it must give. With an expected exception the value isn't looked at, so
    // those cases put 0 there.
    struct Case {
        const char *name;
        const char *body;  // the body of int run()
        int value;
        const char *exception;
    };
    void RunCases(const std::vector<Case> &cases, const std::string &prelude = "") {
        for (const Case &c : cases) {
            // The body is wrapped in a function of its own and the prelude goes before it, at file
            // scope, so that helpers and classes can be shared between cases. Each case is built
            // anew, which also resets the script's globals.
            const Outcome out = Run(prelude + "\nint run() {\n" + c.body + "\n}\n");
            EXPECT_EQ(out.exception, c.exception) << c.name;
            if (out.exception.empty()) {
                EXPECT_EQ(out.value, c.value) << c.name;
            }
        }
    }

    asIScriptEngine *m_engine = nullptr;
    std::vector<std::string> messages;
};

// Joins an int array into "a,b,c" digits as one number (elements 0..9).
const char DIGITS[] =
    "int digits(const int[]&in a) { int r = 0; for (uint i = 0; i < a.length(); i++) r = r * 10 + a[i]; return r; }\n"
    "int digitsD(const double[]&in a) { int r = 0; for (uint i = 0; i < a.length(); i++) r = r * 10 + int(a[i]); "
    "return r; }\n";

TEST_P(ScriptArrayTest, ConstructionAndAccess) {
    // The results pack several facts into one number. For the nested arrays it is 2 * 10 + 3 + 2 *
    // 100 = 223, and for the doubles 1.5 * 10 + 2.5 = 17.5, cut to 17. Index 0xFFFFFFFF must be
    // refused as it stands and not wrap round to an element in front of the first.
    RunCases(
        {
            {"empty", "int[] a; return a.length() + (a.isEmpty() ? 100 : 0);", 100, ""},
            {"length 3 zeros", "array<int> a(3); return a.length() * 100 + digits(a);", 300, ""},
            {"filled", "array<int> a(3, 7); return digits(a);", 777, ""},
            {"list", "int[] a = {1, 2, 3}; return digits(a);", 123, ""},
            {"bool list", "bool[] a = {true, false, true}; return (a[0] ? 1 : 0) + (a[1] ? 10 : 0) + (a[2] ? 100 : 0);",
             101, ""},
            {"double list", "double[] a = {1.5, 2.5}; return int(a[0] * 10 + a[1]);", 17, ""},
            {"int64", "int64[] a = {5000000000, -1}; return a[0] == 5000000000 && a[1] == -1 ? 1 : 0;", 1, ""},
            {"nested arrays", "int[][] a = {{1, 2}, {3}}; return a[0][1] * 10 + a[1][0] + a.length() * 100;", 223, ""},
            {"index out of range", "int[] a = {1}; return a[1];", 0, "Index out of bounds"},
            {"index huge", "int[] a = {1}; return a[0xFFFFFFFF];", 0, "Index out of bounds"},
            {"index of empty", "int[] a; a[0] = 1; return 0;", 0, "Index out of bounds"},
        },
        DIGITS);
}

// insertAt takes indices up to and including the length, where it appends, while removeAt stops
// one earlier. After shrinking to 1 and growing to 3 the digits are 100: the old 2 and 3 must not
// come back from storage that was kept.
TEST_P(ScriptArrayTest, InsertRemoveResizeReserve) {
    // The sizes refused are those whose bytes don't fit in 32 bits: 0x20000000 doubles of 8 bytes
    // and 0x40000000 ints of 4 both make 2^32, which would wrap to 0 and give a tiny block. For
    // bytes, 0xFFFFFFF5 elements alone would fit, but with the 11 further bytes that the budget
    // test below shows for a block they reach 2^32 as well.
    RunCases(
        {
            {"insertAt front", "int[] a = {2, 3}; a.insertAt(0, 1); return digits(a);", 123, ""},
            {"insertAt middle", "int[] a = {1, 3}; a.insertAt(1, 2); return digits(a);", 123, ""},
            {"insertAt length appends", "int[] a = {1, 2}; a.insertAt(2, 3); return digits(a);", 123, ""},
            {"insertAt past length", "int[] a = {1, 2}; a.insertAt(3, 3); return 0;", 0, "Index out of bounds"},
            {"insertLast", "int[] a; a.insertLast(4); a.insertLast(5); return digits(a);", 45, ""},
            {"removeAt", "int[] a = {1, 2, 3}; a.removeAt(1); return digits(a);", 13, ""},
            {"removeAt out", "int[] a = {1}; a.removeAt(1); return 0;", 0, "Index out of bounds"},
            {"removeLast", "int[] a = {1, 2, 3}; a.removeLast(); return digits(a);", 12, ""},
            {"removeLast empty", "int[] a; a.removeLast(); return 0;", 0, "Index out of bounds"},
            {"shrink then grow zeroes", "int[] a = {1, 2, 3}; a.resize(1); a.resize(3); return digits(a);", 100, ""},
            {"reserve keeps length",
             "int[] a = {1, 2}; a.reserve(100); a.reserve(1); return a.length() * 100 + digits(a);", 212, ""},
            {"reverse 3", "int[] a = {1, 2, 3}; a.reverse(); return digits(a);", 321, ""},
            {"reverse 4", "int[] a = {1, 2, 3, 4}; a.reverse(); return digits(a);", 4321, ""},
            {"reverse 1", "int[] a = {1}; a.reverse(); int[] b; b.reverse(); return digits(a) + b.length();", 1, ""},
            {"assign", "int[] a = {1, 2}; int[] b = {9}; b = a; a[0] = 5; return digits(b);", 12, ""},
            {"assign self", "int[] a = {1, 2}; a = a; return digits(a);", 12, ""},
            {"too large double", "double[] a; a.resize(0x20000000); return 0;", 0, "Too large array size"},
            {"too large int ctor", "array<int> a(0x40000000); return 0;", 0, "Too large array size"},
            {"too large byte", "uint8[] a; a.resize(0xFFFFFFF5); return 0;", 0, "Too large array size"},
            {"too large reserve", "int[] a; a.reserve(0xFFFFFFFF); return 0;", 0, "Too large array size"},
            {"get_length", "int[] a = {4, 5, 6}; int[] b; return a.get_length() * 10 + b.get_length();", 30, ""},
            {"set_length grows with zeroes",
             "int[] a = {1, 2}; a.set_length(4); return a.length() * 10000 + digits(a);", 41200, ""},
            {"set_length shrinks", "int[] a = {1, 2, 3}; a.set_length(1); return a.get_length() * 10 + digits(a);", 11,
             ""},
            {"set_length too large", "double[] a; a.set_length(0x20000000); return 0;", 0, "Too large array size"},
        },
        DIGITS);
}

// sortAsc and sortDesc take a start and a count. Sorting {9, 3, 1, 0} from 1 for 2 elements swaps
// only the middle pair and gives 9130. A range that runs past the end is refused, also when start
// plus count wraps: 0xFFFFFFFF + 2 is 1 in 32 bits. With a count of 0 or 1 there is nothing to
// sort, and the start isn't checked.
TEST_P(ScriptArrayTest, SortAndFindPrimitives) {
    // 4294967296 has 32 zero low bits, so a comparison cut to 32 bits would put it before 1. In
    // the NaN case the four numbers give 1123, and 10000 is added if the last element is unequal
    // to itself. find goes by equality, so it doesn't find a NaN even in an array that holds one.
    RunCases(
        {
            {"asc", "int[] a = {3, 1, 2}; a.sortAsc(); return digits(a);", 123, ""},
            {"desc", "int[] a = {3, 1, 2}; a.sortDesc(); return digits(a);", 321, ""},
            {"range", "int[] a = {9, 3, 1, 0}; a.sortAsc(1, 2); return digits(a);", 9130, ""},
            {"range start 3", "int[] a = {4, 3, 2, 1}; a.sortAsc(3, 2); return 0;", 0, "Index out of bounds"},
            {"range start 4", "int[] a = {4, 3, 2, 1}; a.sortAsc(4, 2); return 0;", 0, "Index out of bounds"},
            {"range wraps", "int[] a = {4, 3, 2, 1}; a.sortAsc(0xFFFFFFFF, 2); return 0;", 0, "Index out of bounds"},
            {"count 0 or 1", "int[] a = {4, 3}; a.sortAsc(0xFFFFFFFF, 1); a.sortDesc(99, 0); return digits(a);", 43,
             ""},
            {"negatives", "int[] a = {1, -5, 3}; a.sortAsc(); return a[0];", -5, ""},
            {"uint", "uint[] a = {0xFFFFFFFF, 1}; a.sortAsc(); return int(a[0]);", 1, ""},
            {"int64 full width", "int64[] a = {4294967296, 1}; a.sortAsc(); return int(a[0]);", 1, ""},
            {"nan sorts above every number",
             "double[] a = {3, 1, nan(), 2, 1}; a.sortAsc(); return digitsD({a[0], a[1], a[2], a[3]}) + (a[4] != a[4] "
             "? 10000 : 0);",
             11123, ""},
            {"find", "int[] a = {5, 7, 5}; return a.find(5);", 0, ""},
            {"find from 1", "int[] a = {5, 7, 5}; return a.find(1, 5);", 2, ""},
            {"find from 3", "int[] a = {5, 7, 5}; return a.find(3, 5);", -1, ""},
            {"find from 9", "int[] a = {5, 7, 5}; return a.find(9, 5);", -1, ""},
            {"find nan", "double[] a = {nan()}; return a.find(nan());", -1, ""},
            {"equal",
             "int[] a = {1, 2}; int[] b = {1, 2}; int[] c = {1, 3}; return (a == b ? 1 : 0) + (a == c ? 10 : 0);", 1,
             ""},
            {"empty equal", "int[] a; int[] b; return a == b ? 1 : 0;", 1, ""},
        },
        DIGITS);
}

// One class for each way a comparison can be there or go wrong. V orders by k alone, so its tag
// tells equal elements apart; E has opEquals only and counts the calls; N has neither method; Two
// has two forms of both, so the choice is open; Bad throws when its own k is 2; Wild gives answers
// that fit no order. keys shows a null handle as the digit 0.
const char CLASSES[] =
    "class V { int k; int tag; V() {} V(int k_, int t) { k = k_; tag = t; }\n"
    "  int opCmp(const V&in o) const { return k - o.k; } }\n"
    "class E { int k; E() {} E(int k_) { k = k_; } bool opEquals(const E&in o) const { calls++; return k == o.k; } }\n"
    "class N { int k; }\n"
    "class Two { int k; bool opEquals(const Two&in o) const { return true; } bool opEquals(const Two@ o) const { "
    "return true; }\n"
    "  int opCmp(const Two&in o) const { return 0; } int opCmp(const Two@ o) const { return 0; } }\n"
    "class Bad { int k; Bad() {} Bad(int k_) { k = k_; } int opCmp(const Bad&in o) const { if (k == 2) { int[] z; z[1] "
    "= 0; } return k - o.k; } }\n"
    "class Wild { int k; Wild() {} Wild(int k_) { k = k_; } int opCmp(const Wild&in o) const { return (k * 7 + o.k * "
    "3) % 5 - 2; } }\n"
    "int calls = 0;\n"
    "int keys(V@[]@ a) { int r = 0; for (uint i = 0; i < a.length(); i++) r = r * 10 + (a[i] is null ? 0 : a[i].k); "
    "return r; }\n"
    "int tags(V@[]@ a) { int r = 0; for (uint i = 0; i < a.length(); i++) r = r * 10 + a[i].tag; return r; }\n";

// Null handles sort below objects, so they come first going up, with digits 013, read as 13, and
// last going down, 310. Equal keys keep their order both ways: going up the tags read 2413 and
// going down 1324, which is not the first result reversed.
TEST_P(ScriptArrayTest, ObjectsAndHandles) {
    // A search for null compares handles alone: index 1 and no calls of opEquals make 10.
    // findByRef looks for the same object and finds it at 1, while find is content with the equal
    // one at 0. The methods are looked up before the length, so sorting an empty array of E still
    // fails. Storing a handle over itself must not free the object in between.
    RunCases(
        {
            {"objects default-created", "V[] a(2); a[1].k = 4; return a.length() * 10 + a[1].k;", 24, ""},
            {"handles start null", "V@[] a(2); return (a[0] is null && a[1] is null) ? 1 : 0;", 1, ""},
            {"sort handles asc nulls first", "V@[] a = {V(3, 0), null, V(1, 0)}; a.sortAsc(); return keys(a);", 13, ""},
            {"sort handles desc nulls last", "V@[] a = {V(3, 0), null, V(1, 0)}; a.sortDesc(); return keys(a);", 310,
             ""},
            {"sort stable asc", "V@[] a = {V(2, 1), V(1, 2), V(2, 3), V(1, 4)}; a.sortAsc(); return tags(a);", 2413,
             ""},
            {"sort stable desc", "V@[] a = {V(2, 1), V(1, 2), V(2, 3), V(1, 4)}; a.sortDesc(); return tags(a);", 1324,
             ""},
            {"sort values",
             "V[] a = {V(3, 0), V(1, 0), V(2, 0)}; a.sortAsc(); return a[0].k * 100 + a[1].k * 10 + a[2].k;", 123, ""},
            {"find by opCmp", "V@[] a = {V(3, 0), V(1, 0)}; return a.find(V(1, 9));", 1, ""},
            {"find by opEquals", "E[] a = {E(1), E(2)}; return a.find(E(2));", 1, ""},
            {"find null handle skips method",
             "E@[] a = {E(1), null, null}; calls = 0; E@ n = null; return a.find(n) * 10 + calls;", 10, ""},
            {"findByRef", "V@ x = V(1, 0); V@[] a = {V(1, 0), x}; return a.findByRef(x) * 10 + a.find(x);", 10, ""},
            {"find without methods", "N[] a(1); N n; return a.find(n);", 0,
             "Type 'N' does not have a matching opEquals or opCmp method"},
            {"find multiple", "Two[] a(1); Two t; return a.find(t);", 0,
             "Type 'Two' has multiple matching opEquals or opCmp methods"},
            {"sort without opCmp even empty", "E[] a; a.sortAsc(); return 0;", 0,
             "Type 'E' does not have a matching opCmp method"},
            {"sort multiple", "Two[] a; a.sortDesc(); return 0;", 0, "Type 'Two' has multiple matching opCmp methods"},
            {"opEquals of objects without methods",
             "N[] a(1); N[] b(1); N[] c; N[] d; return (a == b ? 1 : 0) + (c == d ? 10 : 0);", 10, ""},
            {"store handle over itself", "V@ x = V(5, 0); V@[] a = {x}; @x = null; @a[0] = a[0]; return a[0].k;", 5,
             ""},
            {"list of handles", "V@[] a = {V(1, 0), V(2, 0)}; return keys(a);", 12, ""},
            {"throwing opCmp",
             "Bad@[] a = {Bad(3), Bad(2), Bad(1), Bad(4)}; a.sortAsc(); int s = 0; for (uint i = 0; i < a.length(); "
             "i++) s += 1 << a[i].k; return s;",
             30, ""},
            {"inconsistent order",
             "Wild@[] a; for (int i = 0; i < 30; i++) a.insertLast(Wild(i)); a.sortAsc(); a.sortDesc(); int s = 0; for "
             "(uint i = 0; i < a.length(); i++) s += a[i].k; return s;",
             435, ""},
        },
        CLASSES);
}

// A comparison that changes the array it compares cannot move or free its storage.
TEST_P(ScriptArrayTest, ComparisonThatChangesTheArray) {
    // While g is being sorted, M's comparison empties g's first slot and asks for 100 elements.
    // The expected 22 is a length of 2 times 10, plus 1 for each handle that is still set, so
    // neither change may survive the sort.
    const char prelude[] =
        "class M { int k; M() {} M(int k_) { k = k_; }\n"
        "  int opCmp(const M&in o) const { if (g !is null && g.length() > 0) { @g[0] = null; g.resize(100); } return k "
        "- o.k; } }\n"
        "M@[]@ g;\n";
    // The script's exception is expected to be empty too: what goes wrong inside the comparison is
    // not passed on to the function that called the sort.
    RunCases(
        {
            {"resize refused",
             "@g = {M(2), M(1)}; g.sortAsc(); return g.length() * 10 + (g[0] is null ? 0 : 1) + (g[1] is null ? 0 : "
             "1);",
             22, ""},
        },
        prelude);
    // Here the comparison clears the slots and lets go of the global handle to the array. The
    // objects being compared and the array itself must live until the sort is done; the caller's
    // own handle a then still finds a length of 3.
    const char dropper[] =
        "class D { int k; D() {} D(int k_) { k = k_; }\n"
        "  int opCmp(const D&in o) const { if (g !is null) { for (uint i = 0; i < g.length(); i++) @g[i] = null; @g = "
        "null; } return k - o.k; } }\n"
        "D@[]@ g;\n";
    RunCases(
        {
            {"handles dropped during sort",
             "@g = {D(3), D(2), D(1)}; D@[]@ a = g; @g = g; a.sortAsc(); return a.length();", 3, ""},
        },
        dropper);
}

// A comparison that fails (here an exception on the third call; a spent
// budget or the quit alike) ends a search or an array comparison there, as it
// ends a sort: no match, and the later elements' comparisons are not run.
TEST_P(ScriptArrayTest, AFailedComparisonEndsTheWalk) {
    // The third call reads through a null handle and so throws. With the elements 0 to 9 and a
    // search for 9, a walk that went on would make ten calls.
    const char prelude[] =
        "int calls = 0;\n"
        "class E { int k; E() {} E(int k_) { k = k_; }\n"
        "  bool opEquals(const E&in o) const { calls++; if (calls == 3) { E@ n; n.k = 1; } return k == o.k; } }\n"
        "E[]@ ten() { E[] a; for (int i = 0; i < 10; i++) a.insertLast(E(i)); return a; }\n";
    // The result is calls * 100 plus the index plus 1, so that "not found", -1, adds nothing: 300
    // means three calls and no match. In the last case the count starts at 4 and goes straight to
    // 5, so it doesn't pass 3 again and nothing throws; ten calls and index 9 give 1000 + 9 + 1 =
    // 1010.
    RunCases(
        {
            {"find", "E[] a = ten(); int r = a.find(E(9)); return calls * 100 + r + 1;", 300, ""},
            {"find from", "E[] a = ten(); int r = a.find(1, E(9)); return calls * 100 + r + 1;", 300, ""},
            {"opEquals", "E[] a = ten(); E[] b = ten(); bool same = a == b; return calls * 100 + (same ? 1 : 0);", 300,
             ""},
            // Without a failure every element is compared.
            {"find, no failure", "calls = 4; E[] a = ten(); int r = a.find(E(9)); return (calls - 4) * 100 + r + 1;",
             1010, ""},
        },
        prelude);
}

TEST_P(ScriptArrayTest, ArrayOfAClassWithoutDefaultConstructorIsRefused) {
    const char decl[] =
        "class NoDefault { NoDefault(int) {} }\n"
        "int run() { NoDefault[] a; return 0; }\n";
    // Emptied, so that the text looked for below can only come from this build.
    messages.clear();
    Build(decl);
    bool found = false;
    for (const std::string &m : messages) {
        found = found || m == "The subtype has no default factory";
    }
    EXPECT_TRUE(found);
    messages.clear();
    // An array of void is refused too, but here only the failed build is checked and not the
    // wording.
    EXPECT_FALSE(Build("int run() { array<void> a; return 0; }"));
}

TEST_P(ScriptArrayTest, NativeUseAndReferences) {
    ASSERT_TRUE(Build("class C { int k; }\nint run() { return 0; }"));
    // The type belongs to the module, since C is declared there, so it is fetched from the module
    // and not from the engine as array<int> is further down.
    asITypeInfo *type = m_engine->GetModule("t")->GetTypeInfoByDecl("array<C@>");
    ASSERT_NE(type, nullptr);
    zavScriptArray *a = zavScriptArray::CreateWithLength(type, 2);
    ASSERT_NE(a, nullptr);
    asITypeInfo *c = m_engine->GetModule("t")->GetTypeInfoByName("C");
    asIScriptObject *obj = static_cast<asIScriptObject *>(m_engine->CreateScriptObject(c));
    // For an array of handles StoreElement is given the address of a handle, not the object. The
    // array takes a reference of its own, and the caller keeps the one from CreateScriptObject.
    a->StoreElement(0, &obj);
    a->StoreElement(1, &obj);
    // One reference from the creation and two from the slots make 3, and this AddRef makes 4. The
    // Release after it puts the count back, so the pair only measures.
    EXPECT_EQ(obj->AddRef(), 4);
    obj->Release();
    a->StoreElement(0, &obj);  // over itself
    // Drops the handle in slot 1. The creation's reference and slot 0's remain, so the next AddRef
    // gives 3. Storing the handle over itself above must have left the count alone.
    a->resize(1);
    EXPECT_EQ(obj->AddRef(), 3);
    obj->Release();
    EXPECT_EQ(a->ElementAt(5), nullptr);  // no context: just null
    a->reverse();
    a->Release();
    m_engine->GarbageCollect();  // the collector held the last reference to the array
    // Only the test's own reference is left now that the array is gone, so AddRef gives 2, and the
    // two calls of Release below free the object.
    EXPECT_EQ(obj->AddRef(), 2);
    obj->Release();
    obj->Release();

    asITypeInfo *ints = m_engine->GetTypeInfoByDecl("array<int>");
    // 0x40000000 ints make 2^32 bytes. Without a running script there is no context to raise the
    // exception in, so the caller gets an array of length 0.
    zavScriptArray *big = zavScriptArray::CreateWithLength(ints, 0x40000000);
    ASSERT_NE(big, nullptr);  // refused without a context: no storage, nothing read
    EXPECT_EQ(big->length(), 0u);
    // After the refusal the array stays at length 0 even for small requests, and insertLast must
    // not read the null pointer it is given.
    big->resize(3);
    big->insertLast(nullptr);
    EXPECT_EQ(big->length(), 0u);
    big->Release();
}

// Storage blocks the array asks for, counted beside the array's own figures.
int s_blocks = 0;
// Passes the request on to the library's own allocator, so that blocks made while counting can be
// freed by asFreeMem before and after the switch.
void *CountingAlloc(size_t bytes) {
    s_blocks++;
    return asAllocMem(bytes);
}

// Appending one element at a time reallocates the storage a number of times
// that grows with the logarithm of the length, not with the length: counted
// by the blocks asked for and by the capacity's changes, for primitives,
// handles and objects held by value; every element is where it was put.
TEST_P(ScriptArrayTest, AppendsReallocateLogarithmicallyOften) {
    ASSERT_TRUE(Build("class C { int k; }\nint run() { return 0; }"));
    asIScriptModule *module = m_engine->GetModule("t");
    asITypeInfo *c = module->GetTypeInfoByName("C");
    struct Case {
        const char *decl;
        asUINT n;
    };
    // The limits follow from the lengths: log2 of 100000 is about 16.6, rounded up to 17, so at
    // most 34 blocks; for 20000 it is 15 and at most 30. Growth by a fixed amount would need
    // thousands.
    const Case cases[] = {{"array<int>", 100000}, {"array<C@>", 20000}, {"array<C>", 20000}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.decl);
        asITypeInfo *type = module->GetTypeInfoByDecl(k.decl);
        ASSERT_NE(type, nullptr);
        zavScriptArray *a = zavScriptArray::CreateEmpty(type);
        ASSERT_NE(a, nullptr);
        std::vector<asIScriptObject *> objects;
        // Set to zero after the array was made, so that only the appends are counted.
        s_blocks = 0;
        SetScriptArrayMemoryFunctions(CountingAlloc, asFreeMem);
        int changes = 0;
        for (asUINT i = 0; i < k.n; i++) {
            // The capacity before and after an append tells whether the storage was replaced. This
            // checks the array's own figure independently of the blocks counted by the allocator.
            const asUINT before = a->capacity();
            if (std::string(k.decl) == "array<int>") {
                int v = static_cast<int>(i);
                a->insertLast(&v);
            } else {
                // Each object carries its index in property 0, which is k, so that the walk below
                // can tell where it ended up. The reference from its creation is kept in objects
                // until the end of the case.
                auto *o = static_cast<asIScriptObject *>(m_engine->CreateScriptObject(c));
                *static_cast<int *>(o->GetAddressOfProperty(0)) = static_cast<int>(i);
                // An array of handles takes the address of the handle, while an array of objects
                // takes the object itself.
                a->insertLast(std::string(k.decl) == "array<C@>" ? static_cast<void *>(&o) : o);
                objects.push_back(o);
            }
            changes += a->capacity() != before ? 1 : 0;
        }
        // Put back before the first check that could leave the test early; otherwise the counting
        // allocator would stay in place for the tests that follow.
        SetScriptArrayMemoryFunctions(asAllocMem, asFreeMem);
        const int logarithm = static_cast<int>(std::ceil(std::log2(double(k.n))));
        EXPECT_LE(s_blocks, 2 * logarithm) << "blocks asked for " << k.n << " appends";
        EXPECT_LE(changes, 2 * logarithm) << "capacity changes over " << k.n << " appends";
        ASSERT_EQ(a->length(), k.n);
        // Few reallocations could also be had by taking far too much room at once, so the room is
        // limited as well.
        EXPECT_LE(a->capacity(), 2 * k.n) << "more than twice the room needed";
        for (asUINT i = 0; i < k.n; i++) {
            void *slot = a->ElementAt(i);
            int v = -1;
            if (std::string(k.decl) == "array<int>") {
                v = *static_cast<const int *>(slot);
            } else {
                // ElementAt gives the slot's address for handles, which must be read once more to
                // reach the object; for objects held by value it gives the object itself.
                asIScriptObject *o = std::string(k.decl) == "array<C@>" ? *static_cast<asIScriptObject **>(slot)
                                                                        : static_cast<asIScriptObject *>(slot);
                v = *static_cast<const int *>(o->GetAddressOfProperty(0));
            }
            ASSERT_EQ(v, static_cast<int>(i)) << "element " << i;
        }
        a->Release();
        // The array has given up its references, so these are the ones from the creation. The
        // collector then runs before the next case starts.
        for (asIScriptObject *o : objects) {
            o->Release();
        }
        m_engine->GarbageCollect();
    }
}

// Sets the scripts' memory budget to what is in use now and bytes more.
void Tighten(int bytes) { zavScriptMemory::SetBudget(zavScriptMemory::Used() + bytes); }

// Near the scripts' memory budget an append takes the room it needs alone
// when twice the capacity would not fit: it is refused only when that does
// not fit either.
TEST_P(ScriptArrayTest, AnAppendNearTheMemoryBudgetGrowsByWhatFits) {
    // The script calls this itself, after its resize, so that the budget is counted from what is
    // in use with the 1000 ints already there.
    ASSERT_GE(m_engine->RegisterGlobalFunction("void tighten(int)", asFUNCTION(Tighten), asCALL_CDECL), 0);
    // 4100 more bytes hold 1001 ints, not 2000.
    const Outcome fits =
        Run("int run() { int[] a; a.resize(1000); tighten(4100); a.insertLast(7); return a.length() * 10 + a[1000]; }");
    EXPECT_EQ(fits.exception, "");
    // The length 1001 times 10, plus the 7 that was appended. The new block needs 4015 bytes,
    // which the 4100 cover while the old block is still held; 2000 ints would need at least 8000.
    EXPECT_EQ(fits.value, 10017);
    // What is asked for then is the block of 1001 ints and its counts alone.
    const Outcome refused = Run("int run() { int[] a; a.resize(1000); tighten(100); a.insertLast(7); return 0; }");
    // 1001 ints take 4004 bytes and the counts bring it to 4015. rfind from position 0 tests that
    // the text begins this way and leaves the rest of it open.
    EXPECT_EQ(refused.exception.rfind("Out of script memory: 4015 bytes more asked for", 0), 0u) << refused.exception;
    // The budget is shared by the whole program and would otherwise follow into the tests after
    // this one.
    zavScriptMemory::SetBudget(0);
}

// The order a sort must give: the numbers' own, NaN above every number;
// std::stable_sort keeps equal elements (0 and -0 among them) in their order.
template <typename T>
bool Before(T a, T b) {
    // Only floating-point types have NaN; for integers the branch isn't compiled and plain < is
    // used.
    if constexpr (std::is_floating_point_v<T>) {
        // Tested first, so that two NaNs come out as equal: neither is before the other.
        // std::stable_sort needs that, and with plain < a NaN would seem equal to every number and
        // break the order.
        if (std::isnan(a)) {
            return false;
        }
        if (std::isnan(b)) {
            return true;
        }
    }
    return a < b;
}

// A fixed start, so the same values come in each run of the program and a failure can be repeated.
uint32_t s_seed = 1;
uint32_t NextRandom() {
    s_seed = s_seed * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after a short while, and the callers take a
    // remainder, which would lean on them. Dropping 8 bits leaves numbers below 2^24.
    return s_seed >> 8;
}

// Sorts arrays of type decl made of palette's values in every shape
// (random with many equal elements, sorted, reversed, all equal; lengths
// round the first runs' size; whole and in part; both ways), each against
// std::stable_sort, byte for byte.
template <typename T>
void CheckNumberSorts(asIScriptEngine *engine, const char *decl, const std::vector<T> &palette) {
    asITypeInfo *type = engine->GetTypeInfoByDecl(decl);
    ASSERT_NE(type, nullptr) << decl;
    const char *shapes[] = {"random", "sorted", "reversed", "all equal"};
    // The lengths 15, 16 and 17 lie just round the size of a first run, 33 takes several runs, and
    // 1000 needs repeated merging.
    for (const asUINT n : {2u, 3u, 15u, 16u, 17u, 33u, 1000u}) {
        for (int shape = 0; shape < 4; shape++) {
            std::vector<T> values(n);
            for (T &v : values) {
                // "All equal" repeats the palette's first value. The other shapes draw from few
                // values, so long arrays are full of equal elements.
                v = shape == 3 ? palette[0] : palette[NextRandom() % palette.size()];
            }
            // The reversed shape is sorted first as well and then turned round below.
            if (shape == 1 || shape == 2) {
                std::stable_sort(values.begin(), values.end(), Before<T>);
            }
            if (shape == 2) {
                std::reverse(values.begin(), values.end());
            }
            struct Range {
                asUINT start, count;
            };
            // The whole, all but the first element, and a part from the middle: for 1000 that is
            // from 333, 417 long. With 2 elements the second range holds just one and must change
            // nothing.
            for (const Range range : {Range{0, n}, Range{1, n - 1}, Range{n / 3, n - n / 3 - n / 4}}) {
                for (const bool ascending : {true, false}) {
                    SCOPED_TRACE(std::string(decl) + " " + shapes[shape] + " of " + std::to_string(n) + ", from " +
                                 std::to_string(range.start) + " count " + std::to_string(range.count) +
                                 (ascending ? " asc" : " desc"));
                    // A new array for each range and direction, filled from the same values, so
                    // that one sort's result isn't the next one's input.
                    zavScriptArray *a = zavScriptArray::CreateWithLength(type, n);
                    ASSERT_NE(a, nullptr);
                    for (asUINT i = 0; i < n; i++) {
                        a->StoreElement(i, &values[i]);
                    }
                    // Only the range is sorted in this copy, so the comparison below also checks
                    // that the elements outside it stay where they were.
                    std::vector<T> expected = values;
                    const auto first = expected.begin() + range.start;
                    if (ascending) {
                        std::stable_sort(first, first + range.count, Before<T>);
                        a->sortAsc(range.start, range.count);
                    } else {
                        // Descending swaps the arguments instead of reversing an ascending result,
                        // which would turn equal elements round. NaN then comes first.
                        std::stable_sort(first, first + range.count, [](T x, T y) { return Before(y, x); });
                        a->sortDesc(range.start, range.count);
                    }
                    for (asUINT i = 0; i < n; i++) {
                        // Bytes are compared, since a NaN is unequal to itself and 0 equals -0 by
                        // value; swapped zeros would go unseen with ==. The + before the printed
                        // values makes 8-bit ones appear as numbers and not as characters.
                        ASSERT_EQ(std::memcmp(a->ElementAt(i), &expected[i], sizeof(T)), 0)
                            << "element " << i << ": " << +*static_cast<const T *>(a->ElementAt(i)) << ", not "
                            << +expected[i];
                    }
                    a->Release();
                }
            }
        }
    }
}

TEST_P(ScriptArrayTest, NumberSortsAreOrderedAndStable) {
    const double nan = NotANumber();
    const double inf = std::numeric_limits<double>::infinity();
    // The palettes hold the ends of each type's range. An order found by subtracting would
    // overflow on INT32_MIN and INT32_MAX, and an unsigned type sorted as a signed one would put
    // 0x80000000 first.
    CheckNumberSorts<int32_t>(m_engine, "array<int>", {7, -3, 0, 7, INT32_MIN, INT32_MAX, 2});
    CheckNumberSorts<uint32_t>(m_engine, "array<uint>", {7, 0, 0xFFFFFFFFu, 0x80000000u, 2});
    CheckNumberSorts<int8_t>(m_engine, "array<int8>", {5, -128, 127, 0, -1});
    CheckNumberSorts<uint8_t>(m_engine, "array<uint8>", {5, 255, 0, 128});
    CheckNumberSorts<int16_t>(m_engine, "array<int16>", {5, -32768, 32767, 0, -1});
    CheckNumberSorts<uint16_t>(m_engine, "array<uint16>", {5, 65535, 0, 32768});
    // Here 2^40 has zero low 32 bits, and the unsigned list below has 2^32 and 2^63, so comparing
    // only half of the value would put them in the wrong place.
    CheckNumberSorts<int64_t>(m_engine, "array<int64>", {int64_t(1) << 40, -1, INT64_MIN, INT64_MAX, 0, 3});
    CheckNumberSorts<uint64_t>(m_engine, "array<uint64>", {uint64_t(1) << 63, 1, UINT64_MAX, 0, uint64_t(1) << 32});
    CheckNumberSorts<float>(m_engine, "array<float>",
                            {0.0f, -0.0f, float(nan), 1.5f, -float(inf), float(inf), -2.0f, 1e30f});
    CheckNumberSorts<double>(m_engine, "array<double>", {0.0, -0.0, nan, 1.5, -inf, inf, -2.0, 1e300});
    CheckNumberSorts<uint8_t>(m_engine, "array<bool>", {1, 0});  // a bool is one byte, 0 or 1
}

// 400,000 ints: an insertion sort takes minutes over them.
TEST_P(ScriptArrayTest, AHugeSortEnds) {
    asITypeInfo *type = m_engine->GetTypeInfoByDecl("array<int>");
    const asUINT n = 400000;
    zavScriptArray *a = zavScriptArray::CreateWithLength(type, n);
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> expected(n);
    for (asUINT i = 0; i < n; i++) {
        // NextRandom stays below 2^24. The product wraps in 32 bits and spreads the values over
        // the whole range, so that about half of them are negative as signed ints.
        expected[i] = static_cast<int32_t>(NextRandom() * 2654435761u);
        a->StoreElement(i, &expected[i]);
    }
    a->sortDesc();
    // std::sort isn't stable, but equal ints can't be told apart, so the result is the same.
    std::sort(expected.begin(), expected.end(), [](int32_t x, int32_t y) { return y < x; });
    // The elements of a primitive array lie side by side, so the whole storage is compared in one
    // go from the first element.
    ASSERT_EQ(std::memcmp(a->ElementAt(0), expected.data(), sizeof(int32_t) * n), 0);
    a->Release();
}

// Objects with opCmp, by handle (null ones sort first) and by value, in every
// shape and both ways, whole and in part, checked by a script: each range
// ordered, equal keys in the order of their tags (stable), every element
// still there once, and what is outside the range left where it was.
TEST_P(ScriptArrayTest, ObjectSortsAreOrderedAndStable) {
    // key makes the four shapes with equal keys among them: i / 3 gives the same key to three
    // neighbours, and the random shape has 0 to 6 only. In the handle form key 6 is replaced by
    // null, which keyOf reads as -1, below the other keys. The tag is the index at creation, so
    // among equal keys the tags must rise in both directions. verdict looks at neighbours only if
    // both lie in the range, and counts the tags to notice a lost or doubled object.
    const char script[] =
        "class V { int k; int tag; V() {} V(int k_, int t) { k = k_; tag = t; }\n"
        "  int opCmp(const V&in o) const { return k - o.k; } }\n"
        "uint seed = 7;\n"
        "int key(int shape, int i, int n) {\n"
        "  if (shape == 0) { seed = seed * 1664525 + 1013904223; return int((seed >> 8) % 7); }\n"
        "  if (shape == 1) return i / 3;\n"
        "  if (shape == 2) return (n - i) / 3;\n"
        "  return 4; }\n"
        "int keyOf(V@ v) { return v is null ? -1 : v.k; }\n"
        // 0 when right, else what is wrong: 1 order, 2 stability, 3 outside changed, 4 lost or doubled.
        "int verdict(V@[]@ a, V@[]@ before, uint from, uint count, bool asc) {\n"
        "  int[] seen(a.length());\n"
        "  for (uint i = 0; i < a.length(); i++) {\n"
        "    if (a[i] !is null) { if (seen[a[i].tag]++ > 0) return 4; }\n"
        "    if ((i < from || i >= from + count) && a[i] !is before[i]) return 3;\n"
        "    if (i < from || i + 1 >= from + count) continue;\n"
        "    int x = keyOf(a[i]); int y = keyOf(a[i + 1]);\n"
        "    if (asc ? x > y : x < y) return 1;\n"
        "    if (x == y && x >= 0 && a[i].tag > a[i + 1].tag) return 2; }\n"
        "  for (uint i = 0; i < before.length(); i++) { if (before[i] !is null && seen[before[i].tag] != 1) return 4; "
        "}\n"
        "  return 0; }\n"
        "int check(bool byValue, int shape, int n, bool asc, uint from, uint count) {\n"
        "  V@[] made; V[] values;\n"
        "  for (int i = 0; i < n; i++) { int k = key(shape, i, n);\n"
        "    made.insertLast(k == 6 && !byValue ? null : V(k, i)); values.insertLast(V(k, i)); }\n"
        // Held by value, the objects move: handles to them tell where each went.
        "  if (byValue) {\n"
        "    V@[] before; for (int i = 0; i < n; i++) before.insertLast(values[i]);\n"
        "    if (asc) values.sortAsc(from, count); else values.sortDesc(from, count);\n"
        "    V@[] after; for (int i = 0; i < n; i++) after.insertLast(values[i]);\n"
        "    return verdict(after, before, from, count, asc); }\n"
        "  V@[] sorted = made;\n"
        "  if (asc) sorted.sortAsc(from, count); else sorted.sortDesc(from, count);\n"
        "  return verdict(sorted, made, from, count, asc); }\n";
    // Built once for all combinations; the function fetched below stays good as long as no other
    // Build replaces the module.
    ASSERT_TRUE(Build(script));
    asIScriptFunction *check =
        m_engine->GetModule("t")->GetFunctionByDecl("int check(bool, int, int, bool, uint, uint)");
    ASSERT_NE(check, nullptr);
    const char *shapes[] = {"random", "sorted", "reversed", "all equal"};
    const char *faults[] = {"", "out of order", "equal keys out of their order", "outside the range moved",
                            "an element lost or doubled"};
    // One context serves all the calls. Prepare must come before the arguments each time, since it
    // resets them.
    asIScriptContext *ctx = m_engine->CreateContext();
    for (const bool byValue : {false, true}) {
        for (const int n : {2, 17, 300}) {
            for (int shape = 0; shape < 4; shape++) {
                struct Range {
                    int start, count;
                };
                for (const Range range : {Range{0, n}, Range{1, n - 1}, Range{n / 3, n - n / 3 - n / 4}}) {
                    for (const bool ascending : {true, false}) {
                        SCOPED_TRACE(std::string(byValue ? "values " : "handles ") + shapes[shape] + " of " +
                                     std::to_string(n) + ", from " + std::to_string(range.start) + " count " +
                                     std::to_string(range.count) + (ascending ? " asc" : " desc"));
                        ASSERT_GE(ctx->Prepare(check), 0);
                        // The arguments go by position in check's declaration: byValue, shape, n,
                        // asc, from, count. A script bool is one byte, so those two are set as
                        // bytes.
                        ctx->SetArgByte(0, byValue ? 1 : 0);
                        ctx->SetArgDWord(1, asDWORD(shape));
                        ctx->SetArgDWord(2, asDWORD(n));
                        ctx->SetArgByte(3, ascending ? 1 : 0);
                        ctx->SetArgDWord(4, asDWORD(range.start));
                        ctx->SetArgDWord(5, asDWORD(range.count));
                        // The exception's text is asked for only in the exception state; after any
                        // other end there is none to print.
                        ASSERT_EQ(ctx->Execute(), asEXECUTION_FINISHED)
                            << (ctx->GetState() == asEXECUTION_EXCEPTION ? ctx->GetExceptionString() : "");
                        const int verdict = static_cast<int>(ctx->GetReturnDWord());
                        // An answer outside 0 to 4 would read past the end of faults, so the text
                        // falls back to the empty one while the check still fails on the number.
                        EXPECT_EQ(verdict, 0) << faults[verdict < 0 || verdict > 4 ? 0 : verdict];
                    }
                }
            }
        }
    }
    ctx->Release();
}

// Runs each of the tests above twice, and the names end in Native or Generic, so a failure shows
// which registration it belongs to.
INSTANTIATE_TEST_SUITE_P(Registration, ScriptArrayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Generic" : "Native"; });

// Both registrations make the same calls; a refused one would spoil the engine.
TEST(ScriptArrayRegistration, BothFormsAreAcceptedWhole) {
    for (bool generic : {false, true}) {
        SCOPED_TRACE(generic ? "generic" : "native");
        // The count of refused registrations is shared by the whole program, so it starts from
        // zero for each form.
        zavScriptBinder::ResetFailures();
        asIScriptEngine *engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
        generic ? RegisterScriptArrayGeneric(engine) : RegisterScriptArrayNative(engine);
        EXPECT_EQ(zavScriptBinder::Failures(), 0);
        asITypeInfo *type = engine->GetTypeInfoByName("array");
        ASSERT_NE(type, nullptr);
        // An exact number, so that a method left out of one form or registered twice shows at
        // once, even where no script calls it.
        EXPECT_EQ(type->GetMethodCount(), 23u);
        // The length pair sits beside length() as plain methods.
        EXPECT_NE(type->GetMethodByDecl("uint get_length() const"), nullptr);
        EXPECT_NE(type->GetMethodByDecl("void set_length(uint)"), nullptr);
        engine->ShutDownAndRelease();
    }
}

// The generic form is chosen from the library's options, or forced by the
// build option.
TEST(ScriptArrayRegistration, GenericWhenTheLibraryIsBuiltForPortability) {
    struct Case {
        const char *options;
        bool generic;
    };
    // The word must be found anywhere in the list, at its start, between others or standing alone.
    // An empty list and a null pointer both mean native.
    const Case cases[] = {
        {" AS_64BIT_PTR AS_LINUX AS_X64_GCC ", false},
        {" AS_MAX_PORTABILITY AS_64BIT_PTR AS_LINUX ", true},
        {"AS_MAX_PORTABILITY", true},
        {"", false},
        {nullptr, false},
    };
    for (const Case &c : cases) {
#ifdef ZAV_SCRIPT_GENERIC_ARRAY
        // With the build option the options don't matter: even the empty and the null case must
        // choose the generic form.
        EXPECT_TRUE(ScriptArrayUsesGeneric(c.options));
#else
        EXPECT_EQ(ScriptArrayUsesGeneric(c.options), c.generic) << (c.options ? c.options : "(null)");
#endif
    }
}

// A length property cannot sit beside length(): this engine refuses an
// accessor named like a method, so get_length and set_length are plain
// methods.
TEST(ScriptArrayRegistration, LengthIsAMethodWithoutAnAccessorBesideIt) {
    // An engine just for this test, because the refused registration below would spoil it for
    // further use.
    asIScriptEngine *engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    RegisterScriptArrayNative(engine);
    // As a property this accessor would be read as "length", the name that the method already has.
    // The engine answers asNAME_TAKEN, so scripts write a.length() and not a.length.
    EXPECT_EQ(engine->RegisterObjectMethod("array<T>", "uint get_length() const property",
                                           asMETHOD(zavScriptArray, length), asCALL_THISCALL),
              asNAME_TAKEN);
    engine->ShutDownAndRelease();
}

}  // namespace
