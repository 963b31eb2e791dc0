// zavRefCountObject: base of reference-counted resources (textures,
// materials, GPU buffers).
//
// The count starts at 0. Whoever keeps the object increments it; whoever
// drops the last reference destroys the object through its virtual
// destructor. Destroying an object that is still referenced is a program
// error ("m_refCount == 0").
//
//   tex->AddRef();            // keep it
//   if (tex->Release()) tex = nullptr;   // dropped the last one: deleted
#pragma once

#include <cstdint>

#include "core/fatal.h"

class zavRefCountObject {
public:
    zavRefCountObject() = default;
    virtual ~zavRefCountObject() { zavCheck(m_refCount == 0); }

    zavRefCountObject(const zavRefCountObject &) = delete;
    zavRefCountObject &operator=(const zavRefCountObject &) = delete;

    int32_t RefCount() const { return m_refCount; }
    void AddRef() { m_refCount++; }

    // Drops one reference; at 0 the object deletes itself and true is returned.
    bool Release() {
        zavCheck(m_refCount > 0);
        if (--m_refCount == 0) {
            delete this;
            return true;
        }
        return false;
    }

protected:
    int32_t m_refCount = 0;
};
