/*
 * Pins down the geometry helpers of the math library (planes, axis-aligned boxes and 2D lines)
 * with small inputs whose results can be worked out by hand. Each test builds its own values, and
 * the one shared object is a constant box, so the tests can run in any order. The larger cases are
 * tables of rows run through one loop, which prints the failing row's input or index where the
 * check streams it. Most results are compared exactly, so a change in the order of float
 * operations can fail a test; tolerances appear where a root, sine or cosine enters. Boundary
 * cases such as touching, lying on a plane or a zero move are part of the contract checked here.
 */
#include "math/mathExpect.h"
#include "math/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zavTest::ExpectVecNear;

// Corners lie at plus and minus 1, so a face distance is simply a coordinate less 1.
const zavBBox UNIT(zavVec3(-1, -1, -1), zavVec3(1, 1, 1));

// A plane stores its normal and the normal's dot product with a point on it: (0,0,1) with (5,6,2)
// gives 2. Distance subtracts that, so z = 5 gives 5 - 2 = 3. PointSide returns 0 in front, 1
// behind and 2 exactly on the plane.
TEST(Plane, ConstructionAndSide) {
    const zavPlane p(zavVec3(0, 0, 1), zavVec3(5, 6, 2));
    EXPECT_EQ(p, zavPlane(0, 0, 1, 2));
    EXPECT_EQ(p.Normal(), vecUp);
    EXPECT_EQ(p.Distance(zavVec3(0, 0, 5)), 3.0f);
    EXPECT_EQ(p.PointSide(zavVec3(9, 9, 2)), 2);
    EXPECT_EQ(p.PointSide(zavVec3(0, 0, 3)), 0);
    EXPECT_EQ(p.PointSide(zavVec3(0, 0, 1)), 1);
}

// With ds and de as the signed distances of start and end, the fraction is (ds - radius) / (ds -
// de). From 2 to -2 that is 2/4 = 0.5, and a radius of 1 makes it 1/4 = 0.25. A segment that is
// not clipped reports fraction 1, and one wholly behind an allowed plane reports 0.
TEST(Plane, ClipSegmentStopsAtTheRadiusInFrontOfThePlane) {
    const zavPlane floor(0, 0, 1, 0);
    struct Row {
        zavVec3 start, end;
        bool allowBehind;
        float radius;
        bool result;
        float fraction;
    };
    const Row rows[] = {
        {zavVec3(0, 0, 2), zavVec3(0, 0, -2), false, 0.0f, true, 0.5f},
        {zavVec3(0, 0, 2), zavVec3(0, 0, -2), false, 1.0f, true, 0.25f},   // plane moved out by the radius
        {zavVec3(0, 0, -1), zavVec3(0, 0, -2), true, 0.0f, true, 0.0f},    // both behind, allowed
        {zavVec3(0, 0, -1), zavVec3(0, 0, -2), false, 0.0f, false, 1.0f},  // both behind
        {zavVec3(0, 0, 1), zavVec3(0, 0, 2), true, 0.0f, false, 1.0f},     // both in front
        {zavVec3(0, 0, -1), zavVec3(0, 0, 2), false, 0.0f, false, 1.0f},   // leaving from behind
        {zavVec3(0, 0, 0), zavVec3(0, 0, 0), false, 0.0f, false, 1.0f},    // ds == de
        {zavVec3(0, 0, 3), zavVec3(0, 0, 0), false, 0.0f, true, 1.0f},     // ends on the plane
    };
    for (const Row &r : rows) {
        // No row expects -7, so the check below also proves that the fraction is written when the
        // result is false.
        float fraction = -7.0f;
        EXPECT_EQ(floor.ClipSegment(r.start, r.end, r.allowBehind, r.radius, &fraction), r.result)
            << r.start.z << " -> " << r.end.z;
        EXPECT_EQ(fraction, r.fraction) << r.start.z << " -> " << r.end.z;
    }
    // The fraction is optional: a null pointer still gets the yes or no answer.
    EXPECT_TRUE(floor.ClipSegment(zavVec3(0, 0, 2), zavVec3(0, 0, -2), false, 0.0f, nullptr));
}

