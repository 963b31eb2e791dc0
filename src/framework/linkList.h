// zavLinkList: an intrusive circular doubly linked list.
//
// The node is embedded in the object it links; a list is a head node (owner
// null) and the nodes linked into its ring. An empty list, and a node that is
// in no list, is a ring of its own.
//
//   struct zavBinding { zavLinkList<zavBinding> node; ... };
//   zavLinkList<zavBinding> head;
//   b->node.SetOwner(b);
//   b->node.AddToEnd(head);                     // keeps the order of adding
//   for (zavBinding *o = head.Next(); o; o = o->node.Next()) ...
//
// A walker that removes the current node takes the following owner first:
//   for (zavBinding *o = head.Next(); o;) { zavBinding *n = o->node.Next(); o->node.Remove(); o = n; }
#pragma once

template <typename T>
class zavLinkList {
public:
    zavLinkList() : next(this), prev(this), owner(nullptr) {}

    // Deliberately touches nothing: at quit, list heads outlive the heap
    // memory of the objects linked into them. Owners Remove their node
    // before they go.
    ~zavLinkList() = default;

    zavLinkList(const zavLinkList &) = delete;
    zavLinkList &operator=(const zavLinkList &) = delete;

    void SetOwner(T *object) { owner = object; }
    T *Owner() const { return owner; }

    // Links this node just before head, i.e. at the list's tail. A node that
    // is already in a list leaves it first.
    void AddToEnd(zavLinkList &head) {
        Remove();
        next = &head;
        prev = head.prev;
        head.prev = this;
        prev->next = this;
    }

    // Links this node directly behind head, i.e. at the list's front.
    void AddToFront(zavLinkList &head) {
        Remove();
        prev = &head;
        next = head.next;
        head.next = this;
        next->prev = this;
    }

    // Leaves the ring; removing a node twice does no harm.
    void Remove() {
        next->prev = prev;
        prev->next = next;
        next = this;
        prev = this;
    }

    // On a head: unlinks every node, leaving an empty ring.
    void Clear() {
        while (next != this) {
            next->Remove();
        }
    }

    bool IsEmpty() const { return next == this; }
    bool InList() const { return next != this; }

    // Owner of the following node; null when the following node is the head.
    T *Next() const { return next->owner; }
    // Owner of the preceding node; null when it is the head.
    T *Prev() const { return prev->owner; }

    zavLinkList *NextNode() const { return next; }
    zavLinkList *PrevNode() const { return prev; }

    // Number of nodes in the ring besides this one.
    int Num() const {
        int n = 0;
        for (const zavLinkList *node = next; node != this; node = node->next) {
            n++;
        }
        return n;
    }

    zavLinkList *next;
    zavLinkList *prev;
    T *owner;
};
