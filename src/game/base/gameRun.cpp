#include "game/base/gameRun.h"

#include "framework/constinit.h"
#include "platform/system.h"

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

// A level lives within a run: the run's end ends it first.
ZAV_CONSTINIT zavStateOwner gameLevel("level", nullptr);
ZAV_CONSTINIT zavStateOwner gameRun("run", &gameLevel);

namespace {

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

zavRunObject::zavRunObject(const char *name) : zavRunObject(name, gameRun) {}

zavRunObject::zavRunObject(const char *name, zavStateOwner &owner)
    : m_runName(name != nullptr ? name : "?"), m_pOwner(&owner) {
    owner.Register(this);
}

zavRunObject::~zavRunObject() { m_pOwner->Unregister(this); }

zavLevelObject::zavLevelObject(const char *name) : zavRunObject(name, gameLevel) {}

// --- zavRunSlot ---

zavRunSlot::zavRunSlot(zavStateOwner &owner, const char *name, void *storage, size_t size, void (*make)(void *),
                       void (*drop)(void *))
    : m_name(name), m_pStorage(storage), m_size(size), m_make(make), m_drop(drop) {
    Poison(m_pStorage, m_size, true);
    owner.AddSlot(this);
}

// --- zavStateOwner ---

void zavStateOwner::AddSlot(zavRunSlot *slot) {
    slot->m_pPrev = m_pLastSlot;
    if (m_pLastSlot != nullptr) {
        m_pLastSlot->m_pNext = slot;
    } else {
        m_pFirstSlot = slot;
    }
    m_pLastSlot = slot;
}

bool zavStateOwner::Linked(const zavRunObject *object) const {
    int steps = 0;
    for (const zavRunObject *o = m_pLive; o != nullptr && steps <= m_numLive; o = o->m_pNext, steps++) {
        if (o == object) {
            return true;
        }
    }
    return false;
}

void zavStateOwner::Register(zavRunObject *object) {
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

void zavStateOwner::Unregister(zavRunObject *object) {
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

void zavStateOwner::BeginSaying(const char *where) {
    const zavStr stale = Begin();
    if (!stale.IsEmpty()) {
        sys->Warning("%s: %s state left over:\n%s", where, m_name, stale.c_str());
    }
}

void zavStateOwner::EndSaying(const char *where) {
    const zavStr left = End();
    if (!left.IsEmpty()) {
        sys->Warning("%s: %s state left over:\n%s", where, m_name, left.c_str());
    }
}

int zavStateOwner::NumLive() const { return m_numLive; }

const zavRunObject *zavStateOwner::LiveIn(const zavRunSlot *slot) const {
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

zavStr zavStateOwner::Begin() {
    zavStr report;
    if (m_bLive) {
        report = End();
    }
    m_bMaking = true;
    for (zavRunSlot *slot = m_pFirstSlot; slot != nullptr; slot = slot->m_pNext) {
        // An object the last End did not destroy still lives there: making a
        // new one over it would lose it (and its registry links) unseen.
        if (const zavRunObject *old = LiveIn(slot)) {
            report += "still live in ";
            report += slot->m_name;
            report += " at the ";
            report += m_name;
            report += "'s begin: ";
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

zavStr zavStateOwner::End() {
    // The inner one's objects may point at this one's, never the reverse.
    zavStr report = m_pInner != nullptr ? m_pInner->End() : zavStr();
    if (m_bLive) {
        // Reverse order: a later slot's object may point at an earlier one.
        for (zavRunSlot *slot = m_pLastSlot; slot != nullptr; slot = slot->m_pPrev) {
            slot->m_drop(slot->m_pStorage);
            Poison(slot->m_pStorage, slot->m_size, true);
        }
        m_bLive = false;
    }
    if (m_bMadeOverLive) {
        m_bMadeOverLive = false;
        report += "made over a live ";
        report += m_name;
        report += " object: the registry no longer sees all\n";
    }
    // Bounded by the count, whatever a broken list holds.
    int steps = 0;
    for (zavRunObject *o = m_pLive; o != nullptr && steps < m_numLive; o = o->m_pNext, steps++) {
        if (o->m_bReported) {
            continue;
        }
        o->m_bReported = true;
        if (o->m_madeBy == zavRunObject::MADE_OUTSIDE) {
            report += "made outside the ";
            report += m_name;
            report += ": ";
        } else {
            report += "not dropped: ";
        }
        report += o->RunName();
        report += "\n";
    }
    return report;
}
