// The math value types zVec3, zQuat and zAngle, and the namespace Math.
#include <cstdlib>

#include "math/mathlib.h"
#include "script/objectTypes.h"
#include "script/scriptString.h"

namespace {

// --- zVec3 ---

void Vec3_Construct(void *memory) {
    // Placement new builds the vector in storage the script engine has already set aside, so
    // nothing is allocated here and nothing here may free it. A null pointer is left alone, since
    // constructing at a null address would write through it.
    if (memory) {
        new (memory) zavVec3();
    }
}

// The script's arguments come first and the object's memory last, because the constructor is
// registered with asCALL_CDECL_OBJLAST. Moving memory to the front would need
// asCALL_CDECL_OBJFIRST in the registration as well, or the floats and the pointer would be read
// from the wrong places.
void Vec3_ConstructXYZ(float x, float y, float z, void *memory) {
    if (memory) {
        new (memory) zavVec3(x, y, z);
    }
}

// The text is made as a zavStr and then wrapped in the script's own string type, which is what the
// registered return type zStr has to receive.
zavScriptString Vec3_ToString(const zavVec3 &v) { return zavScriptString(v.ToString<zavStr>()); }

// A script must not be able to stop the program with a bad index.
float Vec3_Index(asUINT index, const zavVec3 &v) {
    // The index is unsigned, so this one test covers both ends: 0, 1 and 2 pass, 3 fails, and a
    // script's -1 arrives as 4294967295 and fails too.
    if (index > 2) {
        // There is an active context only while a script is running on this thread. Without one
        // there is nowhere to raise the exception, and the caller just gets the zero below.
        if (asIScriptContext *ctx = asGetActiveContext()) {
            ctx->SetException("Vector index out of range");
        }
        // SetException does not leave this function, it only marks the context, so the return is
        // needed to keep the bad index from reaching the read below. The script is stopped by the
        // exception and does not go on with the zero.
        return 0.0f;
    }
    // Counts floats on from x, so index 1 reads y and index 2 reads z. This holds only while
    // zavVec3 keeps x, y and z next to one another in that order.
    return (&v.x)[index];
}

// --- zQuat ---

void Quat_Construct(void *memory) {
    if (memory) {
        new (memory) zavQuat();
    }
}

// The three axis components are gathered into a vector and given to the same zavQuat constructor
// that Quat_ConstructAxisVector uses, so both script forms give the same rotation for the same
// axis.
void Quat_ConstructAxisAngle(float angle, float ax, float ay, float az, void *memory) {
    if (memory) {
        new (memory) zavQuat(angle, zavVec3(ax, ay, az));
    }
}

void Quat_ConstructAxisVector(float angle, const zavVec3 &axis, void *memory) {
    if (memory) {
        new (memory) zavQuat(angle, axis);
    }
}

// --- zAngle ---

void Angle_Construct(void *memory) {
    if (memory) {
        new (memory) zavAngle();
    }
}

void Angle_ConstructFloat(float value, void *memory) {
    if (memory) {
        new (memory) zavAngle(value);
    }
}

// The float is wrapped before it is taken away.
zavAngle Angle_SubFloat(float value, const zavAngle &self) {
    // The order of the parameters is not the order of the subtraction: value stands first only
    // because the object comes last in this calling convention. The script's a - f is computed as
    // self minus value, and the difference goes through zavAngle's float constructor.
    return zavAngle(static_cast<float>(self) - zavAngle::Wrap(value));
}

// --- Math ---

// Read-only storage; scripts see it as a constant.
const float s_pi = zavMath::pi;

// Gives 0 to RAND_MAX, a bound that differs between platforms. The sequence is the C library's,
// shared with whatever else in the program calls std::rand or std::srand.
int Math_SysRand() { return std::rand(); }

// t is not held to 0 to 1: from 10 to 20, t = 0.25 gives 12.5 and t = 1.5 runs on to 25. At t = 1
// rounding may leave the result slightly off b when a and b differ much in size.
float Math_Lerp(float a, float b, float t) { return a + (b - a) * t; }

// "float &out" hands over an uninitialised temporary, which may hold a NaN
// that the engine's clamp would pass through: anything not at least the
// minimum becomes the minimum, so the script always gets a value in range.
void Math_ClampOut(float &x, float min, float max) {
    // The test is written as a negation on purpose. Every comparison with a NaN is false, so x <
    // min would let one through and x > max would not catch it either, while !(x >= min) is true
    // for it.
    if (!(x >= min)) {
        x = min;
    } else if (x > max) {
        x = max;
    }
}

// Eases from 0 to 1 with no slope at either end: x = 0 gives 0.5 - 0.5 = 0, x = 0.5 gives 0.5, and
// x = 1 gives 0.5 + 0.5 = 1. x is not clamped, so past 1 the value falls again and is back at 0
// for x = 2.
float Math_CosTween(float x) { return 0.5f - 0.5f * zavMath::Cos(zavMath::pi * x); }

// Goes up and back down over one unit of x, as 360 degrees are a full turn of the cosine: 0 at x =
// 0, 0.5 at 0.25, 1 at 0.5, and 0 again at 1. It repeats for each further unit.
float Math_CosArc(float x) { return (1.0f - zavMath::Cos(x * zavMath::Deg2Rad(360.0f))) * 0.5f; }

}  // namespace

