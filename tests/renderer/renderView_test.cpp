// The render view: its construction, the projection and model-view set-up,
// frustum planes of known views, the culling tests (points, boxes, spheres,
// the signed-zero corner rule), the projection of world points to pixels, and
// lens flares drawn through the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fakeRHI.h"
#include "renderer/lensFlare.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderView.h"
#include "rendererFixtures.h"
#include "support/fatalCapture.h"

namespace {

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE_VALUE = std::numeric_limits<float>::infinity();
// A double despite its suffix, so that expected values are worked out more precisely than the
// float results they are compared with. Tests narrow it where a view field is set.
const double PI_F = 3.14159265358979323846;

// A view of the given lens at the given eye, with the matrices and planes made.
zavRenderView MakeView(float fov, float width, float height, float zNear, float zFar, const zavVec3 &origin = zavVec3(),
                       const zavQuat &rotation = zavQuat()) {
    // Every lens and placement field has to be filled in before the matrices are made, since
    // SetupMatrices reads them. Yaw, pitch and roll keep their zero defaults, so tests that need
    // them build a view by hand.
    zavRenderView view;
    view.origin = origin;
    view.rotation = rotation;
    view.fov = fov;
    view.width = width;
    view.height = height;
    // The view does not work out its own aspect in this set-up; it must be given to match width
    // and height, and a height of zero would make it infinite or NaN.
    view.aspect = width / height;
    view.zNear = zNear;
    view.zFar = zFar;
    // The planes come second because they are taken from the projection and model-view made here.
    // In the other order they would describe the previous lens.
    zavRenderView::SetupMatrices(view);
    zavRenderView::MakeClipPlanes(view);
    return view;
}

// Column-vector product of a matrix with (p, 1), in double.
void Transform(const zavMatrix &m, const zavVec3 &p, double out[4]) {
    // Elements are column-major, so row r of column c is m[c * 4 + r]. Working in double keeps the
    // helper's own rounding out of the tolerance.
    for (int row = 0; row < 4; row++) {
        out[row] =
            (double)m.m[row] * p.x + (double)m.m[4 + row] * p.y + (double)m.m[8 + row] * p.z + (double)m.m[12 + row];
    }
}

// A direction (no translation) through the 3x3 part.
zavVec3 Rotate(const zavMatrix &m, const zavVec3 &v) {
    return zavVec3(m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
                   m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z);
}

void ExpectVecNear(const zavVec3 &a, const zavVec3 &b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectPlaneNear(const zavVec4 &p, double a, double b, double c, double d, double tol) {
    EXPECT_NEAR(p.x, a, tol);
    EXPECT_NEAR(p.y, b, tol);
    EXPECT_NEAR(p.z, c, tol);
    EXPECT_NEAR(p.w, d, tol);
}

// A box-shaped frustum with unit normals: -10 <= x <= 10, -10 <= z <= 10,
// 1 <= y <= 100 (right, left, top, bottom, far, near).
void CubePlanes(zavFrustumPlanes &planes) {
    // A point is inside when normal . p + w is not negative: for the right plane, -x + 10 >= 0
    // means x <= 10. Unlike the identity view, this frustum has +x on its right and looks along
    // +y. Unit normals make the distances true lengths, which keeps the sphere cases easy to work
    // out.
    planes[VIEW_PLANE_RIGHT] = zavVec4(-1, 0, 0, 10);
    planes[VIEW_PLANE_LEFT] = zavVec4(1, 0, 0, 10);
    planes[VIEW_PLANE_TOP] = zavVec4(0, 0, -1, 10);
    planes[VIEW_PLANE_BOTTOM] = zavVec4(0, 0, 1, 10);
    planes[VIEW_PLANE_FAR] = zavVec4(0, -1, 0, 100);
    planes[VIEW_PLANE_NEAR] = zavVec4(0, 1, 0, -1);
}

// ---------------------------------------------------------------- construction

TEST(RenderView, NewViewStandsAtTheOriginWithIdentityMatrices) {
    const zavRenderView view;
    const zavMatrix identity;
    EXPECT_EQ(view.origin, zavVec3(0, 0, 0));
    EXPECT_EQ(view.yaw, 0.0f);
    EXPECT_EQ(view.pitch, 0.0f);
    EXPECT_EQ(view.roll, 0.0f);
    // Compared as whole matrices, so one wrong element in any of the six fails the test.
    for (const zavMatrix *m : {&view.projection, &view.modelView, &view.rotationView, &view.clipMatrix, &view.yawMatrix,
                               &view.orientation}) {
        EXPECT_TRUE(*m == identity);
    }
    EXPECT_EQ(view.rotation, zavQuat(0, 0, 0, 1));
    EXPECT_EQ(view.zNear, 0.1f);
    // The default far distance is negative. It still gives a finite projection, as n = 0.1 and f =
    // -0.999 leave f - n at -1.099.
    EXPECT_EQ(view.zFar, -0.999f);
    // Zero planes give a distance of 0 for any finite point, which counts as in front, so a view
    // whose planes were never made culls no point.
    for (const zavVec4 &p : view.planes) {
        EXPECT_EQ(p, zavVec4(0, 0, 0, 0));
    }
    // Left for the owner, but never garbage.
    EXPECT_EQ(view.fov, 0.0f);
    EXPECT_EQ(view.width, 0.0f);
    EXPECT_EQ(view.height, 0.0f);
    EXPECT_EQ(view.aspect, 0.0f);
}

// ---------------------------------------------------------------- projection

TEST(RenderView, ProjectionMatrixEntriesFollowFovAspectAndDepthRange) {
    const struct {
        float fov, aspect, zNear, zFar;
    } cases[] = {
        {74.0f, 4.0f / 3.0f, 0.1f, 1024.0f},  {90.0f, 1.0f, 1.0f, 100.0f},
        {60.0f, 16.0f / 9.0f, 0.1f, 4096.0f}, {74.0f, 4.0f / 3.0f, 0.1f, -0.999f},
        {120.0f, 0.5f, 0.5f, 10.0f},          {-30.0f, 1.0f, 1.0f, 2.0f},  // odd but finite: a mirrored lens
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fov << " " << c.aspect << " " << c.zNear << " " << c.zFar);
        zavRenderView view;
        view.fov = c.fov;
        view.aspect = c.aspect;
        view.zNear = c.zNear;
        view.zFar = c.zFar;
        zavRenderView::SetupMatrices(view);
        // The fov is the full vertical angle in degrees, so fov * pi / 360 is half of it in
        // radians. For 90 degrees t is 1, and at aspect 1 both p[0] and p[5] are 1. For -30
        // degrees t is negative, which flips both axes.
        const double t = std::tan(c.fov * PI_F / 360.0);
        const double n = c.zNear;
        const double f = c.zFar;
        const float *p = view.projection.m;
        // The tolerance is relative, because the entries differ in size from one lens to the next.
        EXPECT_NEAR(p[0], 1.0 / (t * c.aspect), 2e-6 * std::fabs(p[0]));
        EXPECT_NEAR(p[5], 1.0 / t, 2e-6 * std::fabs(p[5]));
        EXPECT_NEAR(p[10], -(f + n) / (f - n), 2e-6 * std::fabs(p[10]));
        EXPECT_NEAR(p[14], -(2 * f * n) / (f - n), 2e-6 * std::fabs(p[14]));
        // This entry copies the negated eye-space z into w, which is what makes the later divide a
        // perspective one.
        EXPECT_EQ(p[11], -1.0f);
        // The eleven remaining entries are stored zeros, not computed ones, so they are compared
        // exactly.
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
            EXPECT_EQ(p[i], 0.0f) << i;
        }
    }
}

