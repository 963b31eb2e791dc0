// Vectors: the heavier zavVec3 operations and its conversions to rotations.
#include "math/mathlib.h"

// Moves this vector toward a random direction of unit length: f = 0 leaves it alone and f = 1
// replaces it.
zavVec3 &zavVec3::Randomize(float f) {
    // Drawn one by one: the order of the draws is part of the sequence.
    zavVec3 r;
    r.x = zavMath::RandCFloat();
    r.y = zavMath::RandCFloat();
    r.z = zavMath::RandCFloat();
    r.Normalize();
    x += (r.x - x) * f;
    y += (r.y - y) * f;
    z += (r.z - z) * f;
    return *this;
}

// Replaces this vector, the start point, with the point at t on a degree-two Bezier curve. The
// weights sum to 1: t = 0.5 gives 0.25, 0.5 and 0.25.
zavVec3 &zavVec3::CubicCurve(const zavVec3 &end, float t, const zavVec3 &control) {
    const float u = 1.0f - t;
    *this = *this * zavMath::Pow(u, 2.0f) + control * (2.0f * u * t) + end * zavMath::Pow(t, 2.0f);
    return *this;
}

// The degree-three form, with two control points. As the start point is overwritten, stepping
// along one curve needs a fresh copy of it for each t.
zavVec3 &zavVec3::QuadraticCurve(const zavVec3 &end, float t, const zavVec3 &c1, const zavVec3 &c2) {
    const float u = 1.0f - t;
    *this = *this * zavMath::Pow(u, 3.0f) + c1 * (3.0f * t * zavMath::Pow(u, 2.0f)) +
            c2 * (3.0f * zavMath::Pow(t, 2.0f) * u) + end * zavMath::Pow(t, 3.0f);
    return *this;
}

float zavVec3::ToYaw() const {
    if (x * x + y * y == 0.0f) {
        return 0.0f;
    }
    // With x as the first argument, yaw is measured from the y axis toward x: (0, 1) gives 0.
    return zavMath::ATan2(x, y);
}

float zavVec3::ToPitch() const {
    const float h = x * x + y * y;
    if (h != 0.0f) {
        // h is a squared length, so h times its inverse root is the horizontal length: 25 * 0.2 =
        // 5.
        return zavMath::ATan2(z, h * zavMath::InvSqrt(h));
    }
    // A zero vector also lands here and gets -90 degrees.
    return z > 0.0f ? 90.0f * zavMath::deg2Rad : -90.0f * zavMath::deg2Rad;
}

bool zavVec3::ClampLength(float max) {
    const float sq = UnitSq();
    // The negated test makes a NaN length return false with the vector untouched.
    if (!(sq > max * max)) {
        return false;
    }
    const float len = zavMath::PreciseSqrt(sq);
    if (len != 0.0f) {
        *this *= max / len;
    }
    return true;
}

zavVec3 zavVec3::PointAtHeight(const zavVec3 &a, const zavVec3 &b, float z) {
    const float dz = b.z - a.z;
    if (dz == 0.0f) {
        return a;
    }
    // t isn't clamped, so a height outside the two points extends the line beyond them.
    const float t = (z - a.z) / dz;
    return zavVec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, z);
}

int zavVec3::PrimaryAxis() const {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float az = std::fabs(z);
    // Ties go to the earlier axis: (2, -2, 1) gives 0.
    if (ax >= ay && ax >= az) {
        return 0;
    }
    return ay >= az ? 1 : 2;
}

zavVec3 zavVec3::operator*(const zavQuat &q) const {
    const zavMatrix m = q.ToMatrix();
    return zavVec3(x * m.m[0] + y * m.m[4] + z * m.m[8], x * m.m[1] + y * m.m[5] + z * m.m[9],
                   x * m.m[2] + y * m.m[6] + z * m.m[10]);
}

zavVec3 &zavVec3::operator*=(const zavQuat &q) {
    *this = *this * q;
    return *this;
}

namespace {

// The rotation turning 'from' (a unit axis) onto v; v is used as given.
zavQuat RotationOnto(const zavVec3 &from, const zavVec3 &v) {
    zavVec3 axis = from.Cross(v);
    const float axisLen = zavMath::PreciseSqrt(axis.UnitSq());
    if (axisLen != 0.0f) {
        axis = axis / axisLen;
    }
    // The angle is negated because v * q applies the transposed matrix: it is from * q, not q *
    // from, that gives v.
    const float h = -zavMath::ACos(from.Dot(v)) * 0.5f;
    const float s = zavMath::Sin(h);
    return zavQuat(axis.x * s, axis.y * s, axis.z * s, zavMath::Cos(h));
}

}  // namespace

zavQuat zavVec3::ToQuat() const {
    const float len = zavMath::PreciseSqrt(UnitSq());
    if (len == 0.0f) {
        return zavQuat();
    }
    // RotationOnto reads the dot product as a cosine, hence the division by the length.
    return RotationOnto(vecForward, *this / len);
}

zavQuat zavVec3::NormalToQuat() const {
    const float len = zavMath::PreciseSqrt(UnitSq());
    if (len == 0.0f) {
        return zavQuat();
    }
    // The vector goes in unscaled, so callers must pass a unit normal; normalising q afterwards
    // doesn't correct the angle.
    zavQuat q = RotationOnto(vecUp, *this);
    const float qLen = zavMath::PreciseSqrt(q.Dot(q));
    if (qLen != 0.0f) {
        q = q * (1.0f / qLen);
    }
    return q;
}
