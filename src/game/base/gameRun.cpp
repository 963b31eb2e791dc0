#include "game/base/gameRun.h"

#include "framework/constinit.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_RUN_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZAV_RUN_POISON 1
#endif
#if defined(ZAV_RUN_POISON)
#include <sanitizer/asan_interface.h>
#endif

ZAV_CONSTINIT zavGameRun gameRun;

namespace {

// Linked before main, in the order the slots' files initialise; made in that
// order, destroyed in the reverse.
zavRunSlot *s_pFirstSlot = nullptr;
zavRunSlot *s_pLastSlot = nullptr;

// Between runs a use of a run object's storage is a use of no object.
void Poison(void *storage, size_t size, bool poison) {
#if defined(ZAV_RUN_POISON)
    if (poison) {
        ASAN_POISON_MEMORY_REGION(storage, size);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(storage, size);
    }
#else
    (void)storage;
    (void)size;
    (void)poison;
#endif
}

}  // namespace

// --- zavRunObject ---

zavRunObject::zavRunObject(const char *name) : m_runName(name != nullptr ? name : "?") { gameRun.Register(this); }

zavRunObject::~zavRunObject() { gameRun.Unregister(this); }

// --- zavRunSlot ---

zavRunSlot::zavRunSlot(const char *name, void *storage, size_t size, void (*make)(void *), void (*drop)(void *))
    : m_name(name), m_pStorage(storage), m_size(size), m_make(make), m_drop(drop) {
    Poison(m_pStorage, m_size, true);
    zavGameRun::AddSlot(this);
}

// --- zavGameRun ---

void zavGameRun::AddSlot(zavRunSlot *slot) {
    if (s_pLastSlot != nullptr) {
        s_pLastSlot->m_pNext = slot;
    } else {
        s_pFirstSlot = slot;
    }
    s_pLastSlot = slot;
}

void zavGameRun::Register(zavRunObject *object) {
    object->m_madeBy = m_bMaking ? zavRunObject::MADE_BY_RUN
                       : m_bLive ? zavRunObject::MADE_IN_RUN
                                 : zavRunObject::MADE_OUTSIDE;
    object->m_pNext = m_pLive;
    object->m_pPrev = nullptr;
    if (m_pLive != nullptr) {
        m_pLive->m_pPrev = object;
    }
    m_pLive = object;
}

void zavGameRun::Unregister(zavRunObject *object) {
    if (object->m_pPrev != nullptr) {
        object->m_pPrev->m_pNext = object->m_pNext;
    } else if (m_pLive == object) {
        m_pLive = object->m_pNext;
    }
    if (object->m_pNext != nullptr) {
        object->m_pNext->m_pPrev = object->m_pPrev;
    }
    object->m_pPrev = nullptr;
    object->m_pNext = nullptr;
}

int zavGameRun::NumLive() const {
    int n = 0;
    for (const zavRunObject *o = m_pLive; o != nullptr; o = o->m_pNext) {
        n++;
    }
    return n;
}

void zavGameRun::Begin() {
    if (m_bLive) {
        End();
    }
    m_bMaking = true;
    for (zavRunSlot *slot = s_pFirstSlot; slot != nullptr; slot = slot->m_pNext) {
        Poison(slot->m_pStorage, slot->m_size, false);
        slot->m_make(slot->m_pStorage);
    }
    m_bMaking = false;
    m_bLive = true;
}

zavStr zavGameRun::End() {
    if (m_bLive) {
        // Reverse order: a later slot's object may point at an earlier one.
        int num = 0;
        for (zavRunSlot *slot = s_pFirstSlot; slot != nullptr; slot = slot->m_pNext) {
            num++;
        }
        for (int i = num - 1; i >= 0; i--) {
            zavRunSlot *slot = s_pFirstSlot;
            for (int j = 0; j < i; j++) {
                slot = slot->m_pNext;
            }
            slot->m_drop(slot->m_pStorage);
            Poison(slot->m_pStorage, slot->m_size, true);
        }
        m_bLive = false;
    }
    zavStr report;
    for (zavRunObject *o = m_pLive; o != nullptr; o = o->m_pNext) {
        if (o->m_bReported) {
            continue;
        }
        o->m_bReported = true;
        report += o->m_madeBy == zavRunObject::MADE_OUTSIDE ? "made outside the run: " : "not dropped: ";
        report += o->RunName();
        report += "\n";
    }
    return report;
}
