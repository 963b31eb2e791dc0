// The calls the rooms below the game's flow make up to it: a map change
// through the play loop's fade, the pawn's death, warps, HUD messages, the
// end of the credits, restarts and new games, the menus the player opens,
// the automap and the lock of a cinematic, and the key pickup's shot. The
// play loop, the hub manager and the menu stack, which stand above every
// room that makes these calls, fill in their own when they are made at
// program start-up, so each is set before the game runs; a call through an
// entry nobody filled stops with its name.
//
//   gameFlow.handlePlayerDeath(false);   // the pawn fell out of the world
//   gameFlow.restart();                  // "Restart level"
//   gameFlow.restart.Fill([] { hubManager.Restart(); });   // the hub manager
//
// Main thread only.
#pragma once

#include <cstdint>

class zavActor;
class zavMenuObject;

// Ends the program: a call went through the empty entry name.
[[noreturn]] void Game_FlowEmpty(const char *name);

// What every entry of the table shows the start-up test.
class zavFlowEntry {
public:
    zavFlowEntry(const zavFlowEntry &) = delete;
    zavFlowEntry &operator=(const zavFlowEntry &) = delete;

    const char *Name() const { return m_name; }
    bool Filled() const { return m_bFilled; }

protected:
    constexpr explicit zavFlowEntry(const char *name) : m_name(name) {}
    ~zavFlowEntry() = default;

    const char *m_name;
    bool m_bFilled = false;
};

template <class Signature>
class zavFlowCall;

template <class R, class... Args>
class zavFlowCall<R(Args...)> final : public zavFlowEntry {
public:
    // Constant: the table is set up before any constructor fills an entry.
    constexpr explicit zavFlowCall(const char *name) : zavFlowEntry(name) {}

    // Null empties the entry again (tests).
    void Fill(R (*call)(Args...)) {
        m_call = call;
        m_bFilled = call != nullptr;
    }
    R (*Held() const)(Args...) { return m_call; }

    R operator()(Args... args) const {
        if (m_call == nullptr) {
            Game_FlowEmpty(m_name);
        }
        return m_call(args...);
    }

private:
    R (*m_call)(Args...) = nullptr;
};

struct zavGameFlow {
    // The play loop's: a map change through the camera's fade (ignored
    // while a load is pending), the pawn's death (lives, unless loseLife is
    // false, then the checkpoint map again) and the credits roll's end.
    zavFlowCall<void(const char *mapName)> changeMapThroughFade{"changeMapThroughFade"};
    zavFlowCall<void(bool loseLife)> handlePlayerDeath{"handlePlayerDeath"};
    zavFlowCall<void()> creditsFinished{"creditsFinished"};
    // A warp of the actor to the destination (actor type 4000) with tag in
    // map mapId; nothing without a sector or for the tag in progress.
    zavFlowCall<void(zavActor *actor, int tag, int mapId)> startWarp{"startWarp"};
    // A translated HUD message ("$str_" key) for ticks.
    zavFlowCall<void(const char *key, int ticks)> addMessage{"addMessage"};
    // The hub manager's: "Restart level", a new game at "g_startmap" and
    // the training at "g_trainingmap".
    zavFlowCall<void()> restart{"restart"};
    zavFlowCall<void()> startNewGame{"startNewGame"};
    zavFlowCall<void()> startTraining{"startTraining"};

    // The menus' and the play loop's:
    // A yes/no box of two translated keys that calls yes on yes, a message
    // box, and every menu closed for the save menu (the menu stack's).
    zavFlowCall<void(const char *titleKey, const char *textKey, void (*yes)(zavMenuObject *widget))> showConfirmMenu{
        "showConfirmMenu"};
    zavFlowCall<void(const char *titleKey, const char *textKey)> showMessageBox{"showMessageBox"};
    zavFlowCall<void()> openSaveMenu{"openSaveMenu"};
    // The automap's zoom by the tick's buttons (while open); opening or
    // closing it, answering whether it was open.
    zavFlowCall<void(uint32_t buttons)> zoomAutomap{"zoomAutomap"};
    zavFlowCall<bool(bool open)> setAutomapOpen{"setAutomapOpen"};
    // The cinematic lock, also the player object's.
    zavFlowCall<void(bool on)> setCinematicLock{"setCinematicLock"};
    // The key pickup shot: its start with the pawn, its exit warp, and the
    // lines about the hub's keys at its end.
    zavFlowCall<void(zavActor *pawn)> keyPickupStart{"keyPickupStart"};
    zavFlowCall<void()> keyPickupWarp{"keyPickupWarp"};
    zavFlowCall<void()> checkKeys{"checkKeys"};

    // Every entry above, for the start-up test; keep it in step.
    static constexpr int NUM_ENTRIES = 17;
    struct entries_s {
        const zavFlowEntry *at[NUM_ENTRIES];
    };
    entries_s Entries() const {
        return {{&changeMapThroughFade, &handlePlayerDeath, &creditsFinished, &startWarp, &addMessage, &restart,
                 &startNewGame, &startTraining, &showConfirmMenu, &showMessageBox, &openSaveMenu, &zoomAutomap,
                 &setAutomapOpen, &setCinematicLock, &keyPickupStart, &keyPickupWarp, &checkKeys}};
    }
};

extern zavGameFlow gameFlow;