TEST(RenderView, ProjectionOfTheDefaultLens) {
    // fov 74, 4:3, 0.1 .. 1024.
    zavRenderView view;
    view.fov = 74.0f;
    view.aspect = 4.0f / 3.0f;
    // zNear stays at its default of 0.1, which gives the figures below: 1024 + 0.1 = 1024.1, 1024
    // - 0.1 = 1023.9 and 2 * 1024 * 0.1 = 204.8.
    view.zFar = 1024.0f;
    zavRenderView::SetupMatrices(view);
    const double t37 = std::tan(37.0 * PI_F / 180.0);
    EXPECT_NEAR(view.projection.m[0], 1.0 / (t37 * 4.0 / 3.0), 1e-6);
    EXPECT_NEAR(view.projection.m[5], 1.0 / t37, 1e-6);
    EXPECT_NEAR(view.projection.m[10], -(1024.1 / 1023.9), 1e-6);
    EXPECT_NEAR(view.projection.m[14], -(204.8 / 1023.9), 1e-7);
    EXPECT_EQ(view.projection.m[11], -1.0f);
}

TEST(RenderView, DegenerateLensKeepsThePreviousProjection) {
    // Most of these would put a zero, an infinity or a NaN into the matrix: tan(0) and a zero
    // aspect are divided by, equal near and far make f - n zero, and an infinite far gives
    // infinity over infinity. A zero near is finite but makes p[14] zero, so depth would no longer
    // vary with distance.
    const struct {
        const char *what;
        float fov, aspect, zNear, zFar;
    } cases[] = {
        {"zero fov", 0.0f, 1.0f, 0.1f, 100.0f},
        {"zero aspect", 74.0f, 0.0f, 0.1f, 100.0f},
        {"zero near", 74.0f, 1.0f, 0.0f, 100.0f},
        {"far on near", 74.0f, 1.0f, 0.1f, 0.1f},
        {"NaN fov", NOT_A_NUMBER, 1.0f, 0.1f, 100.0f},
        {"NaN aspect", 74.0f, NOT_A_NUMBER, 0.1f, 100.0f},
        {"infinite aspect", 74.0f, INFINITE_VALUE, 0.1f, 100.0f},
        {"infinite far", 74.0f, 1.0f, 0.1f, INFINITE_VALUE},
        {"NaN far", 74.0f, 1.0f, 0.1f, NOT_A_NUMBER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh view keeps its identity projection.
        zavRenderView fresh;
        // Only the bad lens is set. With no earlier projection to fall back on, the identity from
        // construction has to survive.
        fresh.fov = c.fov;
        fresh.aspect = c.aspect;
        fresh.zNear = c.zNear;
        fresh.zFar = c.zFar;
        zavRenderView::SetupMatrices(fresh);
        EXPECT_TRUE(fresh.projection == zavMatrix());

        // A working view keeps its last good one and stays finite throughout.
        zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f);
        const zavMatrix good = view.projection;
        view.fov = c.fov;
        view.aspect = c.aspect;
        view.zNear = c.zNear;
        view.zFar = c.zFar;
        // The eye is moved together with the bad lens, to show that rejecting the projection does
        // not skip the rest of the set-up.
        view.origin = zavVec3(5, 6, 7);
        zavRenderView::SetupMatrices(view);
        zavRenderView::MakeClipPlanes(view);
        EXPECT_TRUE(view.projection == good);
        EXPECT_FLOAT_EQ(view.modelView.m[12], 5.0f);  // the eye still moves
        // The planes are rebuilt from the kept projection and the new model-view, so one NaN in
        // either would show up here.
        for (const zavVec4 &p : view.planes) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w));
        }
        const zavVec3 s = zavRenderView::ProjectPoint(zavVec3(1, -10, 2), view);
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
    }
}

// ---------------------------------------------------------------- model-view

TEST(RenderView, IdentityViewLooksDownMinusYWithZUpAndMinusXRight) {
    const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f);
    // World directions in eye space: the eye looks down -z, y up, x right.
    ExpectVecNear(Rotate(view.modelView, zavVec3(0, -1, 0)), zavVec3(0, 0, -1), 1e-6f);
    ExpectVecNear(Rotate(view.modelView, zavVec3(0, 0, 1)), zavVec3(0, 1, 0), 1e-6f);
    ExpectVecNear(Rotate(view.modelView, zavVec3(-1, 0, 0)), zavVec3(1, 0, 0), 1e-6f);
    // Read by columns: world x goes to eye -x, world y to eye z and world z to eye y. A point at y
    // = -10 therefore has eye z = -10, straight ahead.
    const float expected[16] = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(view.rotationView.m[i], expected[i], 1e-6f) << i;
        EXPECT_NEAR(view.modelView.m[i], expected[i], 1e-6f) << i;
    }
}

