/*
 * Builds a k-d tree by halving boxes and keeps four views of what is filed at a node in step: the
 * linked list, the records, the blocks of four lanes and the bounds made on demand. Link walks
 * down by the splits and appends to the first three, SetFootprint rewrites a record in place and
 * Unlink takes one out. The last two find the record through the index held in the link, so that
 * index, the record's back pointer and the lanes must change together. Init comes first, then the
 * bounds, then Build; until then Link leaves things unfiled.
 */
#include "game/world/objectTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "core/fatal.h"

static_assert(std::is_standard_layout<zavObjectTreeLink>::value, "a filed list node leads back to its link");

namespace {

void ClearBox(zavBBox &box) { box.Clear(); }

int64_t s_recordSteps = 0;

// The link whose list node this is (the node is the link's first member).
zavObjectTreeLink *LinkOf(zavLinkList<void> *node) { return reinterpret_cast<zavObjectTreeLink *>(node); }

}  // namespace

zavObjectTreeNode::zavObjectTreeNode() { ClearBox(bounds); }

namespace {

// A lane past the last record: NaN overlaps nothing.
void BlankLane(zavObjectTreeQuad &q, size_t lane) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    q.minX[lane] = q.minY[lane] = q.maxX[lane] = q.maxY[lane] = nan;
    q.x[lane] = q.y[lane] = q.radius[lane] = nan;
}

}  // namespace

// Starts from an inverted box, so that without records a finite box overlaps nothing. In the SSE
// path each lane gathers its own extreme over the quads, and the four lanes are folded at the end.
void zavObjectTreeNode::BoundRecords() {
    const float inf = std::numeric_limits<float>::infinity();
#if defined(__SSE2__)
    // minps and maxps give their second operand when either is NaN: blank
    // lanes and NaN footprints, which overlap nothing, add nothing.
    __m128 minX = _mm_set1_ps(inf), minY = minX;
    __m128 maxX = _mm_set1_ps(-inf), maxY = maxX;
    for (const zavObjectTreeQuad &q : quads) {
        minX = _mm_min_ps(_mm_load_ps(q.minX), minX);
        minY = _mm_min_ps(_mm_load_ps(q.minY), minY);
        maxX = _mm_max_ps(_mm_load_ps(q.maxX), maxX);
        maxY = _mm_max_ps(_mm_load_ps(q.maxY), maxY);
    }
    alignas(16) float lanes[4][4];
    _mm_store_ps(lanes[0], minX);
    _mm_store_ps(lanes[1], minY);
    _mm_store_ps(lanes[2], maxX);
    _mm_store_ps(lanes[3], maxY);
    m_recordMinX = std::min({lanes[0][0], lanes[0][1], lanes[0][2], lanes[0][3]});
    m_recordMinY = std::min({lanes[1][0], lanes[1][1], lanes[1][2], lanes[1][3]});
    m_recordMaxX = std::max({lanes[2][0], lanes[2][1], lanes[2][2], lanes[2][3]});
    m_recordMaxY = std::max({lanes[3][0], lanes[3][1], lanes[3][2], lanes[3][3]});
#else
    m_recordMinX = m_recordMinY = inf;
    m_recordMaxX = m_recordMaxY = -inf;
    // A comparison with NaN is false: NaN footprints add nothing.
    for (const zavObjectTreeRecord &r : records) {
        if (r.minX < m_recordMinX) {
            m_recordMinX = r.minX;
        }
        if (r.minY < m_recordMinY) {
            m_recordMinY = r.minY;
        }
        if (r.maxX > m_recordMaxX) {
            m_recordMaxX = r.maxX;
        }
        if (r.maxY > m_recordMaxY) {
            m_recordMaxY = r.maxY;
        }
    }
#endif
    m_bRecordBoundsStale = false;
}

