// The game's HUD as the player's and the play loop's tests meet it. It is
// never destroyed, so every test starts it afresh and reads what the game
// put on it.
#pragma once

#include <string>
#include <vector>

#include "game/hud/hud.h"

// The game's HUD as at a new level: no boss, idle slides, no lines and no
// help box.
inline zavHud &FreshGameHud() {
    zavHud &hud = GameHud();
    hud.ClearBossActor();
    for (zavHudSlide *slide : {&hud.LivesSlide(), &hud.LifeForceSlide(), &hud.WheelSlide()}) {
        *slide = zavHudSlide();
    }
    hud.Init();
    hud.Start();
    return hud;
}

// The lines put on the HUD since its start, oldest first, as "text ticks"
// (fewer than eight, so none was written over).
inline std::vector<std::string> HudMessages() {
    zavHud &hud = GameHud();
    hud.TakeEvents();
    std::vector<std::string> messages;
    for (int i = 0; i < hud.NextLine(); i++) {
        messages.push_back(std::string(hud.Line(i).text.c_str()) + " " + std::to_string(hud.Line(i).time));
    }
    return messages;
}
