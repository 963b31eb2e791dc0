// The collision model's tests against things that are not sector
// triangles: static objects and actors as vertical cylinders, static-mesh
// triangles for free hit-scans, and the circle helpers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "game/collision/cmodel.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "renderer/material.h"
#include "renderer/modelManager.h"

namespace {

struct meshHit_s {
    const zavStaticMesh *mesh;
    float distance;
};

// Work lists shared by every call.
zavStack<meshHit_s> s_meshHits;

bool BoxesOverlap(const zavBBox &a, const zavBBox &b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
           b.min.z <= a.max.z;
}

bool BoxesOverlap2D(const zavBBox &a, const zavBBox &b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

int CompareHits(const void *a, const void *b) {
    return static_cast<const meshHit_s *>(a)->distance < static_cast<const meshHit_s *>(b)->distance ? -1 : 1;
}

// The nine cells around (column, row) that exist; a clamped neighbour
// would repeat a cell and push out of its cylinders twice.
template <typename F>
void ForCellsAround(const zavVec3 &point, F &&visit) {
    if (world.NumGridCells() == 0) {
        return;
    }
    int column = 0;
    int row = 0;
    world.PointToGrid(point, column, row);
    static const int offsets[9][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    const int columns = world.GridColumns();
    const int rows = world.GridRows();
    // The load made sure columns x rows cells exist.
    zavGridCell *const cells = world.GridCells();
    for (const auto &o : offsets) {
        const int c = column + o[0];
        const int r = row + o[1];
        if (c < 0 || r < 0 || c >= columns || r >= rows) {
            continue;
        }
        if (!visit(cells[static_cast<int64_t>(columns) * r + c])) {
            return;
        }
    }
}

#if defined(__x86_64__)
#define ZAV_AVX2 __attribute__((target("avx2")))
#define ZAV_AVX512 __attribute__((target("avx512f")))

// Two and four consecutive quads' field in one register, the first lowest.
ZAV_AVX2 inline __m256 Load8(const zavObjectTreeQuad *q, const float (zavObjectTreeQuad::*field)[4]) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(q[0].*field)), _mm_load_ps(q[1].*field), 1);
}

// The first n of four: the lanes past them NaN, which overlaps nothing.
template <int n = 4>
ZAV_AVX512 inline __m512 Load16(const zavObjectTreeQuad *q, const float (zavObjectTreeQuad::*field)[4]) {
    static_assert(n >= 1 && n <= 4, "one to four quads");
    __m512 v = _mm512_set1_ps(std::numeric_limits<float>::quiet_NaN());
    v = _mm512_insertf32x4(v, _mm_load_ps(q[0].*field), 0);
    if constexpr (n > 1) {
        v = _mm512_insertf32x4(v, _mm_load_ps(q[1].*field), 1);
    }
    if constexpr (n > 2) {
        v = _mm512_insertf32x4(v, _mm_load_ps(q[2].*field), 2);
    }
    if constexpr (n > 3) {
        v = _mm512_insertf32x4(v, _mm_load_ps(q[3].*field), 3);
    }
    return v;
}
#endif

// The widest scan of the tree's records the processor has: 16 lanes with
// AVX-512, 8 with AVX2, else 4 (asked once).
int MachineScanLanes() {
#if defined(__x86_64__)
    static const int lanes = __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx2") ? 8 : 4;
    return lanes;
#else
    return 4;
#endif
}

int s_scanLanes = 0;  // 0: the machine's

// Which filed things a sweep may reach, from their records alone: what it
// passes over, TraceActor would turn away without a side effect. A thing
// is out of reach when its box misses the sweep's box (not for hit-scans,
// which test the line instead), or when its circle, grown by the mover's
// radius and the circle test's 1.024, stays clear of the swept segment: every
// contact, touch and top or bottom hit lies within that. The allowance covers
// the circle test's fast square roots (0.2 %) over the sweep's length.
class zavSweepReach {
public:
    // length: the sweep's, (end - start).Unit(), which its circle test has.
    zavSweepReach(const zavCModel &m, float length)
        : m_box(m.SweepBox()),
          m_noBoxTest((m.ClipFlags() & CF_HITSCAN) != 0 ? 1 : 0),
          m_sx(m.Start().x),
          m_sy(m.Start().y),
          m_moverRadius(m.MoveObjectPtr()->Radius()) {
        // The circle test runs along the movement's direction for the
        // start-to-end length; the other tests along start to end.
        const zavVec3 &mv = m.Movement();
        const float flat = std::sqrt(mv.x * mv.x + mv.y * mv.y);
        if (flat > 0.0f) {
            m_ax = mv.x / flat * length;
            m_ay = mv.y / flat * length;
        }
        m_bx = m.End().x - m_sx;
        m_by = m.End().y - m_sy;
        m_fullA[0] = m_ax;
        m_fullA[1] = m_ay;
        m_fullB[0] = m_bx;
        m_fullB[1] = m_by;
        m_slack = 0.004f * length + 0.05f;
    }

    // Only contacts before fraction (0 - 1) can still change the sweep:
    // the circle test's segments end there. Returns the box, across the
    // x/y plane, that the circle of every thing such a contact needs
    // overlaps, for things of a radius up to largest (the circle test's
    // square roots err by a share of the whole reach).
    zavBBox Shorten(float fraction, float largest) {
        m_ax = m_fullA[0] * fraction;
        m_ay = m_fullA[1] * fraction;
        m_bx = m_fullB[0] * fraction;
        m_by = m_fullB[1] * fraction;
        const float grow = (m_moverRadius + 1.024f) * 1.005f + largest * 0.005f + m_slack + 2.0f;
        zavBBox box;
        box.min.x = std::min({0.0f, m_ax, m_bx}) + m_sx - grow;
        box.max.x = std::max({0.0f, m_ax, m_bx}) + m_sx + grow;
        box.min.y = std::min({0.0f, m_ay, m_by}) + m_sy - grow;
        box.max.y = std::max({0.0f, m_ay, m_by}) + m_sy + grow;
        box.min.z = m_box.min.z;
        box.max.z = m_box.max.z;
        return box;
    }

