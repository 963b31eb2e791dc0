#include "framework/hashList.h"
#include "support/fatalCapture.h"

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
    ~ScopedList() { list->DeleteAll(); }
    std::unique_ptr<List> list = std::make_unique<List>();
    List *operator->() { return list.get(); }
};

uint32_t ReferenceHash(const std::string &s) {
    uint32_t h = 0;
    for (char c : s) {
        h = h * 0x1003F + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

}  // namespace

TEST(HashList, FreshListFindsNothing) {
    ScopedList l;
    for (unsigned b = 0; b < List::NumBuckets; b++) {
        ASSERT_EQ(l->GetBucket(b), nullptr);
    }
    EXPECT_EQ(l->Find("ammo"), nullptr);
    EXPECT_EQ(l->Find(""), nullptr);
    EXPECT_EQ(l->Find(nullptr), nullptr);
    EXPECT_EQ(l->FindByIndex(0), nullptr);
    EXPECT_EQ(l->GetIndex("ammo"), -1);
    EXPECT_FATAL(l->GetBucket(2048), "Assertion failed: bucket < NumBuckets, file ");
}

TEST(HashList, AddByNameGoesToTheNameBucket) {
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
        const unsigned bucket = ReferenceHash(c.name) & 0x7FF;
        EXPECT_EQ(List::NameBucket(c.name.c_str()), bucket) << "signed-character hash";
        EXPECT_EQ(l->GetBucket(bucket), node);
        EXPECT_EQ(l->Find(c.name.c_str()), &node->data);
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
    // Both stay in the chain, newest at its head.
    List::hashKey_t *head = l->GetBucket(List::NameBucket("ammo"));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->data.value, 2);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->data.value, 1);
}

TEST(HashList, AddByIndex) {
    struct Case {
        int index;
        unsigned bucket;
        std::vector<int> notFound;
    };
    const Case cases[] = {
        {5000, 904, {904, 5000 + 2048, 4999}},
        {0, 0, {2048}},
        {2047, 2047, {-1}},
        {-2, 0x7FE, {0x7FE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        ScopedList l;
        List::hashKey_t *node = l->AddKey("entry", c.index);
        node->data.value = 7;
        EXPECT_EQ(node->index, c.index);
        EXPECT_STREQ(node->name, "entry");
        EXPECT_EQ(l->GetBucket(c.bucket), node);
        EXPECT_EQ(l->FindByIndex(c.index), &node->data);
        for (int other : c.notFound) {
            EXPECT_EQ(l->FindByIndex(other), nullptr) << other;
        }
    }
}

TEST(HashList, FindByIndexSkipsNameOnlyEntries) {
    ScopedList l;
    // A name-only entry sitting in bucket 5 must not answer for index -1 or 5.
    std::string name;
    for (int i = 0; List::NameBucket(name.c_str()) != 5; i++) {
        name = "n" + std::to_string(i);
    }
    l->Add(name.c_str());
    EXPECT_EQ(l->FindByIndex(-1), nullptr);
    EXPECT_EQ(l->FindByIndex(5), nullptr);
    // An index entry in the name's own bucket is found by its name too.
    l->Add(name.c_str(), 5)->value = 3;
    EXPECT_EQ(l->GetIndex(name.c_str()), 5);
    ASSERT_NE(l->FindByIndex(5), nullptr);
    EXPECT_EQ(l->FindByIndex(5)->value, 3);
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
        EXPECT_EQ(l->Find(name.c_str()), &node->data) << "found by the text it was added with";
        EXPECT_EQ(l->Find(name.substr(0, c.stored).c_str()), &node->data);
        EXPECT_EQ(l->GetBucket(List::NameBucket(node->name)), node);
    }
}

TEST(HashList, NullNameIsEmpty) {
    ScopedList l;
    l->Add(nullptr)->value = 4;
    ASSERT_NE(l->Find(""), nullptr);
    EXPECT_EQ(l->Find("")->value, 4);
}

TEST(HashList, WalkVisitsBucketsInOrderChainsFromTheHead) {
    ScopedList l;
    l->Add("b", 10)->value = 1;
    l->Add("a", 3)->value = 2;
    l->Add("c", 10)->value = 3;
    l->Add("d", 2047)->value = 4;
    std::vector<int> seen;
    l.list->ForEach([&](List::hashKey_t &node) { seen.push_back(node.data.value); });
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 4}));
}

TEST(HashList, DeleteAllFreesNodesAndPayloads) {
    const int64_t before = zavHeap::Usage(&g_heapStatic);
    const int liveBefore = Payload::s_live;
    List *l = new List;
    for (int i = 0; i < 100; i++) {
        l->Add(("name" + std::to_string(i)).c_str())->text = std::string(100, 'p');
        l->Add("same", i);
    }
    EXPECT_GT(zavHeap::Usage(&g_heapStatic), before);
    EXPECT_EQ(Payload::s_live, liveBefore + 200);
    l->DeleteAll();
    EXPECT_EQ(Payload::s_live, liveBefore);
    EXPECT_EQ(zavHeap::Usage(&g_heapStatic), before);
    for (unsigned b = 0; b < List::NumBuckets; b++) {
        ASSERT_EQ(l->GetBucket(b), nullptr);
    }
    EXPECT_EQ(l->Find("name1"), nullptr);
    l->DeleteAll();  // on an empty list
    delete l;
}
