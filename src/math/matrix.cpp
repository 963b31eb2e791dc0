// 4x4 matrices: products, rotations, inverses and projections.
#include "math/mathlib.h"

// Builds, combines, inverts and decomposes 4x4 transforms for row vectors, and sets up projection
// and view matrices. Element (row i, column j) is m[4 * i + j], and the product, rotation and
// inverse code all rely on that layout. The constructors start from the identity or fill all
// sixteen floats, while the Set methods and LookAt overwrite whatever was there. The affine
// routines assume a fourth column of 0, 0, 0, 1, so a projection must go through the full product
// and Invert. Nothing is shared between matrices; products and inverses are built in a separate
// result.
zavMatrix::zavMatrix() { Identity(); }

zavMatrix::zavMatrix(const float *src) { std::memcpy(m, src, sizeof(m)); }

zavMatrix::zavMatrix(const zavVec4 &r0, const zavVec4 &r1, const zavVec4 &r2, const zavVec4 &r3) {
    const zavVec4 *rows[4] = {&r0, &r1, &r2, &r3};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            m[4 * i + j] = (*rows[i])[j];
        }
    }
}

// Positive angles turn y toward z, z toward x and x toward y, the same senses as RotateX, RotateY
// and RotateZ.
zavMatrix::zavMatrix(float angle, int axis) {
    Identity();
    const float c = zavMath::Cos(angle);
    const float s = zavMath::Sin(angle);
    switch (axis) {
        case 0:  // about y
            m[0] = c;
            m[2] = -s;
            m[8] = s;
            m[10] = c;
            break;
        case 1:  // about x
            m[5] = c;
            m[6] = s;
            m[9] = -s;
            m[10] = c;
            break;
        case 2:  // about z
            m[0] = c;
            m[1] = s;
            m[4] = -s;
            m[5] = c;
            break;
        default:
            break;
    }
}

// The axis must already have unit length, as it is not normalised here. For (0, 0, 1) the terms
// reduce to the about-z case above.
zavMatrix::zavMatrix(float angle, const zavVec3 &axis) {
    Identity();
    const float c = zavMath::Cos(angle);
    const float s = zavMath::Sin(angle);
    const float k = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    m[0] = x * x + (1.0f - x * x) * c;
    m[1] = x * y * k + z * s;
    m[2] = x * z * k - y * s;
    m[4] = x * y * k - z * s;
    m[5] = y * y + (1.0f - y * y) * c;
    m[6] = y * z * k + x * s;
    m[8] = x * z * k + y * s;
    m[9] = y * z * k - x * s;
    m[10] = z * z + (1.0f - z * z) * c;
}

void zavMatrix::Identity() {
    std::memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

zavMatrix zavMatrix::operator*(const zavMatrix &b) const {
    zavMatrix r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Row i of b times column j of this. If this is a quarter turn about z and b moves by
            // (1, 0, 0), the result's translation is (0, 1, 0); *= would leave it at (1, 0, 0).
            r.m[4 * i + j] =
                m[j] * b.m[4 * i] + m[4 + j] * b.m[4 * i + 1] + m[8 + j] * b.m[4 * i + 2] + m[12 + j] * b.m[4 * i + 3];
        }
    }
    return r;
}

zavMatrix &zavMatrix::operator*=(const zavMatrix &b) {
    // A separate result is needed because each element reads a whole row of this, and b may be
    // this very matrix.
    zavMatrix r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[4 * i + j] =
                m[4 * i] * b.m[j] + m[4 * i + 1] * b.m[4 + j] + m[4 * i + 2] * b.m[8 + j] + m[4 * i + 3] * b.m[12 + j];
        }
    }
    *this = r;
    return *this;
}

zavMatrix zavMatrix::MultiplyAffine(const zavMatrix &a, const zavMatrix &b) {
    zavMatrix r;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            r.m[4 * i + j] = a.m[j] * b.m[4 * i] + a.m[4 + j] * b.m[4 * i + 1] + a.m[8 + j] * b.m[4 * i + 2];
        }
        r.m[4 * i + 3] = 0.0f;
    }
    for (int j = 0; j < 3; j++) {
        // The translation of b is turned by a before a's own is added, matching the order of
        // operator*.
        r.m[12 + j] = a.m[j] * b.m[12] + a.m[4 + j] * b.m[13] + a.m[8 + j] * b.m[14] + a.m[12 + j];
    }
    r.m[15] = 1.0f;
    return r;
}

// Scales the axis rows and not the translation, so points are scaled first and then go through the
// old transform.
void zavMatrix::Scale(const zavVec3 &v) {
    m[0] *= v.x;
    m[1] *= v.x;
    m[2] *= v.x;
    m[4] *= v.y;
    m[5] *= v.y;
    m[6] *= v.y;
    m[8] *= v.z;
    m[9] *= v.z;
    m[10] *= v.z;
}