    // A record's footprint from its lane of the node's quads.
    bool Reaches(const zavObjectTreeQuad &q, size_t lane) const {
        // Most records fail here: one branch on the four comparisons, not four.
        const int overlaps =
            static_cast<int>(q.minX[lane] <= m_box.max.x) & static_cast<int>(m_box.min.x <= q.maxX[lane]) &
            static_cast<int>(q.minY[lane] <= m_box.max.y) & static_cast<int>(m_box.min.y <= q.maxY[lane]);
        if ((overlaps | m_noBoxTest) == 0) {
            return false;
        }
        const float reach = q.radius[lane] + m_moverRadius;
        if (!(reach >= 0.0f)) {
            return true;
        }
        const float limit = (reach + 1.024f) * 1.004f + m_slack;
        const float px = q.x[lane] - m_sx;
        const float py = q.y[lane] - m_sy;
        // NaN distances keep the thing: TraceActor decides.
        return !(SegmentDistSq(px, py, m_ax, m_ay) > limit * limit &&
                 SegmentDistSq(px, py, m_bx, m_by) > limit * limit);
    }

    // The lanes of q that Reaches may keep, as bits, for sweeps that test
    // boxes: the same sums four at a time, against a limit a little wider,
    // so that only what Reaches turns away is passed over.
    // The figures are put in every lane at each call, as the wider scans do:
    // most scans ask this of a quad or two, or of none.
    int Lanes(const zavObjectTreeQuad &q) const {
        const int boxes = zavObjectTreeNode::BoxLanes(q, m_box);
        if (boxes == 0) {
            return 0;
        }
#if defined(__SSE2__)
        const __m128 reach = _mm_add_ps(_mm_load_ps(q.radius), _mm_set1_ps(m_moverRadius));
        const __m128 noReach = _mm_cmpnge_ps(reach, _mm_setzero_ps());
        __m128 limit =
            _mm_add_ps(_mm_mul_ps(_mm_add_ps(reach, _mm_set1_ps(1.024f)), _mm_set1_ps(1.004f)), _mm_set1_ps(m_slack));
        limit = _mm_add_ps(_mm_mul_ps(limit, _mm_set1_ps(1.001f)), _mm_set1_ps(0.01f));
        const __m128 limitSq = _mm_mul_ps(limit, limit);
        const __m128 px = _mm_sub_ps(_mm_load_ps(q.x), _mm_set1_ps(m_sx));
        const __m128 py = _mm_sub_ps(_mm_load_ps(q.y), _mm_set1_ps(m_sy));
        const __m128 far = _mm_and_ps(_mm_cmpgt_ps(DistSq4(px, py, m_ax, m_ay), limitSq),
                                      _mm_cmpgt_ps(DistSq4(px, py, m_bx, m_by), limitSq));
        return boxes & _mm_movemask_ps(_mm_or_ps(noReach, _mm_andnot_ps(far, _mm_castsi128_ps(_mm_set1_epi32(-1)))));
#else
        return boxes;
#endif
    }

