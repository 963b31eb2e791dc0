/*
 * Exercises a hash list whose entries are added either by name or by name and index, through two
 * kinds of lookup that stay apart: Find and FindKey answer for name entries, FindByIndex for index
 * entries. A newer entry hides an older one with the same name or index, while ForEach still
 * reaches both. Payload counts its live objects and the static heap's usage is measured, so the
 * tests can see nodes being built and freed. Nodes are freed by DeleteAll, which ScopedList calls
 * wherever a test doesn't do it itself.
 */
#include "framework/hashList.h"
#include "support/collidingNames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Payload {
    static int s_live;
    Payload() { s_live++; }
    ~Payload() { s_live--; }
    int value = 0;
    std::string text;
};
int Payload::s_live = 0;

using List = zavHashList<Payload>;

// Holds a list and frees its nodes when the test ends.
struct ScopedList {
    // This body runs before the members are destroyed, so the nodes are freed while the list that
    // links them still exists.
    ~ScopedList() { list->DeleteAll(); }
    std::unique_ptr<List> list = std::make_unique<List>();
    List *operator->() { return list.get(); }
};

// Every node a walk visits, by payload value.
std::vector<int> Walk(List &l) {
    std::vector<int> seen;
    l.ForEach([&](List::hashKey_t &node) { seen.push_back(node.data.value); });
    std::sort(seen.begin(), seen.end());
    return seen;
}

}  // namespace

TEST(HashList, FreshListFindsNothing) {
    ScopedList l;
    EXPECT_TRUE(Walk(*l.list).empty());
    EXPECT_EQ(l->Find("ammo"), nullptr);
    EXPECT_EQ(l->Find(""), nullptr);
    EXPECT_EQ(l->Find(nullptr), nullptr);
    EXPECT_EQ(l->FindByIndex(0), nullptr);
    EXPECT_EQ(l->GetIndex("ammo"), -1);
}

TEST(HashList, AddByName) {
    struct Case {
        std::string name;
    };
    const Case cases[] = {{"ammo"}, {""}, {"weapons/shotgun"}, {"caf\xc3\xa9"}, {std::string(300, 'x')}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedList l;
        const int liveBefore = Payload::s_live;
        List::hashKey_t *node = l->AddKey(c.name.c_str());
        EXPECT_EQ(Payload::s_live, liveBefore + 1) << "payload constructed";
        EXPECT_EQ(node->data.value, 0);
        EXPECT_STREQ(node->name, c.name.c_str());
        EXPECT_EQ(node->index, -1);
        EXPECT_EQ(l->Find(c.name.c_str()), &node->data);
        // The entry exists but carries no index, so -1 here is the same answer GetIndex gives for
        // a missing name.
        EXPECT_EQ(l->GetIndex(c.name.c_str()), -1);
        EXPECT_EQ(zavHeap::GetBlock(node, __FILE__, __LINE__)->heap, &g_heapStatic);
    }
}

TEST(HashList, NamesAreCaseSensitiveAndExact) {
    ScopedList l;
    l->Add("ammo")->value = 1;
    EXPECT_EQ(l->Find("Ammo"), nullptr);
    EXPECT_EQ(l->Find("amm"), nullptr);
    EXPECT_EQ(l->Find("ammo2"), nullptr);
    ASSERT_NE(l->Find("ammo"), nullptr);
    EXPECT_EQ(l->Find("ammo")->value, 1);
}

TEST(HashList, LatestEntryOfANameWins) {
    ScopedList l;
    l->Add("ammo")->value = 1;
    l->Add("ammo")->value = 2;
    ASSERT_NE(l->Find("ammo"), nullptr);
    EXPECT_EQ(l->Find("ammo")->value, 2);
    // Both stay, the older hidden behind the newer.
    List::hashKey_t *newest = l->FindKey("ammo");
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->data.value, 2);
    ASSERT_NE(newest->hidden, nullptr);
    EXPECT_EQ(newest->hidden->data.value, 1);
    EXPECT_EQ(newest->hidden->hidden, nullptr);
    EXPECT_EQ(Walk(*l.list), (std::vector<int>{1, 2}));
}

