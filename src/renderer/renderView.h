// zavRenderView: one camera's view for a frame. Where the eye is and how it
// is turned, how wide it sees, the projection and world-to-eye matrices built
// from that, and the six frustum planes used for culling. Plain data owned by
// its user (the play loop, the camera, the water pass, the visibility
// builder); it holds no resources and knows nothing of the scene.
//
//   zavRenderView view;                   // identity matrices, zNear 0.1, zFar -0.999
//   view.origin = eye;
//   view.yaw = yaw;  view.pitch = pitch;  view.roll = roll;
//   view.rotation = eyeRotation;
//   view.fov = 74.0f;  view.width = 640;  view.height = 480;  view.aspect = 640.0f / 480.0f;
//   zavRenderView::SetupMatrices(view);
//   zavRenderView::MakeClipPlanes(view);
//   if (zavRenderView::TestBoundingBox(view.planes, box)) { ... }
//   zavVec3 s = zavRenderView::ProjectPoint(point, view);  // pixels (y down), depth 0..1
//
// Matrices are indexed m[column * 4 + row] of a matrix that multiplies column
// vectors on the right, which is how the rendering interface takes them;
// clipMatrix = projection x modelView. The owner loads projection and
// modelView into the matrix stack itself.
//
// Planes are (a, b, c, d) in the order right, left, top, bottom, far, near; a
// point p is in front when a p.x + b p.y + c p.z + d >= 0 (d has the opposite
// sign to zavPlane's). They are not normalised: distances are scaled by the
// normal's length and the sphere tests compare them with an unscaled radius.
// The far plane's normal is short (about 2 zNear / zFar), so spheres are
// seldom culled by it.
//
// A negative zFar is a working value: with zFar -0.999 nothing in front of
// the eye reaches the far plane. A degenerate projection (zero field of view
// or aspect, zFar == zNear, or anything not finite) leaves the previous
// projection in place, so the planes never hold NaN from it.
// Main thread only.
#pragma once

#include "math/mathlib.h"
#include "renderer/lensFlare.h"

enum {
    VIEW_PLANE_RIGHT = 0,
    VIEW_PLANE_LEFT = 1,
    VIEW_PLANE_TOP = 2,
    VIEW_PLANE_BOTTOM = 3,
    VIEW_PLANE_FAR = 4,
    VIEW_PLANE_NEAR = 5,
    VIEW_NUM_PLANES = 6,
};

// The six planes of a view; callers may keep a copy for the tests below.
using zavFrustumPlanes = zavVec4[VIEW_NUM_PLANES];

class zavRenderView {
public:
    zavFrustumPlanes planes;  // (a, b, c, d); see above
    zavVec3 origin;           // eye position
    float yaw, pitch, roll;   // radians
    zavMatrix projection;
    zavMatrix modelView;     // world to eye
    zavMatrix rotationView;  // modelView without its translation
    zavMatrix clipMatrix;    // projection x modelView
    zavMatrix yawMatrix;     // the eye's yaw alone
    zavMatrix orientation;   // yawMatrix x pitch rotation
    zavQuat rotation;        // the eye's turn; modelView is built from it
    float fov;               // vertical, degrees
    float zNear, zFar;
    float width, height;  // target size in pixels
    float aspect;         // width / height for the projection

    // Vectors and angles 0, matrices the identity, rotation (0, 0, 0, 1),
    // zNear 0.1, zFar -0.999; fov, width, height and aspect 0 until the owner
    // sets them (they must be set before SetupMatrices).
    zavRenderView();

    // Projection, modelView, rotationView, yawMatrix and orientation from
    // origin, angles, rotation, fov, zNear, zFar and aspect.
    static void SetupMatrices(zavRenderView &view);
    // clipMatrix and the six planes; after SetupMatrices.
    static void MakeClipPlanes(zavRenderView &view);

    // a p.x + b p.y + c p.z + d, summed in double and rounded to float.
    static float PlaneDistance(const zavVec4 &plane, const zavVec3 &p);

    // False when all eight corners are behind one plane (a distance with its
    // sign bit set, so -0 is behind and +0 is not). Conservative: a box
    // straddling two planes outside a frustum corner passes.
    static bool TestBoundingBox(const zavFrustumPlanes &planes, const zavBBox &box);
    // False when -radius >= the centre's distance to any plane.
    static bool TestSphere(const zavVec3 &centre, const zavFrustumPlanes &planes, float radius);
    // Bit p (0 to 5) set when the sphere is not wholly behind plane p.
    static int ClassifySphere(const zavFrustumPlanes &planes, const zavVec3 &centre, float radius);
    // The point is on or in front of the near plane.
    static bool TestPointFront(const zavFrustumPlanes &planes, const zavVec3 &point);
    // The box centre is more than distance in front of the near plane.
    static bool TestBoxCenterDistance(const zavBBox &box, const zavFrustumPlanes &planes, float distance);

    // The world point in pixels: x right within [0, width], y down within
    // [0, height], z the depth within [0, 1]. w is raised to 0.1, so points
    // behind the eye land clamped on the border; test visibility first.
    static zavVec3 ProjectPoint(const zavVec3 &point, const zavRenderView &view);
};

static_assert(sizeof(zavRenderView) == 544, "zavRenderView is plain floats in field order");

// Lens flares sit below the scene renderer and take their view through a
// small interface; this hands them a render view.
//
//   zavLensFlares::Draw(def, position, zavRenderViewFlareAdapter(view));
class zavRenderViewFlareAdapter : public zavLensFlareView {
public:
    explicit zavRenderViewFlareAdapter(const zavRenderView &view) : m_view(view) {}

    // (a, b, c, d) of view plane i, same sign convention as the view.
    zavPlane FrustumPlane(int i) const override;
    zavVec2 ProjectPoint(const zavVec3 &point) const override;

private:
    const zavRenderView &m_view;
};
