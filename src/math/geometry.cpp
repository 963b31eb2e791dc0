// Planes, axis-aligned boxes and 2D edges.
#include "math/mathlib.h"

// Answers where points, segments and rays lie against planes, boxes and 2D edges, and resizes,
// transforms and sweeps the boxes. Side tests rest on the signed distance, normal dot point minus
// d, whose sign alone sorts a point into 0, 1 or 2. ToPoints and ToPlanes break a box into corners
// and outward faces, which IsBehindPlane and DistanceToFace then run through that distance. The
// tests built on centre and half extents need min not above max on each axis. An edge must go
// through Set before Intersects, which reads the derived dir and perp.
int zavPlane::PointSide(const zavVec3 &p) const {
    const float dist = Distance(p);
    if (dist > 0.0f) {
        return 0;
    }
    if (dist < 0.0f) {
        return 1;
    }
    return 2;
}

bool zavPlane::ClipSegment(const zavVec3 &start, const zavVec3 &end, bool allowBehind, float radius,
                           float *fraction) const {
    // Raising d by radius moves the plane along its normal, which is a true distance only for a
    // unit normal.
    const float dist = d + radius;
    const float ds = a * start.x + b * start.y + c * start.z - dist;
    const float de = a * end.x + b * end.y + c * end.z - dist;
    float f = 1.0f;
    bool hit = false;
    if (allowBehind && ds <= 0.0f && de <= 0.0f) {
        f = 0.0f;
        hit = true;
    } else if (ds >= 0.0f && de <= 0.0f && ds > de) {
        // ds > de rules out 0 / 0 for a segment lying in the plane. With ds = 3 and de = -1 the
        // crossing is at 3 / 4 = 0.75.
        f = ds / (ds - de);
        hit = f >= 0.0f && f <= 1.0f;
    }
    if (fraction != nullptr) {
        *fraction = f;
    }
    return hit;
}

void zavBBox::AddPoint(const zavVec3 &p) {
    for (int i = 0; i < 3; i++) {
        if (p[i] < min[i]) {
            min[i] = p[i];
        }
        // Not an else: after Clear the first point is below min and above max at once, and both
        // must take it.
        if (p[i] > max[i]) {
            max[i] = p[i];
        }
    }
}

float zavBBox::Radius() const {
    float sum = 0.0f;
    for (int i = 0; i < 3; i++) {
        const float a = std::fabs(min[i]);
        const float b = std::fabs(max[i]);
        const float r = a > b ? a : b;
        sum += r * r;
    }
    return zavMath::Sqrt(sum);
}