TEST(HashList, AddByIndex) {
    struct Case {
        int index;
        std::vector<int> notFound;
    };
    // Each index is tried against others that agree with it in the low 11 bits: 5000 and 7048 both
    // leave 904 modulo 2048, and -1 masked to 11 bits is 2047. A lookup must compare the whole
    // index, not just those bits. 4999 is the plain neighbour.
    const Case cases[] = {
        {5000, {904, 5000 + 2048, 4999}},
        {0, {2048}},
        {2047, {-1}},
        {-2, {0x7FE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        ScopedList l;
        List::hashKey_t *node = l->AddKey("entry", c.index);
        node->data.value = 7;
        EXPECT_EQ(node->index, c.index);
        EXPECT_STREQ(node->name, "entry");
        EXPECT_EQ(l->FindByIndex(c.index), &node->data);
        for (int other : c.notFound) {
            EXPECT_EQ(l->FindByIndex(other), nullptr) << other;
        }
    }
}

TEST(HashList, FindByIndexSkipsNameOnlyEntries) {
    ScopedList l;
    // Name-only entries, even one whose index field is set, never answer for
    // an index; index entries never answer for a name.
    for (int i = 0; i < 300; i++) {
        l->AddKey(("n" + std::to_string(i)).c_str())->index = 5;
    }
    // AddKey leaves -1 in the index of a name entry, so a search for -1 could mistake one for a
    // match; here the fields hold 5, which must not match either.
    EXPECT_EQ(l->FindByIndex(-1), nullptr);
    EXPECT_EQ(l->FindByIndex(5), nullptr);
    l->Add("indexed", 5)->value = 3;
    EXPECT_EQ(l->GetIndex("indexed"), -1);
    ASSERT_NE(l->FindByIndex(5), nullptr);
    EXPECT_EQ(l->FindByIndex(5)->value, 3);
    // GetIndex goes by name and reads the field set in the loop, so n7 gives 5, whereas the index
    // entry above gave -1 because its name is not searchable.
    EXPECT_EQ(l->GetIndex("n7"), 5);
}

// A 512-character name used to fill the whole name field and lose its
// terminator; at most 511 characters are kept now.
TEST(HashList, LongNamesAreCutTo511Characters) {
    struct Case {
        size_t length;
        size_t stored;
    };
    const Case cases[] = {{510, 510}, {511, 511}, {512, 511}, {513, 511}, {2000, 511}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ScopedList l;
        std::string name(c.length, 'a');
        name[0] = 'z';
        List::hashKey_t *node = l->AddKey(name.c_str());
        EXPECT_EQ(std::strlen(node->name), c.stored);
        EXPECT_EQ(node->name[511], '\0');
        EXPECT_EQ(std::string(node->name), name.substr(0, c.stored));
        // With 2000 characters the stored name holds 511, so the lookup must disregard the rest of
        // its argument as well; otherwise the text used for adding would no longer match.
        EXPECT_EQ(l->Find(name.c_str()), &node->data) << "found by the text it was added with";
        EXPECT_EQ(l->Find(name.substr(0, c.stored).c_str()), &node->data);
    }
}

TEST(HashList, NullNameIsEmpty) {
    ScopedList l;
    l->Add(nullptr)->value = 4;
    ASSERT_NE(l->Find(""), nullptr);
    EXPECT_EQ(l->Find("")->value, 4);
}

TEST(HashList, WalkVisitsEveryNodeOnce) {
    ScopedList l;
    l->Add("b", 10)->value = 1;
    l->Add("a", 3)->value = 2;
    l->Add("c", 10)->value = 3;
    l->Add("d", 2047)->value = 4;
    l->Add("a")->value = 5;
    l->Add("a")->value = 6;
    EXPECT_EQ(Walk(*l.list), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // b and c share index 10, and c came later, so 3 is found; the walk above still counted the
    // hidden value 1.
    EXPECT_EQ(l->FindByIndex(10)->value, 3);
    EXPECT_EQ(l->Find("a")->value, 6);
}

// Names a package can pick to share one value of the engine's old hash, and
// as many ordinary ones: every name is found, and no lookup walks more than a
// short chain, however the names were picked.
TEST(HashList, NamesPickedToCollideKeepChainsShort) {
    struct Case {
        const char *what;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"colliding", zavColliding::Names(2048, "defs/", ".def")},
        {"random", zavColliding::RandomNames(2048, "defs/", ".def")},
    };
    // Guards the input: the first case only tests something if its names still agree under the old
    // hash.
    ASSERT_EQ(zavColliding::OldHash(cases[0].names[0]), zavColliding::OldHash(cases[0].names.back()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedList l;
        for (size_t i = 0; i < c.names.size(); i++) {
            l->Add(c.names[i].c_str())->value = static_cast<int>(i);
            // Shifting by 11 gives indexes 0, 2048, 4096 and so on, whose low 11 bits are all
            // zero, so the index entries are picked to collide as well. The largest, 2047 << 11 =
            // 4192256, fits an int.
            l->Add(c.names[i].c_str(), static_cast<int>(i) << 11)->value = static_cast<int>(i);
        }
        EXPECT_LE(l->LongestChain(), List::MaxChain);
        for (size_t i = 0; i < c.names.size(); i++) {
            ASSERT_NE(l->Find(c.names[i].c_str()), nullptr) << c.names[i];
            ASSERT_EQ(l->Find(c.names[i].c_str())->value, static_cast<int>(i));
            ASSERT_NE(l->FindByIndex(static_cast<int>(i) << 11), nullptr) << i;
            ASSERT_EQ(l->FindByIndex(static_cast<int>(i) << 11)->value, static_cast<int>(i));
        }
    }
}

TEST(HashList, DeleteAllFreesNodesAndPayloads) {
    const int64_t before = zavHeap::Usage(&g_heapStatic);
    const int liveBefore = Payload::s_live;
    List *l = new List;
    for (int i = 0; i < 100; i++) {
        // Each turn adds a name entry and an index entry, 200 payloads in all. The 100-character
        // text needs memory of its own, which only the payload's destructor gives back.
        l->Add(("name" + std::to_string(i)).c_str())->text = std::string(100, 'p');
        l->Add("same", i);
    }
    EXPECT_GT(zavHeap::Usage(&g_heapStatic), before);
    EXPECT_EQ(Payload::s_live, liveBefore + 200);
    l->DeleteAll();
    EXPECT_EQ(Payload::s_live, liveBefore);
    EXPECT_EQ(zavHeap::Usage(&g_heapStatic), before);
    EXPECT_TRUE(Walk(*l).empty());
    EXPECT_EQ(l->Find("name1"), nullptr);
    l->DeleteAll();  // on an empty list
    delete l;
}
