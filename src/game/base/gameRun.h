// zavGameRun: the one owner of a game run's state. The state every part of
// the game shares while a game runs (runState, levelState, the three queues
// of flowEvents.h, levelPawn, the HUD and its help box, the menu pages ...)
// lives in storage of the run's: Begin makes each of those objects afresh,
// End destroys them all, so that nothing of one run is seen by the next. The
// global names stay (`runState.X`): each is a reference into the run's
// storage, bound before main, that names no live object between runs (the
// sanitizer build poisons the storage then, so a stray use is caught).
//
// The game object begins a run at its start-up (zavGameLocal::Init) and ends
// it at its stop; the tests begin one before each case and end it after
// (tests/support/gameStart.cpp). Longer-lived subsystems (the session, the
// packages, the renderer, the script engine, the definitions) are not run
// state and say so in their headers.
//
// A run-state class derives from zavRunObject, which registers each object
// while it lives; End reports what the registry still holds once the run's
// own objects are gone: an object made while the run was live and never
// destroyed ("not dropped: zavFoo"), or one made while no run was
// ("made outside the run: zavFoo"), a function-static one for instance.
//
//   // runState.cpp: the storage, the reference, the name End reports
//   ZAV_RUN_OBJECT(zavRunState, runState);
//   class zavRunState : public zavRunObject { zavRunState() : zavRunObject("zavRunState") {} ... };
//
//   gameRun.Begin();                 // every run object made afresh; "" when none was still live
//   zavStr left = gameRun.End();     // every one destroyed; "" when none is left over
//
// Main thread only.
#pragma once

#include <cstddef>
#include <new>

#include "framework/str.h"

class zavRunObject {
public:
    // The name the registry's report gives (the class name).
    const char *RunName() const { return m_runName; }

protected:
    explicit zavRunObject(const char *name);
    ~zavRunObject();
    // A copy is an object of its own in the registry; assigning keeps each
    // side's place there.
    zavRunObject(const zavRunObject &other) : zavRunObject(other.m_runName) {}
    zavRunObject &operator=(const zavRunObject &) { return *this; }

private:
    friend class zavGameRun;
    const char *m_runName;
    zavRunObject *m_pPrev = nullptr;
    zavRunObject *m_pNext = nullptr;
    // How it was made: by Begin, while a run was live, or while none was.
    enum madeBy : int { MADE_BY_RUN, MADE_IN_RUN, MADE_OUTSIDE };
    madeBy m_madeBy = MADE_OUTSIDE;
    bool m_bReported = false;
};

// One run object's storage in static memory, and how the run makes and
// destroys what it holds; ZAV_RUN_OBJECT defines one.
class zavRunSlot {
public:
    zavRunSlot(const char *name, void *storage, size_t size, void (*make)(void *), void (*drop)(void *));
    zavRunSlot(const zavRunSlot &) = delete;
    zavRunSlot &operator=(const zavRunSlot &) = delete;

private:
    friend class zavGameRun;
    const char *m_name;
    void *m_pStorage;
    size_t m_size;
    void (*m_make)(void *);
    void (*m_drop)(void *);
    zavRunSlot *m_pNext = nullptr;
    zavRunSlot *m_pPrev = nullptr;
};

class zavGameRun {
public:
    constexpr zavGameRun() = default;
    zavGameRun(const zavGameRun &) = delete;
    zavGameRun &operator=(const zavGameRun &) = delete;

    // Makes every run object in its storage, in the order their files were
    // linked; a live run is ended first. Returns what it found, one line
    // each: what ending a live run left over, and each slot whose storage
    // still holds a registered object (which it leaves as it is, unmade);
    // "" when all is well.
    zavStr Begin();
    // Destroys every run object (a run not live destroys nothing), then
    // reports what the registry still holds, one line each, each object
    // once; "" when nothing is left.
    zavStr End();
    bool Live() const { return m_bLive; }

    // Run objects registered now (the run's own included).
    int NumLive() const;

    // Links a slot (ZAV_RUN_OBJECT's, before main).
    static void AddSlot(zavRunSlot *slot);

private:
    friend class zavRunObject;
    void Register(zavRunObject *object);
    void Unregister(zavRunObject *object);
    // Whether object is in the registry's list; the object registered in a
    // slot's storage, or null. Both walk at most the registered count.
    bool Linked(const zavRunObject *object) const;
    const zavRunObject *LiveIn(const zavRunSlot *slot) const;

    // Constant-initialised, so that an object made before main registers.
    bool m_bLive = false;
    bool m_bMaking = false;
    // An object was made over one still registered (see Register).
    bool m_bMadeOverLive = false;
    zavRunObject *m_pLive = nullptr;
    int m_numLive = 0;
};

extern zavGameRun gameRun;

// In one .cpp: the storage of a run object of type cls and the global
// reference name to it, which the run makes at Begin and destroys at End.
#define ZAV_RUN_OBJECT(cls, name)                                                 \
    namespace {                                                                   \
    alignas(cls) unsigned char name##_runStorage_[sizeof(cls)];                   \
    zavRunSlot name##_runSlot_(                                                   \
        #name, name##_runStorage_, sizeof(cls), [](void *at) { new (at) cls(); }, \
        [](void *at) { static_cast<cls *>(at)->~cls(); });                        \
    }                                                                             \
    cls &name = *reinterpret_cast<cls *>(name##_runStorage_)
