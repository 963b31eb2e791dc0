// The script reference lists what an engine has registered, with each
// declaration and its cost, sorted: checked on an engine of a few hand-made
// registrations (one of them a declaration the cost table has a row for).
#include <gtest/gtest.h>

#include <string>

#include "script/scriptReference.h"

namespace {

// The test fills a bare script engine with one or more registrations of each kind, takes the
// reference text made from them, and looks for the expected pieces in that text from front to
// back. The functions and variables here only supply addresses and sizes to register: no script is
// built or run, so none of the functions is called.
struct Point {
    float x, y;
};
void Nothing() {}
int Twice(int v) { return v * 2; }
void PointMethod(Point *) {}
float s_scale = 2.0f;
int s_counter = 0;

TEST(ScriptReference, ListsEveryKindOfRegistrationSorted) {
    asIScriptEngine *engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    ASSERT_NE(engine, nullptr);
    // Registration calls return a negative code on failure, so each is asserted to be at least 0.
    ASSERT_GE(engine->RegisterObjectType("Point", sizeof(Point), asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<Point>()),
              0);
    // y goes in before x, and Zero before Add: the expected text keeps the properties in this
    // order but lists Add first.
    ASSERT_GE(engine->RegisterObjectProperty("Point", "float y", asOFFSET(Point, y)), 0);
    ASSERT_GE(engine->RegisterObjectProperty("Point", "float x", asOFFSET(Point, x)), 0);
    ASSERT_GE(engine->RegisterObjectMethod("Point", "void Zero()", asFUNCTION(PointMethod), asCALL_CDECL_OBJLAST), 0);
    ASSERT_GE(engine->RegisterObjectMethod("Point", "void Add(const Point &in, float = 1)", asFUNCTION(PointMethod),
                                           asCALL_CDECL_OBJLAST),
              0);
    ASSERT_GE(engine->RegisterObjectType("Thing", 0, asOBJ_REF | asOBJ_NOCOUNT), 0);
    ASSERT_GE(engine->RegisterGlobalFunction("int Twice(int)", asFUNCTION(Twice), asCALL_CDECL), 0);
    ASSERT_GE(engine->RegisterGlobalFunction("void Nothing()", asFUNCTION(Nothing), asCALL_CDECL), 0);
    ASSERT_GE(engine->RegisterGlobalProperty("const float SCALE", &s_scale), 0);
    ASSERT_GE(engine->RegisterEnum("Colour"), 0);
    ASSERT_GE(engine->RegisterEnumValue("Colour", "RED", 4), 0);
    // The lower value and earlier name comes second, so the expected table shows that enum values
    // keep their registration order.
    ASSERT_GE(engine->RegisterEnumValue("Colour", "GREEN", -1), 0);
    ASSERT_GE(engine->RegisterFuncdef("void Callback(int)"), 0);
    ASSERT_GE(engine->RegisterTypedef("real", "float"), 0);
    // The namespace holds for every later registration until it is set again, so this second
    // Nothing does not clash with the global one.
    ASSERT_GE(engine->SetDefaultNamespace("Tools"), 0);
    ASSERT_GE(engine->RegisterGlobalFunction("void Nothing()", asFUNCTION(Nothing), asCALL_CDECL), 0);
    ASSERT_GE(engine->RegisterGlobalProperty("int counter", &s_counter), 0);
    // A declaration the cost table has a row for.
    ASSERT_GE(engine->SetDefaultNamespace("Math"), 0);
    ASSERT_GE(engine->RegisterGlobalFunction("float Sqrt(float)", asFUNCTION(Twice), asCALL_CDECL), 0);
    ASSERT_GE(engine->SetDefaultNamespace(""), 0);

    // The std::string holds its own copy, so the text outlives the engine released next.
    const std::string text = ScriptSystem_Reference(engine).c_str();
    engine->ShutDownAndRelease();

    // Functions are ordered by qualified name, not by return type: Math::Sqrt, Nothing,
    // Tools::Nothing, Twice.
    const char *const expected[] = {
        "\n## Global properties\n\nThe objects and constants scripts reach by name:\n\n"
        "- `const float SCALE`\n- `int Tools::counter`\n",
        "\n## Global functions\n\nCalled by name (`Math::Sin(x)`):\n\n"
        "- `float Math::Sqrt(float)` - constant\n- `void Nothing()` - cost not known\n"
        "- `void Tools::Nothing()` - cost not known\n- `int Twice(int)` - cost not known\n",
        "\n## Types\n\n### Point\n\nvalue type, plain data\n\nProperties:\n\n- `float y`\n- `float x`\n\n"
        "Methods:\n\n- `void Add(const Point&in, float = 1)` - cost not known\n- `void Zero()` - cost not known\n\n"
        "### Thing\n\nreference type, handles not counted\n",
        "\n### Colour\n\n| name | value |\n|---|---|\n| `RED` | 4 |\n| `GREEN` | -1 |\n",
        "\n## Function definitions\n\nTypes of function handles:\n\n- `void Callback(int)`\n",
        "\n## Type names\n\nOther names of types:\n\n- `typedef float real`\n",
    };
    size_t at = 0;
    for (const char *part : expected) {
        // Searching from the last match makes a piece that stands too early count as missing,
        // while other text may lie between pieces.
        const size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order:\n" << part << "\nin:\n" << text;
        // After a miss the position stays put, so the remaining pieces are still checked.
        if (found != std::string::npos) {
            at = found;
        }
    }
}

}  // namespace