// Has to run before RegisterQuaternionType and RegisterMathFunctions, which both name zVec3 in
// their declarations. The string type zStr must be known by now, because ToString returns it. The
// members that need zQuat are left to RegisterQuaternionType, as that type does not exist yet.
void RegisterVectorType() {
    zavScriptBinder b;
    // The size and the offsets below are taken from the C++ class, so scripts work on the very
    // same layout. The flags describe plain data made of floats, and a member of another kind in
    // zavVec3 would make that untrue.
    b.ObjectType("zVec3", sizeof(zavVec3), zavScriptTypeFlags<zavVec3>(STK_POD_FLOATS));
    b.Property("zVec3", "float x", asOFFSET(zavVec3, x));
    b.Property("zVec3", "float y", asOFFSET(zavVec3, y));
    b.Property("zVec3", "float z", asOFFSET(zavVec3, z));
    b.Behaviour("zVec3", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Vec3_Construct), asCALL_CDECL_OBJLAST);
    b.Behaviour("zVec3", asBEHAVE_CONSTRUCT, "void f(float, float, float)", asFUNCTION(Vec3_ConstructXYZ),
                asCALL_CDECL_OBJLAST);
    b.Behaviour("zVec3", asBEHAVE_CONSTRUCT, "void f(const zVec3 &in)", asFUNCTION(zavScriptCopyConstruct<zavVec3>),
                asCALL_CDECL_OBJLAST);
    b.Method("zVec3", "zVec3 &Normalize(void)", asMETHOD(zavVec3, Normalize));
    b.Method("zVec3", "zVec3 Cross(const zVec3 &in) const", asMETHOD(zavVec3, Cross));
    b.Method("zVec3", "float Dot(const zVec3 &in) const", asMETHOD(zavVec3, Dot));
    b.Method("zVec3", "float Unit(void) const", asMETHOD(zavVec3, Unit));
    b.Method("zVec3", "float UnitSq(void) const", asMETHOD(zavVec3, UnitSq));
    b.Method("zVec3", "float Distance(const zVec3 &in) const", asMETHOD(zavVec3, Distance));
    b.Method("zVec3", "float DistanceSq(const zVec3 &in) const", asMETHOD(zavVec3, DistanceSq));
    b.MethodConv("zVec3", "zStr ToString(void)", asFUNCTION(Vec3_ToString), asCALL_CDECL_OBJLAST);
    b.Method("zVec3", "float ToYaw(void)", asMETHOD(zavVec3, ToYaw));
    b.Method("zVec3", "float ToPitch(void)", asMETHOD(zavVec3, ToPitch));
    b.Method("zVec3", "void Clear(void)", asMETHOD(zavVec3, Clear));
    b.Method("zVec3", "void Set(const float, const float, const float)", asMETHOD(zavVec3, Set));
    // Two C++ methods share one script name and are told apart by const. This one leaves the
    // vector as it is and answers a new one; the next changes the vector itself and is the one a
    // writable vector gets.
    b.Method("zVec3", "zVec3 Lerp(const zVec3 &in, const float) const", asMETHOD(zavVec3, Lerped));
    b.Method("zVec3", "zVec3 &Lerp(const zVec3 &in, const float)", asMETHOD(zavVec3, Lerp));
    b.Method("zVec3", "zVec3 &Randomize(const float)", asMETHOD(zavVec3, Randomize));
    // As v is both the start and the result, a script that steps t along one curve must begin each
    // call from a fresh copy of the start. With start 0, control 4, end 0 and t = 0.5, a component
    // becomes 0 + 4 * 0.5 + 0 = 2, halfway to the control point.
    b.Method("zVec3", "zVec3 &CubicCurve(const zVec3 &in, const float, const zVec3 &in)", asMETHOD(zavVec3, CubicCurve),
             "v.CubicCurve(end, t, control) sets v itself, and answers it, to the point at t (0 to 1) of the "
             "quadratic Bezier curve from v to end drawn toward control (which it does not pass through): "
             "v (1-t)^2 + control 2t(1-t) + end t^2");
    b.Method("zVec3", "zVec3 &QuadraticCurve(const zVec3 &in, const float, const zVec3 &in, const zVec3 &in)",
             asMETHOD(zavVec3, QuadraticCurve),
             "v.QuadraticCurve(end, t, c1, c2) sets v itself, and answers it, to the point at t of the cubic "
             "Bezier curve from v to end with the control points c1 and c2");
    // The operators are overloaded, so asMETHODPR spells out parameters, constness and return type
    // to pick one; asMETHOD would be ambiguous. Each C++ signature must agree with the script
    // declaration beside it, since the compiler does not compare the two.
    b.Method("zVec3", "zVec3 opAdd(const zVec3 &in)", asMETHODPR(zavVec3, operator+, (const zavVec3 &) const, zavVec3));
    b.Method("zVec3", "zVec3 opSub(const zVec3 &in)", asMETHODPR(zavVec3, operator-, (const zavVec3 &) const, zavVec3));
    b.Method("zVec3", "zVec3 &opAddAssign(const zVec3 &in)",
             asMETHODPR(zavVec3, operator+=, (const zavVec3 &), zavVec3 &));
    b.Method("zVec3", "zVec3 &opSubAssign(const zVec3 &in)",
             asMETHODPR(zavVec3, operator-=, (const zavVec3 &), zavVec3 &));
    b.Method("zVec3", "zVec3 opNeg(void)", asMETHODPR(zavVec3, operator-, () const, zavVec3));
    b.Method("zVec3", "zVec3 opMul(const zVec3 &in)", asMETHODPR(zavVec3, operator*, (const zavVec3 &) const, zavVec3));
    b.Method("zVec3", "zVec3 opDiv(const zVec3 &in)", asMETHODPR(zavVec3, operator/, (const zavVec3 &) const, zavVec3));
    b.Method("zVec3", "zVec3 opMul(const float val)", asMETHODPR(zavVec3, operator*, (float) const, zavVec3));
    b.Method("zVec3", "zVec3 opDiv(const float val)", asMETHODPR(zavVec3, operator/, (float) const, zavVec3));
    b.Method("zVec3", "zVec3 &opMulAssign(const zVec3 &in)",
             asMETHODPR(zavVec3, operator*=, (const zavVec3 &), zavVec3 &));
    b.Method("zVec3", "zVec3 &opDivAssign(const zVec3 &in)",
             asMETHODPR(zavVec3, operator/=, (const zavVec3 &), zavVec3 &));
    b.Method("zVec3", "zVec3 &opMulAssign(const float)", asMETHODPR(zavVec3, operator*=, (float), zavVec3 &));
    b.Method("zVec3", "zVec3 &opAssign(const zVec3 &in)", asMETHODPR(zavVec3, operator=, (const zavVec3 &), zavVec3 &));
    // Registered for const and for writable vectors with the same function. Both answer a float by
    // value, so an index only reads; a script changes a component through x, y, z or Set.
    b.MethodConv("zVec3", "float opIndex(uint)const", asFUNCTION(Vec3_Index), asCALL_CDECL_OBJLAST);
    b.MethodConv("zVec3", "float opIndex(uint)", asFUNCTION(Vec3_Index), asCALL_CDECL_OBJLAST);
}