TEST(BBox, ClearAddAndCentre) {
    zavBBox b;
    // Clear leaves the box inside out, min above max, so that the first added point becomes both
    // corners. Until then the box holds no usable extent.
    b.Clear();
    EXPECT_EQ(b.min, zavVec3(1e30f, 1e30f, 1e30f));
    EXPECT_EQ(b.max, zavVec3(-1e30f, -1e30f, -1e30f));
    b.AddPoint(zavVec3(1, 2, 3));
    EXPECT_EQ(b.min, zavVec3(1, 2, 3));
    EXPECT_EQ(b.max, zavVec3(1, 2, 3));
    // One point can move both corners: x = -1 lowers min while y = 5 raises max. The centre is
    // then the mean of the corners, with y = (2 + 5) / 2 = 3.5.
    b.AddPoint(zavVec3(-1, 5, 3));
    EXPECT_EQ(b.min, zavVec3(-1, 2, 3));
    EXPECT_EQ(b.max, zavVec3(1, 5, 3));
    EXPECT_EQ(b.Center(), zavVec3(0, 3.5f, 3));
    // The faces belong to the box: x = 1 is inside and 1.01 is not.
    EXPECT_TRUE(b.PointInside(zavVec3(1, 5, 3)));
    EXPECT_FALSE(b.PointInside(zavVec3(1.01f, 5, 3)));
}

// The radius takes the larger magnitude of min and max on each axis. Here that gives (3, 0, 4),
// whose length is 5.
TEST(BBox, RadiusIsAboutTheOrigin) {
    const zavBBox b(zavVec3(-3, 0, 0), zavVec3(1, 0, 4));
    EXPECT_NEAR(b.Radius(), 5.0f, 5.0f * 0.002f);
    // The root may be approximate, hence the 0.2 percent tolerance above; the exact comparison
    // must go through the same zavMath::Sqrt.
    EXPECT_EQ(b.Radius(), zavMath::Sqrt(25.0f));
    // Far from the origin the radius grows with the distance, not the size.
    EXPECT_NEAR(zavBBox(zavVec3(10, 0, 0), zavVec3(11, 0, 0)).Radius(), 11.0f, 0.03f);
}

