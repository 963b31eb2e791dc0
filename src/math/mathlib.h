// The engine's math library: scalar helpers and the shared random number
// generator (zavMath), vectors, quaternions, wrapped angles, 4x4 matrices,
// planes, axis-aligned boxes and 2D edges.
// Conventions: right-handed, z up, yaw 0 looks along +y, angles in radians.
// Matrices are 16 floats used with row vectors (p' = p * M, translation in
// m[12..14]); note that a * b applies b first, while a *= b applies a first.
// Lengths use the one-step fast inverse square root; code that needs an
// exact length calls zavMath::PreciseSqrt.
//
//   zavVec3 dir = target - origin;
//   dir.Normalize();
//   zavQuat q = dir.ToQuat();             // turns vecForward onto dir
//   zavVec3 f = vecForward * q;           // == dir, to rounding
//
// Random numbers come from one process-wide seed shared by engine and
// scripts; the game reseeds it at every change of game state:
//
//   zavMath::SetSeed(ms >> 4);
//   if (zavMath::RandMax(4) == 0) { ... }  // one in four
//   float f = zavMath::RandRange(lo, hi);  // t = 0 gives hi
//
// Results are bit-exact by design (game tuning was made against them): fixed
// constants, single precision, never -ffast-math or contracted multiply-adds.
#pragma once

#include "core/fatal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

class zavStr;
class zavVec3;
class zavQuat;
class zavMatrix;

// Static collection of scalar helpers and the engine's random generator.
class zavMath {
public:
    static constexpr float pi = 3.1415927f;
    static constexpr float twoPi = 6.2831855f;
    static constexpr float halfPi = 1.5707964f;
    static constexpr float deg2Rad = 0.017453292f;
    static constexpr float epsilon = 0.00001f;

    // Bit patterns without aliasing trouble.
    static uint32_t FloatBits(float f) {
        uint32_t i;
        std::memcpy(&i, &f, sizeof(i));
        return i;
    }
    static float BitsToFloat(uint32_t i) {
        float f;
        std::memcpy(&f, &i, sizeof(f));
        return f;
    }

    // Frame timing helpers of the session.
    static float SecToMs(float x) { return x * 1000.0f; }
    static int SecToMs(int x) { return (int)((uint32_t)x * 1000u); }
    static float MsToSec(float x) { return x * 0.001f; }

    // 1000 / x: a rate from a period in milliseconds, or the other way round.
    // Their checks report this header's lines 67 and 68; keep them there.
    // clang-format off
    static float Recip1000(float x) { zavCheck(x != 0); return 1000.0f / x; }
    static int Recip1000(int x) { zavCheck(x != 0); return 1000 / x; }
    // clang-format on

    // Float wrappers: evaluated in double precision, rounded to float.
    static float Sin(float x) { return (float)std::sin((double)x); }
    static float Cos(float x) { return (float)std::cos((double)x); }
    static float Tan(float x) { return (float)std::tan((double)x); }
    static float ASin(float x) { return (float)std::asin((double)x); }
    static float ATan2(float y, float x) { return (float)std::atan2((double)y, (double)x); }
    static float Log(float x) { return (float)std::log((double)x); }
    static float Pow(float x, float y) { return (float)std::pow((double)x, (double)y); }
    static float Fabs(float x) { return std::fabs(x); }
    static float Ceil(float x) { return std::ceil(x); }
    static float Floor(float x) { return std::floor(x); }
    static float FloorFast(float x) { return std::floor(x); }
    // Two's complement: the most negative int comes back unchanged.
    static int Abs(int x) { return x < 0 ? (int)(0u - (uint32_t)x) : x; }

    // Arc cosine from a 1024-entry table with linear interpolation; NaN
    // passes through (the table is never indexed with it).
    static float ACos(float x);

    // 0x5F3759DF estimate and one Newton step; no test of the input.
    static float InvSqrt(float x) {
        const float y = BitsToFloat(0x5F3759DFu - (FloatBits(x) >> 1));
        return y * (1.5f - (0.5f * x) * y * y);
    }
    // Sqrt(0) is 0: the huge estimate is multiplied by zero.
    static float Sqrt(float x) { return x * InvSqrt(x); }
    static float PreciseSqrt(float x) { return (float)std::sqrt((double)x); }

