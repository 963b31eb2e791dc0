// What the settings menus need of gameplay that gameplay keeps itself: its
// console variables (found by name, so a page binds whatever gameplay has
// registered by the time the menus are initialised) and the game variables
// dictionary that holds the difficulty. The game object installs its own link
// with Menu_SetSettingsLink; until then the stand-in below is in place.
//
//   zavCvar *cv = Menu_SettingsLink().GameplayCvar("g_headbob");   // may be null
//   const char *d = Menu_SettingsLink().GameVariable("g_difficulty");
//
// The stand-in finds cvars with Cvar_Find and has no game variables (every
// lookup is null, every write is dropped). Main thread only.
#pragma once

class zavCvar;

class zavMenuSettingsLink {
public:
    virtual ~zavMenuSettingsLink() = default;

    // A console variable by name; null when nobody registered it.
    virtual zavCvar *GameplayCvar(const char *name);
    // The game variable's text, or null when the dictionary lacks the key.
    virtual const char *GameVariable(const char * /*name*/) { return nullptr; }
    // Sets a game variable; only a key the dictionary already holds changes.
    virtual void SetGameVariable(const char * /*name*/, const char * /*value*/) {}
};

// Installs the game's link; null puts the stand-in back.
void Menu_SetSettingsLink(zavMenuSettingsLink *link);
zavMenuSettingsLink &Menu_SettingsLink();
