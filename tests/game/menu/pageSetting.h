// Sets an option as a player's choice on an options page writes it: through
// the page's widget bound to the option's variable (a toggle, a slider, or a
// cycle, which must offer the value). False, with a failure naming what is
// missing, when the page offers no widget for it.
//
//   ASSERT_TRUE(SetThroughPage(MENU_GRAPHICS, "r_fov", "110.0"));
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "framework/cvar.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"

inline bool SetThroughPage(int page, const char *cvar, const char *value) {
    zavMenu *menu = zavMenu::Get(page);
    zavCvar *bound = Cvar_Find(cvar);
    if (menu == nullptr || bound == nullptr) {
        ADD_FAILURE() << "no options page " << page << " or no setting " << cvar;
        return false;
    }
    for (int i = 0; i < menu->NumWidgets(); i++) {
        zavMenuObject *w = menu->Widget(i);
        zavCvar *cv = nullptr;
        if (w->InstanceOf(&zavMenuObjectSlidebar::Type)) {
            cv = static_cast<zavMenuObjectSlidebar *>(w)->cvar;
        } else if (w->InstanceOf(&zavMenuObjectToggle::Type)) {
            cv = static_cast<zavMenuObjectToggle *>(w)->cvar;
        } else if (w->InstanceOf(&zavMenuObjectCycle::Type)) {
            auto *cycle = static_cast<zavMenuObjectCycle *>(w);
            if (cycle->cvar == bound) {
                bool offered = false;
                for (unsigned k = 0; k < cycle->values.Length(); k++) {
                    offered = offered || std::strcmp(cycle->values[k].c_str(), value) == 0;
                }
                if (!offered) {
                    ADD_FAILURE() << "the menu offers no " << value << " for " << cvar;
                    return false;
                }
            }
            cv = cycle->cvar;
        }
        if (cv == bound) {
            bound->Set(value);
            return true;
        }
    }
    ADD_FAILURE() << "the options page " << page << " offers no setting for " << cvar;
    return false;
}
