// zavObjectTree: a k-d tree of at most 511 nodes over the map's x/y extent,
// used to find quickly what may lie at a point. Each thing files a link at
// the deepest node whose half-space holds its whole box; things straddling a
// split stay at the inner node, so walking from the root down to one leaf
// meets everything whose box can hold a point on that walk.
//
//   tree.Init();
//   tree.AddBounds(box);                  // for every thing, to size the root
//   tree.Build();
//   link.list.SetOwner(sector);
//   tree.Link(sector->bounds, link);      // file (again after a move)
//   link.Unlink();
//
// Each node also keeps a record per swept thing filed there, in the list's order:
// the thing's footprint (a box and a circle across the x/y plane) beside its
// pointer, so that a sweep can pass over things far from it without loading
// them. The thing keeps its record current (SetFootprint) whenever it moves
// or changes shape; Link files it with the footprint of the box it is filed by.
// The footprints are also kept four to a block, one coordinate at a time, so
// that a sweep tests four at once (NextLane, NextOverlap) and still meets
// them in order, and reads a footprint without loading its record; and each
// node bounds its records' boxes, so that a sweep far from all of them
// passes the node's records at once (RecordsMayOverlap).
//
// The world keeps two: one for world objects and one for sectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/linkList.h"
#include "math/mathlib.h"

struct zavObjectTreeNode;
class zavObjectTree;

// A thing's place in a tree. list's owner is the thing; node is where it is
// filed, null when it is not.
struct zavObjectTreeLink {
    zavLinkList<void> list;
    zavObjectTreeNode *node = nullptr;
    // False for a thing no sweep can hit: it is filed in the list but keeps no
    // record, so that sweeps scan only what they may meet. Changed only while
    // not filed.
    bool swept = true;
    // Its record's index in the node's records, kept right as records before
    // it are erased: found at once, never searched for (a search made every
    // refresh cost as much as the things filed at the node).
    size_t record = 0;
    // Its footprint's circle has left the sides of the node it is filed at
    // (the thing moved and was not filed again); the tree counts these.
    bool stray = false;

    void Unlink();
    // The filed thing's record; nothing when it is not filed or not swept.
    void SetFootprint(float minX, float minY, float maxX, float maxY, float x, float y, float radius);
};

// What a node keeps of one thing filed at it.
struct zavObjectTreeRecord {
    float minX, minY, maxX, maxY;  // box
    float x, y, radius;            // circle
    void *owner;
    zavObjectTreeLink *link;  // whose record it is
};

// Four records' footprints by coordinate; lanes past the last record are
// NaN, which overlaps nothing.
struct alignas(16) zavObjectTreeQuad {
    float minX[4], minY[4], maxX[4], maxY[4];
    float x[4], y[4], radius[4];
};

// The records and quads stay std::vector, not zavArray: things cross nodes
// every tick, and a zavArray frees its storage each time it empties and checks
// every index of the scan.
struct zavObjectTreeNode {
    zavBBox bounds;
    int32_t axis = 0;  // 0 x, 1 y, 2 z, -1 leaf
    float split = 0.0f;
    zavPlane plane;                            // normal = the unit axis, dist = split
    zavLinkList<void> links;                   // owners of the zavObjectTreeLinks filed here
    std::vector<zavObjectTreeRecord> records;  // one a swept link, in the order of links
    std::vector<zavObjectTreeQuad> quads;      // records[i]'s footprint in quads[i / 4], lane i % 4
    int32_t index = -1;                        // creation order
    float radius = 0.0f;
    zavObjectTreeNode *child[2] = {nullptr, nullptr};  // [0] coordinate >= split, [1] <= split
    // The splits above it: everything filed here was filed wholly inside
    // (infinite where no split bounds it).
    zavBBox sides;
    zavObjectTree *tree = nullptr;  // whose node it is