void zavMatrix::Transpose3x3() {
    float t = m[1];
    m[1] = m[4];
    m[4] = t;
    t = m[2];
    m[2] = m[8];
    m[8] = t;
    t = m[6];
    m[6] = m[9];
    m[9] = t;
}

void zavMatrix::RotateX(float angle) {
    const float c = zavMath::Cos(angle);
    const float s = zavMath::Sin(angle);
    // Row 3 is included, so the translation swings about the origin too: a quarter turn takes (0,
    // 1, 0) to (0, 0, 1). Both old values are saved first because each new one needs them.
    for (int row = 0; row < 16; row += 4) {
        const float r1 = m[row + 1];
        const float r2 = m[row + 2];
        m[row + 1] = r1 * c - r2 * s;
        m[row + 2] = r2 * c + r1 * s;
    }
}

void zavMatrix::RotateY(float angle) {
    const float c = zavMath::Cos(angle);
    const float s = zavMath::Sin(angle);
    for (int row = 0; row < 16; row += 4) {
        const float r0 = m[row];
        const float r2 = m[row + 2];
        m[row] = r0 * c + r2 * s;
        m[row + 2] = r2 * c - r0 * s;
    }
}

void zavMatrix::RotateZ(float angle) {
    const float c = zavMath::Cos(angle);
    const float s = zavMath::Sin(angle);
    for (int row = 0; row < 16; row += 4) {
        const float r0 = m[row];
        const float r1 = m[row + 1];
        m[row] = r0 * c - r1 * s;
        m[row + 1] = r1 * c + r0 * s;
    }
}

// Undoes a rotation built as a about x, then c about y, then b about z. When c nears a quarter
// turn, the elements behind a and b all approach zero and the two angles can no longer be told
// apart.
void zavMatrix::GetAngles(float *a, float *b, float *c) const {
    if (a != nullptr) {
        *a = zavMath::ATan2(m[6], m[10]);
    }
    if (b != nullptr) {
        *b = zavMath::ATan2(m[1], m[0]);
    }
    if (c != nullptr) {
        float s = m[2];
        // Rounding can push the element just past 1, where ASin would give NaN.
        zavMath::Clamp(s, -1.0f, 1.0f);
        *c = -zavMath::ASin(s);
    }
}

zavMatrix zavMatrix::AffineInverse() const {
    const float det =
        m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
    if (det == 0.0f) {
        return *this;
    }
    zavMatrix r;
    r.m[0] = (m[5] * m[10] - m[6] * m[9]) / det;
    r.m[1] = -(m[1] * m[10] - m[2] * m[9]) / det;
    r.m[2] = (m[1] * m[6] - m[2] * m[5]) / det;
    r.m[3] = 0.0f;
    r.m[4] = -(m[4] * m[10] - m[6] * m[8]) / det;
    r.m[5] = (m[0] * m[10] - m[2] * m[8]) / det;
    r.m[6] = -(m[0] * m[6] - m[2] * m[4]) / det;
    r.m[7] = 0.0f;
    r.m[8] = (m[4] * m[9] - m[5] * m[8]) / det;
    r.m[9] = -(m[0] * m[9] - m[1] * m[8]) / det;
    r.m[10] = (m[0] * m[5] - m[1] * m[4]) / det;
    r.m[11] = 0.0f;
    for (int j = 0; j < 3; j++) {
        // Must follow the 3x3 part, whose inverse it uses to carry the negated translation. A
        // scale of 2 with x translation 4 inverts to 0.5 and -2.
        r.m[12 + j] = -(m[12] * r.m[j] + m[13] * r.m[4 + j] + m[14] * r.m[8 + j]);
    }
    r.m[15] = 1.0f;
    return r;
}