    // The lanes Lanes keeps of the first group of quads, from first's on,
    // that keeps any, as bits from record base (the group's first): four
    // quads at once as ScanLanes allows, then two, then one, in the same
    // order; span is the group's records. 0 when none is kept.
    unsigned NextGroup(const zavObjectTreeNode &node, size_t first, int lanes, size_t &base, size_t &span) const {
        const size_t quads = node.quads.size();
        const zavObjectTreeQuad *data = node.quads.data();
        // Lanes below first's are not asked about.
        unsigned skip = (1u << (first % 4)) - 1u;
        size_t q = first / 4;
#if defined(__x86_64__)
        if (lanes >= 16) {
            for (; q + 4 <= quads; q += 4, skip = 0) {
                const unsigned mask = static_cast<unsigned>(Lanes16(data + q)) & ~skip;
                if (mask != 0) {
                    base = q * 4;
                    span = 16;
                    return mask;
                }
            }
            // The last one to three quads in one go too.
            const size_t tail = quads - q;
            if (tail > 0) {
                const int found = tail == 1   ? Lanes16<1>(data + q)
                                  : tail == 2 ? Lanes16<2>(data + q)
                                              : Lanes16<3>(data + q);
                const unsigned mask = static_cast<unsigned>(found) & ~skip;
                base = q * 4;
                span = tail * 4;
                q = quads;
                if (mask != 0) {
                    return mask;
                }
            }
        }
        if (lanes >= 8) {
            for (; q + 2 <= quads; q += 2, skip = 0) {
                const unsigned mask = static_cast<unsigned>(Lanes8(data + q)) & ~skip;
                if (mask != 0) {
                    base = q * 4;
                    span = 8;
                    return mask;
                }
            }
        }
#else
        (void)lanes;
#endif
        for (; q < quads; q++, skip = 0) {
            const unsigned mask = static_cast<unsigned>(Lanes(data[q])) & ~skip;
            if (mask != 0) {
                base = q * 4;
                span = 4;
                return mask;
            }
        }
        base = quads * 4;
        span = 0;
        return 0;
    }

#if defined(__x86_64__)
    // Lanes of two quads (bits 0-3 the first) and of four: the same sums
    // and comparisons, eight and sixteen at a time.
    ZAV_AVX2 int Lanes8(const zavObjectTreeQuad *q) const {
        using Q = zavObjectTreeQuad;
        const __m256 x = _mm256_and_ps(_mm256_cmp_ps(Load8(q, &Q::minX), _mm256_set1_ps(m_box.max.x), _CMP_LE_OS),
                                       _mm256_cmp_ps(_mm256_set1_ps(m_box.min.x), Load8(q, &Q::maxX), _CMP_LE_OS));
        const __m256 y = _mm256_and_ps(_mm256_cmp_ps(Load8(q, &Q::minY), _mm256_set1_ps(m_box.max.y), _CMP_LE_OS),
                                       _mm256_cmp_ps(_mm256_set1_ps(m_box.min.y), Load8(q, &Q::maxY), _CMP_LE_OS));
        const int boxes = _mm256_movemask_ps(_mm256_and_ps(x, y));
        if (boxes == 0) {
            return 0;
        }
        const __m256 zero = _mm256_setzero_ps();
        const __m256 reach = _mm256_add_ps(Load8(q, &Q::radius), _mm256_set1_ps(m_moverRadius));
        const __m256 noReach = _mm256_cmp_ps(reach, zero, _CMP_NGE_US);
        __m256 limit =
            _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(reach, _mm256_set1_ps(1.024f)), _mm256_set1_ps(1.004f)),
                          _mm256_set1_ps(m_slack));
        limit = _mm256_add_ps(_mm256_mul_ps(limit, _mm256_set1_ps(1.001f)), _mm256_set1_ps(0.01f));
        const __m256 limitSq = _mm256_mul_ps(limit, limit);
        const __m256 px = _mm256_sub_ps(Load8(q, &Q::x), _mm256_set1_ps(m_sx));
        const __m256 py = _mm256_sub_ps(Load8(q, &Q::y), _mm256_set1_ps(m_sy));
        const __m256 far = _mm256_and_ps(_mm256_cmp_ps(DistSq8(px, py, m_ax, m_ay), limitSq, _CMP_GT_OS),
                                         _mm256_cmp_ps(DistSq8(px, py, m_bx, m_by), limitSq, _CMP_GT_OS));
        const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        return boxes & _mm256_movemask_ps(_mm256_or_ps(noReach, _mm256_andnot_ps(far, all)));
    }

    template <int n = 4>
    ZAV_AVX512 int Lanes16(const zavObjectTreeQuad *q) const {
        using Q = zavObjectTreeQuad;
        const __mmask16 boxes = _mm512_cmp_ps_mask(Load16<n>(q, &Q::minX), _mm512_set1_ps(m_box.max.x), _CMP_LE_OS) &
                                _mm512_cmp_ps_mask(_mm512_set1_ps(m_box.min.x), Load16<n>(q, &Q::maxX), _CMP_LE_OS) &
                                _mm512_cmp_ps_mask(Load16<n>(q, &Q::minY), _mm512_set1_ps(m_box.max.y), _CMP_LE_OS) &
                                _mm512_cmp_ps_mask(_mm512_set1_ps(m_box.min.y), Load16<n>(q, &Q::maxY), _CMP_LE_OS);
        if (boxes == 0) {
            return 0;
        }
        const __m512 zero = _mm512_setzero_ps();
        const __m512 reach = _mm512_add_ps(Load16<n>(q, &Q::radius), _mm512_set1_ps(m_moverRadius));
        const __mmask16 noReach = _mm512_cmp_ps_mask(reach, zero, _CMP_NGE_US);
        __m512 limit =
            _mm512_add_ps(_mm512_mul_ps(_mm512_add_ps(reach, _mm512_set1_ps(1.024f)), _mm512_set1_ps(1.004f)),
                          _mm512_set1_ps(m_slack));
        limit = _mm512_add_ps(_mm512_mul_ps(limit, _mm512_set1_ps(1.001f)), _mm512_set1_ps(0.01f));
        const __m512 limitSq = _mm512_mul_ps(limit, limit);
        const __m512 px = _mm512_sub_ps(Load16<n>(q, &Q::x), _mm512_set1_ps(m_sx));
        const __m512 py = _mm512_sub_ps(Load16<n>(q, &Q::y), _mm512_set1_ps(m_sy));
        const __mmask16 far = _mm512_cmp_ps_mask(DistSq16(px, py, m_ax, m_ay), limitSq, _CMP_GT_OS) &
                              _mm512_cmp_ps_mask(DistSq16(px, py, m_bx, m_by), limitSq, _CMP_GT_OS);
        return static_cast<int>(boxes & (noReach | static_cast<__mmask16>(~far)));
    }

    // Segment4::DistSq for the segment from 0 to (dx, dy), eight and sixteen
    // points at a time.
    ZAV_AVX2 static __m256 DistSq8(__m256 px, __m256 py, float dx, float dy) {
        const __m256 vx = _mm256_set1_ps(dx);
        const __m256 vy = _mm256_set1_ps(dy);
        const float length = dx * dx + dy * dy;
        __m256 t = _mm256_setzero_ps();
        if (length > 0.0f) {
            t = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(px, vx), _mm256_mul_ps(py, vy)), _mm256_set1_ps(length));
            const __m256 one = _mm256_set1_ps(1.0f);
            const __m256 above = _mm256_cmp_ps(t, one, _CMP_GT_OS);
            t = _mm256_or_ps(_mm256_and_ps(above, one), _mm256_andnot_ps(above, t));
            t = _mm256_andnot_ps(_mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_LT_OS), t);
        }
        const __m256 ex = _mm256_sub_ps(px, _mm256_mul_ps(vx, t));
        const __m256 ey = _mm256_sub_ps(py, _mm256_mul_ps(vy, t));
        return _mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey));
    }

    ZAV_AVX512 static __m512 DistSq16(__m512 px, __m512 py, float dx, float dy) {
        const __m512 vx = _mm512_set1_ps(dx);
        const __m512 vy = _mm512_set1_ps(dy);
        const float length = dx * dx + dy * dy;
        __m512 t = _mm512_setzero_ps();
        if (length > 0.0f) {
            t = _mm512_div_ps(_mm512_add_ps(_mm512_mul_ps(px, vx), _mm512_mul_ps(py, vy)), _mm512_set1_ps(length));
            // NaN stays NaN through the clamp.
            t = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(t, _mm512_set1_ps(1.0f), _CMP_GT_OS), t, _mm512_set1_ps(1.0f));
            t = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(t, _mm512_setzero_ps(), _CMP_LT_OS), t, _mm512_setzero_ps());
        }
        const __m512 ex = _mm512_sub_ps(px, _mm512_mul_ps(vx, t));
        const __m512 ey = _mm512_sub_ps(py, _mm512_mul_ps(vy, t));
        return _mm512_add_ps(_mm512_mul_ps(ex, ex), _mm512_mul_ps(ey, ey));
    }
#endif

private:
#if defined(__SSE2__)
    // SegmentDistSq for the segment from 0 to (dx, dy), four points at a
    // time; NaN stays NaN through the clamp.
    static __m128 DistSq4(__m128 px, __m128 py, float dx, float dy) {
        const __m128 vx = _mm_set1_ps(dx);
        const __m128 vy = _mm_set1_ps(dy);
        const float length = dx * dx + dy * dy;
        __m128 t = _mm_setzero_ps();
        if (length > 0.0f) {
            t = _mm_div_ps(_mm_add_ps(_mm_mul_ps(px, vx), _mm_mul_ps(py, vy)), _mm_set1_ps(length));
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 above = _mm_cmpgt_ps(t, one);
            t = _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, t));
            t = _mm_andnot_ps(_mm_cmplt_ps(t, _mm_setzero_ps()), t);
        }
        const __m128 ex = _mm_sub_ps(px, _mm_mul_ps(vx, t));
        const __m128 ey = _mm_sub_ps(py, _mm_mul_ps(vy, t));
        return _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
    }
