// The math value types zVec3, zQuat and zAngle and the namespace Math, as
// scripts see them.
#include <cmath>
#include <cstring>

#include "math/mathlib.h"
#include "script/scriptString.h"
#include "scriptFixtures.h"

namespace {

// Compiles and runs small script snippets, then compares the outcome with the same operation done
// natively or with a number worked out by hand. Expressions go through Eval or EvalInt, which wrap
// them in a run function and read the return value from the context. Statements go through Run,
// which declares globals v, q, a and f for the snippet to fill; V, Q, A and F then read them from
// the module, so they mean something only after a Run. Exec reports success as an empty string,
// and the tests compare its text for errors too. Tests of random numbers reseed the shared
// generator before each side.
class ScriptMath : public ScriptRunTest {
protected:
    ScriptMath() : ScriptRunTest("m") {}

    // The value of "float run() { return <expression>; }".
    float Eval(const std::string &expression) {
        const std::string text = "float run() { return " + expression + "; }";
        // A failed run is reported but does not stop here: the fatal ASSERT form needs a void
        // function, and this one must return a value. The return value read below is then
        // meaningless, so the first failure message is the one to trust.
        EXPECT_EQ(Exec(text, "float run()"), "") << expression;
        return m_ctx->GetReturnFloat();
    }
    int EvalInt(const std::string &expression) {
        const std::string text = "int run() { return " + expression + "; }";
        EXPECT_EQ(Exec(text, "int run()"), "") << expression;
        // The context hands back the raw 32 bits as unsigned; the cast restores the sign of a
        // negative result.
        return static_cast<int>(m_ctx->GetReturnDWord());
    }