// Record 6 goes to quads[1], lane 2. The bounds are only marked stale, because a box that shrank
// takes a pass over all records to bound again; RecordsMayOverlap makes that pass when next asked.
void zavObjectTreeNode::SetQuad(size_t i, const zavObjectTreeRecord &r) {
    m_bRecordBoundsStale = true;
    zavObjectTreeQuad &q = quads[i / 4];
    const size_t lane = i % 4;
    q.minX[lane] = r.minX;
    q.minY[lane] = r.minY;
    q.maxX[lane] = r.maxX;
    q.maxY[lane] = r.maxY;
    q.x[lane] = r.x;
    q.y[lane] = r.y;
    q.radius[lane] = r.radius;
}

void zavObjectTreeNode::PushQuad(const zavObjectTreeRecord &r) {
    // records already holds r.
    const size_t i = records.size() - 1;
    // A new block starts when i is a multiple of 4, as for the fifth record (i = 4). Its lanes are
    // blanked because scans test all four, and a lane of zeros would pass for a box at the origin.
    if (i / 4 >= quads.size()) {
        quads.emplace_back();
        BlankLane(quads.back(), 0);
        BlankLane(quads.back(), 1);
        BlankLane(quads.back(), 2);
        BlankLane(quads.back(), 3);
    }
    SetQuad(i, r);
}

void zavObjectTreeNode::EraseQuad(size_t i) {
    m_bRecordBoundsStale = true;
    // records has lost record i already: lanes from i on move down one.
    const size_t n = records.size();
    // n is also the index of the lane the last record has left. Of five records, erasing record 1
    // rewrites lanes 1 to 3, then blanks lane 0 of quads[1], which leaves that block empty, so it
    // is dropped.
    for (size_t k = i; k < n; k++) {
        SetQuad(k, records[k]);
    }
    const size_t lane = n % 4;
    BlankLane(quads[n / 4], lane);
    if (lane == 0) {
        quads.pop_back();
    }
}

namespace {

// Needs link.node set. The index must be in range and the record must point back at the link, so a
// link without a record gets null and not another thing's record.
zavObjectTreeRecord *FindRecord(zavObjectTreeLink &link) {
    std::vector<zavObjectTreeRecord> &records = link.node->records;
    s_recordSteps++;
    return link.record < records.size() && records[link.record].link == &link ? &records[link.record] : nullptr;
}

}  // namespace

void zavObjectTreeLink::Unlink() {
    // Done while node is still set, since the count is reached through it.
    if (stray) {
        stray = false;
        node->tree->m_strayRecords--;
    }
    if (node != nullptr && swept) {
        // Erased in place: the records keep the list's order.
        std::vector<zavObjectTreeRecord> &records = node->records;
        const zavObjectTreeRecord *r = FindRecord(*this);
        if (r != nullptr) {
            const size_t i = static_cast<size_t>(r - records.data());
            s_recordSteps += static_cast<int64_t>(records.size() - i);
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            // The records behind the erased one moved down a place, so their links need the new
            // index before the next lookup.
            for (size_t k = i; k < records.size(); k++) {
                records[k].link->record = k;
            }
            // Must follow the erase, as EraseQuad copies from the shortened records.
            node->EraseQuad(i);
        }
    }
    list.Remove();
    node = nullptr;
}

void zavObjectTreeLink::SetFootprint(float minX, float minY, float maxX, float maxY, float x, float y, float radius) {
    if (node == nullptr || !swept) {
        return;
    }
    // The thing stays at its node however far it moved; only Link files it anew. Until then
    // NoteFootprint counts it as stray when its circle leaves the node's sides.
    if (zavObjectTreeRecord *r = FindRecord(*this)) {
        *r = zavObjectTreeRecord{minX, minY, maxX, maxY, x, y, radius, r->owner, this};
        node->SetQuad(static_cast<size_t>(r - node->records.data()), *r);
        node->tree->NoteFootprint(*this, *r);
    }
}

zavObjectTree::~zavObjectTree() {
    delete[] m_pNodes;
    m_pNodes = nullptr;
}

