/*
 * Holds the one borrowed link through which menus reach the game, and checks on each access that
 * it is installed.
 */
#include "game/menu/menuGameLink.h"

#include "core/fatal.h"
#include "framework/wiringSlot.h"

namespace {

zavMenuGameLink *s_link = nullptr;
const zavWiringSlot s_linkSlot("menu.gameLink", [] { return Wiring_TypeOf(s_link); });

}  // namespace

void Menu_SetGameLink(zavMenuGameLink *link) { s_link = link; }

zavMenuGameLink &Menu_GameLink() {
    zavCheck(s_link != nullptr);
    return *s_link;
}