// A scalar moves all six faces, so adding 1 widens each side by 2, while a vector added to the box
// shifts both corners alike. ExpandBy and ShrinkBy take a separate amount for each axis and undo
// each other here.
TEST(BBox, GrowShrinkAndMove) {
    const zavBBox b(zavVec3(0, 0, 0), zavVec3(2, 2, 2));
    const zavBBox grown = b + 1.0f;
    EXPECT_EQ(grown.min, zavVec3(-1, -1, -1));
    EXPECT_EQ(grown.max, zavVec3(3, 3, 3));
    const zavBBox shrunk = b - 0.5f;
    EXPECT_EQ(shrunk.min, zavVec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(shrunk.max, zavVec3(1.5f, 1.5f, 1.5f));
    const zavBBox moved = b + zavVec3(1, 2, 3);
    EXPECT_EQ(moved.min, zavVec3(1, 2, 3));
    EXPECT_EQ(moved.max, zavVec3(3, 4, 5));
    const zavBBox back = moved - zavVec3(1, 2, 3);
    EXPECT_EQ(back.min, b.min);
    EXPECT_EQ(back.max, b.max);

    zavBBox c = b;
    c += 2.0f;
    c -= 1.0f;
    EXPECT_EQ(c.min, grown.min);
    EXPECT_EQ(c.max, grown.max);
    c = b;
    c.ExpandBy(zavVec3(1, 2, 3));
    EXPECT_EQ(c.min, zavVec3(-1, -2, -3));
    EXPECT_EQ(c.max, zavVec3(3, 4, 5));
    c.ShrinkBy(zavVec3(1, 2, 3));
    EXPECT_EQ(c.min, b.min);
    EXPECT_EQ(c.max, b.max);
}

// Sweep extends the box on the side it moves towards, by the move plus one unit. For (-2, 3, 0),
// min x is 0 - 2 - 1 = -3 and max y is 1 + 3 + 1 = 5. A zero component counts as positive, so max
// z still grows to 2.
TEST(BBox, SweepAddsOneUnit) {
    const zavBBox b(zavVec3(0, 0, 0), zavVec3(1, 1, 1));
    const zavBBox s = b.Sweep(zavVec3(0, 0, 0));
    EXPECT_EQ(s.min, zavVec3(0, 0, 0));
    EXPECT_EQ(s.max, zavVec3(2, 2, 2));
    const zavBBox t = b.Sweep(zavVec3(-2, 3, 0));
    EXPECT_EQ(t.min, zavVec3(-3, 0, 0));
    EXPECT_EQ(t.max, zavVec3(1, 5, 2));
    zavBBox u = b;
    u.SweepInPlace(zavVec3(-2, 3, 0));
    EXPECT_EQ(u.min, t.min);
    EXPECT_EQ(u.max, t.max);
}

TEST(BBox, TransformByAMatrixEnclosesTheMovedBox) {
    const zavBBox b(zavVec3(0, 0, 0), zavVec3(2, 1, 1));
    zavMatrix t;
    t.SetTranslation(zavVec3(5, -6, 7));
    const zavBBox moved = b * t;
    const zavBBox expected = b + zavVec3(5, -6, 7);
    EXPECT_EQ(moved.min, expected.min);
    EXPECT_EQ(moved.max, expected.max);

    // A quarter turn about z sends (x, y) to (-y, x), so the extents 0..2 and 0..1 become -1..0 on
    // x and 0..2 on y.
    const zavBBox turned = b * zavMatrix(zavMath::halfPi, 2);
    ExpectVecNear(turned.min, zavVec3(-1, 0, 0), 1e-6f);
    ExpectVecNear(turned.max, zavVec3(0, 2, 1), 1e-6f);

    // A rotated box grows to hold its turned corners; scale applies per axis.
    zavMatrix m(zavMath::pi / 4, 2);
    m.Scale(zavVec3(2, 2, 3));
    zavBBox c = UNIT;
    c *= m;
    // The scaled half size is 2 on x and y. After the turn each of these axes reaches 2 cos 45 + 2
    // sin 45 = 4 cos 45, about 2.83; z only scales, to 3.
    const float e = 2.0f * 2.0f * std::cos(zavMath::pi / 4);
    ExpectVecNear(c.min, zavVec3(-e, -e, -3), 1e-5f);
    ExpectVecNear(c.max, zavVec3(e, e, 3), 1e-5f);
}

// Callers index these arrays, so the order matters as much as the values. The four corners at min
// y come first, then the four at max y in the same x and z order. The planes run z, y, x, with the
// max face before the min face; a min face has a negated distance, as z = 3 facing down gives -3.
TEST(BBox, PointsAndPlanes) {
    const zavBBox b(zavVec3(1, 2, 3), zavVec3(4, 5, 6));
    float p[24];
    b.ToPoints(p);
    const float expected[24] = {4, 2, 3, 4, 2, 6, 1, 2, 6, 1, 2, 3, 4, 5, 3, 4, 5, 6, 1, 5, 6, 1, 5, 3};
    for (int i = 0; i < 24; i++) {
        EXPECT_EQ(p[i], expected[i]) << i;
    }
    zavPlane planes[6];
    b.ToPlanes(planes);
    EXPECT_EQ(planes[0], zavPlane(0, 0, 1, 6));
    EXPECT_EQ(planes[1], zavPlane(0, 0, -1, -3));
    EXPECT_EQ(planes[2], zavPlane(0, 1, 0, 5));
    EXPECT_EQ(planes[3], zavPlane(0, -1, 0, -2));
    EXPECT_EQ(planes[4], zavPlane(1, 0, 0, 4));
    EXPECT_EQ(planes[5], zavPlane(-1, 0, 0, -1));
    // Outward: the centre is behind every face.
    for (const zavPlane &pl : planes) {
        EXPECT_LT(pl.Distance(b.Center()), 0.0f);
    }
}

// All eight corners must be behind. Against z = 2 the cube passes, while z = 0 cuts through it and
// z = -2 leaves it wholly in front.
TEST(BBox, IsBehindPlaneCountsCornersOnNegativeZeroAsBehind) {
    EXPECT_TRUE(UNIT.IsBehindPlane(zavPlane(0, 0, 1, 2)));
    EXPECT_FALSE(UNIT.IsBehindPlane(zavPlane(0, 0, 1, 0)));
    EXPECT_FALSE(UNIT.IsBehindPlane(zavPlane(0, 0, 1, -2)));
    // Corners exactly on the plane at -0 count as behind (the sign bit is tested).
    const zavBBox negZero(zavVec3(-2, -2, 0), zavVec3(-1, -1, 1));
    // At the corner (-2, -2, 0) the products with the normal (0, 0, -1) are all -0, and their sum
    // stays -0, so the sign bit is set.
    EXPECT_TRUE(negZero.IsBehindPlane(zavPlane(0, 0, -1, 0)));
    // Positive x and y give +0 products, and +0 plus -0 is +0, so the same kind of contact counts
    // as in front.
    const zavBBox posZero(zavVec3(1, 1, 0), zavVec3(2, 2, 1));
    EXPECT_FALSE(posZero.IsBehindPlane(zavPlane(0, 0, -1, 0)));

    // PlaneDistance measures along the normal from the origin to the nearest part of the box and
    // keeps the sign. A box spanning -5 to -3 gives -3, and one that straddles zero gives 0.
    struct Row {
        zavBBox box;
        zavVec3 normal;
        float distance;
    };
    const Row rows[] = {
        {zavBBox(zavVec3(0, 0, 2), zavVec3(1, 1, 3)), vecUp, 2.0f},
        {zavBBox(zavVec3(0, 0, -1), zavVec3(1, 1, 1)), vecUp, 0.0f},
        {zavBBox(zavVec3(0, 0, -5), zavVec3(1, 1, -3)), vecUp, -3.0f},
        {zavBBox(zavVec3(4, 0, 0), zavVec3(6, 1, 1)), zavVec3(-1, 0, 0), -4.0f},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.box.PlaneDistance(r.normal), r.distance);
    }
}