void RegisterMathFunctions() {
    zavScriptBinder b;
    // Kept as a named local so that the namespace covers the registrations that follow, which
    // scripts then reach as Math::Sin and so on.
    zavScriptNamespace ns("Math");
    b.GlobalFunction("float Sin(float)", asFUNCTION(zavMath::Sin));
    b.GlobalFunction("float Cos(float)", asFUNCTION(zavMath::Cos));
    b.GlobalFunction("float Tan(float)", asFUNCTION(zavMath::Tan));
    b.GlobalFunction("float ATan2(float, float)", asFUNCTION(zavMath::ATan2));
    b.GlobalFunction("float Fabs(float)", asFUNCTION(zavMath::Fabs));
    b.GlobalFunction("float ACos(float)", asFUNCTION(zavMath::ACos));
    b.GlobalFunction("float Sqrt(float)", asFUNCTION(zavMath::Sqrt));
    b.GlobalFunction("int Abs(int)", asFUNCTION(zavMath::Abs));
    b.GlobalFunction("float Ceil(float)", asFUNCTION(zavMath::Ceil));
    b.GlobalFunction("float Floor(float)", asFUNCTION(zavMath::Floor));
    b.GlobalFunction("float Log(float)", asFUNCTION(zavMath::Log));
    b.GlobalFunction("float Pow(float, float)", asFUNCTION(zavMath::Pow));
    b.GlobalFunction("float Deg2Rad(float)", asFUNCTION(zavMath::Deg2Rad));
    b.GlobalFunction("float Rad2Deg(float)", asFUNCTION(zavMath::Rad2Deg));
    b.GlobalFunction("float InvSqrt(float)", asFUNCTION(zavMath::InvSqrt));
    b.GlobalFunction("float IncMax(const float, const float, const float)", asFUNCTION(zavMath::IncMax));
    b.GlobalFunction("int SysRand(void)", asFUNCTION(Math_SysRand));
    b.GlobalFunction("int Rand(void)", asFUNCTION(zavMath::Rand));
    b.GlobalFunction("uint8 RandByte(void)", asFUNCTION(zavMath::RandByte));
    b.GlobalFunction("int RandMax(const int)", asFUNCTION(zavMath::RandMax));
    b.GlobalFunction("float NLerp(const float, const float, const float)", asFUNCTION(zavMath::NLerp));
    b.GlobalFunction("float RandFloat(void)", asFUNCTION(zavMath::RandFloat));
    b.GlobalFunction("float RandCFloat(void)", asFUNCTION(zavMath::RandCFloat));
    b.GlobalFunction("float RandRange(const float, const float)", asFUNCTION(zavMath::RandRange));
    b.GlobalFunction("void Clamp(float &out, const float, const float)", asFUNCTION(Math_ClampOut));
    b.GlobalFunction("float Lerp(float, const float, const float)", asFUNCTION(Math_Lerp));
    b.GlobalFunction("float CosTween(const float)", asFUNCTION(Math_CosTween));
    b.GlobalFunction("float CosArc(const float)", asFUNCTION(Math_CosArc));
    // Both constants live in read-only storage, so scripts get them as const.
    b.GlobalProperty("const float pi", &s_pi);
    // The engine keeps the address and not a copy, so the variable must live as long as the engine
    // does. zVec3 must already be registered for this declaration to be understood.
    b.GlobalProperty("const zVec3 vecZero", &vecZero);
}

