/*
 * Keeps one borrowed pointer: Menu_SetSettingsLink replaces it and Menu_SettingsLink checks it
 * before dereferencing, so installation must come before the first use.
 */
#include "game/menu/menuSettingsLink.h"

#include "framework/fatal.h"
#include "framework/wiringSlot.h"

namespace {

zavMenuSettingsLink *s_link = nullptr;
const zavWiringSlot s_linkSlot("menu.settingsLink", [] { return Wiring_TypeOf(s_link); });

}  // namespace

void Menu_SetSettingsLink(zavMenuSettingsLink *link) { s_link = link; }

zavMenuSettingsLink &Menu_SettingsLink() {
    zavCheck(s_link != nullptr);
    return *s_link;
}
