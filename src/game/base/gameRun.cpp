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
    slot->m_pPrev = s_pLastSlot;
    if (s_pLastSlot != nullptr) {
        s_pLastSlot->m_pNext = slot;
    } else {
        s_pFirstSlot = slot;
    }
    s_pLastSlot = slot;
}

bool zavGameRun::Linked(const zavRunObject *object) const {
    int steps = 0;
    for (const zavRunObject *o = m_pLive; o != nullptr && steps <= m_numLive; o = o->m_pNext, steps++) {
        if (o == object) {
            return true;
        }
    }
    return false;
}

void zavGameRun::Register(zavRunObject *object) {
    object->m_madeBy = m_bMaking ? zavRunObject::MADE_BY_RUN
                       : m_bLive ? zavRunObject::MADE_IN_RUN
                                 : zavRunObject::MADE_OUTSIDE;
    // Made over one still registered (its links now cut): linking it again
    // would close the list into a ring. Left out, and said at the next End.
    if (Linked(object)) {
        m_bMadeOverLive = true;
        return;
    }
    object->m_pNext = m_pLive;
    object->m_pPrev = nullptr;
    if (m_pLive != nullptr) {
        m_pLive->m_pPrev = object;
    }
    m_pLive = object;
    m_numLive++;
}

void zavGameRun::Unregister(zavRunObject *object) {
    if (object->m_pPrev == nullptr && m_pLive != object) {
        // Not in the list (left out by Register, or unlinked already).
        return;
    }
    if (object->m_pPrev != nullptr) {
        object->m_pPrev->m_pNext = object->m_pNext;
    } else {
        m_pLive = object->m_pNext;
    }
    if (object->m_pNext != nullptr) {
        object->m_pNext->m_pPrev = object->m_pPrev;
    }
    object->m_pPrev = nullptr;
    object->m_pNext = nullptr;
    m_numLive--;
}

int zavGameRun::NumLive() const { return m_numLive; }

const zavRunObject *zavGameRun::LiveIn(const zavRunSlot *slot) const {
    const auto *begin = static_cast<const unsigned char *>(slot->m_pStorage);
    int steps = 0;
    for (const zavRunObject *o = m_pLive; o != nullptr && steps < m_numLive; o = o->m_pNext, steps++) {
        const auto *at = reinterpret_cast<const unsigned char *>(o);
        if (at >= begin && at < begin + slot->m_size) {
            return o;
        }
    }
    return nullptr;
}

zavStr zavGameRun::Begin() {
    zavStr report;
    if (m_bLive) {
        report = End();
    }
    m_bMaking = true;
    for (zavRunSlot *slot = s_pFirstSlot; slot != nullptr; slot = slot->m_pNext) {
        // An object the last End did not destroy still lives there: making a
        // new one over it would lose it (and its registry links) unseen.
        if (const zavRunObject *old = LiveIn(slot)) {
            report += "still live in ";
            report += slot->m_name;
            report += " at the run's begin: ";
            report += old->RunName();
            report += "\n";
            continue;
        }
        Poison(slot->m_pStorage, slot->m_size, false);
        slot->m_make(slot->m_pStorage);
    }
    m_bMaking = false;
    m_bLive = true;
    return report;
}

zavStr zavGameRun::End() {
    if (m_bLive) {
        // Reverse order: a later slot's object may point at an earlier one.
        for (zavRunSlot *slot = s_pLastSlot; slot != nullptr; slot = slot->m_pPrev) {
            slot->m_drop(slot->m_pStorage);
            Poison(slot->m_pStorage, slot->m_size, true);
        }
        m_bLive = false;
    }
    zavStr report;
    if (m_bMadeOverLive) {
        m_bMadeOverLive = false;
        report += "made over a live run object: the registry no longer sees all\n";
    }
    // Bounded by the count, whatever a broken list holds.
    int steps = 0;
    for (zavRunObject *o = m_pLive; o != nullptr && steps < m_numLive; o = o->m_pNext, steps++) {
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