#endif

    // Squared distance from p to the segment from 0 to d.
    static float SegmentDistSq(float px, float py, float dx, float dy) {
        const float dd = dx * dx + dy * dy;
        float t = dd > 0.0f ? (px * dx + py * dy) / dd : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float ex = px - dx * t;
        const float ey = py - dy * t;
        return ex * ex + ey * ey;
    }

    zavBBox m_box;
    int m_noBoxTest;  // hit-scans test the line, not the box
    float m_sx, m_sy;
    float m_moverRadius;
    float m_ax = 0.0f, m_ay = 0.0f;  // the circle test's segment
    float m_bx, m_by;                // start to end
    float m_fullA[2], m_fullB[2];    // the whole sweep's
    float m_slack;
};

}  // namespace

// The circle test's figures of one sweep, worked out once: a scan asks it
// of every actor it may meet.
class zavRayCircle {
public:
    zavRayCircle(const zavVec3 &start, const zavVec3 &end, const zavVec3 &movement)
        : m_sx(start.x),
          m_sy(start.y),
          m_mx(movement.x),
          m_my(movement.y),
          m_bStill(start == end),
          m_length((end - start).Unit()),
          m_flatSq(movement.x * movement.x + movement.y * movement.y) {
        const float inv = zavMath::InvSqrt(m_flatSq);
        m_ux = m_mx * inv;
        m_uy = m_my * inv;
    }

    // zavCModel::RayCircleFraction for the circle at (x, y).
    bool Fraction(float radius, float x, float y, float &fraction) const {
        fraction = 1.0f;
        const float cx = x - m_sx;
        const float cy = y - m_sy;
        if (!(cx * m_mx + cy * m_my >= 0.0f) || m_bStill) {
            return false;
        }
        const float along = cx * m_ux + cy * m_uy;
        // Squared distance from the line by the cross product: exact for a
        // centre on the line, where |c|^2 - along^2 would keep the estimate's error.
        const float cross = cx * m_my - cy * m_mx;
        const float q = cross * cross / m_flatSq;
        const float r = radius + 1.024f;
        const float room = r * r - q;
        if (!(room >= 0.0f) || !(m_length > 0.0f)) {
            return false;
        }
        fraction = (along - zavMath::Sqrt(room)) / m_length;
        return true;
    }
    // The sweep's length, (end - start).Unit().
    float Length() const { return m_length; }

private:
    float m_sx, m_sy, m_mx, m_my;
    bool m_bStill;
    float m_length, m_flatSq;
    float m_ux = 0.0f, m_uy = 0.0f;
};

bool zavCModel::RayCircleFraction(float radius, const zavVec3 &center, float &fraction) const {
    if (m_pSweepCircle != nullptr) {
        return m_pSweepCircle->Fraction(radius, center.x, center.y, fraction);
    }
    return zavRayCircle(m_start, m_end, m_movement).Fraction(radius, center.x, center.y, fraction);
}

bool zavCModel::TraceCylinder(const zavVec3 &center, float radius, bool limitHeight, float top, float bottom) {
    float t;
    if (!RayCircleFraction(radius, center, t) || !(t <= 1.0f) || !(t < m_fraction)) {
        return false;
    }
    const zavVec3 p = m_start + (m_end - m_start) * t;
    if (limitHeight && !(p.z >= bottom - 5.12f && p.z <= top)) {
        return false;
    }
    zavVec3 n(p.x - center.x, p.y - center.y, 0.0f);
    n *= zavMath::InvSqrt(n.UnitSq());
    float f;
    if (!CrossPlane(n, n.Dot(p), m_start, m_end, f) || !(f < m_fraction)) {
        return false;
    }
    m_fraction = f;
    m_intercept = m_start + (m_end - m_start) * f;
    m_contactNormal = n;
    return true;
}

void zavCModel::PushOutOfCircle(const zavVec3 &center, float radius) {
    const float r = radius + 1.024f;
    const float dx = m_end.x - center.x;
    const float dy = m_end.y - center.y;
    const float sq = dx * dx + dy * dy;
    if (!(sq < r * r)) {
        return;
    }
    const float inv = zavMath::InvSqrt(sq);
    const float dist = sq * inv;
    const float push = (r - dist) + 0.1f;
    m_movement.x += dx * inv * push;
    m_movement.y += dy * inv * push;
}

void zavCModel::DeflectAround(const zavVec3 &center) {
    const float speed = m_movement.Unit();
    const float vx = m_intercept.x - center.x;
    const float vy = m_intercept.y - center.y;
    float sx = (m_intercept.x - vy) - m_start.x;
    float sy = (m_intercept.y + vx) - m_start.y;
    const float inv = zavMath::InvSqrt(sx * sx + sy * sy);
    sx *= inv;
    sy *= inv;
    if (sx * m_movement.x + sy * m_movement.y < 0.0f) {
        sx = -sx;
        sy = -sy;
    }
    m_movement.x += sx * speed * 0.25f;
    m_movement.y += sy * speed * 0.25f;
}

void zavCModel::TraceStaticObjects() {
    // Nothing solid in the map, or in the nine cells around the end:
    // nothing to meet.
    if (Flag(CF_NOCLIPSTATICS) || world.NumSolidStaticMeshes() == 0) {
        return;
    }
    const zavGridCell *around = world.GetGridCellAtPoint(m_end);
    if (around == nullptr || around->solidAround == 0) {
        return;
    }
    const bool widen = m_pMoveObject != nullptr && m_pMoveObject->Traits().widensStaticObjects;
    ForCellsAround(m_end, [&](zavGridCell &cell) {
        if (cell.solidCount == 0 || !BoxesOverlap(cell.bounds, m_sweepBox)) {
            return true;
        }
        for (uint32_t i = 0; i < cell.meshCount; i++) {
            const zavStaticMesh &e = cell.meshes[i];
            if ((e.flags & STATICMESH_SOLID) == 0 || !(e.origin.z <= m_end.z + m_height) ||
                !(m_end.z <= e.origin.z + e.height)) {
                continue;
            }
            const float radius = e.radius + (widen ? m_radius : 0.0f);
            if (!TraceCylinder(e.origin, radius, false, 0.0f, 0.0f)) {
                PushOutOfCircle(e.origin, e.radius);
                continue;
            }
            if (!Flag(CF_HITSCAN) && Flag(CLIP_DEFLECT)) {
                DeflectAround(e.origin);
            }
            m_clipResult |= CLIPRESULT_STATIC;
            if (!Flag(CF_NOCOLLIDEFUNC) && !CallOnCollide()) {
                break;
            }
        }
        return true;
    });
}

