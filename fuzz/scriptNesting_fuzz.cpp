// Level scripts of deep and long nesting, made from the input by a generator
// that knows the language's shapes: statements nested without braces (if,
// else, while, for, do, switch, blocks), chained assignments and conditions,
// brackets of calls, casts and indexes, unary and binary operators, template
// types and initialisation lists, each chain up to hundreds of links, mixed
// and repeated over functions. Whatever comes out builds or is refused with a
// warning: never a crash (the build thread's stack), never a stall (the
// limits; libFuzzer's timeout catches one), and the next script builds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "script/scriptSystem.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

// A link of a chain: what opens it and what closes it.
struct Link {
    const char *open;
    const char *close;
};

// Statement links wrap the statement that follows them.
const Link s_statements[] = {
    {"if (b) ", ""},
    {"if (b) ", " else x--;"},
    {"if (v == 0) x = 0; else ", ""},
    {"while (v > 1) ", ""},
    {"for (; v > 1;) ", ""},
    {"do ", " while (v > 1);"},
    {"switch (v) { case 0: ", " }"},
    {"{ ", " }"},
    {"if (b) { ", " } else { x--; }"},
};
// Expression links wrap the expression that follows them.
const Link s_expressions[] = {
    {"x = ", ""},        {"x += ", ""},
    {"(", ")"},          {"f(", ")"},
    {"int(", ")"},       {"b ? ", " : 0"},
    {"- ", ""},          {"~", ""},
    {"1 + ", ""},        {"2 * ", ""},
    {"list[", "]"},      {"v == 0 ? 1 : ", ""},
    {"g(1, ", ")"},      {"(b && ", " > 0 ? 1 : 0)"},
    {"cast<int>(", ")"}, {"(1 << ", ")"},
};

std::string Repeat(const char *s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) {
        out += s;
    }
    return out;
}

// One statement: chains of statement links, then an assignment of chains of
// expression links, or a declaration of nested types and lists.
std::string Statement(FuzzedDataProvider &in) {
    std::string open;
    std::string close;
    const int statementChains = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < statementChains; i++) {
        const Link &link = in.PickValueInArray(s_statements);
        const int n = in.ConsumeIntegralInRange(1, 400);
        open += Repeat(link.open, n);
        close = Repeat(link.close, n) + close;
    }
    std::string inner;
    if (in.ConsumeBool()) {
        std::string value;
        std::string valueClose;
        const int expressionChains = in.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < expressionChains; i++) {
            const Link &link = in.PickValueInArray(s_expressions);
            const int n = in.ConsumeIntegralInRange(1, 400);
            value += Repeat(link.open, n);
            valueClose = Repeat(link.close, n) + valueClose;
        }
        inner = "x = " + value + "1" + valueClose + ";";
    } else {
        const int types = in.ConsumeIntegralInRange(1, 20);
        const int lists = in.ConsumeIntegralInRange(0, 300);
        inner = Repeat("array<", types) + "int" + Repeat(">", types) + " a" + (lists ? " = " : "") +
                Repeat("{", lists) + (lists ? "1" : "") + Repeat("}", lists) + ";";
    }
    return open + inner + close;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    static bool started = [] {
        // No core script: the engine with every registration.
        scriptManager.Init();
        return scriptManager.Engine() != nullptr;
    }();
    Check(started);
    FuzzedDataProvider in(data, size);
    std::string script =
        "int x = 0;\nint v = 3;\nbool b = true;\narray<int> list = {0};\n"
        "int f(int a) { return a; }\nint g(int a, int c) { return a + c; }\n";
    const int functions = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < functions && in.remaining_bytes() > 0; i++) {
        // A function's statements, the same one repeated to make it long.
        const std::string statement = Statement(in);
        const int copies = in.ConsumeIntegralInRange(1, 64);
        script += "void go" + std::to_string(i) + "() {\n";
        for (int c = 0; c < copies; c++) {
            script += statement + "\n";
        }
        script += "}\n";
    }
    try {
        zavFuzzLooseFile("maps/nest.txt", reinterpret_cast<const uint8_t *>(script.data()), script.size());
        const bool loaded = scriptManager.LoadLevelScript("maps/nest.txt");
        Check(zavParser::NumLexers() == 0);
        Check(loaded == (scriptManager.LevelModule() != nullptr));
        scriptManager.ClearLevelScript();
        // Refused or not, the next one builds.
        const char *plain = "int n = 0;\n$script 1 { n++; }\n";
        zavFuzzLooseFile("maps/nest.txt", reinterpret_cast<const uint8_t *>(plain), std::strlen(plain));
        Check(scriptManager.LoadLevelScript("maps/nest.txt"));
        scriptManager.ClearLevelScript();
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // nothing a script holds may end the program
    }
    zavPurge(&g_heapAuto);
    return 0;
}