    static float Deg2Rad(float x) { return x * deg2Rad; }
    static float Rad2Deg(float x) { return x * (180.0f / pi); }

    static bool FEqual(float a, float b) { return b > a - epsilon && a + epsilon > b; }
    // The sign bit, so -0 counts as negative.
    static bool IsNegative(float x) { return (FloatBits(x) >> 31) != 0; }

    static void Clamp(float &x, float minValue, float maxValue) {
        if (x < minValue) {
            x = minValue;
        }
        if (x > maxValue) {
            x = maxValue;
        }
    }
    // x + inc, clamped into [-max, max].
    static float IncMax(float x, float inc, float max);
    // Steps cur toward target by step without passing it.
    static float NLerp(float cur, float step, float target);
    // Smallest power of two not below n (0 gives 1); n above 2^29 comes back as is.
    static uint32_t RoundPowerOfTwo(uint32_t n);

    // Polynomials for |x| <= pi/2 and for the first quadrant (a, b >= 0).
    static float FastSin(float x);
    static float FastATan2(float a, float b);

    // The engine generator: one process-wide 32-bit seed, starting at 0.
    static int Rand();
    static uint8_t RandByte();
    static int RandMax(int max);
    static float RandFloat();                  // [0, 1)
    static float RandCFloat();                 // [-1, 0.9999]
    static float RandRange(float a, float b);  // t = 0 gives b; a is never reached
    static void SetSeed(uint32_t n);
    // The raw seed, for code that must save or restore the sequence.
    static uint32_t GetSeed();
    static void SetRawSeed(uint32_t seed);

    // The same over the C library's rand; the engine seed is not touched.
    static float SysRandFloat();
    static float SysRandCFloat();
    static float SysRandRange(float a, float b);

    // (cos p sin y, cos p cos y, -sin p): positive pitch looks down here,
    // while zavVec3::ToPitch is positive for a vector pointing up.
    static void AnglesToForward(float yaw, float pitch, zavVec3 *out);

private:
    static uint32_t s_seed;
};

class zavVec2 {
public:
    float x, y;

    constexpr zavVec2() : x(0), y(0) {}
    constexpr zavVec2(float x_, float y_) : x(x_), y(y_) {}

    zavVec2 operator+(const zavVec2 &v) const { return zavVec2(x + v.x, y + v.y); }
    zavVec2 operator-(const zavVec2 &v) const { return zavVec2(x - v.x, y - v.y); }
    zavVec2 operator*(float f) const { return zavVec2(x * f, y * f); }
    float Dot(const zavVec2 &v) const { return x * v.x + y * v.y; }
    bool operator==(const zavVec2 &v) const { return x == v.x && y == v.y; }
    bool operator!=(const zavVec2 &v) const { return !(*this == v); }

    // "x y", each "%f". A template so that only callers need framework/str.h.
    template <typename S = zavStr>
    S ToString() const {
        char text[128];
        std::snprintf(text, sizeof(text), "%f %f", (double)x, (double)y);
        return S(text);
    }
};

class zavVec3 {
public:
    float x, y, z;

