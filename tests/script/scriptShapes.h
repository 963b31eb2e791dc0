// Generated scripts of every shape of nesting the script language has, and
// of the flat shapes whose compile time grows faster than their text: for the
// tests of the compile limits, the compile benchmark and the nesting fuzzer.
// Each shape makes the body of a function of a level script (see InGo) with
// a chain of n links; `deepest` is the longest chain the limits let through, by
// their definitions (one level a bracket, a statement head, a further
// assignment or a condition), and `refusal` what a longer one is refused for.
#pragma once

#include <string>
#include <vector>

#include "script/scriptLimits.h"

namespace scriptShapes {

inline std::string Repeat(const std::string &s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; i++) {
        out += s;
    }
    return out;
}

// The globals every shape may use.
inline const char *const GLOBALS =
    "int x = 0;\nint v = 3;\nbool b = true;\nint f(int a) { return a; }\narray<int> list;\n"
    "funcdef void CB();\nvoid call(CB@ cb) { cb(); }\n";

// An if with n else-if branches after it: a chain, not nesting.
inline std::string ElseIfChain(int n) {
    std::string s = "if (v == 0) x = 0;\n";
    for (int i = 1; i <= n; i++) {
        s += "else if (v == " + std::to_string(i) + ") { x = " + std::to_string(i) + "; }\n";
    }
    return s;
}

// Whole scripts whose compile the checker cannot bound: the library's own
// time or memory grows faster than their text. Only the compile in a child
// process (zavScriptSandbox) keeps them from the game.
inline std::string ChainedInterfaces(int n) {
    std::string s = "interface I0 {}\n";
    for (int i = 1; i < n; i++) {
        s += "interface I" + std::to_string(i) + " : I" + std::to_string(i - 1) + " {}\n";
    }
    return s;
}

inline std::string ChainedClasses(int n) {
    std::string s = "class C0 { int v; }\n";
    for (int i = 1; i < n; i++) {
        s += "class C" + std::to_string(i) + " : C" + std::to_string(i - 1) + " { int v" + std::to_string(i) + "; }\n";
    }
    return s;
}

// Each global set up from the next one declared: the compiler orders them.
inline std::string ReversedGlobals(int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        s += "int g" + std::to_string(i) + " = g" + std::to_string(i + 1) + " + 1;\n";
    }
    return s + "int g" + std::to_string(n) + " = 0;\n";
}

// The globals, then functions go0, go1 ... of body each.
inline std::string InGo(const std::string &body, int copies = 1) {
    std::string s = GLOBALS;
    for (int i = 0; i < copies; i++) {
        s += "void go" + std::to_string(i) + "() {\n" + body + "\n}\n";
    }
    return s;
}

struct Shape {
    const char *name;
    std::string (*make)(int n);  // go's body
    int deepest;
    const char *refusal;  // the warning's reason past deepest
    bool builds = true;   // at deepest; else the compiler refuses it
};

constexpr int N = zavScriptLimits::MAX_NESTING;
// go's braces are one level.
constexpr int IN_GO = N - 1;
// A statement's condition in brackets is one more while it is read.
constexpr int HEADS_IN_GO = N - 2;

