// Quaternions and wrapped angles.
#include "math/mathlib.h"

// Nothing here normalises the axis, so it must have unit length for the result to be a unit
// quaternion.
zavQuat::zavQuat(float angle, const zavVec3 &axis) {
    const float h = angle * 0.5f;
    const float s = zavMath::Sin(h);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = zavMath::Cos(h);
}

// Takes dot products with the matrix rows, treating v as a column. The vector's own operator* uses
// the columns instead, so for a unit quaternion v * q turns the opposite way to q * v.
zavVec3 zavQuat::operator*(const zavVec3 &v) const {
    const zavMatrix m = ToMatrix();
    return zavVec3(v.x * m.m[0] + v.y * m.m[1] + v.z * m.m[2], v.x * m.m[4] + v.y * m.m[5] + v.z * m.m[6],
                   v.x * m.m[8] + v.y * m.m[9] + v.z * m.m[10]);
}

zavMatrix zavQuat::ToMatrix() const {
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    const float ww = w * w;
    zavMatrix r;
    // The diagonal uses all four squares instead of assuming they sum to 1, so a quaternion that
    // isn't unit length also scales by its squared length: w = 2 alone gives 4 here.
    r.m[0] = ww + xx - yy - zz;
    r.m[1] = 2.0f * x * y - 2.0f * w * z;
    r.m[2] = 2.0f * x * z + 2.0f * w * y;
    r.m[3] = 0.0f;
    r.m[4] = 2.0f * x * y + 2.0f * w * z;
    r.m[5] = ww - xx + yy - zz;
    r.m[6] = 2.0f * y * z - 2.0f * w * x;
    r.m[7] = 0.0f;
    r.m[8] = 2.0f * x * z - 2.0f * w * y;
    r.m[9] = 2.0f * y * z + 2.0f * w * x;
    r.m[10] = ww - xx - yy + zz;
    r.m[11] = 0.0f;
    r.m[12] = 0.0f;
    r.m[13] = 0.0f;
    r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    return r;
}

zavQuat zavQuat::Slerp(const zavQuat &to, float t) const {
    zavQuat target = to;
    float c = Dot(to);
    // A quaternion and its negation are the same rotation, so the nearer one is taken: a dot of
    // -0.9 flips the target and becomes 0.9.
    if (Dot(-to) > c) {
        target = -to;
        c = -c;
    }

    // This branch also keeps c near 1 away from the inverse root below, where 1 - c * c would
    // approach zero.
    if (c > 0.7071068f) {
        // Small angle: normalised linear interpolation.
        zavQuat r = *this + (target - *this) * t;
        const float len = zavMath::PreciseSqrt(r.Dot(r));
        if (len != 0.0f) {
            r = r * (1.0f / len);
        }
        return r;
    }

    // The angle lies between a quarter and a half pi here, where the
    // polynomials are accurate enough.
    const float k = zavMath::InvSqrt(1.0f - c * c);
    // Multiplying by the inverse root gives the sine without a second root: c = 0.6 gives k = 1.25
    // and s = 0.8.
    const float s = (1.0f - c * c) * k;
    const float a = zavMath::FastATan2(s, c);
    const float wa = zavMath::FastSin((1.0f - t) * a) * k;
    const float wb = zavMath::FastSin(t * a) * k;
    return *this * wa + target * wb;
}

float zavAngle::Wrap(float a) {
    // Infinity is returned early because fmod would turn it into NaN.
    if (std::isinf(a)) {
        return a;
    }
    // Beyond this the loops below would take thousands of steps, and past
    // 2^27 a step of two pi no longer changes the float at all.
    if (std::fabs(a) > 4096.0f) {
        a = std::fmod(a, zavMath::twoPi);
    }
    // Both ends of the range are kept: pi and -pi each come back unchanged.
    while (a < -zavMath::pi) {
        a += zavMath::twoPi;
    }
    while (a > zavMath::pi) {
        a -= zavMath::twoPi;
    }
    return a;
}

float zavAngle::Interpolate(float target, float t) const {
    target = Wrap(target);
    const float a = m_angle;
    // Go the short way round; equal distances keep the target.
    if (a > target) {
        // With a = 3 and target = -3 the direct way is 6 but the way across pi is about 0.28, so
        // the target becomes about 3.28.
        if (a - target > (target + zavMath::twoPi) - a) {
            target += zavMath::twoPi;
        }
    } else {
        if (target - a > a - (target - zavMath::twoPi)) {
            target -= zavMath::twoPi;
        }
    }
    return Wrap(a + (target - a) * t);
}

float zavAngle::ToDegrees() {
    float a = Wrap(m_angle);
    // Zero counts as a full turn, so the result lies above 0 and up to 360: an angle of 0 gives
    // 360.
    if (!(a > 0.0f)) {
        a += zavMath::twoPi;
    }
    m_angle = a * (360.0f / zavMath::twoPi);
    return m_angle;
}

void zavAngle::TurnToward(float delta, float max, float factor) {
    float step = delta;
    if (step < -max) {
        step = -max;
    } else if (step > max) {
        step = max;
    }
    step *= factor;
    // The factor may push the step past delta, in which case delta itself is used: delta 0.1, max
    // 0.5 and factor 2 turn by 0.1, not 0.2.
    m_angle = Wrap(m_angle + (std::fabs(delta) >= std::fabs(step) ? step : delta));
}