void zavCModel::TraceStaticMeshes() {
    if (!Flag(CF_HITSCAN) || !Flag(CLIP_FREETRACE) || m_start == m_end) {
        return;
    }
    const uint32_t remembered = m_clipResult & (CLIPRESULT_FLOOR | CLIPRESULT_WALL);
    zavVec3 dir = m_end - m_start;
    dir.Normalize();

    s_meshHits.Reset();
    ForCellsAround(m_end, [&](zavGridCell &cell) {
        if (!BoxesOverlap(cell.bounds, m_sweepBox) || !cell.bounds.LineIntersect(m_start, m_end)) {
            return true;
        }
        for (uint32_t i = 0; i < cell.meshCount; i++) {
            const zavStaticMesh &e = cell.meshes[i];
            if (e.model == nullptr || (e.flags & 0x3) != 0 || !BoxesOverlap(e.bounds, m_sweepBox)) {
                continue;
            }
            float distance = 0.0f;
            if (e.bounds.RayIntersect(m_start, dir, distance) && distance >= 0.0f) {
                s_meshHits.Push(meshHit_s{&e, distance});
            }
        }
        return true;
    });
    if (s_meshHits.CurrentLength() > 1) {
        std::qsort(s_meshHits.Data(), s_meshHits.CurrentLength(), sizeof(meshHit_s), CompareHits);
    }

    bool hit = false;
    for (unsigned h = 0; h < s_meshHits.CurrentLength() && m_fraction > 0.0f; h++) {
        const zavStaticMesh &mesh = *s_meshHits[h].mesh;
        const zavArray<modelNode_s> &nodes = mesh.model->Nodes();
        if (nodes.Length() == 0 || nodes[0].objects.Length() == 0) {
            continue;
        }
        const zavArray<modelSurface_s> &surfaces = nodes[0].objects[0].surfaces;
        for (unsigned si = 0; si < surfaces.Length(); si++) {
            const modelSurface_s &surf = surfaces[si];
            if (surf.material.Get() != nullptr && surf.material->GetSort() != SORT_DEFAULT) {
                continue;
            }
            if (surf.vertices == nullptr || surf.indices == nullptr) {
                continue;
            }
            for (int k = 0; k + 2 < surf.numIndices; k += 3) {
                const int32_t i0 = surf.indices[k];
                const int32_t i1 = surf.indices[k + 1];
                const int32_t i2 = surf.indices[k + 2];
                if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= surf.numVerts || i1 >= surf.numVerts || i2 >= surf.numVerts) {
                    continue;
                }
                const float *pa = surf.vertices[i0].xyz;
                const float *pb = surf.vertices[i1].xyz;
                const float *pc = surf.vertices[i2].xyz;
                const zavVec3 a = mesh.transform.TransformPoint(zavVec3(pa[0], pa[1], pa[2]));
                const zavVec3 b = mesh.transform.TransformPoint(zavVec3(pb[0], pb[1], pb[2]));
                const zavVec3 c = mesh.transform.TransformPoint(zavVec3(pc[0], pc[1], pc[2]));
                zavVec3 n = (b - a).Cross(c - b);
                const float sq = n.UnitSq();
                if (sq != 0.0f) {
                    n *= zavMath::InvSqrt(sq);
                }
                const float d = n.Dot(a);
                const float ds = n.Dot(m_start) - d;
                const float de = n.Dot(m_end) - d;
                if (!(ds >= 0.0f && de <= 0.0f && de < ds)) {
                    continue;
                }
                const float t = ds / (ds - de);
                if (!(t >= 0.0f && t <= 1.0f) || !(t < m_fraction)) {
                    continue;
                }
                const zavVec3 p = m_start + (m_end - m_start) * t;
                if ((b - a).Cross(p - a).Dot(n) < 0.0f || (c - b).Cross(p - b).Dot(n) < 0.0f ||
                    (a - c).Cross(p - c).Dot(n) < 0.0f) {
                    continue;
                }
                m_intercept = p;
                const float ax = std::fabs(n.x);
                const float ay = std::fabs(n.y);
                const float az = std::fabs(n.z);
                if (ax >= az || ay >= az) {
                    m_clipResult |= CLIPRESULT_WALL;
                    m_intercept += n * 20.48f;
                } else {
                    m_clipResult |= CLIPRESULT_FLOOR;
                }
                m_contactNormal = n;
                m_fraction = t;
                hit = true;
            }
        }
    }
    if (hit && !Flag(CF_NOCOLLIDEFUNC) && (m_clipResult & (CLIPRESULT_FLOOR | CLIPRESULT_WALL)) != remembered) {
        CallOnCollide();
    }
}

void zavCModel::TraceActors() {
    if (Flag(CF_NOCLIPACTORS) || m_start == m_end) {
        return;
    }
    const bool moverIsEffect = m_pMoveObject != nullptr && m_pMoveObject->Traits().effect;
    if (Flag(CF_HITSCAN) && !Flag(CLIP_FREETRACE)) {
        m_sectorStack.Reset();
        m_sectorStack.Push(m_pMoveObject->Sector());
        world.ClearSectorMarks();
        for (unsigned i = 0; i < m_sectorStack.CurrentLength(); i++) {
            zavSector *s = m_sectorStack[i];
            if (s == nullptr || world.IsSectorMarked(s)) {
                continue;
            }
            world.MarkSector(s);
            for (zavLinkList<zavWorldObject> *l = s->objects.NextNode(); l != nullptr && l != &s->objects;) {
                zavLinkList<zavWorldObject> *next = l->NextNode();
                zavWorldObject *o = l->Owner();
                if (o != nullptr && o != m_pMoveObject && TraceActor(o, moverIsEffect)) {
                    return;
                }
                l = next;
            }
            for (zavSector *n : s->neighbour) {
                if (n != nullptr && BoxesOverlap2D(n->bounds, m_sweepBox) && !world.IsSectorMarked(n)) {
                    m_sectorStack.Push(n);
                }
            }
        }
        return;
    }

    if (world.ObjectTree().Root() == nullptr) {
        return;
    }
    const zavRayCircle circle(m_start, m_end, m_movement);
    m_pSweepCircle = ActorScanNarrows() ? &circle : nullptr;
    TraceActorsInTree(circle);
    m_pSweepCircle = nullptr;
}