// Needs zVec3 registered first, both for the constructor that takes an axis vector and for the
// methods added to zVec3 at the end.
void RegisterQuaternionType() {
    zavScriptBinder b;
    b.ObjectType("zQuat", sizeof(zavQuat), zavScriptTypeFlags<zavQuat>(STK_POD_FLOATS));
    b.Property("zQuat", "float x", asOFFSET(zavQuat, x));
    b.Property("zQuat", "float y", asOFFSET(zavQuat, y));
    b.Property("zQuat", "float z", asOFFSET(zavQuat, z));
    b.Property("zQuat", "float w", asOFFSET(zavQuat, w));
    b.Behaviour("zQuat", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Quat_Construct), asCALL_CDECL_OBJLAST);
    b.Behaviour("zQuat", asBEHAVE_CONSTRUCT, "void f(float angle, float axisX, float axisY, float axisZ)",
                asFUNCTION(Quat_ConstructAxisAngle), asCALL_CDECL_OBJLAST);
    // With &in the script's argument is only passed inwards, which suits the const reference the
    // C++ function takes; the axis is read and not changed.
    b.Behaviour("zQuat", asBEHAVE_CONSTRUCT, "void f(float angle, zVec3 &in axis)",
                asFUNCTION(Quat_ConstructAxisVector), asCALL_CDECL_OBJLAST);
    b.Behaviour("zQuat", asBEHAVE_CONSTRUCT, "void f(const zQuat &in)", asFUNCTION(zavScriptCopyConstruct<zavQuat>),
                asCALL_CDECL_OBJLAST);
    b.Method("zQuat", "zQuat &Normalize(void)", asMETHOD(zavQuat, Normalize));
    b.Method("zQuat", "zQuat opAdd(const zQuat &in)", asMETHODPR(zavQuat, operator+, (const zavQuat &) const, zavQuat));
    b.Method("zQuat", "zQuat opSub(const zQuat &in)", asMETHODPR(zavQuat, operator-, (const zavQuat &) const, zavQuat));
    b.Method("zQuat", "zQuat opMul(const zQuat &in)", asMETHODPR(zavQuat, operator*, (const zavQuat &) const, zavQuat));
    b.Method("zQuat", "zQuat &opAssign(const zQuat &in)", asMETHODPR(zavQuat, operator=, (const zavQuat &), zavQuat &));

    // The vector's members that name zQuat.
    b.Method("zVec3", "zVec3 opMul(const zQuat &in)", asMETHODPR(zavVec3, operator*, (const zavQuat &) const, zavVec3));
    b.Method("zVec3", "zVec3 &opMulAssign(const zQuat &in)",
             asMETHODPR(zavVec3, operator*=, (const zavQuat &), zavVec3 &));
    // Both script names are bound to the one C++ method ToQuat, so they give the same result, and
    // a change to that method reaches scripts using either name.
    b.Method("zVec3", "zQuat ToQuaternion(void)", asMETHOD(zavVec3, ToQuat));
    b.Method("zVec3", "zQuat ToQuat(void)", asMETHOD(zavVec3, ToQuat));
}

