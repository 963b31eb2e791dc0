// What the rooms below the game's flow tell the rooms above them, without
// calling up a floor. Three kinds:
//  - hudEvents: the tick's events the player sees on the HUD (the damage,
//    armour and pickup tints, messages, the lives and life-force counters'
//    slides, the weapon wheel's turn, the game-over picture, the automap's
//    zoom). Any room adds them; the HUD takes them in order before it ticks
//    or draws.
//  - flowRequests: what the player asked for (restart, new game, training,
//    the save menu, a yes/no box, a message box) and the credits' end. The
//    play loop's one take (zavPlayLoop::TakeRequests) hands them to the hub
//    manager, the menu stack and the play loop after each step.
//  - levelRequests: what the actors, the player and the HUD ask of the
//    level's rules (levelRules, on the view floor): the pawn's death, warps,
//    the built-in shots, a key's pickup, the game's end. The rules take them
//    in the order asked, right after the step of the tick that asked
//    (levelRules.TakeRequests, from the same take).
//
//   hudEvents.Add(HUDEV_DAMAGE_FLASH, 192);
//   flowRequests.restart = true;            // "Restart level"
//   levelRequests.PlayerDeath(false);       // the pawn fell out of the world
//
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/stack.h"
#include "framework/str.h"
#include "game/base/gameRun.h"

class zavActor;
class zavMenuObject;

// --- The HUD's events ---

enum zavHudEventKind : int32_t {
    HUDEV_DAMAGE_FLASH,     // value: the red tint's strength
    HUDEV_ARMOR_FLASH,      // value: the armour tint's strength
    HUDEV_PICKUP_FLASH,     // value: the pickup tint's strength
    HUDEV_MESSAGE,          // text (translated) on the next line for value ticks
    HUDEV_LIVES_SLIDE,      // the lives counter slides in
    HUDEV_LIFEFORCE_SLIDE,  // the life-force counter slides in
    HUDEV_WHEEL_TURN,       // the weapon wheel turns: value 1 next, 0 previous
    HUDEV_GAME_OVER,        // value: 1 the game-over picture shows, 0 it goes
    HUDEV_AUTOMAP_ZOOM,     // value: the tick's BC_MAPZOOMIN / BC_MAPZOOMOUT buttons
};

struct hudEvent_s {
    int32_t kind = 0;
    int32_t value = 0;
    zavStr text;
};

class zavHudEvents : public zavRunObject {
public:
    // Past this many untaken events the next are dropped.
    static constexpr int MAX_EVENTS = 32;

    zavHudEvents() : zavRunObject("zavHudEvents") {}
    zavHudEvents(const zavHudEvents &) = delete;
    zavHudEvents &operator=(const zavHudEvents &) = delete;

    void Add(int32_t kind, int32_t value = 0);
    // A message of an already translated text (null: an empty line).
    void AddMessage(const char *text, int ticks);
    // A "$str_" key's message, translated now.
    void AddTranslatedMessage(const char *key, int ticks);

    int Num() const { return m_num; }
    // Event index, 0 .. Num() - 1.
    const hudEvent_s &At(int index) const;
    void Clear() { m_num = 0; }

private:
    hudEvent_s m_events[MAX_EVENTS];
    int m_num = 0;
};

// The three are made afresh by each run (gameRun.h).
extern zavHudEvents &hudEvents;

// --- The requests to the flow ---

struct zavFlowRequests : zavRunObject {
    zavFlowRequests() : zavRunObject("zavFlowRequests") {}

    // The hub manager's: "Restart level", a new game at "g_startmap", the
    // training at "g_trainingmap".
    bool restart = false;
    bool newGame = false;
    bool training = false;

    // The menu stack's: every menu closed for the save menu, a yes/no box of
    // two translated keys that calls yes on yes, a message box.
    bool openSaveMenu = false;
    struct box_s {
        bool pending = false;
        zavStr titleKey;
        zavStr textKey;
        void (*yes)(zavMenuObject *widget) = nullptr;
    };
    box_s confirm;
    box_s messageBox;

