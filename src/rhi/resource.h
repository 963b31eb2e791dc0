// zavResource: a named resource that sits in a list (the texture, material
// and shader buckets), with a loaded flag. Its constructor links it in at the
// head, so the newest resource of a name is the one found; its destructor
// unlinks it.
//
//   zavLinkList<zavResource> bucket;
//   zavResource *r = zavDataResource::Find(bucket, "progs/bloom");
#pragma once

#include <cstring>

#include "core/fatal.h"
#include "framework/linkList.h"
#include "framework/str.h"

class zavResource {
public:
    zavResource(zavLinkList<zavResource> &head, const char *name) : m_name(name) {
        m_node.SetOwner(this);
        m_node.AddToFront(head);
    }
    virtual ~zavResource() { m_node.Remove(); }

    zavResource(const zavResource &) = delete;
    zavResource &operator=(const zavResource &) = delete;

    const char *Name() const { return m_name.c_str(); }
    bool IsLoaded() const { return m_bLoaded; }

    zavLinkList<zavResource> m_node;

protected:
    bool m_bLoaded = false;
    zavStr m_name;
};

namespace zavDataResource {

// The first (newest) resource in the list whose name equals name byte for
// byte, or null; null for a null name. Every node of the ring must belong to
// a resource.
inline zavResource *Find(zavLinkList<zavResource> &head, const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    struct iterator {
        zavLinkList<zavResource> *node;
        zavResource *Get() const { return node->Owner(); }
    };
    for (iterator it{head.NextNode()}; it.node != &head; it.node = it.node->NextNode()) {
        zavCheck(it.Get() != NULL);
        if (std::strcmp(it.Get()->Name(), name) == 0) {
            return it.Get();
        }
    }
    return nullptr;
}

}  // namespace zavDataResource
