#include "game/gameLocal.h"

#include "framework/actions.h"
#include "framework/keys.h"
#include "framework/zpf.h"
#include "system/movie/moviePlayer.h"
#include "system/system.h"

zavGameLocal zavGame::cLocal;

void zavGameLocal::Init() {
    // Before the configuration, so its bind lines find their actions.
    if (!m_actionsAdded) {
        static const char *const actions[] = {"attack",      "jump",      "forward",   "backward",  "strafeleft",
                                              "straferight", "+weapnext", "+weapprev", "mapzoomin", "mapzoomout"};
        for (int i = 0; i < 10; i++) {
            Action_Add(static_cast<uint8_t>(i), actions[i]);
        }
        m_actionsAdded = true;
    }
    if (!sys->ReadConfigFile("config.cfg")) {
        sys->ReadConfigFile("default.cfg");
    }
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
}

bool zavGameLocal::ProcessInput(const gameEvent *ev) {
    switch (ev->type) {
        case ev_keydown:
        case ev_mousedown:
        case ev_joybtndown:
            Key_HandleEvent(ev->type, ev->data1, false);
            return true;
        case ev_keyup:
        case ev_mouseup:
        case ev_joybtnup:
            Key_HandleEvent(ev->type, ev->data1, true);
            return true;
        default:
            return false;
    }
}

void zavGameLocal::Start() {
    if (sys->CheckParam("-skipintromovies") == 0) {
        moviePlayer->PlayVideo("movies/Orvenlake.avi");
    }
}

void zavGameLocal::Stop() {
    sys->WriteConfigFile();
}

void zavGameLocal::PrintInfo(FILE *) {
    sys->Printf("zavGameLocal::PrintInfo: No level is loaded!\n");
}