void zavCModel::TraceActorsInTree(const zavRayCircle &circle) {
    const zavObjectTree &tree = world.ObjectTree();
    // Only a probe tries a seed: the ratio of the tick to its probe-free
    // replay is what the probes cost, and a probe answers with no handler.
    static_assert(zavWorldObject::PROBE_SEEDS == MAX_BUMPS, "a seed for each slide");
    if (!m_bQuery || m_pSweepCircle == nullptr || m_bump >= zavWorldObject::PROBE_SEEDS) {
        ScanActorTree(circle, SEEDLESS);
        return;
    }
    // The actor this slide of the mover's last probe met, tried first,
    // bounds the scan from its first node on. Its contact is not kept: the
    // scan meets it again in the tree's order, so a tie still goes to the
    // thing met first.
    zavWorldObject::probeSeed_s seed = m_pMoveObject->ProbeSeed(m_bump);
    const found_s before = Found();
    float seedFraction = SEEDLESS;
    seedTried_s tried{nullptr, before.fraction, before};
    const zavObjectTreeNode *seedNode = seed.node >= 0 ? tree.Node(static_cast<uint32_t>(seed.node)) : nullptr;
    if (seedNode != nullptr && seed.record < seedNode->records.size()) {
        zavWorldObject *o = static_cast<zavWorldObject *>(seedNode->records[seed.record].owner);
        if (o != nullptr && !TraceActor(o, false) && m_pContactObject == o && m_fraction < before.fraction) {
            seedFraction = m_fraction;
        }
        // The scan tests the seed as this did (an effect's test differs).
        if (o != nullptr && !m_pMoveObject->Traits().effect) {
            tried.seed = o;
            tried.found = Found();
        }
        Restore(before);
    }
    ScanActorTree(circle, seedFraction, &tried);
    if (seedFraction != SEEDLESS && !(m_fraction <= seedFraction)) {
        // The bound turned away the seed itself: the scan goes again unbounded.
        Restore(before);
        ScanActorTree(circle, SEEDLESS, &tried);
    }
    seed.node = -1;
    if (m_pContactObject != nullptr && m_pContactObject->TreeLink().node != nullptr) {
        seed.node = m_pContactObject->TreeLink().node->index;
        seed.record = static_cast<uint32_t>(m_pContactObject->TreeLink().record);
    }
    m_pMoveObject->SetProbeSeed(m_bump, seed);
}

zavCModel::found_s zavCModel::Found() const {
    return found_s{m_fraction, m_intercept, m_contactNormal, m_pContactObject, m_clipResult};
}

void zavCModel::Restore(const found_s &found) {
    m_fraction = found.fraction;
    m_intercept = found.intercept;
    m_contactNormal = found.normal;
    m_pContactObject = found.contact;
    m_clipResult = found.clipResult;
}

bool zavCModel::ActorScanNarrows() const {
    return !Flag(CF_HITSCAN) && !Flag(CLIP_DEFLECT) && m_radius >= 0.0f &&
           (m_bQuery || (Flag(CF_NOCOLLIDEFUNC) && !m_pMoveObject->TouchesActors()));
}

// One scan of the actor tree: what it was started with, and how far it still
// reaches. Where no handler can run and nothing deflects (a query, or a sweep
// without handlers that touches nothing), what an actor passed over would
// have done before is undone by the contact that follows: only a contact
// before the fraction found so far changes the sweep. So the scan narrows to
// that fraction as it falls: the records by their circles, and the nodes by
// the splits while every filed circle lies within its node's sides.
struct zavCModel::actorScan_s {
    const zavRayCircle &circle;
    zavSweepReach &reach;
    const zavObjectTree &tree;
    const seedTried_s *tried;
    // Where the mover was filed when the scan began; its record is compared,
    // so a handler that files it again only costs the skip.
    const zavObjectTreeNode *moverNode;
    int lanes;
    bool hitscan;
    bool moverIsEffect;
    bool narrows;
    bool narrowsNodes;
    // No handler runs, nothing is touched and the tops cannot be met: only
    // the circle's side can make a contact.
    bool circleOnly;
    // Where no handler can run, the records stand through the scan, and only
    // the nodes whose records the sweep's box may overlap are kept; otherwise
    // every node reached, for the records a handler files.
    bool keepEvery;
    float reachFraction;
    zavBBox narrowBox;
    bool narrowedSinceWalk;

    void NarrowTo(float fraction) {
        if (!narrows || !(fraction < reachFraction)) {
            return;
        }
        reachFraction = fraction > 0.0f ? fraction : 0.0f;
        const zavBBox box = reach.Shorten(reachFraction, tree.LargestRadius());
        // A NaN box would pass over every node.
        if (narrowsNodes && box.min.x <= box.max.x && box.min.y <= box.max.y) {
            narrowBox = box;
            narrowedSinceWalk = true;
        }
    }
};

