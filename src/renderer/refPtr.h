// zavRefPtr: a pointer that holds one reference to a zavRefCountObject.
//
// Assigning another object releases the old one (deleting it when that was
// its last reference) and takes a reference to the new one; assigning the
// object already held does nothing. Destruction releases.
//
//   zavRefPtr<zavTexture> tex;
//   tex = renderResources.CacheTexture("gfx/cursor.png", 1, 2);   // count 1
//   tex = nullptr;                                                // count 0: deleted
#pragma once

#include <cstddef>

template <typename T>
class zavRefPtr {
public:
    zavRefPtr() = default;
    zavRefPtr(T *object) { Assign(object); }
    zavRefPtr(const zavRefPtr &other) { Assign(other.m_pObject); }
    ~zavRefPtr() { Assign(nullptr); }

    zavRefPtr &operator=(T *object) {
        Assign(object);
        return *this;
    }
    zavRefPtr &operator=(const zavRefPtr &other) {
        Assign(other.m_pObject);
        return *this;
    }

    T *Get() const { return m_pObject; }
    T *operator->() const { return m_pObject; }
    T &operator*() const { return *m_pObject; }
    operator T *() const { return m_pObject; }

    // Forgets the object without releasing it (for owners whose memory is
    // already gone, e.g. after a heap purge at quit).
    void Detach() { m_pObject = nullptr; }

private:
    void Assign(T *object) {
        if (object == m_pObject) {
            return;
        }
        T *old = m_pObject;
        m_pObject = object;
        if (object != nullptr) {
            object->AddRef();
        }
        if (old != nullptr) {
            old->Release();
        }
    }

    T *m_pObject = nullptr;
};
