#include "game/menu/menuSettingsLink.h"

#include "framework/cvar.h"

namespace {

zavMenuSettingsLink s_standIn;
zavMenuSettingsLink *s_link = &s_standIn;

}  // namespace

zavCvar *zavMenuSettingsLink::GameplayCvar(const char *name) { return Cvar_Find(name); }

void Menu_SetSettingsLink(zavMenuSettingsLink *link) { s_link = link != nullptr ? link : &s_standIn; }

zavMenuSettingsLink &Menu_SettingsLink() { return *s_link; }