void zavCModel::ScanActorTree(const zavRayCircle &circle, float seedFraction, const seedTried_s *tried) {
    const zavObjectTree &tree = world.ObjectTree();
    zavObjectTreeNode *root = world.ObjectTree().Root();
    zavSweepReach reach(*this, circle.Length());
    const bool hitscan = Flag(CF_HITSCAN);
    const bool narrows = ActorScanNarrows();
    actorScan_s scan{circle,
                     reach,
                     tree,
                     tried,
                     m_pMoveObject != nullptr ? m_pMoveObject->TreeLink().node : nullptr,
                     ScanLanes(),
                     hitscan,
                     m_pMoveObject != nullptr && m_pMoveObject->Traits().effect,
                     narrows,
                     tree.StrayRecords() == 0,
                     narrows && !(m_movement.z != 0.0f && Flag(CLIP_ACTORTOPS)),
                     hitscan || !narrows,
                     1.0f,
                     m_sweepBox,
                     false};
    // A seed's contact bounds the scan as the contact found so far does:
    // only what lies short of it or level with it can still count.
    scan.NarrowTo(m_fraction);
    scan.NarrowTo(seedFraction);
    // Only the root's bounds are tested: a child is taken only where the
    // sweep's box reaches past its parent's split into it, so the box
    // overlaps the child as it overlaps the parent (a NaN box fails here).
    if (!BoxesOverlap2D(root->bounds, m_sweepBox)) {
        return;
    }
    zavObjectTreeNode *reached[zavObjectTree::CAPACITY];
    const unsigned numReached = ReachActorNodes(root, scan, reached);
    scan.narrowedSinceWalk = false;
    for (unsigned n = 0; n < numReached; n++) {
        zavObjectTreeNode *node = reached[n];
        // A node is reached through the splits above it exactly where the box
        // overlaps its sides; one the box has narrowed away since the walk
        // holds no contact that can still count.
        if (scan.narrowedSinceWalk) {
            const zavBBox &sides = node->sides;
            const zavBBox &narrowBox = scan.narrowBox;
            if (!(sides.min.x < narrowBox.max.x && narrowBox.min.x < sides.max.x && sides.min.y < narrowBox.max.y &&
                  narrowBox.min.y < sides.max.y && sides.min.z < narrowBox.max.z && narrowBox.min.z < sides.max.z)) {
                continue;
            }
        }
        if (ScanActorNode(*node, scan)) {
            return;
        }
    }
}

unsigned zavCModel::ReachActorNodes(zavObjectTreeNode *root, const actorScan_s &scan,
                                    zavObjectTreeNode **reached) const {
    // The walk, depth-first, into the nodes the boxes reach: at most one
    // sibling waits at each depth, and the last node taken adds two.
    // What a child's side must reach past, the sweep's box and the narrowed
    // one both: the larger min and the smaller max, the sweep's kept where
    // either is NaN, so that a NaN sweep box takes no child.
    const zavBBox sweepBox = m_sweepBox;
    const zavBBox &narrowBox = scan.narrowBox;
    float reachMin[3];
    float reachMax[3];
    for (int a = 0; a < 3; a++) {
        reachMin[a] = sweepBox.min[a] < narrowBox.min[a] ? narrowBox.min[a] : sweepBox.min[a];
        reachMax[a] = narrowBox.max[a] < sweepBox.max[a] ? narrowBox.max[a] : sweepBox.max[a];
    }
    unsigned numReached = 0;
    zavObjectTreeNode *pending[zavObjectTree::MAX_DEPTH + 2];
    pending[0] = root;
    unsigned top = 1;
    while (top > 0) {
        zavObjectTreeNode *node = pending[--top];
        zavCheck(numReached < zavObjectTree::CAPACITY);
        reached[numReached] = node;
        numReached += static_cast<unsigned>(scan.keepEvery || node->RecordsMayOverlap(sweepBox));
        const int axis = node->axis;
        if (axis < 0) {
            continue;
        }
        zavCheck(axis < 3 && top + 2 <= sizeof(pending) / sizeof(pending[0]));
        // A child's things lie on its side of the split; an inner node has
        // both. Each is written and kept or not without a branch: which
        // sides a crowd's sweeps reach is past guessing.
        const float split = node->split;
        pending[top] = node->child[0];
        top += static_cast<unsigned>(split < reachMax[axis]);
        pending[top] = node->child[1];
        top += static_cast<unsigned>(reachMin[axis] < split);
    }
    return numReached;
}

bool zavCModel::ScanActorNode(zavObjectTreeNode &node, actorScan_s &scan) {
    const bool hitscan = scan.hitscan;
    // The node's records in the list's order; only those the sweep may
    // reach load their thing. Those whose box or circle keeps clear of the
    // sweep are passed over four at a time, except for hit-scans, which
    // do not test boxes.
    std::vector<zavObjectTreeRecord> &records = node.records;
    // Read again only after a handler ran: only a handler re-files things.
    size_t size = records.size();
    // A node whose things all lie away from the sweep's box (a crowd's
    // part filed high in the tree, far off) is passed over at once; the
    // walk has asked where the records stand.
    const size_t first = hitscan || !scan.keepEvery || node.RecordsMayOverlap(m_sweepBox) ? 0 : size;
    // The records still to test, as bits from base: a group of the scan's
    // lanes at a time, or one record for hit-scans; i is where the next
    // group starts.
    size_t i = first;
    size_t base = 0;
    unsigned mask = 0;
    for (;;) {
        if (mask == 0) {
            if (i >= size) {
                break;
            }
            if (hitscan) {
                base = i;
                mask = 1u;
            } else {
                size_t span = 0;
                mask = scan.reach.NextGroup(node, i, scan.lanes, base, span);
                if (mask == 0) {
                    break;
                }
                i = base + span;
            }
        }
        const size_t k = base + static_cast<size_t>(__builtin_ctz(mask));
        mask &= mask - 1u;
        if (hitscan) {
            i = k + 1;
        }
        if (k >= size) {
            break;
        }
        // The mover's own record, in every scan: TraceActor turns it away.
        if (&node == scan.moverNode && records[k].owner == m_pMoveObject) {
            continue;
        }
        // The footprint from the quads, which the box test has just read.
        // Where only the side of the circle can be met, its test from the
        // record's circle turns the thing away as TraceActor would,
        // without loading it; otherwise what the sweep cannot reach.
        const zavObjectTreeQuad &quad = node.quads[k / 4];
        const size_t lane = k % 4;
        if (scan.circleOnly) {
            float t = 1.0f;
            if (!(scan.circle.Fraction(quad.radius[lane] + m_radius, quad.x[lane], quad.y[lane], t) && t <= 1.0f &&
                  t < m_fraction)) {
                continue;
            }
        } else if (!scan.reach.Reaches(quad, lane)) {
            continue;
        }
        zavWorldObject *o = static_cast<zavWorldObject *>(records[k].owner);
        void *next = k + 1 < size ? records[k + 1].owner : nullptr;
        const uint32_t handlers = m_handlerCalls;
        if (scan.tried != nullptr && o == scan.tried->seed && m_fraction == scan.tried->from) {
            // Met with nothing found since it was tried, and no handler
            // runs: its test leaves what it left then.
            Restore(scan.tried->found);
        } else if (o != nullptr && TraceActor(o, scan.moverIsEffect)) {
            return true;
        }
        scan.NarrowTo(m_fraction);
        // No handler ran (a query runs none): the records stand, and so
        // do the group's lanes.
        if (m_handlerCalls == handlers) {
            continue;
        }
        // A handler ran: the lanes are read again from the next record on.
        mask = 0;
        const size_t count = size;
        size = records.size();
        if (size == count && records[k].owner == o) {
            i = k + 1;
            continue;
        }
        // A handler re-filed things here: go on from the one that was
        // next, as a walk along the list would.
        i = size;
        for (size_t r = 0; next != nullptr && r < size; r++) {
            if (records[r].owner == next) {
                i = r;
                break;
            }
        }
    }
    return false;
}

