/*
 * Turns a camera's position, rotation and lens into matrices and frustum planes, then tests and
 * projects world points with them. SetupMatrices fills the projection and eye matrices,
 * MakeClipPlanes multiplies them into clipMatrix and reads six planes off its rows, and the tests
 * and ProjectPoint only read the results. When an input changes, both steps must run again in that
 * order, or culling keeps using the old view.
 */
#include "renderer/renderView.h"

#include <cmath>

// Sums are taken in double and rounded once when stored, so the matrices and
// plane distances come out the same whatever the compiler keeps in registers.

namespace {

// The rotation of an unnormalised quaternion, as a column-vector matrix.
zavMatrix QuatMatrix(const zavQuat &q) {
    // Nothing divides by the squared length, so a quaternion of length 2 yields a matrix scaled by
    // 4; a pure rotation needs unit length.
    const double x = q.x;
    const double y = q.y;
    const double z = q.z;
    const double w = q.w;
    zavMatrix r;
    r.m[0] = (float)(w * w + x * x - y * y - z * z);
    r.m[1] = (float)(2.0 * (x * y + w * z));
    r.m[2] = (float)(2.0 * (x * z - w * y));
    r.m[3] = 0.0f;
    r.m[4] = (float)(2.0 * (x * y - w * z));
    r.m[5] = (float)(w * w - x * x + y * y - z * z);
    r.m[6] = (float)(2.0 * (y * z + w * x));
    r.m[7] = 0.0f;
    r.m[8] = (float)(2.0 * (x * z + w * y));
    r.m[9] = (float)(2.0 * (y * z - w * x));
    r.m[10] = (float)(w * w - x * x - y * y + z * z);
    r.m[11] = 0.0f;
    r.m[12] = 0.0f;
    r.m[13] = 0.0f;
    r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    return r;
}

// m = R x m, R turning rows r0 and r1 by the angle:
// row r0' = c row r0 - s row r1, row r1' = s row r0 + c row r1.
void TurnRows(zavMatrix &m, int r0, int r1, float angle) {
    const double c = zavMath::Cos(angle);
    const double s = zavMath::Sin(angle);
    for (int col = 0; col < 16; col += 4) {
        // Both old values are read first because each new row needs the two of them.
        const double a = m.m[col + r0];
        const double b = m.m[col + r1];
        m.m[col + r0] = (float)(c * a - s * b);
        m.m[col + r1] = (float)(s * a + c * b);
    }
}

// a x b of two column-vector matrices.
zavMatrix Multiply(const zavMatrix &a, const zavMatrix &b) {
    zavMatrix r;
    for (int col = 0; col < 4; col++) {
        for (int row = 0; row < 4; row++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) {
                sum += (double)a.m[k * 4 + row] * (double)b.m[col * 4 + k];
            }
            r.m[col * 4 + row] = (float)sum;
        }
    }
    return r;
}

// The classic frustum matrix; false (and proj untouched) when a denominator
// is zero or an entry is not finite.
bool MakeProjection(zavMatrix &proj, float fov, float aspect, float zNear, float zFar) {
    // Dividing by 360 halves the angle while converting it to radians: fov 90 and zNear 0.1 give
    // 0.1 x tan 45 degrees, so top is 0.1.
    const float top = (float)((double)zNear * std::tan((double)fov * (double)zavMath::pi / 360.0));
    const float right = (float)((double)top * (double)aspect);
    const float left = -right;
    const float bottom = -top;
    const double width = (double)right - (double)left;
    const double height = (double)top - (double)bottom;
    const double depth = (double)zFar - (double)zNear;
    if (width == 0.0 || height == 0.0 || depth == 0.0) {
        return false;
    }
    zavMatrix p;
    for (float &e : p.m) {
        e = 0.0f;
    }
    p.m[0] = (float)(2.0 * zNear / width);
    p.m[5] = (float)(2.0 * zNear / height);
    p.m[8] = (float)(((double)right + left) / width);
    p.m[9] = (float)(((double)top + bottom) / height);
    // With zNear 0.1 and zFar -0.999, depth is -1.099 and the two entries are about -0.818 and
    // -0.182. A point on the near plane then has clip z -0.1 and w 0.1, which divides to -1.
    p.m[10] = (float)(-((double)zFar + zNear) / depth);
    p.m[14] = (float)(-(2.0 * zFar * zNear) / depth);
    p.m[11] = -1.0f;
    // NaN passes the zero tests above, since it equals nothing, and is caught here before proj is
    // written.
    for (float e : p.m) {
        if (!std::isfinite(e)) {
            return false;
        }
    }
    proj = p;
    return true;
}