TEST(RenderView, TranslationAndRotationView) {
    // The translation column is the negated, rotated eye position. For (10, 20, 30) the rotation
    // gives (-10, 30, 20), so the column is (10, -30, -20).
    const struct {
        zavVec3 origin;
        zavVec3 column3;  // the eye-space position of the world origin
    } cases[] = {
        {zavVec3(10, 20, 30), zavVec3(10, -30, -20)},
        {zavVec3(-4, 0, 0), zavVec3(-4, 0, 0)},
        {zavVec3(0, 0, -2.5f), zavVec3(0, 2.5f, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.origin.ToString<std::string>());
        const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f, c.origin);
        ExpectVecNear(zavVec3(view.modelView.m[12], view.modelView.m[13], view.modelView.m[14]), c.column3, 1e-5f);
        // rotationView is taken before the translation.
        EXPECT_EQ(view.rotationView.m[12], 0.0f);
        EXPECT_EQ(view.rotationView.m[13], 0.0f);
        EXPECT_EQ(view.rotationView.m[14], 0.0f);
        // Exact equality is right here: translating on the right of a rotation touches only the
        // last column.
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(view.rotationView.m[i], view.modelView.m[i]) << i;
        }
        // The eye itself lands on the eye-space origin.
        double e[4];
        Transform(view.modelView, c.origin, e);
        EXPECT_NEAR(e[0], 0.0, 1e-5);
        EXPECT_NEAR(e[1], 0.0, 1e-5);
        EXPECT_NEAR(e[2], 0.0, 1e-5);
    }
}

TEST(RenderView, RotationQuaternionTurnsTheEye) {
    // The sine and cosine of 45 degrees, half the angle, as a quaternion for a 90 degree turn
    // needs.
    const float h = std::sqrt(0.5f);
    // The quaternion is applied to world vectors, so the eye seems to turn the other way. Under
    // +90 degrees about z, (-1, 0, 0) is carried to (0, -1, 0), the direction the identity eye
    // faces, and so -x is what ends up ahead.
    const struct {
        const char *what;
        zavQuat q;
        zavVec3 forward;  // the world direction that ends up straight ahead
        zavVec3 up;       // the world direction that ends up straight up
    } cases[] = {
        {"identity", zavQuat(0, 0, 0, 1), zavVec3(0, -1, 0), zavVec3(0, 0, 1)},
        {"90 about z", zavQuat(0, 0, h, h), zavVec3(-1, 0, 0), zavVec3(0, 0, 1)},
        {"180 about z", zavQuat(0, 0, 1, 0), zavVec3(0, 1, 0), zavVec3(0, 0, 1)},
        {"-90 about z", zavQuat(0, 0, -h, h), zavVec3(1, 0, 0), zavVec3(0, 0, 1)},
        {"90 about x", zavQuat(h, 0, 0, h), zavVec3(0, 0, 1), zavVec3(0, 1, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f, zavVec3(), c.q);
        ExpectVecNear(Rotate(view.modelView, c.forward), zavVec3(0, 0, -1), 1e-6f);
        ExpectVecNear(Rotate(view.modelView, c.up), zavVec3(0, 1, 0), 1e-6f);
        // The point 10 units ahead projects to the centre.
        const zavVec3 s = zavRenderView::ProjectPoint(c.forward * 10.0f, view);
        // The centre of the 200 x 200 screen. This ties the rotation to ProjectPoint as well as to
        // the matrix.
        EXPECT_NEAR(s.x, 100.0f, 1e-3f);
        EXPECT_NEAR(s.y, 100.0f, 1e-3f);
    }
}

TEST(RenderView, QuaternionIsUsedUnnormalised) {
    // (0, 0, 0, 2) scales the rotation by w squared.
    const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f, zavVec3(), zavQuat(0, 0, 0, 2));
    // The identity view's columns multiplied by 4, where a normalised quaternion would have kept
    // them at 1. Callers that want a pure rotation must pass a unit quaternion.
    const float expected[12] = {-4, 0, 0, 0, 0, 0, 4, 0, 0, 4, 0, 0};
    for (int i = 0; i < 12; i++) {
        EXPECT_NEAR(view.rotationView.m[i], expected[i], 4e-6f) << i;
    }
}

TEST(RenderView, RollTurnsAboutTheLineOfSight) {
    const float hp = static_cast<float>(PI_F / 2);
    // A positive roll carries world up towards the right of the picture. Whole turns must make no
    // difference: pi / 2 + 4 pi has to match plain pi / 2.
    const struct {
        float roll;
        zavVec3 upInEye;  // where world +z (up for the identity eye) ends up
    } cases[] = {
        {0.0f, zavVec3(0, 1, 0)},
        {hp, zavVec3(1, 0, 0)},
        {-hp, zavVec3(-1, 0, 0)},
        {static_cast<float>(PI_F), zavVec3(0, -1, 0)},
        {hp + static_cast<float>(4 * PI_F), zavVec3(1, 0, 0)},    // wrapped
        {-hp - static_cast<float>(2 * PI_F), zavVec3(-1, 0, 0)},  // wrapped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.roll);
        zavRenderView view;
        // Width and height stay zero, since only the fov, the aspect and the depth range matter to
        // the matrices.
        view.fov = 90.0f;
        view.aspect = 1.0f;
        view.roll = c.roll;
        zavRenderView::SetupMatrices(view);
        // Wrapping by whole turns in float costs a few ulps.
        ExpectVecNear(Rotate(view.modelView, zavVec3(0, 0, 1)), c.upInEye, 1e-5f);
        // The line of sight stays.
        ExpectVecNear(Rotate(view.modelView, zavVec3(0, -1, 0)), zavVec3(0, 0, -1), 1e-5f);
    }
}

