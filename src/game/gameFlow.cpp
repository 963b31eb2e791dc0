// The calls up to the game's flow, empty until their rooms fill them in.
#include "game/gameFlow.h"

#include <cstdio>

#include "core/fatal.h"

zavGameFlow gameFlow;

void Game_FlowEmpty(const char *name) {
    char text[128];
    std::snprintf(text, sizeof(text), "Game flow: call through the empty entry gameFlow.%s", name);
    zavFatal(text);
}