    constexpr zavVec3() : x(0), y(0), z(0) {}
    constexpr zavVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    zavVec3 operator+(const zavVec3 &v) const { return zavVec3(x + v.x, y + v.y, z + v.z); }
    zavVec3 operator-(const zavVec3 &v) const { return zavVec3(x - v.x, y - v.y, z - v.z); }
    zavVec3 operator-() const { return zavVec3(-x, -y, -z); }
    zavVec3 &operator+=(const zavVec3 &v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    zavVec3 &operator-=(const zavVec3 &v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    zavVec3 operator*(float f) const { return zavVec3(x * f, y * f, z * f); }
    zavVec3 &operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    // Three divisions, not a reciprocal: keeps exact quotients.
    zavVec3 operator/(float f) const { return zavVec3(x / f, y / f, z / f); }

    // Component-wise forms.
    zavVec3 operator*(const zavVec3 &v) const { return zavVec3(x * v.x, y * v.y, z * v.z); }
    zavVec3 &operator*=(const zavVec3 &v) {
        x *= v.x;
        y *= v.y;
        z *= v.z;
        return *this;
    }
    zavVec3 operator/(const zavVec3 &v) const { return zavVec3(x / v.x, y / v.y, z / v.z); }
    zavVec3 &operator/=(const zavVec3 &v) {
        x /= v.x;
        y /= v.y;
        z /= v.z;
        return *this;
    }

    bool operator==(const zavVec3 &v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const zavVec3 &v) const { return !(*this == v); }

    float &operator[](int index) {
        zavCheck(index >= 0 && index < 3);
        return (&x)[index];
    }
    float operator[](int index) const {
        zavCheck(index >= 0 && index < 3);
        return (&x)[index];
    }

    // "x y z", each "%f". A template so that only callers need framework/str.h.
    template <typename S = zavStr>
    S ToString() const {
        char text[192];
        std::snprintf(text, sizeof(text), "%f %f %f", (double)x, (double)y, (double)z);
        return S(text);
    }

    void Clear() { x = y = z = 0; }
    void Set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }

    float Dot(const zavVec3 &v) const { return x * v.x + y * v.y + z * v.z; }
    zavVec3 Cross(const zavVec3 &v) const { return zavVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    float UnitSq() const { return x * x + y * y + z * z; }
    float Unit() const {
        const float sq = UnitSq();
        return sq * zavMath::InvSqrt(sq);
    }
    float DistanceSq(const zavVec3 &v) const { return (*this - v).UnitSq(); }
    float Distance(const zavVec3 &v) const { return (*this - v).Unit(); }
    // No test for zero: the zero vector stays zero.
    zavVec3 &Normalize() {
        const float f = zavMath::InvSqrt(UnitSq());
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    // In place: this += (to - this) * t.
    zavVec3 &Lerp(const zavVec3 &to, float t) {
        *this += (to - *this) * t;
        return *this;
    }
    // The same into a new vector; the vector itself is unchanged.
    zavVec3 Lerped(const zavVec3 &to, float t) const { return *this + (to - *this) * t; }

    // Moves toward a random unit vector by the factor f (draws x, y, z in order).
    zavVec3 &Randomize(float f);
    // Three-point Bezier (end, t, control), in place. The names of these two
    // are historical: CubicCurve takes three points and QuadraticCurve four.
    zavVec3 &CubicCurve(const zavVec3 &end, float t, const zavVec3 &control);
    // Four-point Bezier (end, t, c1, c2), in place.
    zavVec3 &QuadraticCurve(const zavVec3 &end, float t, const zavVec3 &c1, const zavVec3 &c2);

    float ToYaw() const;
    float ToPitch() const;

    // this -= normal * (Dot(normal) * factor).
    void Reflect(const zavVec3 &normal, float factor) { *this -= normal * (Dot(normal) * factor); }
    // Shortens the vector to max when longer; returns whether it did.
    bool ClampLength(float max);
    // The point of segment a-b at height z; a itself when the segment is level.
    static zavVec3 PointAtHeight(const zavVec3 &a, const zavVec3 &b, float z);
    // Index of the largest absolute component; ties go to the lower index.
    int PrimaryAxis() const;

    // Rotation by a quaternion: the row vector times q.ToMatrix().
    zavVec3 operator*(const zavQuat &q) const;
    zavVec3 &operator*=(const zavQuat &q);
    // The rotation turning vecForward onto this direction; identity for zero.
    zavQuat ToQuat() const;
    // The rotation turning vecUp onto this normal, normalised.
    zavQuat NormalToQuat() const;
};

inline zavVec3 operator*(float f, const zavVec3 &v) { return zavVec3(v.x * f, v.y * f, v.z * f); }

inline constexpr zavVec3 vecZero(0, 0, 0);
inline constexpr zavVec3 vecRight(1, 0, 0);
inline constexpr zavVec3 vecForward(0, 1, 0);
inline constexpr zavVec3 vecUp(0, 0, 1);

class zavVec4 {
public:
    float x, y, z, w;

    constexpr zavVec4() : x(0), y(0), z(0), w(0) {}
    constexpr zavVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float Dot(const zavVec4 &v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    bool operator==(const zavVec4 &v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const zavVec4 &v) const { return !(*this == v); }

    float &operator[](int index) {
        zavCheck(index >= 0 && index < 4);
        return (&x)[index];
    }
    float operator[](int index) const {
        zavCheck(index >= 0 && index < 4);
        return (&x)[index];
    }
};

// Rotation quaternion, x y z the vector part and w the scalar part. Nothing
// normalises automatically.
class zavQuat {
public:
    float x, y, z, w;

    constexpr zavQuat() : x(0), y(0), z(0), w(1) {}
    constexpr zavQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The axis is used as given, not normalised. Turns opposite to
    // zavMatrix(angle, 2) for the z axis.
    zavQuat(float angle, const zavVec3 &axis);

    // The Hamilton product with the operands exchanged, so that
    // (a * b).ToMatrix() == a.ToMatrix() * b.ToMatrix().
    zavQuat operator*(const zavQuat &b) const {
        return zavQuat(x * b.w - y * b.z + z * b.y + w * b.x, x * b.z + y * b.w - z * b.x + w * b.y,
                       -x * b.y + y * b.x + z * b.w + w * b.z, w * b.w - x * b.x - y * b.y - z * b.z);
    }
    zavQuat operator+(const zavQuat &q) const { return zavQuat(x + q.x, y + q.y, z + q.z, w + q.w); }
    zavQuat operator-(const zavQuat &q) const { return zavQuat(x - q.x, y - q.y, z - q.z, w - q.w); }
    zavQuat operator*(float f) const { return zavQuat(x * f, y * f, z * f, w * f); }
    zavQuat operator-() const { return zavQuat(-x, -y, -z, -w); }
    bool operator==(const zavQuat &q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const zavQuat &q) const { return !(*this == q); }

    // The vector rotated by the matrix of this quaternion used as a column
    // product: the inverse of v * q for a unit quaternion.
    zavVec3 operator*(const zavVec3 &v) const;

    float Dot(const zavQuat &q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    // In place, by the fast inverse square root; no test for zero.
    zavQuat &Normalize() {
        const float f = zavMath::InvSqrt(x * x + y * y + z * z + w * w);
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }

    // "x y z w", each "%f". A template so that only callers need framework/str.h.
    template <typename S = zavStr>
    S ToString() const {
        char text[256];
        std::snprintf(text, sizeof(text), "%f %f %f %f", (double)x, (double)y, (double)z, (double)w);
        return S(text);
    }

    zavMatrix ToMatrix() const;
    // From this (t = 0) to 'to' (t = 1) along the shorter arc.
    zavQuat Slerp(const zavQuat &to, float t) const;
};

// A single angle kept wrapped into [-pi, pi].
class zavAngle {
public:
    constexpr zavAngle() : m_angle(0) {}
    explicit zavAngle(float a) : m_angle(Wrap(a)) {}

    // Brings a into [-pi, pi] by whole turns; -pi and pi stay as they are.
    // NaN and infinities come back unchanged.
    static float Wrap(float a);

    operator float() const { return m_angle; }

    zavAngle &operator=(float a) {
        m_angle = Wrap(a);
        return *this;
    }
    zavAngle operator+(float a) const { return zavAngle(m_angle + a); }
    zavAngle operator-(float a) const { return zavAngle(m_angle - a); }
    zavAngle &operator+=(float a) { return *this = m_angle + a; }
    zavAngle &operator-=(float a) { return *this = m_angle - a; }
    zavAngle operator+(const zavAngle &a) const { return zavAngle(m_angle + a.m_angle); }
    zavAngle operator-(const zavAngle &a) const { return zavAngle(m_angle - a.m_angle); }
    zavAngle &operator+=(const zavAngle &a) { return *this = m_angle + a.m_angle; }
    zavAngle &operator-=(const zavAngle &a) { return *this = m_angle - a.m_angle; }
    zavAngle operator-() const { return zavAngle(-m_angle); }

    // The signed shortest turn from other to this, in [-pi, pi].
    float Diff(float other) const { return Wrap(m_angle - Wrap(other)); }
    float Diff(const zavAngle &other) const { return Diff(other.m_angle); }
    // The angle t of the way toward target the short way round; this is unchanged.
    float Interpolate(float target, float t) const;
    // Turns the angle into degrees in (0, 360] in place and returns them.
    float ToDegrees();
    // Turns by delta, at most max per call, scaled by factor.
    void TurnToward(float delta, float max, float factor);

private:
    float m_angle;
};

// 4x4 matrix, 16 floats: rows 0-2 are the transformed axes, row 3
// (m[12..14]) the translation; points are row vectors.
class zavMatrix {
public:
    float m[16];

    zavMatrix();  // identity
    explicit zavMatrix(const float *src);
    zavMatrix(const zavVec4 &r0, const zavVec4 &r1, const zavVec4 &r2, const zavVec4 &r3);
    // Rotation about one coordinate axis: 0 is y, 1 is x, 2 is z; any other
    // index leaves the identity.
    zavMatrix(float angle, int axis);
    // Rotation about a unit axis.
    zavMatrix(float angle, const zavVec3 &axis);

    void Identity();

    // a * b transforms by b first, then by a.
    zavMatrix operator*(const zavMatrix &b) const;
    // a *= b transforms by a first, then by b (the opposite order of *).
    zavMatrix &operator*=(const zavMatrix &b);
    // a * b for the 3x3 parts and translations of two affine matrices.
    static zavMatrix MultiplyAffine(const zavMatrix &a, const zavMatrix &b);

    bool operator==(const zavMatrix &b) const { return std::memcmp(m, b.m, sizeof(m)) == 0; }

    void SetTranslation(const zavVec3 &v) {
        m[12] = v.x;
        m[13] = v.y;
        m[14] = v.z;
    }
    zavVec3 Translation() const { return zavVec3(m[12], m[13], m[14]); }
    void Scale(const zavVec3 &v);
    void Transpose3x3();
    // In place: every row times the single-axis rotation.
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);
    // Any pointer may be null.
    void GetAngles(float *a, float *b, float *c) const;

    // The inverse of a rotation-and-translation matrix; a copy when singular.
    zavMatrix AffineInverse() const;
    // Full 4x4 inverse; a singular matrix gives non-finite entries.
    zavMatrix Invert() const;

    // The unit quaternion whose ToMatrix gives this rotation (up to the sign
    // of all four components, which is the same rotation).
    zavQuat ToQuat() const;

    // fov is the vertical field of view in degrees.
    void SetPerspective(float fov, float aspect, float zNear, float zFar);
    void SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    void LookAt(const zavVec3 &eye, const zavVec3 &up, const zavVec3 &target);

    // p * M with the translation, and without it.
    zavVec3 TransformPoint(const zavVec3 &p) const {
        return zavVec3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
    }
    zavVec3 TransformVector(const zavVec3 &v) const {
        return zavVec3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                       v.x * m[2] + v.y * m[6] + v.z * m[10]);
    }
};

// a x + b y + c z = d on the plane; positive distances are in front.
class zavPlane {
public:
    float a, b, c, d;

    constexpr zavPlane() : a(0), b(0), c(0), d(0) {}
    constexpr zavPlane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}
    zavPlane(const zavVec3 &normal, const zavVec3 &point)
        : a(normal.x), b(normal.y), c(normal.z), d(normal.Dot(point)) {}

    zavVec3 Normal() const { return zavVec3(a, b, c); }
    float Distance(const zavVec3 &p) const { return a * p.x + b * p.y + c * p.z - d; }
    bool operator==(const zavPlane &p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
    bool operator!=(const zavPlane &p) const { return !(*this == p); }

    // 0 in front, 1 behind, 2 exactly on the plane.
    int PointSide(const zavVec3 &p) const;
    // The segment against the plane moved out by radius. fraction (may be
    // null) gets where the segment crosses from front to back.
    bool ClipSegment(const zavVec3 &start, const zavVec3 &end, bool allowBehind, float radius, float *fraction) const;
};

// Axis-aligned box. With a scalar, + and - grow and shrink it; with a
// vector they move it.
class zavBBox {
public:
    zavVec3 min;
    zavVec3 max;

    zavBBox() = default;
    zavBBox(const zavVec3 &min_, const zavVec3 &max_) : min(min_), max(max_) {}

    // Empty: the first added point sets both corners.
    void Clear() {
        min.Set(1e30f, 1e30f, 1e30f);
        max.Set(-1e30f, -1e30f, -1e30f);
    }
    void AddPoint(const zavVec3 &p);
    zavVec3 Center() const { return (min + max) * 0.5f; }
    // Radius of a sphere about the origin (not the centre) holding the box.
    float Radius() const;
    // Inside on all three axes, faces included.
    bool PointInside(const zavVec3 &p) const;

    zavBBox operator+(float f) const;
    zavBBox &operator+=(float f);
    zavBBox operator-(float f) const;
    zavBBox &operator-=(float f);
    zavBBox operator+(const zavVec3 &v) const { return zavBBox(min + v, max + v); }
    zavBBox operator-(const zavVec3 &v) const { return zavBBox(min - v, max - v); }
    void ExpandBy(const zavVec3 &v) {
        min -= v;
        max += v;
    }
    void ShrinkBy(const zavVec3 &v) {
        min += v;
        max -= v;
    }

    // The box holding this box transformed by m.
    zavBBox operator*(const zavMatrix &m) const;
    zavBBox &operator*=(const zavMatrix &m);

    // Grown along move, one unit further on each axis (even for a zero move).
    zavBBox Sweep(const zavVec3 &move) const;
    void SweepInPlace(const zavVec3 &move);

    void ToPoints(float out[24]) const;
    // Outward face planes: top, bottom, +y, -y, +x, -x.
    void ToPlanes(zavPlane out[6]) const;

    // Every corner behind the plane (the sign bit, so -0 counts as behind).
    bool IsBehindPlane(const zavPlane &plane) const;
    // Distance to a plane through the origin; 0 when the box straddles it.
    float PlaneDistance(const zavVec3 &normal) const;
    // Smallest non-negative distance of p to a face plane; 0 inside.
    float DistanceToFace(const zavVec3 &p) const;
    bool LineIntersect(const zavVec3 &start, const zavVec3 &end) const;
    // Slab test; fraction 0 when the origin is inside.
    bool RayIntersect(const zavVec3 &origin, const zavVec3 &direction, float &fraction) const;
};

// A 2D edge of a sector, with its direction, perpendicular and unit normal.
class zavLine2D {
public:
    zavVec2 start;
    zavVec2 end;
    zavVec2 dir;
    zavVec2 perp;
    zavVec2 normal;

    void Set(const zavVec2 &s, const zavVec2 &e);
    void Set(float x1, float y1, float x2, float y2) { Set(zavVec2(x1, y1), zavVec2(x2, y2)); }
    // Whether this segment reaches the other edge's infinite line.
    bool Intersects(const zavLine2D &other) const;
};

static_assert(sizeof(zavVec2) == 8, "zavVec2 layout");
static_assert(sizeof(zavVec3) == 12, "zavVec3 layout");
static_assert(sizeof(zavVec4) == 16, "zavVec4 layout");
static_assert(sizeof(zavQuat) == 16, "zavQuat layout");
static_assert(sizeof(zavAngle) == 4, "zavAngle layout");
static_assert(sizeof(zavMatrix) == 64, "zavMatrix layout");
static_assert(sizeof(zavPlane) == 16, "zavPlane layout");
static_assert(sizeof(zavBBox) == 24, "zavBBox layout");
static_assert(sizeof(zavLine2D) == 40, "zavLine2D layout");