// NaN goes to the low end, so a result always lies in the range.
float ClampInto(float x, float low, float high) {
    // Comparisons with NaN are false, so the negated test catches it where x < low would not.
    if (!(x >= low)) {
        x = low;
    }
    if (x > high) {
        x = high;
    }
    return x;
}

}  // namespace

zavRenderView::zavRenderView()
    : yaw(0.0f),
      pitch(0.0f),
      roll(0.0f),
      fov(0.0f),
      zNear(0.1f),
      zFar(-0.999f),
      width(0.0f),
      height(0.0f),
      aspect(0.0f) {}

void zavRenderView::SetupMatrices(zavRenderView &view) {
    MakeProjection(view.projection, view.fov, view.aspect, view.zNear, view.zFar);

    zavMatrix m = QuatMatrix(view.rotation);
    // From the Z-up world to the eye, which looks down -z with y up.
    TurnRows(m, 1, 2, 90.0f * zavMath::deg2Rad);
    // With the identity rotation and no roll, the two fixed turns make eye x = -world x, eye y =
    // world z and eye z = world y, so the eye looks along world -y.
    TurnRows(m, 0, 1, zavMath::pi);
    TurnRows(m, 0, 1, zavAngle::Wrap(-view.roll));
    view.rotationView = m;

    const double ox = -(double)view.origin.x;
    const double oy = -(double)view.origin.y;
    const double oz = -(double)view.origin.z;
    // The translation is the negated origin, rotated, which puts the eye at (0, 0, 0). With the
    // axes above, origin (1, 2, 3) gives (1, -3, -2).
    for (int row = 0; row < 3; row++) {
        m.m[12 + row] = (float)((double)m.m[row] * ox + (double)m.m[4 + row] * oy + (double)m.m[8 + row] * oz +
                                (double)m.m[12 + row]);
    }
    view.modelView = m;

    // yawMatrix and orientation come from the angles alone, while modelView uses rotation and
    // roll. Changing yaw or pitch without rotation leaves modelView unturned.
    float a = zavAngle::Wrap(-view.yaw);
    a = zavAngle::Wrap(a + zavMath::pi);
    view.yawMatrix = QuatMatrix(zavQuat(0.0f, 0.0f, zavMath::Sin(a * 0.5f), zavMath::Cos(a * 0.5f)));

    const float p = view.pitch * 0.5f;
    view.orientation = Multiply(view.yawMatrix, QuatMatrix(zavQuat(zavMath::Sin(p), 0.0f, 0.0f, zavMath::Cos(p))));
}

void zavRenderView::MakeClipPlanes(zavRenderView &view) {
    view.clipMatrix = Multiply(view.projection, view.modelView);
    const float *c = view.clipMatrix.m;
    // A point is inside when -w <= x <= w, and likewise for y and z, so each plane is the w row
    // plus or minus another row. Clip x 2 with w 1 gives -1 for right (behind) and 3 for left.
    for (int i = 0; i < 4; i++) {
        const float r3 = c[i * 4 + 3];
        view.planes[VIEW_PLANE_RIGHT][i] = r3 - c[i * 4 + 0];
        view.planes[VIEW_PLANE_LEFT][i] = r3 + c[i * 4 + 0];
        view.planes[VIEW_PLANE_TOP][i] = r3 - c[i * 4 + 1];
        view.planes[VIEW_PLANE_BOTTOM][i] = r3 + c[i * 4 + 1];
        view.planes[VIEW_PLANE_FAR][i] = r3 - c[i * 4 + 2];
        view.planes[VIEW_PLANE_NEAR][i] = r3 + c[i * 4 + 2];
    }
}

float zavRenderView::PlaneDistance(const zavVec4 &plane, const zavVec3 &p) {
    return (float)((double)plane.x * p.x + (double)plane.y * p.y + (double)plane.z * p.z + (double)plane.w);
}

