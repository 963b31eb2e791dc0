// The running level as the rooms below the game's flow read it: the play
// tick counter, the view the level is drawn from, the level rules' warp,
// death, map-change and lock state, the game camera's cinematic state and
// whether the automap is open.
// The play loop counts the ticks and sets the view every frame, the level's
// rules keep their state here, the camera keeps its state here as it changes; effects, sounds, actors,
// minds, the player, the cinematics and the HUD read them here, without
// reaching either.
//
//   if (levelState.Ticks() % 4 == 0) { ... }
//   if (levelState.PlayLoop().warpTID != tag) { ... }   // the player's warp areas
//   if (levelState.CinematicState() != 0) { ... }       // a cinematic runs
//   const zavVec3 &eye = levelState.RenderView().origin;
//   const zavMatrix &facing = levelState.ViewAlignedMatrix(1);   // turns with the yaw alone
//
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/str.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"

class zavLevelState {
public:
    zavLevelState() = default;
    zavLevelState(const zavLevelState &) = delete;
    zavLevelState &operator=(const zavLevelState &) = delete;

    // Play ticks since the level started, at the game speed.
    int Ticks() const { return m_ticks; }
    void SetTicks(int ticks) { m_ticks = ticks; }

    // The view of the last frame.
    zavRenderView &RenderView() { return m_renderView; }
    // The view-aligned matrices of the last view: 0 turns with the view's
    // yaw and pitch, 1 with its yaw alone.
    const zavMatrix &ViewAlignedMatrix(int which) const { return m_viewAligned[which == 1 ? 1 : 0]; }
    // Takes them from the render view, once it is set up for the frame.
    void UpdateViewAligned();

    // Where a free warp puts the pawn.
    struct freeWarp_s {
        zavVec3 origin;
        float yaw = 0.0f;
        int32_t sector = 0;
    };
    // The level's rules' state (view/levelRules.h) and the play loop's fade;
    // only they write it.
    struct playLoop_s {
        // The tag of the warp in progress (-1 none) and its fade, 0 to 60.
        int32_t warpTID = -1;
        float warpFade = 0.0f;
        // The game-over wait runs, and for how long; the pawn's death is
        // being handled.
        bool gameOver = false;
        float gameOverTime = 0.0f;
        bool playerReborn = false;
        // The map a change through the camera's fade loads.
        zavStr pendingMap;
        // The warp: fading out, just arrived, free, loading its map, and the
        // map id it goes to (-1 none); the fade's colour last drawn.
        bool warpActive = false;
        bool warpArrived = false;
        bool freeWarpActive = false;
        bool warpMapChange = false;
        int32_t warpMapID = -1;
        freeWarp_s freeWarp;
        uint8_t fadeColor[3] = {0, 0, 0};
        // The player cannot act (a cinematic's lock).
        bool cinematicLock = false;
    };
    playLoop_s &PlayLoop() { return m_playLoop; }
    // The game camera's cinematic state, 0 (idle) to 6 (view/cinematic.h).
    int CinematicState() const { return m_cinematicState; }
    void SetCinematicState(int state) { m_cinematicState = state; }
    // The automap is open: the HUD's automap and its command toggle it, the
    // cinematics close it and open it again.
    bool AutomapOpen() const { return m_bAutomapOpen; }
    void SetAutomapOpen(bool open) { m_bAutomapOpen = open; }

private:
    int32_t m_ticks = 0;
    zavRenderView m_renderView;
    zavMatrix m_viewAligned[2];
    playLoop_s m_playLoop;
    int32_t m_cinematicState = 0;
    bool m_bAutomapOpen = false;
};

extern zavLevelState levelState;