// A float near 1e20 has a spacing of about 8.8e12, so subtracting 2 pi leaves it unchanged and a
// loop that waits for it to shrink would spin forever. Infinities do not shrink either.
TEST(RenderView, HugeAndInfiniteAnglesDoNotHang) {
    // Wrapping by whole turns alone would never end for these.
    for (float angle : {1.0e20f, -3.0e38f, INFINITE_VALUE, -INFINITE_VALUE, NOT_A_NUMBER}) {
        SCOPED_TRACE(angle);
        zavRenderView view;
        view.fov = 90.0f;
        view.aspect = 1.0f;
        view.roll = angle;
        view.yaw = angle;
        zavRenderView::SetupMatrices(view);
        zavRenderView::MakeClipPlanes(view);
        // For infinite and NaN angles, coming back from the calls is all that is asked. Finite
        // angles, however large, must still give finite matrices.
        if (std::isfinite(angle)) {
            for (float e : view.modelView.m) {
                EXPECT_TRUE(std::isfinite(e));
            }
            for (float e : view.yawMatrix.m) {
                EXPECT_TRUE(std::isfinite(e));
            }
        }
    }
}

TEST(RenderView, YawMatrixTurnsAboutTheVerticalAxis) {
    const float hp = static_cast<float>(PI_F / 2);
    const float pi = static_cast<float>(PI_F);
    // The turn is a = pi - yaw, so the cosine is -cos(yaw) and the sine is sin(yaw). At a yaw of
    // pi / 4 that makes -0.7071 and 0.7071; at zero the matrix is a half turn, not the identity.
    const struct {
        float yaw;
        float c, s;  // the matrix is a turn about z by an angle with this cosine and sine
    } cases[] = {
        {0.0f, -1, 0},                                    // a = pi
        {hp, 0, 1},                                       // a = -pi/2 + pi
        {-hp, 0, -1},                                     // a = pi/2 + pi, wrapped to -pi/2
        {pi, 1, 0},                                       // a = -pi + pi = 0
        {hp + 4 * pi, 0, 1},                              // -yaw wrapped first
        {0.25f * pi, -std::sqrt(0.5f), std::sqrt(0.5f)},  // a = 3pi/4
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaw);
        zavRenderView view;
        view.fov = 90.0f;
        view.aspect = 1.0f;
        view.yaw = c.yaw;
        zavRenderView::SetupMatrices(view);
        const float *m = view.yawMatrix.m;
        // Column-major turn about z: the first column is (c, s) and the second (-s, c).
        const float expected[16] = {c.c, c.s, 0, 0, -c.s, c.c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int i = 0; i < 16; i++) {
            EXPECT_NEAR(m[i], expected[i], 1e-5f) << i;
        }
    }
}

TEST(RenderView, OrientationIsYawThenPitch) {
    const float pi = static_cast<float>(PI_F);
    // The last two pairs go past a quarter turn of pitch or close to half a turn of yaw, to show
    // that pitch is used as given: 4.0 radians is not clamped.
    const struct { float yaw, pitch; } cases[] = {{0, 0}, {0, 0.5f}, {0.5f * pi, -0.3f}, {-2.0f, 1.2f}, {3.0f, 4.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch);
        zavRenderView view;
        view.fov = 90.0f;
        view.aspect = 1.0f;
        view.yaw = c.yaw;
        view.pitch = c.pitch;
        zavRenderView::SetupMatrices(view);
        // Rz(pi - yaw) x Rx(pitch), column-major.
        const double a = PI_F - c.yaw;
        const double ca = std::cos(a), sa = std::sin(a), cp = std::cos(c.pitch), sp = std::sin(c.pitch);
        // With column vectors the pitch acts first and the yaw second. The second column of
        // Rx(pitch), (0, cp, sp), turned by the yaw gives (-sa * cp, ca * cp, sp), and the third
        // follows the same way.
        const double expected[16] = {ca, sa, 0, 0, -sa * cp, ca * cp, sp, 0, sa * sp, -ca * sp, cp, 0, 0, 0, 0, 1};
        for (int i = 0; i < 16; i++) {
            EXPECT_NEAR(view.orientation.m[i], expected[i], 3e-6) << i;
        }
        // Rotation only.
        EXPECT_EQ(view.orientation.m[12], 0.0f);
        EXPECT_EQ(view.orientation.m[13], 0.0f);
        EXPECT_EQ(view.orientation.m[14], 0.0f);
    }
}

// ---------------------------------------------------------------- planes

TEST(RenderView, PlanesOfAKnownView) {
    // fov 90, square, 1 .. 100: P0 = P5 = 1, P10 = -101/99, P14 = -200/99.
    const double p10 = -101.0 / 99.0;
    const double p14 = -200.0 / 99.0;
    const struct { zavVec3 origin; } cases[] = {{zavVec3(0, 0, 0)}, {zavVec3(10, 20, 30)}, {zavVec3(-7, 3, -1)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.origin.ToString<std::string>());
        const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f, c.origin);
        const zavVec3 o = c.origin;
        // At the world origin the planes are, in world terms:
        // right (1, -1, 0, 0), left (-1, -1, 0, 0), top (0, -1, -1, 0),
        // bottom (0, -1, 1, 0), far (0, -1 - P10, 0, -P14), near (0, -1 + P10, 0, P14);
        // moving the eye moves d by -(normal . origin).
        const double n[6][4] = {{1, -1, 0, 0}, {-1, -1, 0, 0},         {0, -1, -1, 0},
                                {0, -1, 1, 0}, {0, -1 - p10, 0, -p14}, {0, -1 + p10, 0, p14}};
        for (int p = 0; p < 6; p++) {
            SCOPED_TRACE(p);
            // For the eye at (10, 20, 30) the right plane has normal . origin = 10 - 20 = -10, so
            // d is 10. The eye then lies exactly on the plane, as it does on all four side planes.
            const double d = n[p][3] - (n[p][0] * o.x + n[p][1] * o.y + n[p][2] * o.z);
            ExpectPlaneNear(view.planes[p], n[p][0], n[p][1], n[p][2], d, 1e-5);
        }
        // clipMatrix is projection x modelView.
        const zavMatrix &pr = view.projection;
        const zavMatrix &mv = view.modelView;
        for (int col = 0; col < 4; col++) {
            for (int row = 0; row < 4; row++) {
                double s = 0;
                for (int k = 0; k < 4; k++) {
                    // Entry (row, col) sums row of the projection times col of the model-view, and
                    // the column-major layout turns these into k * 4 + row and col * 4 + k.
                    s += (double)pr.m[k * 4 + row] * mv.m[col * 4 + k];
                }
                EXPECT_NEAR(view.clipMatrix.m[col * 4 + row], s, 1e-5);
            }
        }
    }
}