bool zavRenderView::TestBoundingBox(const zavFrustumPlanes &planes, const zavBBox &box) {
    const zavVec3 &lo = box.min;
    const zavVec3 &hi = box.max;
    const zavVec3 corners[8] = {
        zavVec3(lo.x, lo.y, lo.z), zavVec3(hi.x, lo.y, lo.z), zavVec3(lo.x, hi.y, lo.z), zavVec3(hi.x, hi.y, lo.z),
        zavVec3(lo.x, lo.y, hi.z), zavVec3(hi.x, lo.y, hi.z), zavVec3(lo.x, hi.y, hi.z), zavVec3(hi.x, hi.y, hi.z),
    };
    for (const zavVec4 &plane : planes) {
        int behind = 0;
        // Stops at the first corner that is not behind, so reaching 8 means the whole box is.
        while (behind < 8 && zavMath::IsNegative(PlaneDistance(plane, corners[behind]))) {
            behind++;
        }
        if (behind == 8) {
            return false;
        }
    }
    return true;
}

bool zavRenderView::TestSphere(const zavVec3 &centre, const zavFrustumPlanes &planes, float radius) {
    for (const zavVec4 &plane : planes) {
        // A sphere just touching the plane from behind is rejected: radius 2 at distance -2
        // compares -2 >= -2.
        if (-radius >= PlaneDistance(plane, centre)) {
            return false;
        }
    }
    return true;
}

int zavRenderView::ClassifySphere(const zavFrustumPlanes &planes, const zavVec3 &centre, float radius) {
    // One bit for each of the six planes. A sphere behind the top plane alone loses bit 2 and
    // gives 0x3B; 0x3F is the case where TestSphere returns true.
    int mask = 0x3F;
    for (int p = 0; p < VIEW_NUM_PLANES; p++) {
        if (-radius >= PlaneDistance(planes[p], centre)) {
            mask &= ~(1 << p);
        }
    }
    return mask;
}

bool zavRenderView::TestPointFront(const zavFrustumPlanes &planes, const zavVec3 &point) {
    return PlaneDistance(planes[VIEW_PLANE_NEAR], point) >= 0.0f;
}

bool zavRenderView::TestBoxCenterDistance(const zavBBox &box, const zavFrustumPlanes &planes, float distance) {
    const zavVec3 centre((float)(((double)box.min.x + box.max.x) * 0.5), (float)(((double)box.min.y + box.max.y) * 0.5),
                         (float)(((double)box.min.z + box.max.z) * 0.5));
    // The comparison is in the plane's own scale. With zNear 0.1 and zFar -0.999 the near normal
    // is about 1.82 long, so a centre 10 ahead of the eye measures about 18.
    return PlaneDistance(planes[VIEW_PLANE_NEAR], centre) > distance;
}

zavVec3 zavRenderView::ProjectPoint(const zavVec3 &point, const zavRenderView &view) {
    const float *c = view.clipMatrix.m;
    float v[4];
    for (int row = 0; row < 4; row++) {
        v[row] = (float)((double)c[row] * point.x + (double)c[4 + row] * point.y + (double)c[8 + row] * point.z +
                         (double)c[12 + row]);
    }
    // Points at or behind the eye would divide by zero or flip over.
    float w = v[3];
    if (!(w >= 0.1f)) {
        w = 0.1f;
    }
    const float inv = (float)(1.0 / (double)w);
    const float x = v[0] * inv;
    const float y = v[1] * inv;
    const float z = v[2] * inv;

    // On a 640 x 480 target, x 0.5 and y 0.5 become 480 and 120; y is subtracted because pixel
    // rows run down.
    const float sx = (float)(((double)x * 0.5 + 0.5) * (double)view.width);
    const float sy = (float)((0.5 - (double)y * 0.5) * (double)view.height);
    const float depth = (float)(((double)z + 1.0) * 0.5);
    return zavVec3(ClampInto(sx, 0.0f, view.width), ClampInto(sy, 0.0f, view.height), ClampInto(depth, 0.0f, 1.0f));
}

zavPlane zavRenderViewFlareAdapter::FrustumPlane(int i) const {
    zavCheck(i >= 0 && i < VIEW_NUM_PLANES);
    // m_view is a reference, so the view must outlive the adapter, and the planes are those of its
    // latest MakeClipPlanes.
    const zavVec4 &p = m_view.planes[i];
    return zavPlane(p.x, p.y, p.z, p.w);
}

// Depth is dropped and a point off screen comes back clamped to the border, so the result alone
// cannot tell whether the point is visible.
zavVec2 zavRenderViewFlareAdapter::ProjectPoint(const zavVec3 &point) const {
    const zavVec3 s = zavRenderView::ProjectPoint(point, m_view);
    return zavVec2(s.x, s.y);
}
