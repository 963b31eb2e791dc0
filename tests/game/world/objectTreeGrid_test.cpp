// The object tree's grid against a scan of every node a sweep reaches: on
// random crowds, moved, re-shaped and taken out between sweeps, the gather
// hands out the same records in the same order as the nodes' walk (the child
// below the split first) and each node's list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/world/objectTree.h"

namespace {

bool Overlaps(const zavObjectTreeRecord &r, const zavBBox &box) {
    return r.minX <= box.max.x && box.min.x <= r.maxX && r.minY <= box.max.y && box.min.y <= r.maxY;
}

bool NodeOverlaps(const zavObjectTreeNode &n, const zavBBox &box) {
    return n.bounds.min.x <= box.max.x && box.min.x <= n.bounds.max.x && n.bounds.min.y <= box.max.y &&
           box.min.y <= n.bounds.max.y;
}

// The scan a sweep made before the grid: depth first from the root, the
// child at or below the split before the one above, every record of a node in
// its list's order.
void Scan(const zavObjectTreeNode *node, const zavBBox &box, bool (*keep)(const zavObjectTreeRecord &),
          std::vector<void *> &out) {
    if (node == nullptr || !NodeOverlaps(*node, box)) {
        return;
    }
    for (const zavObjectTreeRecord &r : node->records) {
        if (Overlaps(r, box) && keep(r)) {
            out.push_back(r.owner);
        }
    }
    if (node->IsLeaf()) {
        return;
    }
    if (box.min[node->axis] < node->split) {
        Scan(node->child[1], box, keep, out);
    }
    if (node->split < box.max[node->axis]) {
        Scan(node->child[0], box, keep, out);
    }
}

// The circle test stands in for the sweep's: it keeps some records the box
// test passes and not others.
bool KeepAll(const zavObjectTreeRecord &) { return true; }
bool KeepSmall(const zavObjectTreeRecord &r) { return !(r.radius > 40.0f); }

std::string Names(const std::vector<void *> &owners, const std::vector<int> &tags) {
    std::string s;
    for (void *o : owners) {
        s += std::to_string(static_cast<const int *>(o) - tags.data()) + " ";
    }
    return s;
}

// What changes between sweeps, as the tick changes it.
enum class zavStir { NONE, MOVE_ALL, SHIFT_FOOTPRINTS, REMOVE_SOME };

}  // namespace