TEST(RenderView, PointsAgainstTheFrustumOfAKnownView) {
    const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f);
    // Traced for (-11, -10, 0): the right plane gives x - y = -11 + 10 = -1, so only bit 0 is set,
    // while left gives 11 + 10 = 21.
    const struct {
        zavVec3 p;
        int outside;  // bits of the planes the point is behind
    } cases[] = {
        {zavVec3(0, -10, 0), 0},
        {zavVec3(-9, -10, 9), 0},
        {zavVec3(-11, -10, 0), 1 << VIEW_PLANE_RIGHT},
        {zavVec3(11, -10, 0), 1 << VIEW_PLANE_LEFT},
        {zavVec3(0, -10, 11), 1 << VIEW_PLANE_TOP},
        {zavVec3(0, -10, -11), 1 << VIEW_PLANE_BOTTOM},
        {zavVec3(0, -150, 0), 1 << VIEW_PLANE_FAR},
        {zavVec3(0, -0.5f, 0), 1 << VIEW_PLANE_NEAR},
        {zavVec3(-20, -10, 20), (1 << VIEW_PLANE_RIGHT) | (1 << VIEW_PLANE_TOP)},
        // Behind the eye: the side planes meet at the eye, so it is behind those too.
        {zavVec3(0, 10, 0), 0x3F & ~(1 << VIEW_PLANE_FAR)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p.ToString<std::string>());
        int outside = 0;
        for (int p = 0; p < 6; p++) {
            outside |= (zavRenderView::PlaneDistance(view.planes[p], c.p) < 0.0f) << p;
        }
        EXPECT_EQ(outside, c.outside);
        // Only the near plane counts here, so a point far off to the side is still in front.
        EXPECT_EQ(zavRenderView::TestPointFront(view.planes, c.p), (c.outside & (1 << VIEW_PLANE_NEAR)) == 0);
        // At radius 0 the sphere test must set the bit of every plane the point is not behind.
        // None of these points lies on a plane; there the two would differ, since a distance of
        // exactly -radius counts as outside.
        EXPECT_EQ(zavRenderView::ClassifySphere(view.planes, c.p, 0.0f) | c.outside, 0x3F);
    }
}

TEST(RenderView, NegativeFarReachesNothingInFront) {
    // P10 is -0.899 / 1.099 = -0.818, so the far plane's y coefficient, -1 - P10, is about -0.182
    // and its constant about +0.182. For y = -d both parts are positive, and nothing ahead of the
    // eye can be behind it.
    const zavRenderView view = MakeView(74.0f, 640.0f, 480.0f, 0.1f, -0.999f);
    for (float d : {0.2f, 1.0f, 1000.0f, 1.0e6f, 1.0e9f, 1.0e20f}) {
        SCOPED_TRACE(d);
        const zavVec3 p(0, -d, 0);
        EXPECT_GE(zavRenderView::PlaneDistance(view.planes[VIEW_PLANE_FAR], p), 0.0f);
        EXPECT_TRUE(zavRenderView::TestPointFront(view.planes, p));
        EXPECT_EQ(zavRenderView::ClassifySphere(view.planes, p, 0.0f), 0x3F);
        EXPECT_TRUE(zavRenderView::TestBoundingBox(view.planes, zavBBox(p - zavVec3(1, 1, 1), p + zavVec3(1, 1, 1))));
        // Depth tends to (0.818 + 1) / 2 and never reaches 1.
        const zavVec3 s = zavRenderView::ProjectPoint(p, view);
        EXPECT_LT(s.z, 0.91f);
    }
    const zavVec3 far = zavRenderView::ProjectPoint(zavVec3(0, -1.0e9f, 0), view);
    // At such a distance the constant P14 is lost against d, leaving 0.818 as the depth before it
    // is mapped from -1 .. 1 to 0 .. 1.
    EXPECT_NEAR(far.z, (0.899 / 1.099 + 1.0) * 0.5, 1e-5);
}

// ---------------------------------------------------------------- culling

TEST(RenderView, BoxesAreCulledOnlyWhollyOutsideAPlane) {
    zavFrustumPlanes cube;
    CubePlanes(cube);
    // A box fails only if a single plane has all eight corners behind it. In the touching case two
    // of the box faces' corners at x = 10 give -10 + 10 = 0, which is not behind, so the box stays
    // visible.
    const struct {
        const char *what;
        zavVec3 min, max;
        bool visible;
    } cases[] = {
        {"inside", zavVec3(-1, 10, -1), zavVec3(1, 20, 1), true},
        {"holds the whole frustum", zavVec3(-50, -50, -50), zavVec3(50, 500, 50), true},
        {"straddles right", zavVec3(9, 10, 0), zavVec3(11, 20, 1), true},
        {"straddles near", zavVec3(0, 0, 0), zavVec3(1, 2, 1), true},
        {"touches right at +0", zavVec3(10, 10, 0), zavVec3(12, 20, 1), true},
        {"beyond right", zavVec3(10.5f, 10, 0), zavVec3(12, 20, 1), false},
        {"beyond left", zavVec3(-12, 10, 0), zavVec3(-10.5f, 20, 1), false},
        {"above top", zavVec3(0, 10, 11), zavVec3(1, 20, 12), false},
        {"below bottom", zavVec3(0, 10, -12), zavVec3(1, 20, -11), false},
        {"past far", zavVec3(0, 101, 0), zavVec3(1, 200, 1), false},
        {"before near", zavVec3(0, -5, 0), zavVec3(1, 0.5f, 1), false},
        {"beyond two planes", zavVec3(11, 10, 11), zavVec3(12, 20, 12), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zavRenderView::TestBoundingBox(cube, zavBBox(c.min, c.max)), c.visible);
    }
}

