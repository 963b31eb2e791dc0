/*
 * Checks a ring list in which the head and the members' nodes have the same type. A Binding embeds
 * a node that points back to it, so a walk goes from node to owner and on through the owner's node
 * until Next or Prev gives null. A node standing alone points at itself both ways, and the tests
 * take that as the sign that it is unlinked.
 */
#include "framework/linkList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Binding {
    // The node keeps the address of this object, so a Binding must stay where it was built while
    // its node is in use.
    explicit Binding(const char *n) : name(n) { node.SetOwner(this); }
    std::string name;
    zavLinkList<Binding> node;
};

std::vector<std::string> Walk(const zavLinkList<Binding> &head) {
    std::vector<std::string> names;
    for (Binding *b = head.Next(); b != nullptr; b = b->node.Next()) {
        names.push_back(b->name);
    }
    return names;
}

// Follows the prev links, which the forward walk does not use, so a node tied in on one side only
// is noticed.
std::vector<std::string> WalkBackwards(const zavLinkList<Binding> &head) {
    std::vector<std::string> names;
    for (Binding *b = head.Prev(); b != nullptr; b = b->node.Prev()) {
        names.push_back(b->name);
    }
    return names;
}

bool IsOwnRing(const zavLinkList<Binding> &node) { return node.next == &node && node.prev == &node; }

}  // namespace

TEST(LinkList, FreshNodeIsARingOfItsOwn) {
    zavLinkList<Binding> head;
    EXPECT_TRUE(IsOwnRing(head));
    EXPECT_EQ(head.owner, nullptr);
    EXPECT_TRUE(head.IsEmpty());
    EXPECT_EQ(head.Next(), nullptr);
    EXPECT_EQ(head.Num(), 0);
}

TEST(LinkList, AddingToTheEndKeepsOrderAndToTheFrontReversesIt) {
    struct Case {
        const char *what;
        bool toEnd;
        std::vector<std::string> walk;
    };
    const Case cases[] = {
        {"tail keeps the order of adding", true, {"a", "b", "c"}},
        {"front runs newest first", false, {"c", "b", "a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavLinkList<Binding> head;
        Binding a("a"), b("b"), cc("c");
        for (Binding *x : {&a, &b, &cc}) {
            if (c.toEnd) {
                x->node.AddToEnd(head);
            } else {
                x->node.AddToFront(head);
            }
        }
        EXPECT_EQ(Walk(head), c.walk);
        std::vector<std::string> backwards(c.walk.rbegin(), c.walk.rend());
        EXPECT_EQ(WalkBackwards(head), backwards);
        EXPECT_EQ(head.Num(), 3);
        // Locals die in reverse order, the bindings before the head, so the nodes are unlinked
        // while everything is still alive.
        head.Clear();
    }
}

TEST(LinkList, RemoveLeavesAnOwnRing) {
    zavLinkList<Binding> head;
    Binding first("first"), second("second");
    first.node.AddToEnd(head);
    second.node.AddToEnd(head);
    EXPECT_EQ(Walk(head), (std::vector<std::string>{"first", "second"}));

    first.node.Remove();
    EXPECT_EQ(Walk(head), (std::vector<std::string>{"second"}));
    EXPECT_TRUE(IsOwnRing(first.node));
    EXPECT_EQ(first.node.owner, &first);

    first.node.Remove();  // twice does no harm
    EXPECT_EQ(Walk(head), (std::vector<std::string>{"second"}));
    second.node.Remove();
    EXPECT_TRUE(head.IsEmpty());
    EXPECT_TRUE(IsOwnRing(head));
}

TEST(LinkList, WalkerMayRemoveTheCurrentNode) {
    zavLinkList<Binding> head;
    Binding a("a"), b("b"), c("c"), d("d");
    for (Binding *x : {&a, &b, &c, &d})
        x->node.AddToEnd(head);

    std::vector<std::string> visited;
    for (Binding *x = head.Next(); x != nullptr;) {
        // Remove makes the node a ring of its own, so its successor has to be fetched first.
        // Removing the neighbours b and c shows that the fetched node is still linked when its
        // turn comes.
        Binding *following = x->node.Next();
        visited.push_back(x->name);
        if (x == &b || x == &c) {
            x->node.Remove();
        }
        x = following;
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Walk(head), (std::vector<std::string>{"a", "d"}));
    head.Clear();
}

TEST(LinkList, ClearEmptiesTheList) {
    zavLinkList<Binding> head;
    Binding a("a"), b("b");
    a.node.AddToEnd(head);
    b.node.AddToFront(head);
    head.Clear();
    EXPECT_TRUE(IsOwnRing(head));
    EXPECT_TRUE(IsOwnRing(a.node));
    EXPECT_TRUE(IsOwnRing(b.node));
    head.Clear();  // on an empty list
    EXPECT_TRUE(head.IsEmpty());
}

// Linking a node that sits in another list moves it rather than tying the two
// rings together.
TEST(LinkList, AddingALinkedNodeMovesIt) {
    zavLinkList<Binding> one, two;
    Binding a("a"), b("b");
    a.node.AddToEnd(one);
    b.node.AddToEnd(one);
    // No Remove comes first: AddToEnd itself takes the node out of one, leaving b there alone.
    a.node.AddToEnd(two);
    EXPECT_EQ(Walk(one), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Walk(two), (std::vector<std::string>{"a"}));
    a.node.AddToFront(one);
    EXPECT_EQ(Walk(one), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(two.IsEmpty());
    one.Clear();
}
