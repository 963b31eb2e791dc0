// zavStateOwner: the one owner of a game run's state, and, inside the run,
// of a level's. The state every part of the game shares while a game runs
// (runState, levelState, the three queues of flowEvents.h, levelPawn, the
// HUD and its help box, the menu pages, the hubs, the world, the game
// objects' manager, the camera, the level's rules, the player ...) lives in
// storage of the run's: gameRun.Begin makes each of those objects afresh, End destroys
// them all, so that nothing of one run is seen by the next. What lives only
// as long as one level (the built-in shot playing, the map's hold on the
// world) is the level's in the same way: gameLevel.Begin makes it at the
// level's load, End destroys it at the level's end. The global names stay
// (`runState.X`): each is a reference into its owner's storage, bound before
// main, that names no live object while its owner is not live (the
// sanitizer build poisons the storage then, so a stray use is caught).
//
// The game object begins a run at its start-up (zavGameLocal::Init) and ends
// it at its stop; the hub manager begins a level as it loads a map, the play
// loop ends it as the level stops (and begins one at a level's start that no
// load began); a run's end ends a live level first. The
// tests begin a run and a level before each case and end both after
// (tests/support/gameStart.cpp). Longer-lived subsystems (the session, the
// packages, the renderer, the script engine, the definitions) are not run
// state and say so in their headers.
//
// A run-state class derives from zavRunObject (a level's from
// zavLevelObject), which registers each object with its owner while it
// lives; End reports what the registry still holds once the owner's own
// objects are gone: an object made while the owner was live and never
// destroyed ("not dropped: zavFoo"), or one made while it was not ("made
// outside the run: zavFoo"), a function-static one for instance.
//
//   // runState.cpp: the storage, the reference, the name End reports
//   ZAV_RUN_OBJECT(zavRunState, runState);
//   class zavRunState : public zavRunObject { zavRunState() : zavRunObject("zavRunState") {} ... };
//   ZAV_LEVEL_OBJECT(zavCinematic, builtinCinematic);   // the same for a level's
//
//   gameRun.Begin();                 // every run object made afresh; "" when none was still live
//   gameLevel.Begin();               // every level object made afresh
//   zavStr left = gameRun.End();     // the level's and the run's destroyed; "" when none is left over
//
// Main thread only.
#pragma once

#include <cstddef>
#include <new>

#include "framework/str.h"

class zavStateOwner;

class zavRunObject {
public:
    // The name the registry's report gives (the class name).
    const char *RunName() const { return m_runName; }

protected:
    // Registered with the run.
    explicit zavRunObject(const char *name);
    // Registered with owner (the level's objects).
    zavRunObject(const char *name, zavStateOwner &owner);
    ~zavRunObject();
    // A copy is an object of its own in its owner's registry; assigning
    // keeps each side's place there.
    zavRunObject(const zavRunObject &other) : zavRunObject(other.m_runName, *other.m_pOwner) {}
    zavRunObject &operator=(const zavRunObject &) { return *this; }

private:
    friend class zavStateOwner;
    friend struct zavStateOwnerTestAccess;
    const char *m_runName;
    zavStateOwner *m_pOwner;
    zavRunObject *m_pPrev = nullptr;
    zavRunObject *m_pNext = nullptr;
    // How it was made: by Begin, while its owner was live, or while it was not.
    enum madeBy : int { MADE_BY_RUN, MADE_IN_RUN, MADE_OUTSIDE };
    madeBy m_madeBy = MADE_OUTSIDE;
    bool m_bReported = false;
};

// What lives only as long as one level.
class zavLevelObject : public zavRunObject {
protected:
    explicit zavLevelObject(const char *name);
};

// One run or level object's storage in static memory, and how its owner
// makes and destroys what it holds; ZAV_RUN_OBJECT defines one.
class zavRunSlot {
public:
    zavRunSlot(zavStateOwner &owner, const char *name, void *storage, size_t size, void (*make)(void *),
               void (*drop)(void *));
    zavRunSlot(const zavRunSlot &) = delete;
    zavRunSlot &operator=(const zavRunSlot &) = delete;

private:
    friend class zavStateOwner;
    const char *m_name;
    void *m_pStorage;
    size_t m_size;
    void (*m_make)(void *);
    void (*m_drop)(void *);
    zavRunSlot *m_pNext = nullptr;
    zavRunSlot *m_pPrev = nullptr;
};

class zavStateOwner {
public:
    // name is what the reports call it ("run", "level"); inner, when not
    // null, is the owner whose life lies within this one's: this one's end
    // ends it first.
    constexpr zavStateOwner(const char *name, zavStateOwner *inner) : m_name(name), m_pInner(inner) {}
    zavStateOwner(const zavStateOwner &) = delete;
    zavStateOwner &operator=(const zavStateOwner &) = delete;

    // Makes every object of the owner in its storage, in the order their
    // files were linked; a live one is ended first. Returns what it found,
    // one line each: what ending a live one left over, and each slot whose
    // storage still holds a registered object (which it leaves as it is,
    // unmade); "" when all is well.
    zavStr Begin();
    // Ends a live inner owner, then destroys every object of this one (one
    // not live destroys nothing) and reports what the registries still hold,
    // the inner's first, one line each, each object once; "" when nothing is
    // left.
    zavStr End();
    bool Live() const { return m_bLive; }
    // Begin and End, warning with what they found (where names the caller).
    void BeginSaying(const char *where);
    void EndSaying(const char *where);

    // Objects registered now (the owner's own included).
    int NumLive() const;

    // Links a slot (ZAV_RUN_OBJECT's, before main).
    void AddSlot(zavRunSlot *slot);

private:
    friend class zavRunObject;
    friend struct zavStateOwnerTestAccess;
    void Register(zavRunObject *object);
    void Unregister(zavRunObject *object);
    // Whether object is in the registry's list; the object registered in a
    // slot's storage, or null. Both walk at most the registered count.
    bool Linked(const zavRunObject *object) const;
    const zavRunObject *LiveIn(const zavRunSlot *slot) const;

    // Constant-initialised, so that an object made before main registers.
    const char *m_name;
    zavStateOwner *m_pInner;
    bool m_bLive = false;
    bool m_bMaking = false;
    // An object was made over one still registered (see Register).
    bool m_bMadeOverLive = false;
    zavRunObject *m_pLive = nullptr;
    int m_numLive = 0;
    // Linked before main, in the order the slots' files initialise; made in
    // that order, destroyed in the reverse.
    zavRunSlot *m_pFirstSlot = nullptr;
    zavRunSlot *m_pLastSlot = nullptr;
};

extern zavStateOwner gameRun;
extern zavStateOwner gameLevel;

// In one .cpp: the storage of an object of type cls and the global reference
// name to it, which owner makes at Begin and destroys at End.
#define ZAV_OWNED_OBJECT(owner, cls, name)                                               \
    namespace {                                                                          \
    alignas(cls) unsigned char name##_runStorage_[sizeof(cls)];                          \
    zavRunSlot name##_runSlot_(                                                          \
        owner, #name, name##_runStorage_, sizeof(cls), [](void *at) { new (at) cls(); }, \
        [](void *at) { static_cast<cls *>(at)->~cls(); });                               \
    }                                                                                    \
    cls &name = *reinterpret_cast<cls *>(name##_runStorage_)

#define ZAV_RUN_OBJECT(cls, name) ZAV_OWNED_OBJECT(gameRun, cls, name)
#define ZAV_LEVEL_OBJECT(cls, name) ZAV_OWNED_OBJECT(gameLevel, cls, name)
