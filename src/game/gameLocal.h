// The game object until gameplay exists: it registers the input actions,
// reads the configuration at start-up and writes it at the quit, counts its
// ticks and hands button events to the key bindings.
#pragma once

#include "game/game.h"

class zavGameLocal : public zavGame {
public:
    // The input actions, then "config.cfg" or else "default.cfg".
    void Init() override;
    // The intro movie, unless -skipintromovies.
    void Start() override;
    // Counts ticks.
    void Tick() override { m_tickCount++; }
    void Draw() override {}
    // Key, mouse-button and joystick-button events run the key bindings.
    bool ProcessInput(const gameEvent *ev) override;
    // Writes the configuration.
    void Stop() override;
    void PrintInfo(FILE *f) override;

    int TickCount() const { return m_tickCount; }

private:
    int m_tickCount = 0;
    bool m_actionsAdded = false;
};