TEST(RenderView, BoxBeyondAFrustumCornerStillPasses) {
    // fov 90 at the origin: right is x >= y, far is y >= -100. This box lies
    // beyond the corner (-100, -100) without being wholly behind either plane.
    const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f);
    // The corner at x = -101, y = -103 gives x - y = 2 and passes the right plane; the corners at
    // y = -99 pass the far plane. No corner passes both, but planes are tested one at a time, so
    // the box is kept.
    const zavBBox box(zavVec3(-104, -103, -1), zavVec3(-101, -99, 1));
    EXPECT_TRUE(zavRenderView::TestBoundingBox(view.planes, box));
    // None of its corners is inside.
    float pts[24];
    box.ToPoints(pts);
    for (int i = 0; i < 24; i += 3) {
        EXPECT_NE(zavRenderView::ClassifySphere(view.planes, zavVec3(pts[i], pts[i + 1], pts[i + 2]), 0.0f), 0x3F);
    }
    // Moved wholly past the far plane it fails.
    EXPECT_FALSE(zavRenderView::TestBoundingBox(view.planes, box + zavVec3(0, -10, 0)));
}

TEST(RenderView, BoxCornerAtSignedZero) {
    // Every other plane passes everything; plane 2 puts the box's first corner
    // exactly on it and the other seven behind it.
    zavFrustumPlanes planes;
    for (zavVec4 &p : planes) {
        // A zero normal with w = 1 gives a distance of 1 for any finite point, which leaves the
        // verdict to the one plane set below.
        p = zavVec4(0, 0, 0, 1);
    }
    // The other seven corners have at least one coordinate of 1 and so a distance of -1 or less.
    // Only the first corner can save the box.
    planes[VIEW_PLANE_TOP] = zavVec4(-1, -1, -1, -0.0f);
    // (-1)(-0) + (-1)(-0) + (-1)(-0) + (-0) = +0: on the plane, not behind.
    EXPECT_TRUE(zavRenderView::TestBoundingBox(planes, zavBBox(zavVec3(-0.0f, -0.0f, -0.0f), zavVec3(1, 1, 1))));
    // (-1)(0) + ... + (-0) = -0: behind, so all eight are and the box fails.
    EXPECT_FALSE(zavRenderView::TestBoundingBox(planes, zavBBox(zavVec3(0, 0, 0), zavVec3(1, 1, 1))));
    // The box test goes by the sign bit, because a plain "less than zero" treats both zeros alike.
    // PlaneDistance has to keep that sign: starting its sum from +0 would turn -0 into +0 and let
    // the box pass.
    EXPECT_TRUE(std::signbit(zavRenderView::PlaneDistance(planes[VIEW_PLANE_TOP], zavVec3(0, 0, 0))));
    EXPECT_FALSE(std::signbit(zavRenderView::PlaneDistance(planes[VIEW_PLANE_TOP], zavVec3(-0.0f, -0.0f, -0.0f))));
}

TEST(RenderView, SpheresAreCulledOnlyWhollyOutsideAPlane) {
    zavFrustumPlanes cube;
    CubePlanes(cube);
    const int all = 0x3F;
    // A plane's bit stays set while the distance is greater than -radius. At x = 12 the right
    // plane gives -2 against -3 and keeps its bit; at x = 13 it gives -3, which is not greater,
    // and the bit is cleared. Beyond a corner two planes drop out together.
    const struct {
        const char *what;
        zavVec3 centre;
        float radius;
        int mask;
    } cases[] = {
        {"inside", zavVec3(0, 50, 0), 1, all},
        {"centre outside right, reaching in", zavVec3(12, 50, 0), 3, all},
        {"touching right from outside", zavVec3(13, 50, 0), 3, all & ~(1 << VIEW_PLANE_RIGHT)},
        {"beyond left", zavVec3(-15, 50, 0), 3, all & ~(1 << VIEW_PLANE_LEFT)},
        {"above top", zavVec3(0, 50, 20), 3, all & ~(1 << VIEW_PLANE_TOP)},
        {"below bottom", zavVec3(0, 50, -20), 3, all & ~(1 << VIEW_PLANE_BOTTOM)},
        {"past far", zavVec3(0, 110, 0), 3, all & ~(1 << VIEW_PLANE_FAR)},
        {"wholly before near", zavVec3(0, -5, 0), 3, all & ~(1 << VIEW_PLANE_NEAR)},
        {"straddles near", zavVec3(0, 0, 0), 3, all},
        {"beyond a corner", zavVec3(20, 50, 20), 3, all & ~(1 << VIEW_PLANE_RIGHT) & ~(1 << VIEW_PLANE_TOP)},
        {"holds the frustum", zavVec3(0, 50, 0), 500, all},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zavRenderView::ClassifySphere(cube, c.centre, c.radius), c.mask);
        // TestSphere is true only when all six bits are set. Mind that it takes the centre before
        // the planes, the reverse of ClassifySphere.
        EXPECT_EQ(zavRenderView::TestSphere(c.centre, cube, c.radius), c.mask == all);
    }
}

TEST(RenderView, SphereRadiusIsNotScaledByThePlane) {
    // The right plane x <= 10 with a normal of length 2.
    zavFrustumPlanes planes;
    CubePlanes(planes);
    planes[VIEW_PLANE_RIGHT] = zavVec4(-2, 0, 0, 20);
    // 2.5 units outside with radius 4 reaches in, but the scaled distance -5
    // is at or below -4.
    EXPECT_FALSE(zavRenderView::TestSphere(zavVec3(12.5f, 50, 0), planes, 4.0f));
    EXPECT_EQ(zavRenderView::ClassifySphere(planes, zavVec3(12.5f, 50, 0), 4.0f), 0x3F & ~1);
    // One unit closer the scaled distance is -23 + 20 = -3, above -4, so the sphere passes.
    EXPECT_TRUE(zavRenderView::TestSphere(zavVec3(11.5f, 50, 0), planes, 4.0f));
}