    // Runs body inside "void run()" with a global zVec3 v, zQuat q, zAngle a.
    void Run(const std::string &body) {
        const std::string text = "zVec3 v; zQuat q; zAngle a; float f;\nvoid run() {\n" + body + "\n}\n";
        // ASSERT leaves only this helper, not the calling test. After a failed snippet the caller
        // still goes on to read the globals, so further mismatches may follow the real error.
        ASSERT_EQ(Exec(text, "void run()"), "") << body;
    }
    zavVec3 V() { return Global<zavVec3>(RunModule(), "v"); }
    zavQuat Q() { return Global<zavQuat>(RunModule(), "q"); }
    float A() { return static_cast<float>(Global<zavAngle>(RunModule(), "a")); }
    float F() { return Global<float>(RunModule(), "f"); }
};

// Compares each component within gtest's four units in the last place. The snippet passed as what
// is printed on failure, which tells apart the rows of a table sharing one call.
void ExpectVec(const zavVec3 &v, float x, float y, float z, const std::string &what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

TEST_F(ScriptMath, VectorConstructionAndArithmeticMatchTheEngines) {
    struct Case {
        const char *body;
        zavVec3 expected;
    };
    // The two curve rows start at the origin with t = 0.5. CubicCurve takes one control point:
    // 0.25 * 4 = 1 from the target and 0.5 * 4 = 2 from the control. QuadraticCurve takes two:
    // 0.125 * 8 = 1 from the target and 0.375 * 8 = 3 from each control.
    const Case cases[] = {
        {"v = zVec3();", {0, 0, 0}},
        {"v = zVec3(1, 2, 3);", {1, 2, 3}},
        {"zVec3 w(4, 5, 6); v = zVec3(w);", {4, 5, 6}},
        {"v = zVec3(1, 2, 3) + zVec3(1, 1, 1);", {2, 3, 4}},
        {"v = zVec3(1, 2, 3) - zVec3(1, 1, 1);", {0, 1, 2}},
        {"v = -zVec3(1, -2, 3);", {-1, 2, -3}},
        {"v = zVec3(1, 2, 3) * zVec3(2, 3, 4);", {2, 6, 12}},
        {"v = zVec3(2, 6, 12) / zVec3(2, 3, 4);", {1, 2, 3}},
        {"v = zVec3(1, 2, 3) * 2.0f;", {2, 4, 6}},
        {"v = zVec3(2, 4, 6) / 2.0f;", {1, 2, 3}},
        {"v.Set(1, 2, 3); v += zVec3(1, 1, 1); v -= zVec3(0, 0, 1);", {2, 3, 3}},
        {"v.Set(1, 2, 3); v *= zVec3(2, 2, 2); v /= zVec3(1, 2, 3);", {2, 2, 2}},
        {"v.Set(1, 2, 3); v *= 3.0f;", {3, 6, 9}},
        {"v.Set(1, 2, 3); v.Clear();", {0, 0, 0}},
        {"v = zVec3(1, 0, 0).Cross(zVec3(0, 1, 0));", {0, 0, 1}},
        {"v.x = 7; v.y = 8; v.z = 9;", {7, 8, 9}},
        // Lerp: the const form makes a new vector, the other moves in place.
        {"zVec3 from(0, 0, 0); v = from.Lerp(zVec3(10, 20, 30), 0.5f);", {5, 10, 15}},
        {"v.Set(0, 0, 0); v.Lerp(zVec3(10, 20, 30), 0.25f);", {2.5f, 5, 7.5f}},
        {"v.Set(0, 0, 0); v.CubicCurve(zVec3(4, 0, 0), 0.5f, zVec3(0, 4, 0));", {1, 2, 0}},
        {"v.Set(0, 0, 0); v.QuadraticCurve(zVec3(8, 0, 0), 0.5f, zVec3(0, 8, 0), zVec3(0, 0, 8));", {1, 3, 3}},
        {"v = zVec3(1, 2, 3); v = v;", {1, 2, 3}},
        {"v = Math::vecZero;", {0, 0, 0}},
    };
    for (const Case &c : cases) {
        Run(c.body);
        ExpectVec(V(), c.expected.x, c.expected.y, c.expected.z, c.body);
    }
}

TEST_F(ScriptMath, VectorDotLengthAndDistanceMatchTheEngines) {
    struct Case {
        const char *expression;
        float expected;
    };
    // The length is exactly 13, as 9 + 16 + 144 = 169. The distance rows use (1, 1, 1) and (4, 5,
    // 13), which differ by this same vector and so share its results.
    const zavVec3 three(3, 4, 12);
    const Case cases[] = {
        {"zVec3(1, 2, 3).Dot(zVec3(4, 5, 6))", 32},
        {"zVec3(3, 4, 12).UnitSq()", 169},
        {"zVec3(3, 4, 12).Unit()", three.Unit()},
        {"zVec3(1, 1, 1).DistanceSq(zVec3(4, 5, 13))", 169},
        {"zVec3(1, 1, 1).Distance(zVec3(4, 5, 13))", three.Unit()},
        {"zVec3(3, 4, 12).Normalize().x", zavVec3(three).Normalize().x},
        {"zVec3(1, 0, 0).ToYaw()", zavMath::halfPi},
        {"zVec3(0, 0, 5).ToYaw()", 0},
        {"zVec3(0, 0, 5).ToPitch()", zavMath::halfPi},
        {"zVec3(0, 0, -5).ToPitch()", -zavMath::halfPi},
        {"zVec3(0, 1, 1).ToPitch()", zavVec3(0, 1, 1).ToPitch()},
        {"zVec3(7, 8, 9)[0] + zVec3(7, 8, 9)[2]", 16},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(Eval(c.expression), c.expected) << c.expression;
    }
    // The const form of opIndex.
    ASSERT_EQ(
        Exec("float at(const zVec3 &in c) { return c[1]; } float run() { return at(zVec3(1, 2, 3)); }", "float run()"),
        "");
    EXPECT_FLOAT_EQ(m_ctx->GetReturnFloat(), 2);
}

TEST_F(ScriptMath, VectorIndexAboveTwoRaisesAScriptException) {
    EXPECT_EQ(Exec("float run() { zVec3 v(1, 2, 3); return v[3]; }", "float run()"), "Vector index out of range");
    // uint(-1) is 4294967295, the far end of the index range. A check that took the index as
    // signed would see -1 and let it past a test for "above two" alone.
    EXPECT_EQ(Exec("float run() { zVec3 v(1, 2, 3); return v[uint(-1)]; }", "float run()"),
              "Vector index out of range");
}

TEST_F(ScriptMath, VectorRandomizeDrawsFromTheSharedGenerator) {
    zavMath::SetSeed(77);
    Run("v.Set(1, 2, 3); v.Randomize(0.5f);");
    // Seeding again replays the same draws. Without it the native call would carry on where the
    // script stopped and get other numbers.
    zavMath::SetSeed(77);
    zavVec3 expected(1, 2, 3);
    expected.Randomize(0.5f);
    ExpectVec(V(), expected.x, expected.y, expected.z, "Randomize");
}

TEST_F(ScriptMath, VectorToString) {
    asIScriptModule *module = nullptr;
    // Built by hand because the result is a zStr global, which the text made by Run does not
    // declare. The expected string is what BuildModule returns when nothing fatal happened.
    ASSERT_EQ(BuildModule("m", "zStr r; void run() { r = zVec3(1.5f, -2, 0).ToString(); }", &module),
              "<no fatal error>");
    m_ctx->Prepare(module->GetFunctionByDecl("void run()"));
    ASSERT_EQ(m_ctx->Execute(), asEXECUTION_FINISHED);
    EXPECT_STREQ(Global<zavScriptString>(module, "r").c_str(), "1.500000 -2.000000 0.000000");
}

TEST_F(ScriptMath, QuaternionOperationsMatchTheEngines) {
    // Sine and cosine of 45 degrees, the half angle of the quarter turn checked at the end of the
    // test.
    const float half = std::sqrt(0.5f);
    struct Case {
        const char *body;
        zavQuat expected;
    };
    const zavQuat axis(1.0f, zavVec3(0, 0, 2));
    // Four floats mean different things on the two sides: here they are x, y, z, w, while
    // zQuat(...) in a script takes an angle and then an axis. That is why the product row sets its
    // script quaternions member by member.
    const zavQuat a(0.1f, 0.2f, 0.3f, 0.9f), b(0.5f, -0.1f, 0.2f, 0.8f);
    const Case cases[] = {
        {"q = zQuat();", {0, 0, 0, 1}},
        {"q = zQuat(Math::pi, 0, 0, 1);", zavQuat(zavMath::pi, zavVec3(0, 0, 1))},
        // The axis is not normalised.
        {"q = zQuat(1.0f, zVec3(0, 0, 2));", axis},
        {"q = zQuat(1.0f, 0, 0, 2);", axis},
        {"zQuat r(0.1f, 0.2f, 0.3f, 0.4f); q = zQuat(r);", zavQuat(0.1f, zavVec3(0.2f, 0.3f, 0.4f))},
        {"q.x = 1; q.y = 2; q.z = 3; q.w = 4; q = q + q - zQuat();", {2, 4, 6, 7}},
        {"q.x = 0.1f; q.y = 0.2f; q.z = 0.3f; q.w = 0.9f; zQuat o; o.x = 0.5f; o.y = -0.1f; o.z = 0.2f;"
         " o.w = 0.8f; q = q * o;",
         a * b},
        {"q.x = 0; q.y = 0; q.z = 3; q.w = 4; q.Normalize();", zavQuat(0, 0, 3, 4).Normalize()},
        {"q = zVec3(0, 5, 0).ToQuat();", zavVec3(0, 5, 0).ToQuat()},
        {"q = zVec3(1, 0, 0).ToQuaternion();", zavVec3(1, 0, 0).ToQuat()},
        {"q = zVec3().ToQuat();", {0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        Run(c.body);
        const zavQuat q = Q();
        EXPECT_FLOAT_EQ(q.x, c.expected.x) << c.body;
        EXPECT_FLOAT_EQ(q.y, c.expected.y) << c.body;
        EXPECT_FLOAT_EQ(q.z, c.expected.z) << c.body;
        EXPECT_FLOAT_EQ(q.w, c.expected.w) << c.body;
    }
    // (angle, axis): sin and cos of the half angle.
    Run("q = zQuat(Math::pi * 0.5f, 0, 0, 1);");
    EXPECT_NEAR(Q().z, half, 1e-6f);
    EXPECT_NEAR(Q().w, half, 1e-6f);
}

TEST_F(ScriptMath, VectorsRotatedByQuaternions) {
    const zavQuat q(zavMath::halfPi, zavVec3(0, 0, 1));
    // The expected vector comes from the engine, so the next two checks show only that the script
    // agrees with it, both for the product and for the in-place form.
    const zavVec3 once = zavVec3(1, 2, 3) * q;
    Run("v = zVec3(1, 2, 3) * zQuat(Math::pi * 0.5f, 0, 0, 1);");
    ExpectVec(V(), once.x, once.y, once.z, "opMul");
    Run("v.Set(1, 2, 3); v *= zQuat(Math::pi * 0.5f, 0, 0, 1);");
    ExpectVec(V(), once.x, once.y, once.z, "opMulAssign");
    // ToQuat turns the forward axis onto the vector.
    Run("zVec3 d(3, 4, 0); d.Normalize(); v = zVec3(0, 1, 0) * d.ToQuat();");
    // This one fixes the direction independently of the engine: (3, 4, 0) has length 5, so the
    // forward axis (0, 1, 0) must land on (0.6, 0.8, 0).
    EXPECT_NEAR(V().x, 0.6f, 1e-3f);
    EXPECT_NEAR(V().y, 0.8f, 1e-3f);
}

TEST_F(ScriptMath, AnglesWrapAndConvertAsInTheEngine) {
    const float pi = zavMath::pi;
    struct Case {
        const char *body;
        float expected;
    };
    // Angles wrap by whole turns, so 4.0 becomes 4 - 2 * pi, about -2.283, while pi and -pi both
    // stay as they are. Expected values repeat the order of the wraps, since a different order can
    // round differently.
    const Case cases[] = {
        {"a = zAngle();", 0},
        {"a = zAngle(1.0f);", 1},
        {"a = 4 * Math::pi + 0.5f;", 0.5f},
        {"a = -Math::pi;", -pi},
        {"a = Math::pi;", pi},
        {"a = zAngle(3.0f) + 1.0f;", zavAngle::Wrap(4.0f)},
        {"a = zAngle(3.0f) + zAngle(1.0f);", zavAngle::Wrap(4.0f)},
        {"a = zAngle(-3.0f) - 1.0f;", zavAngle::Wrap(-4.0f)},
        {"a = zAngle(-3.0f) - zAngle(1.0f);", zavAngle::Wrap(-4.0f)},
        // The float is wrapped before the difference.
        {"a = zAngle(0.5f) - (2 * Math::pi + 0.25f);", zavAngle::Wrap(0.5f - zavAngle::Wrap(2 * pi + 0.25f))},
        {"a = 3.0f; a += 1.0f;", zavAngle::Wrap(4.0f)},
        {"a = 3.0f; a += zAngle(1.0f);", zavAngle::Wrap(4.0f)},
        {"a = -3.0f; a -= 1.0f;", zavAngle::Wrap(-4.0f)},
        {"zAngle one(1.0f); a = -3.0f; a -= one;", zavAngle::Wrap(-4.0f)},
        {"a = -zAngle(Math::pi);", -pi},
        {"zAngle b(2.0f); a = b;", 2},
        {"zAngle b(2.0f); a = zAngle(b);", 2},
    };
    for (const Case &c : cases) {
        Run(c.body);
        EXPECT_FLOAT_EQ(A(), c.expected) << c.body;
    }
}

TEST_F(ScriptMath, AngleDifferencesAndConversion) {
    const zavAngle three(3.0f);
    struct Case {
        const char *expression;
        float expected;
    };
    // 3 and -3 are 6 apart by plain subtraction but only about 0.283 apart around the circle, so
    // these inputs tell the two readings apart.
    const Case cases[] = {
        {"zAngle(3.0f).Diff(-3.0f)", three.Diff(-3.0f)},
        {"zAngle(3.0f).Diff(zAngle(-3.0f))", three.Diff(zavAngle(-3.0f))},
        {"zAngle(3.0f).Interpolate(-3.0f, 0.5f)", three.Interpolate(-3.0f, 0.5f)},
        // Implicit conversion to float.
        {"zAngle(0.5f) * 2.0f", 1.0f},
        {"Math::Sin(zAngle(0.5f))", zavMath::Sin(0.5f)},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(Eval(c.expression), c.expected) << c.expression;
    }
    // Interpolate leaves the angle itself as it was.
    Run("a = 3.0f; f = a.Interpolate(-3.0f, 0.5f);");
    EXPECT_FLOAT_EQ(A(), 3.0f);
}

TEST_F(ScriptMath, MathNamespaceFunctionsMatchTheEngines) {
    struct Case {
        const char *expression;
        float expected;
    };
    // IncMax adds a step and caps the magnitude: 9 + 3 stops at 10, and -9 - 3 at -10. NLerp adds
    // its second argument up to the third: 1 + 0.5 = 1.5, but 2.8 + 0.5 stops at 3. ACos(-2.0f)
    // gives pi, so input below -1 counts as -1 and yields no NaN.
    const Case cases[] = {
        {"Math::Sin(0.5f)", zavMath::Sin(0.5f)},
        {"Math::Cos(0.5f)", zavMath::Cos(0.5f)},
        {"Math::Tan(0.5f)", zavMath::Tan(0.5f)},
        {"Math::ATan2(1.0f, 2.0f)", zavMath::ATan2(1.0f, 2.0f)},
        {"Math::Fabs(-2.5f)", 2.5f},
        {"Math::ACos(0.3f)", zavMath::ACos(0.3f)},
        {"Math::ACos(-2.0f)", zavMath::pi},
        {"Math::ACos(1.0f)", 0},
        {"Math::Sqrt(16.0f)", zavMath::Sqrt(16.0f)},
        {"Math::Sqrt(0.0f)", 0},
        {"Math::Ceil(1.2f)", 2},
        {"Math::Floor(-1.2f)", -2},
        {"Math::Log(1.0f)", 0},
        {"Math::Pow(2.0f, 10.0f)", 1024},
        {"Math::Deg2Rad(180.0f)", 180.0f * 0.0174532924f},
        {"Math::Rad2Deg(1.0f)", 57.2957764f},
        {"Math::InvSqrt(4.0f)", zavMath::InvSqrt(4.0f)},
        {"Math::IncMax(9.0f, 3.0f, 10.0f)", 10},
        {"Math::IncMax(-9.0f, -3.0f, 10.0f)", -10},
        {"Math::NLerp(1.0f, 0.5f, 3.0f)", 1.5f},
        {"Math::NLerp(2.8f, 0.5f, 3.0f)", 3},
        {"Math::Lerp(2.0f, 4.0f, 0.25f)", 2.5f},
        {"Math::CosTween(0.0f)", 0},
        {"Math::CosTween(1.0f)", 1},
        {"Math::CosTween(0.5f)", 0.5f - 0.5f * zavMath::Cos(zavMath::pi * 0.5f)},
        {"Math::CosArc(0.0f)", 0},
        {"Math::CosArc(0.5f)", 1},
        {"Math::pi", 3.14159274f},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(Eval(c.expression), c.expected) << c.expression;
    }
    // Kept out of the table because EXPECT_FLOAT_EQ allows almost no error around zero, and
    // rounding in the cosine may leave a tiny remainder.
    EXPECT_NEAR(Eval("Math::CosArc(1.0f)"), 0.0f, 1e-6f);
    EXPECT_EQ(EvalInt("Math::Abs(-5) * 10 + Math::Abs(3)"), 53);
    // Compares the exact bits, where the table row for pi would accept a neighbouring float.
    EXPECT_EQ(zavMath::FloatBits(Eval("Math::pi")), 0x40490FDBu);
}

TEST_F(ScriptMath, ConstantsCannotBeWritten) {
    // Any non-empty result counts as a refusal, so the test does not depend on the compiler's
    // wording. The second line tries a member of a const object, not the object itself.
    EXPECT_NE(Exec("void run() { Math::pi = 3.0f; }", "void run()"), "");
    EXPECT_NE(Exec("void run() { Math::vecZero.x = 1.0f; }", "void run()"), "");
    EXPECT_FLOAT_EQ(Eval("Math::pi"), 3.14159274f);
}

TEST_F(ScriptMath, RandomNumbersAdvanceTheSharedSeed) {
    struct Case {
        const char *expression;
        // Each lambda captures nothing and so converts to a plain function pointer. Float draws
        // are scaled before truncation to int, so that one integer comparison still sees their
        // leading digits.
        int (*expected)();
    };
    const Case cases[] = {
        {"Math::Rand()", [] { return zavMath::Rand(); }},
        {"int(Math::RandByte())", [] { return static_cast<int>(zavMath::RandByte()); }},
        {"Math::RandMax(7)", [] { return zavMath::RandMax(7); }},
        {"int(Math::RandFloat() * 1000000)", [] { return static_cast<int>(zavMath::RandFloat() * 1000000); }},
        {"int(Math::RandCFloat() * 10000)", [] { return static_cast<int>(zavMath::RandCFloat() * 10000); }},
        {"int(Math::RandRange(10.0f, 20.0f) * 1000)",
         [] { return static_cast<int>(zavMath::RandRange(10.0f, 20.0f) * 1000); }},
    };
    for (const Case &c : cases) {
        zavMath::SetSeed(1234);
        const int expected = c.expected();
        const uint32_t after = zavMath::GetSeed();
        zavMath::SetSeed(1234);
        EXPECT_EQ(EvalInt(c.expression), expected) << c.expression;
        // An equal seed afterwards shows that the script made the same number of draws. It also
        // means that building and running the snippet must not touch the generator.
        EXPECT_EQ(zavMath::GetSeed(), after) << c.expression;
    }
    // RandMax(0) draws nothing.
    zavMath::SetSeed(99);
    const uint32_t before = zavMath::GetSeed();
    EXPECT_EQ(EvalInt("Math::RandMax(0)"), 0);
    EXPECT_EQ(zavMath::GetSeed(), before);
    // SysRand is the C library's and leaves the engine seed alone.
    EXPECT_GE(EvalInt("Math::SysRand()"), 0);
    EXPECT_EQ(zavMath::GetSeed(), before);
}

TEST_F(ScriptMath, ClampOfAnOutReference) {
    // The engine's own clamp: the minimum is tested first.
    float x = 5.0f;
    zavMath::Clamp(x, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(x, 1.0f);
    x = 0.0f;
    // Crossed bounds reveal the order: 0 is raised to 2, then cut to 1. Testing the maximum first,
    // or stopping after the first hit, would give 2.
    zavMath::Clamp(x, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(x, 1.0f);
    // "float &out" hands the function a fresh temporary, not the script's
    // value: the script variable only ever receives a value in [min, max].
    // What the temporary holds is not the script's value, so only a range of
    // one value fixes the result exactly; the script's own 5 never comes back.
    struct {
        const char *script;
        float expected;
    } const cases[] = {
        {"f = 5.0f; Math::Clamp(f, 2.0f, 2.0f);", 2.0f},
        {"f = 5.0f; Math::Clamp(f, -3.0f, -3.0f);", -3.0f},
        {"f = -1.0f; Math::Clamp(f, 0.5f, 0.5f);", 0.5f},
    };
    for (const auto &c : cases) {
        Run(c.script);
        EXPECT_FLOAT_EQ(F(), c.expected) << c.script;
    }
    Run("f = 5.0f; Math::Clamp(f, 2.0f, 3.0f);");
    EXPECT_GE(F(), 2.0f);
    EXPECT_LE(F(), 3.0f);
}

// Whatever the out temporary holds, a NaN included, the registered clamp
// leaves a value in range.
TEST_F(ScriptMath, ClampOfAnyTemporaryEndsInRange) {
    Engine()->SetDefaultNamespace("Math");
    asIScriptFunction *clamp = Engine()->GetGlobalFunctionByDecl("void Clamp(float &out, const float, const float)");
    // Lookups by declaration search the default namespace, so it goes back to global before the
    // ASSERT, which could otherwise leave the test with Math still selected.
    Engine()->SetDefaultNamespace("");
    ASSERT_NE(clamp, nullptr);
    // Every comparison with a NaN is false, so a clamp made only of "below min" and "above max"
    // tests would pass it through unchanged.
    const float cases[][3] = {
        // held, min, max
        {std::nanf(""), 2.0f, 3.0f}, {-std::nanf(""), 2.0f, 3.0f}, {5.0f, 2.0f, 3.0f},
        {-1.0f, 2.0f, 3.0f},         {2.5f, 2.0f, 3.0f},           {std::nanf(""), -3.0f, -3.0f},
    };
    for (const auto &c : cases) {
        float held = c[0];
        m_ctx->Prepare(clamp);
        // Calling the registered function directly puts held in place of the temporary a script
        // call would make, so the test decides what the function finds there.
        m_ctx->SetArgAddress(0, &held);
        m_ctx->SetArgFloat(1, c[1]);
        m_ctx->SetArgFloat(2, c[2]);
        ASSERT_EQ(m_ctx->Execute(), asEXECUTION_FINISHED);
        // Written as two positive comparisons so that a NaN left in held fails both; asking
        // whether it lies outside the range would let it pass.
        EXPECT_TRUE(held >= c[1] && held <= c[2])
            << "held " << c[0] << " in [" << c[1] << ", " << c[2] << "] gave " << held;
    }
}

}  // namespace