    // The play loop's: the credits have rolled out.
    bool creditsFinished = false;

    void AskConfirm(const char *titleKey, const char *textKey, void (*yes)(zavMenuObject *widget));
    void AskMessageBox(const char *titleKey, const char *textKey);
    // Every request dropped (a new run, tests).
    void Clear() { *this = zavFlowRequests(); }
};

extern zavFlowRequests &flowRequests;

// --- The requests to the level's rules ---

// The built-in shots the rooms below start.
enum zavLevelShot : int32_t {
    LEVELSHOT_DEATH,        // the pawn's death on land
    LEVELSHOT_DEATH_WATER,  // and in water
    LEVELSHOT_FALL,         // its fall into a death pit
    LEVELSHOT_KEY,          // a key's pickup
    LEVELSHOT_VICTORY,
};

enum zavLevelRequestKind : int32_t {
    LEVELREQ_PLAYER_DEATH,      // a: 1 when a life is lost
    LEVELREQ_DEATH_ANIM_ENDED,  // the pawn's death animation has played out
    LEVELREQ_WARP,              // the pawn's warp: a the destination's tag, b its map id
    LEVELREQ_SHOT,              // a: the shot (zavLevelShot)
    LEVELREQ_KEY,               // key: a key the pawn picked up
    LEVELREQ_END_GAME,          // the help text that ends the game has gone from the HUD
};

// A key the pawn picked up: its hub, its bit of that hub's key record, and
// the warp out of the map its definition may ask for at the shot's end.
struct levelKey_s {
    int32_t hub = -1;  // index in the hub table
    uint32_t bit = 0;
    bool exitWarp = false;
    int32_t exitWarpFromMap = -1;  // the map it warps from; -1 any
    int32_t exitWarpTID = -1;
    int32_t exitWarpToMap = -1;
};

struct levelRequest_s {
    int32_t kind = 0;
    int32_t a = 0;
    int32_t b = 0;
    levelKey_s key;
};

// Until the rules take a request the level is as it was: the objects that
// tick later in the same step see no death, warp or shot yet. All are kept,
// in order: a step may ask for a shot, then a warp.
class zavLevelRequests : public zavRunObject {
public:
    zavLevelRequests() : zavRunObject("zavLevelRequests") {}
    zavLevelRequests(const zavLevelRequests &) = delete;
    zavLevelRequests &operator=(const zavLevelRequests &) = delete;

    // The pawn's death: a life, unless loseLife is false, then the checkpoint map again.
    void PlayerDeath(bool loseLife = true) { Add(LEVELREQ_PLAYER_DEATH, loseLife ? 1 : 0, 0); }
    // The pawn's death animation has played out (its death without a shot):
    // the death, unless it is already being handled.
    void DeathAnimEnded() { Add(LEVELREQ_DEATH_ANIM_ENDED, 0, 0); }
    // A warp of the pawn to the destination (actor type 4000) with tag in map mapId.
    void Warp(int tag, int mapId) { Add(LEVELREQ_WARP, tag, mapId); }
    // A built-in shot (zavLevelShot), locking the game while it runs.
    void Shot(int shot) { Add(LEVELREQ_SHOT, shot, 0); }
    // A key's pickup: the rules mark it in its hub's record and play its shot.
    void KeyPickup(const levelKey_s &key);
    // The HUD's help text that ends the game has been read: the game restarts.
    void EndGame() { Add(LEVELREQ_END_GAME, 0, 0); }

    int Num() const { return static_cast<int>(m_requests.CurrentLength()); }
    // Request index, 0 .. Num() - 1, in the order asked.
    const levelRequest_s &At(int index) const;
    // Every request dropped (once taken, a new run, tests); the storage stays.
    void Clear() { m_requests.Reset(); }

private:
    levelRequest_s &Add(int32_t kind, int32_t a, int32_t b);
    zavStack<levelRequest_s> m_requests;
};

extern zavLevelRequests &levelRequests;