inline const std::vector<Shape> &Nesting() {
    static const std::vector<Shape> shapes = {
        {"if", [](int n) { return (Repeat("if (b) ", n) + "x++;"); }, HEADS_IN_GO, "nested deeper than"},
        {"if else", [](int n) { return (Repeat("if (b) ", n) + "x++;" + Repeat(" else x--;", n)); }, HEADS_IN_GO,
         "nested deeper than"},
        {"while", [](int n) { return (Repeat("while (v > 1) ", n) + "v--;"); }, HEADS_IN_GO, "nested deeper than"},
        {"for", [](int n) { return (Repeat("for (; v > 1;) ", n) + "v--;"); }, HEADS_IN_GO, "nested deeper than"},
        {"do while", [](int n) { return (Repeat("do ", n) + "v--;" + Repeat(" while (v > 1);", n)); }, HEADS_IN_GO,
         "nested deeper than"},
        // The case's braces; its head's brackets close before the next.
        {"switch", [](int n) { return (Repeat("switch (v) { case 0: ", n) + "x++;" + Repeat(" }", n)); }, IN_GO,
         "brackets nested deeper than"},
        {"block", [](int n) { return (Repeat("{ ", n) + "x++;" + Repeat(" }", n)); }, IN_GO,
         "brackets nested deeper than"},
        // An expression's first assignment nests nothing.
        {"assignment", [](int n) { return ("x = " + Repeat("x = ", n) + "1;"); },
         zavScriptLimits::MAX_CHAINED_ASSIGNMENTS, "assignments chained in one expression"},
        {"compound assignment", [](int n) { return ("x = " + Repeat("x += ", n) + "1;"); },
         zavScriptLimits::MAX_CHAINED_ASSIGNMENTS, "assignments chained in one expression"},
        {"condition",
         [](int n) {
             std::string s = "x = ";
             for (int i = 0; i < n; i++) {
                 s += "v == " + std::to_string(i) + " ? " + std::to_string(i) + " : ";
             }
             return (s + "0;");
         },
         zavScriptLimits::MAX_CONDITIONS, "conditions (?:) nested deeper than"},
        {"condition in the middle", [](int n) { return ("x = " + Repeat("b ? ", n) + "1" + Repeat(" : 0", n) + ";"); },
         zavScriptLimits::MAX_CONDITIONS, "conditions (?:) nested deeper than"},
        {"parentheses", [](int n) { return ("x = " + Repeat("(", n) + "1" + Repeat(")", n) + ";"); }, IN_GO,
         "brackets nested deeper than"},
        {"call", [](int n) { return ("x = " + Repeat("f(", n) + "1" + Repeat(")", n) + ";"); }, IN_GO,
         "brackets nested deeper than"},
        {"cast", [](int n) { return ("x = " + Repeat("int(", n) + "1" + Repeat(")", n) + ";"); }, IN_GO,
         "brackets nested deeper than"},
        {"index", [](int n) { return ("list.resize(1);\nx = " + Repeat("list[", n) + "0" + Repeat("]", n) + ";"); },
         zavScriptLimits::MAX_INDEX_NESTING, "indexes nested deeper than"},
        // An array type's brackets, a level of the type each.
        {"array type", [](int n) { return ("int" + Repeat("[]", n) + " a;"); }, zavScriptLimits::MAX_TYPE_NESTING,
         "types nested deeper than"},
        // Lambdas in lambdas: each body holds the next call.
        {"lambda", [](int n) { return (Repeat("call(function() { ", n) + "x++;" + Repeat(" });", n)); },
         zavScriptLimits::MAX_LAMBDA_NESTING, "lambdas nested deeper than"},
        // Types nested in types: their angle brackets are levels.
        {"template", [](int n) { return (Repeat("array<", n) + "int" + Repeat(">", n) + " a;"); },
         zavScriptLimits::MAX_TYPE_NESTING, "types nested deeper than"},
        // Lists in lists, deeper than the arrays of arrays they are for: the
        // compiler refuses them.
        {"initialisation list",
         [](int n) {
             const int types = n < zavScriptLimits::MAX_TYPE_NESTING ? n : zavScriptLimits::MAX_TYPE_NESTING;
             return (Repeat("array<", types) + "int" + Repeat(">", types) + " a = " + Repeat("{", n) + "1" +
                     Repeat("}", n) + ";");
         },
         IN_GO, "brackets nested deeper than", false},
        {"unary minus", [](int n) { return ("x = " + Repeat("- ", n) + "1;"); }, zavScriptLimits::MAX_OPERATORS,
         "operators in one expression"},
        {"not", [](int n) { return ("b = " + Repeat("!", n) + "b;"); }, zavScriptLimits::MAX_OPERATORS,
         "operators in one expression"},
        {"addition", [](int n) { return ("x = 1" + Repeat(" + 1", n) + ";"); }, zavScriptLimits::MAX_OPERATORS,
         "operators in one expression"},
        {"logical", [](int n) { return ("b = b" + Repeat(" && b", n) + ";"); }, zavScriptLimits::MAX_LOGICAL_OPERATORS,
         "logical operators in one expression"},
        {"logical words", [](int n) { return ("b = b" + Repeat(" or b", n) + ";"); },
         zavScriptLimits::MAX_LOGICAL_OPERATORS, "logical operators in one expression"},
        // Every kind at once: ifs, chained assignments, conditions, calls.
        {"mixed",
         [](int n) {
             const int k = n / 3;
             const int a = zavScriptLimits::MAX_CHAINED_ASSIGNMENTS;
             const int c = zavScriptLimits::MAX_CONDITIONS;
             const int calls = n - k - a - c;
             return (Repeat("if (b) ", k) + "x = " + Repeat("x = ", a) + Repeat("b ? ", c) + Repeat("f(", calls) + "1" +
                     Repeat(")", calls) + Repeat(" : 0", c) + ";");
         },
         IN_GO, "brackets nested deeper than"},
    };
    return shapes;
}

// Flat shapes, bounded by the module's and a function's length: n links
// each, a whole script.
inline std::string ManyFunctions(int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        s += "void f" + std::to_string(i) + "() {}\n";
    }
    return s;
}
inline std::string ManyGlobals(int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        s += "int g" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    return s;
}
inline std::string ManyStatements(int n) { return InGo(Repeat("x++;\n", n)); }
inline std::string ManyLocals(int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        s += "int l" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    return InGo(s);
}
inline std::string ManyCases(int n) {
    std::string s = "switch (v) {\n";
    for (int i = 0; i < n; i++) {
        s += "case " + std::to_string(i) + ": x = " + std::to_string(i) + "; break;\n";
    }
    return InGo(s + "}");
}
inline std::string LongList(int n) {
    std::string s = "array<int> a = {0";
    for (int i = 1; i < n; i++) {
        s += ", " + std::to_string(i);
    }
    return InGo(s + "};");
}

}  // namespace scriptShapes