TEST(ObjectTreeGrid, GatherMeetsWhatTheScanMeetsInItsOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char *name;
        int count;
        float largest;  // the largest half-side of a thing's box
        zavStir stir;
    } layouts[] = {
        {"a sparse crowd", 60, 40.0f, zavStir::NONE},
        {"a dense crowd moving between cells", 600, 40.0f, zavStir::MOVE_ALL},
        {"things larger than cells, re-shaped in place", 200, 400.0f, zavStir::SHIFT_FOOTPRINTS},
        {"a crowd thinned between sweeps", 400, 60.0f, zavStir::REMOVE_SOME},
    };
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> across(-200.0f, 4300.0f);  // some past the edges
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        zavObjectTree tree;
        tree.Init();
        tree.AddBounds(zavBBox(zavVec3(0, 0, 0), zavVec3(4096, 4096, 0)));
        tree.Build();
        ASSERT_GT(tree.GridColumns(), 1);
        std::vector<int> tags(static_cast<size_t>(layout.count));
        std::vector<zavObjectTreeLink> links(tags.size());
        std::vector<zavBBox> boxes(tags.size());
        const auto randomBox = [&] {
            const zavVec3 c(across(rng), across(rng), 0.0f);
            const zavVec3 h(1.0f + unit(rng) * layout.largest, 1.0f + unit(rng) * layout.largest, 0.0f);
            return zavBBox(c - h, c + h);
        };
        for (size_t i = 0; i < links.size(); i++) {
            links[i].list.SetOwner(&tags[i]);
            links[i].swept = i % 13 != 5;  // listed without a record
            boxes[i] = randomBox();
            tree.Link(boxes[i], links[i]);
        }
        // Footprints no box test meets (NaN) and inverted ones that a wide
        // sweep still meets.
        links[3].SetFootprint(nan, 10, 20, 30, 15, 20, 5);
        links[4].SetFootprint(2000, 2000, 1900, 1900, 1950, 1950, 50);

        const zavBBox whole(zavVec3(-500, -500, 0), zavVec3(4600, 4600, 0));
        std::vector<zavBBox> sweeps = {
            whole,
            zavBBox(zavVec3(2048, 100, 0), zavVec3(2048, 4000, 0)),  // on the root's split, zero wide
            zavBBox(zavVec3(5000, 5000, 0), zavVec3(5100, 5100, 0)),  // off the map
            zavBBox(zavVec3(nan, 0, 0), zavVec3(100, 100, 0)),
        };
        for (int i = 0; i < 60; i++) {
            const zavVec3 start(across(rng), across(rng), 0.0f);
            const float r = 16.0f + unit(rng) * 48.0f;
            // Zero-length, short and long moves, each grown by the mover's radius.
            const float length = i % 3 == 0 ? 0.0f : i % 3 == 1 ? unit(rng) * 200.0f : 400.0f + unit(rng) * 2000.0f;
            const float angle = unit(rng) * 6.2831853f;
            const zavVec3 end = start + zavVec3(std::cos(angle), std::sin(angle), 0.0f) * length;
            zavBBox b(start, start);
            b.AddPoint(end);
            sweeps.push_back(zavBBox(b.min - zavVec3(r, r, 0), b.max + zavVec3(r, r, 0)));
        }

        std::vector<zavObjectTreeGathered> gathered;
        int met = 0;
        for (int round = 0; round < 4; round++) {
            for (size_t s = 0; s < sweeps.size(); s++) {
                for (bool (*keep)(const zavObjectTreeRecord &) : {KeepAll, KeepSmall}) {
                    std::vector<void *> scanned;
                    Scan(tree.Root(), sweeps[s], keep, scanned);
                    ASSERT_TRUE(tree.GatherSwept(sweeps[s], keep, gathered));
                    std::vector<void *> fromGrid;
                    for (const zavObjectTreeGathered &g : gathered) {
                        fromGrid.push_back(g.owner);
                    }
                    ASSERT_EQ(Names(fromGrid, tags), Names(scanned, tags))
                        << "round " << round << ", sweep " << s << " (" << sweeps[s].min.x << " "
                        << sweeps[s].min.y << " to " << sweeps[s].max.x << " " << sweeps[s].max.y << ")";
                    met += static_cast<int>(scanned.size());
                }
            }
            for (size_t i = 0; i < links.size(); i++) {
                switch (layout.stir) {
                case zavStir::NONE:
                    break;
                case zavStir::MOVE_ALL: {
                    // A step of up to two cells: filed again, last in its node.
                    const float step = 2.0f * tree.CellSize();
                    const zavVec3 d((unit(rng) - 0.5f) * step, (unit(rng) - 0.5f) * step, 0.0f);
                    boxes[i] = zavBBox(boxes[i].min + d, boxes[i].max + d);
                    tree.Link(boxes[i], links[i]);
                    break;
                }
                case zavStir::SHIFT_FOOTPRINTS: {
                    // Same node, another footprint: across cells, or not.
                    const zavBBox b = randomBox();
                    links[i].SetFootprint(b.min.x, b.min.y, b.max.x, b.max.y, (b.min.x + b.max.x) / 2,
                                          (b.min.y + b.max.y) / 2, unit(rng) * 80.0f);
                    break;
                }
                case zavStir::REMOVE_SOME:
                    if (i % 3 == static_cast<size_t>(round % 3)) {
                        links[i].Unlink();
                    } else if (i % 7 == 0) {
                        tree.Link(randomBox(), links[i]);
                    }
                    break;
                }
            }
        }
        EXPECT_GT(met, 200) << "the sweeps met too little to tell";
    }
}

// Without a grid (a tree over no extent, or before Build) the gather says so
// and hands out nothing, so that the sweep scans; after Clear and Destroy
// the grid lists nothing that was filed.
TEST(ObjectTreeGrid, NoGridMeansScanAndClearingEmptiesIt) {
    zavObjectTree tree;
    std::vector<zavObjectTreeGathered> gathered;
    const zavBBox box(zavVec3(0, 0, 0), zavVec3(100, 100, 0));
    EXPECT_FALSE(tree.GatherSwept(box, KeepAll, gathered));
    tree.Init();
    tree.Build();  // no bounds added
    int tag = 0;
    zavObjectTreeLink link;
    link.list.SetOwner(&tag);
    tree.Link(box, link);
    EXPECT_FALSE(tree.GatherSwept(box, KeepAll, gathered));
    EXPECT_TRUE(gathered.empty());

    tree.Clear();
    tree.AddBounds(zavBBox(zavVec3(0, 0, 0), zavVec3(4096, 4096, 0)));
    tree.Build();
    tree.Link(box, link);
    ASSERT_TRUE(tree.GatherSwept(box, KeepAll, gathered));
    ASSERT_EQ(gathered.size(), 1u);
    EXPECT_EQ(gathered[0].owner, &tag);
    tree.UnlinkAll();
    EXPECT_FALSE(link.gridded);
    ASSERT_TRUE(tree.GatherSwept(box, KeepAll, gathered));
    EXPECT_TRUE(gathered.empty());
    tree.Link(box, link);
    tree.Destroy();
    EXPECT_FALSE(tree.GatherSwept(box, KeepAll, gathered));
}
