// Explicit fakes of the camera's scene hooks and the cinematics' game, for
// tests that run the camera or a cinematic without the play loop and the
// scene. Tests derive from them to record or answer what they check, and
// install them for the test's length with zavInstalled (worldFakes.h):
//
//   zavFakeCinematicGame cinematics;
//   zavInstalled<zavCinematicGame, SetCinematicGame> installed(&cinematics);
#pragma once

#include "game/actors/actor.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "math/mathlib.h"

// Cinematics without gameplay: no level, no player, no display flag, no
// lock, no effects, no map change, every room clear and nothing found by a
// probe; death handling only fades the shot out, there is no victory warp,
// no font, no text, no game variable and no cheat menu.
class zavFakeCinematicGame : public zavCinematicGame {
public:
    bool LevelPlaying() override { return false; }
    zavActor *Player() override { return nullptr; }
    bool DisplayFlag() override { return false; }
    void SetDisplayFlag(bool) override {}
    void SetCinematicLock(bool) override {}
    void ChangeMap() override {}
    void RemoveAllEffects() override {}
    bool RoomClear(zavActor *, float) override { return true; }
    bool Probe(zavActor *, float, zavVec3 &) override { return false; }
    void DeathHandling(zavCamera &cam) override { cam.StopCinematic(); }
    void KeyPickupStart(zavActor *) override {}
    void KeyPickupWarp() override {}
    void CheckKeys() override {}
    void SettleBlends() override {}
    bool StartVictoryWarp() override { return false; }
    void VictoryEnd() override {}
    void DrawBigText(const char *, float, float, float, bool, uint32_t, uint32_t) override {}
    zavFont *BigFont() override { return nullptr; }
    const char *GameVariable(const char *) override { return nullptr; }
    uint8_t *CheatUnlocks(int &count) override {
        count = 0;
        return nullptr;
    }
    void CreditsFinished() override {}
};