bool zavBBox::PointInside(const zavVec3 &p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

zavBBox zavBBox::operator+(float f) const {
    const zavVec3 v(f, f, f);
    return zavBBox(min - v, max + v);
}

zavBBox &zavBBox::operator+=(float f) {
    *this = *this + f;
    return *this;
}

zavBBox zavBBox::operator-(float f) const {
    const zavVec3 v(f, f, f);
    return zavBBox(min + v, max - v);
}

zavBBox &zavBBox::operator-=(float f) {
    *this = *this - f;
    return *this;
}

zavBBox zavBBox::operator*(const zavMatrix &mat) const {
    const float *m = mat.m;
    const zavVec3 c = Center();
    const zavVec3 e = max - c;
    const zavVec3 center = mat.TransformPoint(c);
    zavVec3 extent;
    for (int j = 0; j < 3; j++) {
        // Absolute values give the largest reach of the eight corners without transforming them: a
        // quarter turn about z makes half extents (1, 2, 3) into (2, 1, 3).
        extent[j] = std::fabs(m[j]) * e.x + std::fabs(m[4 + j]) * e.y + std::fabs(m[8 + j]) * e.z;
    }
    return zavBBox(center - extent, center + extent);
}

zavBBox &zavBBox::operator*=(const zavMatrix &m) {
    *this = *this * m;
    return *this;
}

zavBBox zavBBox::Sweep(const zavVec3 &move) const {
    zavBBox r = *this;
    r.SweepInPlace(move);
    return r;
}

void zavBBox::SweepInPlace(const zavVec3 &move) {
    // The extra unit keeps a margin even for a zero move.
    for (int i = 0; i < 3; i++) {
        // Only the side the move heads for grows: -3 lowers min by 4, while 0 raises max by 1 and
        // leaves min.
        if (move[i] < 0.0f) {
            min[i] += move[i] - 1.0f;
        } else {
            max[i] += move[i] + 1.0f;
        }
    }
}

void zavBBox::ToPoints(float out[24]) const {
    const float corners[24] = {
        max.x, min.y, min.z, max.x, min.y, max.z, min.x, min.y, max.z, min.x, min.y, min.z,
        max.x, max.y, min.z, max.x, max.y, max.z, min.x, max.y, max.z, min.x, max.y, min.z,
    };
    std::memcpy(out, corners, sizeof(corners));
}

void zavBBox::ToPlanes(zavPlane out[6]) const {
    out[0] = zavPlane(0, 0, 1, max.z);
    out[1] = zavPlane(0, 0, -1, -min.z);
    out[2] = zavPlane(0, 1, 0, max.y);
    out[3] = zavPlane(0, -1, 0, -min.y);
    out[4] = zavPlane(1, 0, 0, max.x);
    out[5] = zavPlane(-1, 0, 0, -min.x);
}

bool zavBBox::IsBehindPlane(const zavPlane &plane) const {
    float points[24];
    ToPoints(points);
    for (int i = 0; i < 24; i += 3) {
        const zavVec3 p(points[i], points[i + 1], points[i + 2]);
        if (!zavMath::IsNegative(plane.Distance(p))) {
            return false;
        }
    }
    return true;
}

float zavBBox::PlaneDistance(const zavVec3 &n) const {
    const zavVec3 c = Center();
    // r is the half extent projected onto n. With s = 10 and r = 2 the result is 8, with s = -10
    // it is -8.
    const float r = std::fabs((max.x - c.x) * n.x) + std::fabs((max.y - c.y) * n.y) + std::fabs((max.z - c.z) * n.z);
    const float s = n.Dot(c);
    if (s - r > 0.0f) {
        return s - r;
    }
    if (s + r < 0.0f) {
        return s + r;
    }
    return 0.0f;
}

float zavBBox::DistanceToFace(const zavVec3 &p) const {
    zavPlane planes[6];
    ToPlanes(planes);
    float best = 1e30f;
    for (int i = 0; i < 6; i++) {
        const float dist = planes[i].Distance(p);
        // Planes that have p behind them are skipped. A point 3 beyond the +x face and 5 above the
        // top gives 3, not the distance to the edge.
        if (dist >= 0.0f && dist < best) {
            best = dist;
        }
    }
    return best == 1e30f ? 0.0f : best;
}

bool zavBBox::LineIntersect(const zavVec3 &start, const zavVec3 &end) const {
    const zavVec3 c = Center();
    const zavVec3 h = max - c;
    // Separating axis test with the segment as midpoint m and half vector w, both relative to the
    // box centre: first the three box axes, then their cross products with w. Strict comparisons
    // let a mere touch count as a hit.
    const zavVec3 m = (start + end) * 0.5f - c;
    const zavVec3 w = (end - start) * 0.5f;
    const zavVec3 aw(std::fabs(w.x), std::fabs(w.y), std::fabs(w.z));

    if (std::fabs(m.x) > h.x + aw.x || std::fabs(m.y) > h.y + aw.y || std::fabs(m.z) > h.z + aw.z) {
        return false;
    }
    if (std::fabs(m.y * w.z - m.z * w.y) > h.y * aw.z + h.z * aw.y) {
        return false;
    }
    if (std::fabs(m.z * w.x - m.x * w.z) > h.x * aw.z + h.z * aw.x) {
        return false;
    }
    if (std::fabs(m.x * w.y - m.y * w.x) > h.x * aw.y + h.y * aw.x) {
        return false;
    }
    return true;
}

bool zavBBox::RayIntersect(const zavVec3 &origin, const zavVec3 &direction, float &fraction) const {
    bool inside = true;
    // Tested first in the condition below, so the caller's fraction is not read before this method
    // has written it.
    int hitAxis = -1;
    for (int i = 0; i < 3; i++) {
        if (origin[i] >= min[i] && origin[i] <= max[i]) {
            continue;
        }
        inside = false;
        const float face = origin[i] < min[i] ? min[i] : max[i];
        // No division is possible here; if another axis supplies the hit, the final check rejects
        // the ray, as this coordinate never changes.
        if (direction[i] == 0.0f) {
            continue;
        }
        const float dist = origin[i] - face;
        // Keep the axis whose face is reached last.
        if (hitAxis < 0 || std::fabs(dist) > std::fabs(direction[i] * fraction)) {
            hitAxis = i;
            fraction = -dist / direction[i];
        }
    }
    if (hitAxis < 0) {
        fraction = 0.0f;
        return inside;
    }
    const zavVec3 hit = origin + direction * fraction;
    for (int i = 0; i < 3; i++) {
        // hitAxis is left out because rounding may put that coordinate just off its face.
        if (i != hitAxis && (hit[i] < min[i] || hit[i] > max[i])) {
            return false;
        }
    }
    return true;
}

void zavLine2D::Set(const zavVec2 &s, const zavVec2 &e) {
    start = s;
    end = e;
    dir = e - s;
    perp = zavVec2(dir.y, -dir.x);
    // A zero-length edge gets a zero normal, since InvSqrt(0) is huge but finite.
    normal = perp * zavMath::InvSqrt(perp.Dot(perp));
}

bool zavLine2D::Intersects(const zavLine2D &other) const {
    const float denom = dir.Dot(other.perp);
    if (denom == 0.0f) {
        return false;
    }
    // Solves for the point start + dir * t on the other line. From (0, -1) to (0, 3) against the x
    // axis, t is 0.25. Two segments cross only if the test holds both ways round.
    const float t = other.perp.Dot(start - other.start) / -denom;
    return t >= 0.0f && t <= 1.0f;
}