void zavObjectTree::Init() {
    Destroy();
    m_pNodes = new zavObjectTreeNode[CAPACITY];
    m_maxDepth = MAX_DEPTH;
    // Clear visits m_capacity nodes, so the array and its size are set before it runs.
    m_capacity = CAPACITY;
    Clear();
}

void zavObjectTreeNode::ClearRecords() {
    records.clear();
    quads.clear();
    m_bRecordBoundsStale = true;
}

int64_t zavObjectTree::RecordSteps() { return s_recordSteps; }

void zavObjectTree::UnlinkAll() {
    if (m_pNodes == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < m_capacity; i++) {
        zavObjectTreeNode &node = m_pNodes[i];
        // Links come off the front one by one and the records are dropped together afterwards, so
        // no index is renumbered on the way.
        while (!node.links.IsEmpty()) {
            zavObjectTreeLink *link = LinkOf(node.links.NextNode());
            link->list.Remove();
            link->node = nullptr;
            link->stray = false;
            s_recordSteps++;
        }
        node.ClearRecords();
    }
    m_strayRecords = 0;
    // The largest radius shrinks only here. Single unlinks leave it alone, so it is an upper bound
    // for the circles still filed.
    m_largestRadius = 0.0f;
}

// Counts only changes of state, so repeated calls for a thing that stays outside add nothing. With
// sides.max.x at 100, a circle of radius 5 at x 98 reaches 103 and is stray; back at x 90 it
// reaches 95 and leaves the count.
void zavObjectTree::NoteFootprint(zavObjectTreeLink &link, const zavObjectTreeRecord &r) {
    const zavBBox &sides = link.node->sides;
    // NaN is outside.
    const bool stray = !(r.x - r.radius >= sides.min.x && r.x + r.radius <= sides.max.x &&
                         r.y - r.radius >= sides.min.y && r.y + r.radius <= sides.max.y);
    if (stray != link.stray) {
        link.stray = stray;
        m_strayRecords += stray ? 1 : -1;
    }
    if (std::isnan(r.radius)) {
        m_largestRadius = std::numeric_limits<float>::infinity();
    } else if (r.radius > m_largestRadius) {
        m_largestRadius = r.radius;
    }
}

void zavObjectTree::Clear() {
    ClearBox(m_bounds);
    m_numNodes = 0;
    if (m_pNodes == nullptr) {
        return;
    }
    UnlinkAll();
    for (uint32_t i = 0; i < m_capacity; i++) {
        zavObjectTreeNode &n = m_pNodes[i];
        n.axis = -1;
        n.split = 0.0f;
        ClearBox(n.bounds);
        n.child[0] = n.child[1] = nullptr;
    }
}

void zavObjectTree::AddBounds(const zavBBox &box) {
    m_bounds.AddPoint(box.min);
    m_bounds.AddPoint(box.max);
}

zavBBox zavObjectTree::Unbounded() {
    const float inf = std::numeric_limits<float>::infinity();
    return zavBBox(zavVec3(-inf, -inf, -inf), zavVec3(inf, inf, inf));
}

// Root returns slot 0, so this needs a tree with no nodes in use, as Init and Clear leave it.
void zavObjectTree::Build() { BuildNode(0, m_bounds, false); }