int zavCModel::ScanLanes() { return s_scanLanes != 0 ? s_scanLanes : MachineScanLanes(); }

int zavCModel::SetScanLanes(int lanes) {
    s_scanLanes = lanes <= 0 ? 0 : std::min(lanes >= 16 ? 16 : lanes >= 8 ? 8 : 4, MachineScanLanes());
    return ScanLanes();
}

bool zavCModel::TraceActor(zavWorldObject *other, bool moverIsEffect) {
    if (other == m_pMoveObject || !other->IsActor()) {
        return false;
    }
    const zavVec3 &o = other->Origin();
    const zavBBox box = other->SweepBox() + o;
    // A sweep meets mostly things far from it (a crowd filed high in the
    // tree): the box test first, before the questions that cannot pass without it.
    if (!Flag(CF_HITSCAN) && !BoxesOverlap(box, m_sweepBox)) {
        return false;
    }
    // An effect never hits what spawned it.
    if (moverIsEffect && other == m_pMoveObject->EffectSource()) {
        return false;
    }
    const uint32_t flags = other->ActorFlags();
    if (flags & AF_HIDDEN) {
        return false;
    }
    if (Flag(CLIP_IGNORETARGET) && other == m_pMoveObject->GetTarget()) {
        return false;
    }
    const bool corpse = Flag(CF_COLLIDECORPSES) && (flags & AF_DEAD);
    const bool touchable = (flags & AF_CANBETOUCHED) != 0;
    if (!(flags & AF_SOLID) && !corpse && !touchable) {
        return false;
    }
    if (moverIsEffect && touchable) {
        return false;
    }

    const float span = m_pSweepCircle != nullptr ? m_pSweepCircle->Length() : (m_end - m_start).Unit();
    float t = span > 0.0f ? (m_start - o).Unit() / span : 0.0f;
    zavMath::Clamp(t, 0.0f, 1.0f);
    const float z = m_start.z + (m_end.z - m_start.z) * t;
    if (!(o.z + other->SweepBottom() <= z + m_height) || !(z <= o.z + other->Height())) {
        return false;
    }

    if (Flag(CF_HITSCAN) && !box.LineIntersect(m_start, m_end)) {
        return false;
    }

    if (touchable) {
        // Only a living puppet touches.
        if (m_pMoveObject != nullptr && m_pMoveObject->TouchesActors()) {
            const float dx = m_end.x - o.x;
            const float dy = m_end.y - o.y;
            const float reach = other->Radius() + m_radius;
            if (dx * dx + dy * dy < reach * reach && m_end.z <= o.z + other->Height() && o.z <= m_end.z + m_height) {
                if (!m_bQuery) {
                    m_handlerCalls++;
                    other->OnTouch(m_pMoveObject);
                }
            }
        }
        return false;
    }

    if (!TraceActorCylinder(other) || !((flags & AF_SOLID) || corpse)) {
        return false;
    }
    if (!Flag(CF_HITSCAN) && Flag(CLIP_DEFLECT)) {
        DeflectAround(o);
    }
    m_clipResult |= CLIPRESULT_ACTOR;
    m_pContactObject = other;
    if (!Flag(CF_NOCOLLIDEFUNC) && !Flag(CF_HITSCAN) && !CallOnCollide()) {
        return true;
    }
    return false;
}

bool zavCModel::TraceActorCylinder(zavWorldObject *other) {
    const zavVec3 &o = other->Origin();
    const float reach = other->Radius() + m_radius;
    bool hit = false;

    auto within = [&](const zavVec3 &p) {
        const float dx = p.x - o.x;
        const float dy = p.y - o.y;
        return zavMath::Sqrt(dx * dx + dy * dy) < reach;
    };

    if (m_movement.z != 0.0f && (Flag(CLIP_ACTORTOPS) || Flag(CF_HITSCAN))) {
        const float head = m_start.z + m_height;
        const float top = o.z + other->Height();
        if (head <= o.z && o.z < m_end.z + m_height) {
            const float t = (o.z - head) / m_movement.z;
            const zavVec3 p = m_start + (m_end - m_start) * t;
            if (t < m_fraction && within(p)) {
                m_fraction = t;
                m_intercept = p;
                m_contactNormal.Set(0.0f, 0.0f, -1.0f);
                hit = true;
            }
        } else if (top <= m_start.z && m_end.z < top) {
            const float t = (top - m_start.z) / m_movement.z;
            const zavVec3 p = m_start + (m_end - m_start) * t;
            if (t < m_fraction && within(p)) {
                m_fraction = t;
                m_intercept = p;
                m_contactNormal.Set(0.0f, 0.0f, 1.0f);
                hit = true;
            }
        }
    }

    float t;
    if (RayCircleFraction(reach, o, t) && t <= 1.0f && t < m_fraction) {
        const zavVec3 p = m_start + (m_end - m_start) * t;
        if (p.z >= o.z - 2.048f - 5.12f && p.z <= o.z + other->Height()) {
            zavVec3 n(p.x - o.x, p.y - o.y, 0.0f);
            n *= zavMath::InvSqrt(n.UnitSq());
            float f;
            if (CrossPlane(n, n.Dot(p), m_start, m_end, f) && f < m_fraction) {
                m_fraction = f;
                m_intercept = m_start + (m_end - m_start) * f;
                m_contactNormal = n;
                hit = true;
            }
        }
    }
    return hit;
}