// Only faces that have the point in front count, and the smallest distance wins. For (-1.5, 0, 4)
// the x face gives 0.5 and the z face 3, so the result is 0.5, not the straight-line distance to
// the box.
TEST(BBox, DistanceToFace) {
    EXPECT_EQ(UNIT.DistanceToFace(zavVec3(0, 0, 0)), 0.0f);
    EXPECT_EQ(UNIT.DistanceToFace(zavVec3(0, 0, 3)), 2.0f);
    EXPECT_EQ(UNIT.DistanceToFace(zavVec3(3, 0, 0)), 2.0f);
    EXPECT_EQ(UNIT.DistanceToFace(zavVec3(-1.5f, 0, 4)), 0.5f);  // the nearer of two faces in front
    EXPECT_EQ(UNIT.DistanceToFace(zavVec3(1, 0, 0)), 0.0f);      // on a face
}

// Overlap on x, y and z alone is not enough. The segment past the corner overlaps the box on every
// axis, yet it lies on x + y = 2.5 while the box reaches only 2. Touching counts as a hit.
TEST(BBox, LineIntersectsOnlySegmentsThatReachTheBox) {
    const zavBBox b(zavVec3(0, 0, 0), zavVec3(1, 1, 1));
    struct Row {
        zavVec3 start, end;
        bool hit;
    };
    const Row rows[] = {
        {zavVec3(-1, 0.5f, 0.5f), zavVec3(2, 0.5f, 0.5f), true},       // straight through
        {zavVec3(0.2f, 0.2f, 0.2f), zavVec3(0.3f, 0.3f, 0.3f), true},  // inside
        {zavVec3(2, 0.5f, 0.5f), zavVec3(3, 0.5f, 0.5f), false},       // beyond on x
        {zavVec3(-1, -1, 0.5f), zavVec3(2, 2, 0.5f), true},            // diagonal through
        {zavVec3(2, 0.5f, 0.5f), zavVec3(0.5f, 2, 0.5f), false},       // past the corner: a cross axis separates
        {zavVec3(0.5f, 0.5f, 2), zavVec3(0.5f, 0.5f, 1), true},        // touches the top
    };
    for (const Row &r : rows) {
        EXPECT_EQ(b.LineIntersect(r.start, r.end), r.hit) << r.start.x << "," << r.start.y << "," << r.start.z << " -> "
                                                          << r.end.x << "," << r.end.y << "," << r.end.z;
    }
}