// Takes the next free slot and recurses, upper half first, so at full depth the root is node 0,
// its upper child 1 and its lower child 256. The array never grows, so the reference to node stays
// valid across the recursion.
zavObjectTreeNode *zavObjectTree::BuildNode(uint32_t depth, const zavBBox &box, bool splitZ, const zavBBox &sides) {
    zavCheck(m_pNodes);
    // Depth 8 bounds the tree to 511 nodes.
    zavCheck(m_numNodes < m_capacity);
    zavObjectTreeNode &node = m_pNodes[m_numNodes];
    m_numNodes++;
    node.bounds = box;
    node.index = static_cast<int32_t>(m_numNodes - 1);
    node.radius = box.Radius();
    node.axis = -1;
    node.split = 0.0f;
    node.plane = zavPlane();
    node.child[0] = node.child[1] = nullptr;
    node.sides = sides;
    node.tree = this;

    const zavVec3 size = box.max - box.min;
    const zavVec3 half = size * 0.5f;
    // Height counts here even when z is never split. A box of 1000 x 600 x 200 has a half-diagonal
    // of about 592 and is split on x; its halves, 500 x 600 x 200, have about 403 and stay leaves.
    if (depth == m_maxDepth || half.Unit() <= static_cast<float>(m_capacity)) {
        return &node;
    }
    int axis;
    // With splitZ, x or y is halved only when strictly the longest, else z. Without it the longer
    // of x and y is halved, y on a tie.
    if (splitZ) {
        if (size.y < size.x && size.z < size.x) {
            axis = 0;
        } else if (size.y <= size.x || size.y <= size.z) {
            axis = 2;
        } else {
            axis = 1;
        }
    } else {
        axis = size.y < size.x ? 0 : 1;
    }
    const float split =
        static_cast<float>((static_cast<double>(box.min[axis]) + static_cast<double>(box.max[axis])) / 2.0);
    node.axis = axis;
    node.split = split;
    zavVec3 normal(0, 0, 0);
    normal[axis] = 1.0f;
    node.plane = zavPlane(normal.x, normal.y, normal.z, split);

    zavBBox upper = box;
    upper.min[axis] = split;
    zavBBox lower = box;
    lower.max[axis] = split;
    // The box shrinks from the gathered bounds, but sides starts infinite, because Link compares
    // with the splits alone: a thing beyond the bounds still goes down to an outer node.
    zavBBox upperSides = sides;
    upperSides.min[axis] = split;
    zavBBox lowerSides = sides;
    lowerSides.max[axis] = split;
    node.child[0] = BuildNode(depth + 1, upper, splitZ, upperSides);
    node.child[1] = BuildNode(depth + 1, lower, splitZ, lowerSides);
    return &node;
}

void zavObjectTree::Destroy() {
    // The list heads live in the nodes, so the links come off before the array is freed.
    UnlinkAll();
    delete[] m_pNodes;
    m_pNodes = nullptr;
    m_numNodes = 0;
    ClearBox(m_bounds);
}

void zavObjectTree::Link(const zavBBox &box, zavObjectTreeLink &link) {
    link.Unlink();
    zavObjectTreeNode *node = Root();
    if (node == nullptr) {
        return;
    }
    // The comparisons are strict: with a split at 100, a box starting at 100 stays at this node
    // and one starting at 100.5 goes to child[0]. NaN on the axis fails both tests and stays too.
    while (!node->IsLeaf()) {
        const int axis = node->axis;
        if (box.min[axis] > node->split) {
            node = node->child[0];
        } else if (box.max[axis] < node->split) {
            node = node->child[1];
        } else {
            break;
        }
    }
    link.list.AddToEnd(node->links);
    link.node = node;
    if (!link.swept) {
        return;
    }
    const zavVec3 centre = (box.min + box.max) * 0.5f;
    // Half the longer side, not the half-diagonal: a 40 x 20 box gets radius 20, and its corners
    // lie outside the circle.
    const float radius = std::max(box.max.x - centre.x, box.max.y - centre.y);
    node->records.push_back(zavObjectTreeRecord{box.min.x, box.min.y, box.max.x, box.max.y, centre.x, centre.y, radius,
                                                link.list.Owner(), &link});
    link.record = node->records.size() - 1;
    node->PushQuad(node->records.back());
    // A long box can be stray as soon as it is filed. One spanning x 5 to 15 and y 0 to 100, above
    // a split at x 0, has its centre at x 10 and radius 50, so its circle reaches x -40.
    NoteFootprint(link, node->records.back());
}