TEST(RenderView, SpheresOfARealView) {
    const zavRenderView view = MakeView(74.0f, 640.0f, 480.0f, 0.1f, 1024.0f, zavVec3(100, 200, 50));
    // The unrotated eye at y = 200 looks towards -y, so this point is 50 units ahead of it.
    const zavVec3 ahead(100, 150, 50);
    EXPECT_EQ(zavRenderView::ClassifySphere(view.planes, ahead, 2.0f), 0x3F);
    EXPECT_TRUE(zavRenderView::TestSphere(ahead, view.planes, 2.0f));
    // Wholly behind the near plane (behind the eye).
    const zavVec3 behind(100, 260, 50);
    // Other planes may reject the sphere as well; only the near bit is pinned down.
    EXPECT_EQ(zavRenderView::ClassifySphere(view.planes, behind, 2.0f) & (1 << VIEW_PLANE_NEAR), 0);
    EXPECT_FALSE(zavRenderView::TestSphere(behind, view.planes, 2.0f));
}

TEST(RenderView, PointFrontAndBoxCentreDistance) {
    zavFrustumPlanes cube;
    CubePlanes(cube);  // near: y - 1 >= 0
    const struct {
        zavVec3 p;
        bool front;
    } points[] = {{zavVec3(0, 1, 0), true},
                  {zavVec3(0, 0.999f, 0), false},
                  {zavVec3(99, 5, -99), true},
                  {zavVec3(0, -3, 0), false}};
    for (const auto &c : points) {
        SCOPED_TRACE(c.p.ToString<std::string>());
        EXPECT_EQ(zavRenderView::TestPointFront(cube, c.p), c.front);
    }

    // The distance is measured from the near plane to the box's centre, so the box's extent plays
    // no part. A centre at y = 6 gives 6 - 1 = 5, and the comparison is strict. Negative limits
    // work too: a centre at y = -5 gives -6, which is more than -7.
    const struct {
        zavVec3 min, max;
        float distance;
        bool more;
    } boxes[] = {
        {zavVec3(0, 4, 0), zavVec3(2, 8, 2), 4.0f, true},   // centre y 6: 5 in front
        {zavVec3(0, 4, 0), zavVec3(2, 8, 2), 5.0f, false},  // exactly 5 is not more
        {zavVec3(0, 4, 0), zavVec3(2, 8, 2), 6.0f, false},
        {zavVec3(-5, -10, 0), zavVec3(5, 0, 0), -7.0f, true},  // centre y -5: -6
        {zavVec3(-5, -10, 0), zavVec3(5, 0, 0), -6.0f, false},
    };
    for (const auto &c : boxes) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(zavRenderView::TestBoxCenterDistance(zavBBox(c.min, c.max), cube, c.distance), c.more);
    }
}

// ---------------------------------------------------------------- projection of points

TEST(RenderView, ProjectPointGivesScreenPositionAndDepth) {
    // fov 90, 200 x 200, 1 .. 100 at the origin: P0 = P5 = 1.
    const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f);
    // At distance d the depth is (101 * d - 200) / 99 / d. For d = 10 that is 810 / 99 / 10 =
    // 0.818, which maps to 0.909, so most of the depth range is already used up a tenth of the way
    // to the far plane.
    const float mid = static_cast<float>((810.0 / 99.0 / 10.0 + 1.0) * 0.5);  // depth at 10 units
    const struct {
        const char *what;
        zavVec3 p;
        float x, y, depth;
    } cases[] = {
        {"ahead", zavVec3(0, -10, 0), 100, 100, mid},
        {"right edge", zavVec3(-10, -10, 0), 200, 100, mid},
        {"left edge", zavVec3(10, -10, 0), 0, 100, mid},
        {"top edge", zavVec3(0, -10, 10), 100, 0, mid},
        {"bottom edge", zavVec3(0, -10, -10), 100, 200, mid},
        {"lower right quarter", zavVec3(-5, -10, -5), 150, 150, mid},
        {"on the near plane", zavVec3(0, -1, 0), 100, 100, 0},
        {"on the far plane", zavVec3(0, -100, 0), 100, 100, 1},
        {"past the far plane", zavVec3(0, -500, 0), 100, 100, 1},
        {"off screen right, clamped", zavVec3(-50, -10, 0), 200, 100, mid},
        {"off screen top left, clamped", zavVec3(50, -10, 50), 0, 0, mid},
        // w = 0.05 is raised to 0.1: x = 0.01 / 0.1, not 0.01 / 0.05.
        {"w raised to 0.1", zavVec3(-0.01f, -0.05f, 0), 110, 100, 0},
        // Behind the eye: w = 0.1, x = 10, so it lands on the border.
        {"behind, to the right", zavVec3(-1, 10, 0), 200, 100, 0},
        {"behind, to the left and up", zavVec3(1, 10, 1), 0, 0, 0},
        {"behind, dead centre", zavVec3(0, 10, 0), 100, 100, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const zavVec3 s = zavRenderView::ProjectPoint(c.p, view);
        EXPECT_NEAR(s.x, c.x, 1e-3f);
        EXPECT_NEAR(s.y, c.y, 1e-3f);
        EXPECT_NEAR(s.z, c.depth, 1e-5f);
        // The result is clamped on every axis, so callers cannot tell from it alone whether a
        // point was really on screen.
        EXPECT_TRUE(s.x >= 0 && s.x <= 200 && s.y >= 0 && s.y <= 200 && s.z >= 0 && s.z <= 1);
    }
}