TEST(BBox, RayIntersectGivesTheFractionWhereTheRayEnters) {
    struct Row {
        zavVec3 origin, direction;
        bool hit;
        float fraction;
    };
    const Row rows[] = {
        {zavVec3(0, 0, 0), zavVec3(1, 0, 0), true, 0.0f},  // from inside
        {zavVec3(-5, 0, 0), zavVec3(10, 0, 0), true, 0.4f},
        {zavVec3(-5, 3, 0), zavVec3(10, 0, 0), false, 0.4f},  // passes beside
        {zavVec3(0, 5, 0), zavVec3(1, 0, 0), false, 0.0f},    // parallel, outside: no axis to test
        {zavVec3(-3, -2, 0), zavVec3(4, 4, 0), true, 0.5f},   // x face is reached last
        {zavVec3(-2, -5, 0), zavVec3(4, 8, 0), true, 0.5f},   // the later y face takes over
        {zavVec3(0, 0, -5), zavVec3(0, 0, -1), true, -4.0f},  // behind the origin: a negative fraction
    };
    for (const Row &r : rows) {
        // The fraction is written on a miss too, so it means nothing without the returned flag.
        float fraction = 99.0f;
        EXPECT_EQ(UNIT.RayIntersect(r.origin, r.direction, fraction), r.hit)
            << r.origin.x << "," << r.origin.y << "," << r.origin.z;
        EXPECT_EQ(fraction, r.fraction) << r.origin.x << "," << r.origin.y << "," << r.origin.z;
    }
}

// For the direction (2, 0) the perpendicular is (0, -2), a clockwise quarter turn. The normal is
// that vector times InvSqrt of the squared length 4, so the expected value calls the same
// function.
TEST(Line2D, SetAndIntersect) {
    zavLine2D a;
    a.Set(0, 0, 2, 0);
    EXPECT_EQ(a.start, zavVec2(0, 0));
    EXPECT_EQ(a.end, zavVec2(2, 0));
    EXPECT_EQ(a.dir, zavVec2(2, 0));
    EXPECT_EQ(a.perp, zavVec2(0, -2));
    EXPECT_EQ(a.normal, zavVec2(0, -2 * zavMath::InvSqrt(4.0f)));

    struct Row {
        float x1, y1, x2, y2;
        bool hit;
    };
    // The test is not symmetric: the calling line is a bounded segment, end points included, while
    // the argument counts as an infinite line.
    const Row rows[] = {
        {1, -1, 1, 1, true},   // crosses
        {3, -1, 3, 1, false},  // beyond the end of this segment
        {1, 5, 1, 6, true},    // only the other edge's infinite line is reached
        {0, 1, 2, 1, false},   // parallel
        {2, -1, 2, 1, true},   // at the end point
        {-1, -1, -1, 1, false},
    };
    for (const Row &r : rows) {
        zavLine2D b;
        b.Set(zavVec2(r.x1, r.y1), zavVec2(r.x2, r.y2));
        EXPECT_EQ(a.Intersects(b), r.hit) << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
    }
}

}  // namespace
