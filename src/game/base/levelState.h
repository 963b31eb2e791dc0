// The running level as the rooms below the game's flow read it: the play
// tick counter, the view the level is drawn from, the game camera's
// cinematic state and whether the automap is open.
// The play loop counts the ticks and sets the view every frame, the camera
// keeps its state here as it changes; effects, sounds, actors, minds, the
// player, the cinematics and the HUD read them here, without reaching
// either. (The level's rules keep their own state: view/levelRules.h.)
//
//   if (levelState.Ticks() % 4 == 0) { ... }
//   if (levelState.CinematicState() != 0) { ... }       // a cinematic runs
//   const zavVec3 &eye = levelState.RenderView().origin;
//   const zavMatrix &facing = levelState.ViewAlignedMatrix(1);   // turns with the yaw alone
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/base/gameRun.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"

class zavLevelState : public zavRunObject {
public:
    zavLevelState() : zavRunObject("zavLevelState") {}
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
    int32_t m_cinematicState = 0;
    bool m_bAutomapOpen = false;
};

// Made afresh by each run (gameRun.h).
extern zavLevelState &levelState;
