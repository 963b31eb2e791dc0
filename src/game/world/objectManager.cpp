// The live game objects: their tick, their removal and release (to a pool
// or freed), construction by class name and the pools.
#include "game/world/objectManager.h"

#include "core/fatal.h"
#include "game/base/gameObject.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/world/worldObject.h"
#include "platform/system.h"

namespace {

// Marks the object walk, so a level unload started from inside an object's
// tick stops with a clear message instead of freeing the walk's objects.
class zavUpdateGuard {
public:
    explicit zavUpdateGuard(bool &flag) : m_bFlag(flag) { m_bFlag = true; }
    ~zavUpdateGuard() { m_bFlag = false; }
    zavUpdateGuard(const zavUpdateGuard &) = delete;
    zavUpdateGuard &operator=(const zavUpdateGuard &) = delete;

private:
    bool &m_bFlag;
};

}  // namespace

ZAV_RUN_OBJECT(zavObjectManager, objectManager);

zavObjectManager::zavObjectManager() : zavRunObject("zavObjectManager") {
    // A released object freed by its holder's RemoveRef lands here.
    zavGameObject::SetUnheldHook([](zavGameObject *obj) { objectManager.FreeIfUnheld(obj); });
}

void zavObjectManager::UpdateGameObjects() {
    zavCheck(!m_bUpdatingObjects);
    zavUpdateGuard guard(m_bUpdatingObjects);

    // While "freezeobjects" holds the world still only the player's pawn
    // moves; until its class is registered, nothing ticks then. A cinematic
    // never freezes the world: its actors, movers and effects play on.
    const bool frozen = runState.ObjectsFrozen();
    const zavRTTI *frozenClass = frozen ? zavRTTI::Get("zavPuppet") : nullptr;

    m_numTickedObjects = 0;
    zavGameObject *obj = gameObjectList.Next();
    while (obj != nullptr) {
        if (frozen && !obj->InstanceOf(frozenClass)) {
            obj = obj->NextObject();
            continue;
        }
        obj->Tick();
        // Whatever the tick (or a script in it) did to the object's place
        // or shape, the sweeps' records of it now agree.
        if (obj->InstanceOf(&zavWorldObject::Type)) {
            static_cast<zavWorldObject *>(obj)->RefreshTreeRecord();
        }
        m_numTickedObjects++;
        // Taken after the tick (objects spawned by it sit in front of this
        // one) and before the release (which unlinks this one).
        zavGameObject *next = obj->NextObject();
        if (obj->IsStale() && obj->RefCount() <= 0) {
            ReleaseObject(obj);
        }
        obj = next;
    }
}

void zavObjectManager::RemoveAllObjects() {
    zavCheck(!m_bUpdatingObjects);

    // First every counted reference between objects goes, and the sounds
    // that hold their sources (they play on past a level's end otherwise),
    // so the second pass finds them all unreferenced.
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        obj->SetTarget(nullptr);
        obj->StopSounds();
        obj->Remove();
    }
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr;) {
        zavGameObject *next = obj->NextObject();
        ReleaseObject(obj);
        obj = next;
    }
    gameObjectList.Clear();
    m_numTickedObjects = 0;
    // The pawn has just been freed with the rest.
    levelPawn.Clear();
}

bool zavObjectManager::ReleaseObject(zavGameObject *obj) {
    obj->Unlink();
    if (obj->RefCount() != 0 || obj->ScriptRefs() > 0) {
        // Out of the world now; its memory stays for whoever still holds it
        // (the handles scripts keep see it released) and goes with the last
        // reference of either kind: a script's release of its handle, the
        // engine's RemoveRef through the unheld hook.
        if (!obj->IsReleased()) {
            obj->MarkReleased();
            Keep(obj);
        }
        return false;
    }
    Free(obj);
    return true;
}

void zavObjectManager::Keep(zavGameObject *obj) {
    obj->SetKeptAt(static_cast<int32_t>(m_kept.Length()));
    m_kept.Push(obj);
}

void zavObjectManager::Unkeep(zavGameObject *obj) {
    const int32_t at = obj->KeptAt();
    if (at < 0 || static_cast<unsigned>(at) >= m_kept.Length() || m_kept[at] != obj) {
        return;
    }
    // The last one takes its place: out in constant time, however many are kept.
    zavGameObject *last = m_kept.Last();
    m_kept[at] = last;
    last->SetKeptAt(at);
    m_kept.Pop();
    obj->SetKeptAt(-1);
}

void zavObjectManager::FreeIfUnheld(zavGameObject *obj) {
    if (!obj->IsReleased() || obj->RefCount() != 0 || obj->ScriptRefs() != 0) {
        return;
    }
    Unkeep(obj);
    Free(obj);
}

void zavObjectManager::FreeScriptHeld() {
    // From the end: freeing one may let go of another kept one (its target),
    // which leaves the list itself, the last one taking its place; what is
    // not yet seen always stays below i.
    for (unsigned i = m_kept.Length(); i-- > 0;) {
        if (i >= m_kept.Length()) {
            continue;
        }
        zavGameObject *obj = m_kept[i];
        // The abandoned engine's handles never go; one the engine still
        // holds goes with its last counted reference.
        while (obj->ScriptRefs() > 0) {
            obj->ReleaseScriptRef();
        }
        if (obj->RefCount() == 0) {
            Unkeep(obj);
            Free(obj);
        }
    }
}

void zavObjectManager::Free(zavGameObject *obj) {
    // Effects (zavFx), trails (zavTrail) and trail edges (zavTrailEdge) go
    // back to their managers' pools; the managers install these hooks.
    for (const zavObjectPool &pool : m_pools) {
        if (pool.release != nullptr && obj->InstanceOf(pool.type)) {
            pool.release(obj);
            return;
        }
    }
    delete obj;
}

zavGameObject *zavObjectManager::MakeObject(const char *className, const zavRTTI *kind, const char **why) {
    const zavRTTI *info = zavRTTI::Get(className);
    if (info == nullptr) {
        *why = "no such class";
        return nullptr;
    }
    // A class outside the kind asked for (a trail named as an actor) cannot
    // take what its caller stamps on it.
    if (!zavRTTI::InstanceOf(kind->GetName(), info)) {
        *why = kind == &zavGameObject::Type ? "not a game object class" : "a class of another kind";
        return nullptr;
    }
    zavObject *obj = info->GetCreate() != nullptr ? info->GetCreate()() : nullptr;
    if (obj == nullptr) {
        *why = "it makes no object";
        return nullptr;
    }
    *why = nullptr;
    return static_cast<zavGameObject *>(obj);
}

zavGameObject *zavObjectManager::ConstructObject(const char *className) {
    const char *why = nullptr;
    zavGameObject *obj = MakeObject(className, &zavGameObject::Type, &why);
    if (obj == nullptr) {
        sys->Error("zavObjectManager::ConstructObject: %s (\"%s\")\n",
                   zavRTTI::Get(className) == nullptr ? "unknown class" : "could not spawn",
                   className != nullptr ? className : "(null)");
    }
    return obj;
}

void zavObjectManager::SetObjectPool(const zavRTTI *type, zavObjectPoolFree release) {
    zavCheck(type != nullptr);
    zavObjectPool *empty = nullptr;
    for (zavObjectPool &pool : m_pools) {
        if (pool.type == type) {
            pool.release = release;
            return;
        }
        if (empty == nullptr && pool.release == nullptr) {
            empty = &pool;
        }
    }
    if (release == nullptr) {
        return;
    }
    zavCheck(empty != nullptr);
    empty->type = type;
    empty->release = release;
}