TEST(RenderView, ProjectPointOfAMovedAndTurnedEye) {
    // Eye at (100, 50, 20) turned 90 degrees about z: it looks down -x.
    const float h = std::sqrt(0.5f);
    const zavRenderView view =
        MakeView(90.0f, 640.0f, 320.0f, 1.0f, 1000.0f, zavVec3(100, 50, 20), zavQuat(0, 0, h, h));
    // aspect 2: x spans -2d .. 2d at distance d, y spans -d .. d.
    const struct {
        zavVec3 p;
        float x, y;
    } cases[] = {
        {zavVec3(90, 50, 20), 320, 160},
        {zavVec3(90, 60, 20), 480, 160},  // +y is to the right when looking down -x
        {zavVec3(90, 50, 25), 320, 80},
        {zavVec3(80, 30, 10), 160, 240},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p.ToString<std::string>());
        const zavVec3 s = zavRenderView::ProjectPoint(c.p, view);
        EXPECT_NEAR(s.x, c.x, 2e-3f);
        EXPECT_NEAR(s.y, c.y, 2e-3f);
    }
}

TEST(RenderView, ProjectPointStaysOnScreenForBadInput) {
    const zavRenderView view = MakeView(90.0f, 200.0f, 100.0f, 1.0f, 100.0f);
    // The 3e38 point has finite coordinates, but sums of them can overflow to infinity and then
    // cancel to NaN. Which value comes out is left open; it only has to be on screen.
    for (const zavVec3 &p :
         {zavVec3(NOT_A_NUMBER, -10, 0), zavVec3(0, NOT_A_NUMBER, 0), zavVec3(INFINITE_VALUE, -10, 0),
          zavVec3(-INFINITE_VALUE, -INFINITE_VALUE, INFINITE_VALUE), zavVec3(3e38f, -3e38f, 3e38f)}) {
        SCOPED_TRACE(p.ToString<std::string>());
        const zavVec3 s = zavRenderView::ProjectPoint(p, view);
        // Comparisons with NaN are false, so these range checks also reject a NaN result.
        EXPECT_TRUE(s.x >= 0 && s.x <= 200) << s.x;
        EXPECT_TRUE(s.y >= 0 && s.y <= 100) << s.y;
        EXPECT_TRUE(s.z >= 0 && s.z <= 1) << s.z;
    }
}

// ---------------------------------------------------------------- lens flares

TEST(RenderViewFlareAdapter, PassesPlanesAndProjection) {
    const zavRenderView view = MakeView(90.0f, 200.0f, 200.0f, 1.0f, 100.0f, zavVec3(1, 2, 3));
    const zavRenderViewFlareAdapter adapter(view);
    for (int p = 0; p < 6; p++) {
        const zavPlane plane = adapter.FrustumPlane(p);
        // Compared exactly, since the adapter is expected to hand over the coefficients without
        // normalising them.
        EXPECT_EQ(plane, zavPlane(view.planes[p].x, view.planes[p].y, view.planes[p].z, view.planes[p].w));
    }
    const zavVec3 s = zavRenderView::ProjectPoint(zavVec3(-4, -8, 0), view);
    // The adapter's result is two-dimensional: it keeps the screen position and drops the depth.
    // The point is 10 ahead, 5 right and 3 down, well on screen, so clamping hides nothing.
    const zavVec2 a = adapter.ProjectPoint(zavVec3(-4, -8, 0));
    EXPECT_EQ(a, zavVec2(s.x, s.y));
    // One index past the end and one before the start, so both halves of the assertion are
    // exercised.
    EXPECT_FATAL(adapter.FrustumPlane(6), "Assertion failed: i >= 0 && i < VIEW_NUM_PLANES");
    EXPECT_FATAL(adapter.FrustumPlane(-1), "Assertion failed: i >= 0 && i < VIEW_NUM_PLANES");
}

class RenderViewFlares : public ::testing::Test {
protected:
    void SetUp() override {
        renderResources.Init();
        materialManager.Init();
    }
    // Flares go first and the resources after the materials, the reverse of the set-up order, so
    // that nothing is released while something built on it is still loaded.
    void TearDown() override {
        zavLensFlares::Shutdown();
        materialManager.Release();
        renderResources.Release();
        zavPakFile::Shutdown();
    }
    FakeRHI rhi;
};

TEST_F(RenderViewFlares, DrawnWhereTheViewProjectsTheLight) {
    // The flare definition names its material by path, so the pak has to hold both files before
    // Load is called.
    MountedPak pak({{"lensflares/one.zlf", "numlensflares 1 { material \"lensflares/fx/glow\" scale 4 }"},
                    {"lensflares/fx.zmat", "material glow { blend }\n"}});
    const zavLensFlares *def = zavLensFlares::Load("lensflares/one.zlf");
    ASSERT_EQ(def->NumFlares(), 1);
    // The view fills the fake 640 x 480 window.
    const zavRenderView view = MakeView(90.0f, 640.0f, 480.0f, 1.0f, 100.0f);
    // The half width at distance 10 is 13.33 and the half height 10. For (-5, -10, 3.75) both
    // ratios are 0.375, giving 1.375 * 320 = 440 and (1 - 0.375) * 240 = 150. At x = -20 the ratio
    // is 1.5, so the light is outside the right plane and no flare is drawn.
    const struct {
        const char *what;
        zavVec3 light;
        bool drawn;
        float x, y;
    } cases[] = {
        {"ahead", zavVec3(0, -10, 0), true, 320, 240},
        {"up and right", zavVec3(-5, -10, 3.75f), true, 440, 150},
        {"past the far plane, which is not tested", zavVec3(0, -500, 0), true, 320, 240},
        {"behind the eye", zavVec3(0, 10, 0), false, 0, 0},
        {"off to the right", zavVec3(-20, -10, 0), false, 0, 0},
        {"above", zavVec3(0, -10, 20), false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing clears the recorded draws in SetUp, so this also discards whatever
        // initialisation left behind.
        rhi.draws.clear();
        zavLensFlares::Draw(def, c.light, zavRenderViewFlareAdapter(view));
        // An ASSERT, because the checks below index the first draw and must not run when there is
        // none.
        ASSERT_EQ(rhi.draws.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            // The quad reaches scale x 2 = 8 pixels each way from the light.
            EXPECT_NEAR(rhi.draws[0].vertices[0].x, c.x - 8, 0.01f);
            EXPECT_NEAR(rhi.draws[0].vertices[0].y, c.y - 8, 0.01f);
        }
    }
}

}  // namespace