// No property is registered, so scripts reach the stored value only through the methods and the
// conversion to float at the end. The declarations name only float and zAngle itself, so this does
// not depend on the vector or quaternion types.
void RegisterAngleType() {
    zavScriptBinder b;
    b.ObjectType("zAngle", sizeof(zavAngle), zavScriptTypeFlags<zavAngle>(STK_POD_FLOATS));
    b.Behaviour("zAngle", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Angle_Construct), asCALL_CDECL_OBJLAST);
    b.Behaviour("zAngle", asBEHAVE_CONSTRUCT, "void f(float)", asFUNCTION(Angle_ConstructFloat), asCALL_CDECL_OBJLAST);
    b.Behaviour("zAngle", asBEHAVE_CONSTRUCT, "void f(const zAngle &in)", asFUNCTION(zavScriptCopyConstruct<zavAngle>),
                asCALL_CDECL_OBJLAST);
    b.Method("zAngle", "float Diff(const float)", asMETHODPR(zavAngle, Diff, (float) const, float));
    b.Method("zAngle", "float Diff(const zAngle &in)", asMETHODPR(zavAngle, Diff, (const zavAngle &) const, float));
    b.Method("zAngle", "float Interpolate(const float, const float)", asMETHOD(zavAngle, Interpolate));
    b.Method("zAngle", "zAngle opAdd(const float) const", asMETHODPR(zavAngle, operator+, (float) const, zavAngle));
    b.Method("zAngle", "zAngle opAdd(const zAngle &in) const",
             asMETHODPR(zavAngle, operator+, (const zavAngle &) const, zavAngle));
    // Bound to the free function Angle_SubFloat, hence MethodConv with an explicit calling
    // convention. The zAngle overload below and opSubAssign go straight to the class's operators,
    // so a change in Angle_SubFloat does not reach them.
    b.MethodConv("zAngle", "zAngle opSub(const float) const", asFUNCTION(Angle_SubFloat), asCALL_CDECL_OBJLAST);
    b.Method("zAngle", "zAngle opSub(const zAngle &in) const",
             asMETHODPR(zavAngle, operator-, (const zavAngle &) const, zavAngle));
    b.Method("zAngle", "zAngle &opAddAssign(const float)", asMETHODPR(zavAngle, operator+=, (float), zavAngle &));
    b.Method("zAngle", "zAngle &opAddAssign(const zAngle &in)",
             asMETHODPR(zavAngle, operator+=, (const zavAngle &), zavAngle &));
    b.Method("zAngle", "zAngle &opSubAssign(const float)", asMETHODPR(zavAngle, operator-=, (float), zavAngle &));
    b.Method("zAngle", "zAngle &opSubAssign(zAngle &in)",
             asMETHODPR(zavAngle, operator-=, (const zavAngle &), zavAngle &));
    b.Method("zAngle", "zAngle &opAssign(const float)", asMETHODPR(zavAngle, operator=, (float), zavAngle &));
    b.Method("zAngle", "zAngle &opAssign(const zAngle &in)",
             asMETHODPR(zavAngle, operator=, (const zavAngle &), zavAngle &));
    b.Method("zAngle", "zAngle opNeg(void) const", asMETHODPR(zavAngle, operator-, () const, zavAngle));
    // Lets a script pass a zAngle where a float is wanted, as in Math::Sin(angle), without a cast.
    // The overloads above that take a zAngle still match another angle directly, with no
    // conversion on the way.
    b.Method("zAngle", "float opImplConv(void)", asMETHOD(zavAngle, operator float));
}