zavMatrix zavMatrix::Invert() const {
    // a[i][j] = m[4i + j]. 2x2 minors of the upper (s) and lower (c) row pairs.
    const float *a = m;
    const float s0 = a[0] * a[5] - a[1] * a[4];
    const float s1 = a[0] * a[6] - a[2] * a[4];
    const float s2 = a[0] * a[7] - a[3] * a[4];
    const float s3 = a[1] * a[6] - a[2] * a[5];
    const float s4 = a[1] * a[7] - a[3] * a[5];
    const float s5 = a[2] * a[7] - a[3] * a[6];
    const float c0 = a[8] * a[13] - a[9] * a[12];
    const float c1 = a[8] * a[14] - a[10] * a[12];
    const float c2 = a[8] * a[15] - a[11] * a[12];
    const float c3 = a[9] * a[14] - a[10] * a[13];
    const float c4 = a[9] * a[15] - a[11] * a[13];
    const float c5 = a[10] * a[15] - a[11] * a[14];

    // Stored already transposed: adj[1] is the cofactor of a[4], so dividing each entry by the
    // determinant is all that remains.
    float adj[16];
    adj[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
    adj[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
    adj[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
    adj[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
    adj[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
    adj[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
    adj[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
    adj[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
    adj[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
    adj[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
    adj[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
    adj[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
    adj[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
    adj[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
    adj[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
    adj[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;

    // The first row against its cofactors (the first column of the adjugate).
    const float det = a[0] * adj[0] + a[1] * adj[4] + a[2] * adj[8] + a[3] * adj[12];
    zavMatrix r;
    for (int i = 0; i < 16; i++) {
        r.m[i] = adj[i] / det;
    }
    return r;
}

zavQuat zavMatrix::ToQuat() const {
    const float trace = m[0] + m[5] + m[10];
    if (trace > 0.0f) {
        // For a pure rotation trace + 1 is 4w². The identity has trace 3, giving s = 0.25 and w =
        // 1. Scale must be removed beforehand or the result is not a unit quaternion.
        const float s = 0.5f / zavMath::PreciseSqrt(trace + 1.0f);
        return zavQuat((m[9] - m[6]) * s, (m[2] - m[8]) * s, (m[4] - m[1]) * s, 0.25f / s);
    }
    // Near a half turn w is small: build from the largest diagonal element.
    if (m[0] >= m[5] && m[0] >= m[10]) {
        // s is four times the component being extracted. With trace at most 0 the largest of x, y
        // and z is at least one half in size, so s is at least about 2 and the divisions stay well
        // conditioned.
        const float s = 2.0f * zavMath::PreciseSqrt(1.0f + m[0] - m[5] - m[10]);
        return zavQuat(0.25f * s, (m[1] + m[4]) / s, (m[2] + m[8]) / s, (m[9] - m[6]) / s);
    }
    if (m[5] >= m[10]) {
        const float s = 2.0f * zavMath::PreciseSqrt(1.0f + m[5] - m[0] - m[10]);
        return zavQuat((m[1] + m[4]) / s, 0.25f * s, (m[6] + m[9]) / s, (m[2] - m[8]) / s);
    }
    const float s = 2.0f * zavMath::PreciseSqrt(1.0f + m[10] - m[0] - m[5]);
    return zavQuat((m[2] + m[8]) / s, (m[6] + m[9]) / s, 0.25f * s, (m[4] - m[1]) / s);
}

void zavMatrix::SetPerspective(float fov, float aspect, float zNear, float zFar) {
    // Dividing by 360 rather than 180 gives half the angle in radians: a fov of 90 has tangent 1.
    const float top = zavMath::Tan(fov * zavMath::pi / 360.0f) * zNear;
    const float right = top * aspect;
    std::memset(m, 0, sizeof(m));
    m[0] = 2.0f * zNear / (2.0f * right);
    m[5] = 2.0f * zNear / (2.0f * top);
    m[10] = -(zFar + zNear) / (zFar - zNear);
    // Makes w equal to -z, so the later divide shrinks with distance along -z. With zNear 1 and
    // zFar 3, z = -1 maps to depth -1 and z = -3 to 1; equal planes would divide by zero.
    m[11] = -1.0f;
    m[14] = -(2.0f * zFar * zNear) / (zFar - zNear);
}

void zavMatrix::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar) {
    std::memset(m, 0, sizeof(m));
    // Each range maps onto [-1, 1]: left 0 and right 4 give a scale of 0.5 and an offset of -1, so
    // x = 4 lands on 1.
    m[0] = 2.0f / (right - left);
    m[12] = -(right + left) / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[13] = -(top + bottom) / (top - bottom);
    m[10] = -2.0f / (zFar - zNear);
    m[14] = -(zFar + zNear) / (zFar - zNear);
    m[15] = 1.0f;
}

void zavMatrix::LookAt(const zavVec3 &eye, const zavVec3 &up, const zavVec3 &target) {
    zavVec3 f = target - eye;
    f.Normalize();
    // up need not be perpendicular to f, but must not be parallel to it: the cross product would
    // be zero, stay zero through Normalize and leave a singular matrix.
    zavVec3 s = up.Cross(f);
    s.Normalize();
    const zavVec3 u = f.Cross(s);
    // The axes go into columns, the transpose of a rotation and so its inverse, which takes world
    // points into the eye's frame. The eye lands on the origin and the target on +z at about its
    // distance.
    m[0] = s.x;
    m[4] = s.y;
    m[8] = s.z;
    m[1] = u.x;
    m[5] = u.y;
    m[9] = u.z;
    m[2] = f.x;
    m[6] = f.y;
    m[10] = f.z;
    m[12] = -eye.Dot(s);
    m[13] = -eye.Dot(u);
    m[14] = -eye.Dot(f);
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}
