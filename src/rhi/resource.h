// zavResource: a named resource that sits in a list (the shader manager's
// buckets and the like), with a loaded flag. Its constructor links it in;
// its destructor unlinks it.
//
//   zavLinkList<zavResource> bucket;
//   zavResource *r = zavDataResource::Find(bucket, "progs/bloom");
#pragma once

#include <cstring>

#include "framework/linkList.h"
#include "framework/str.h"

class zavResource {
public:
    zavResource(zavLinkList<zavResource> &head, const char *name) : m_name(name) {
        m_node.SetOwner(this);
        m_node.AddToEnd(head);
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

// The first resource in the list whose name matches exactly, or null.
inline zavResource *Find(zavLinkList<zavResource> &head, const char *name) {
    for (zavResource *r = head.Next(); r != nullptr; r = r->m_node.Next()) {
        if (std::strcmp(r->Name(), name) == 0) {
            return r;
        }
    }
    return nullptr;
}

}  // namespace zavDataResource