    zavObjectTreeNode();
    bool IsLeaf() const { return axis < 0; }
    // The first record from first on whose lane lanes(quad) sets (bit k for
    // lane k); records.size() when none is.
    template <typename Lanes>
    size_t NextLane(size_t first, Lanes &&lanes) const {
        const size_t n = records.size();
        // Lanes below first's are not asked about.
        unsigned skip = (1u << (first % 4)) - 1u;
        for (size_t q = first / 4; q < quads.size(); q++, skip = 0) {
            const unsigned mask = static_cast<unsigned>(lanes(quads[q])) & ~skip;
            if (mask != 0) {
                return std::min(q * 4 + static_cast<size_t>(__builtin_ctz(mask)), n);
            }
        }
        return n;
    }
    // The first record from first on whose box overlaps box across the x/y
    // plane, by the comparisons min <= other max both ways; records.size()
    // when none does.
    size_t NextOverlap(size_t first, const zavBBox &box) const {
        return NextLane(first, [&box](const zavObjectTreeQuad &q) { return BoxLanes(q, box); });
    }
    // A box across the x/y plane in every lane, made once for a scan: the
    // compiler cannot keep it in registers itself, since the quads' floats
    // may alias the box's.
    struct Box4 {
#if defined(__SSE2__)
        __m128 minX, minY, maxX, maxY;
        explicit Box4(const zavBBox &box)
            : minX(_mm_set1_ps(box.min.x)),
              minY(_mm_set1_ps(box.min.y)),
              maxX(_mm_set1_ps(box.max.x)),
              maxY(_mm_set1_ps(box.max.y)) {}
#else
        zavBBox box;
        explicit Box4(const zavBBox &b) : box(b) {}
#endif
    };
    // The lanes of q whose boxes overlap box so, as bits.
    static int BoxLanes(const zavObjectTreeQuad &q, const zavBBox &box) { return BoxLanes(q, Box4(box)); }
    static int BoxLanes(const zavObjectTreeQuad &q, const Box4 &box) {
#if defined(__SSE2__)
        const __m128 x =
            _mm_and_ps(_mm_cmple_ps(_mm_load_ps(q.minX), box.maxX), _mm_cmple_ps(box.minX, _mm_load_ps(q.maxX)));
        const __m128 y =
            _mm_and_ps(_mm_cmple_ps(_mm_load_ps(q.minY), box.maxY), _mm_cmple_ps(box.minY, _mm_load_ps(q.maxY)));
        return _mm_movemask_ps(_mm_and_ps(x, y));
#else
        const zavBBox &b = box.box;
        int mask = 0;
        for (int k = 0; k < 4; k++) {
            if (q.minX[k] <= b.max.x && b.min.x <= q.maxX[k] && q.minY[k] <= b.max.y && b.min.y <= q.maxY[k]) {
                mask |= 1 << k;
            }
        }
        return mask;
#endif
    }
    // False when no record's box overlaps box across the x/y plane by the
    // comparisons of NextOverlap, so that a sweep can pass over a node whose
    // things all lie elsewhere; true when some may. The records' bounds are
    // made again the first time this is asked after a record changed.
    // Inline: every sweep asks it of every node it visits.
    bool RecordsMayOverlap(const zavBBox &box) {
        if (m_bRecordBoundsStale) {
            BoundRecords();
        }
        // One branch on the four comparisons: which way it goes is as good
        // as a coin's toss in a crowd.
        return (static_cast<int>(m_recordMinX <= box.max.x) & static_cast<int>(box.min.x <= m_recordMaxX) &
                static_cast<int>(m_recordMinY <= box.max.y) & static_cast<int>(box.min.y <= m_recordMaxY)) != 0;
    }
    // Keep quads in step with records.
    void PushQuad(const zavObjectTreeRecord &r);
    void SetQuad(size_t i, const zavObjectTreeRecord &r);
    void EraseQuad(size_t i);
    // Drops every record at once (the links are the tree's to unlink).
    void ClearRecords();

private:
    void BoundRecords();
    // Around every record's box; empty (min above max) without records.
    float m_recordMinX = 0.0f, m_recordMinY = 0.0f, m_recordMaxX = 0.0f, m_recordMaxY = 0.0f;
    bool m_bRecordBoundsStale = true;
};

class zavObjectTree {
public:
    static constexpr uint32_t MAX_DEPTH = 8;
    // Also the half-diagonal at or below which a node stays a leaf.
    static constexpr uint32_t CAPACITY = 512;

    zavObjectTree() = default;
    // Frees the nodes without touching what is filed at them: at exit those
    // things may already be gone with their heaps.
    ~zavObjectTree();
    zavObjectTree(const zavObjectTree &) = delete;
    zavObjectTree &operator=(const zavObjectTree &) = delete;

    // Allocates the nodes (freeing earlier ones) and clears the tree.
    void Init();
    // Empty bounds, no nodes in use; everything filed is unlinked.
    void Clear();
    void AddBounds(const zavBBox &box);
    // Builds from the root over the bounds gathered, x/y splits only.
    void Build();
    // sides: the splits above the node (zavObjectTreeNode::sides), none for a root.
    zavObjectTreeNode *BuildNode(uint32_t depth, const zavBBox &box, bool splitZ, const zavBBox &sides = Unbounded());
    static zavBBox Unbounded();
    // Unlinks everything filed and frees the nodes.
    void Destroy();
    // Unlinks everything filed, keeping the nodes: in time linear in what
    // is filed, where unlinking each thing on its own shifts the records
    // after it.
    void UnlinkAll();
    // Records visited or shifted so far by unlinking and footprints, in
    // every tree (statistics for tests and benchmarks).
    static int64_t RecordSteps();

    // Files box's link at the deepest node that holds it whole; with no tree
    // built the link is only taken out of where it was.
    void Link(const zavBBox &box, zavObjectTreeLink &link);

    // null before Build.
    zavObjectTreeNode *Root() const { return m_numNodes > 0 ? m_pNodes : nullptr; }
    uint32_t NumNodes() const { return m_numNodes; }
    const zavObjectTreeNode *Node(uint32_t i) const { return i < m_numNodes ? &m_pNodes[i] : nullptr; }
    const zavBBox &Bounds() const { return m_bounds; }

    // For a sweep that passes over nodes by the splits alone, from the
    // footprints given since everything was last unlinked: the swept things
    // filed now whose circle lies outside their node's sides across the x/y
    // plane, and the largest circle's radius (infinite after a NaN one).
    int64_t StrayRecords() const { return m_strayRecords; }
    float LargestRadius() const { return m_largestRadius; }

private:
    // Its links keep the figures above as they change and unlink.
    friend struct zavObjectTreeLink;

    // Keeps the figures above for link's new record.
    void NoteFootprint(zavObjectTreeLink &link, const zavObjectTreeRecord &r);

    zavObjectTreeNode *m_pNodes = nullptr;
    uint32_t m_numNodes = 0;
    uint32_t m_maxDepth = MAX_DEPTH;
    uint32_t m_capacity = CAPACITY;
    zavBBox m_bounds{zavVec3(1e30f, 1e30f, 1e30f), zavVec3(-1e30f, -1e30f, -1e30f)};
    int64_t m_strayRecords = 0;
    float m_largestRadius = 0.0f;
};
