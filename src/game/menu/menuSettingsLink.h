// What the settings menus need of gameplay that gameplay keeps itself: its
// console variables (found by name, so a page binds whatever gameplay has
// registered by the time the menus are initialised) and the game variables
// dictionary that holds the difficulty. The program's wiring installs the game
// object's link with Menu_SetSettingsLink.
//
//   zavCvar *cv = Menu_SettingsLink().GameplayCvar("g_headbob");   // may be null
//   const char *d = Menu_SettingsLink().GameVariable("g_difficulty");
//
// Main thread only.
#pragma once

class zavCvar;

class zavMenuSettingsLink {
public:
    virtual ~zavMenuSettingsLink() = default;

    // A console variable by name; null when nobody registered it.
    virtual zavCvar *GameplayCvar(const char *name) = 0;
    // The game variable's text, or null when the dictionary lacks the key.
    virtual const char *GameVariable(const char *name) = 0;
    // Sets a game variable; only a key the dictionary already holds changes.
    virtual void SetGameVariable(const char *name, const char *value) = 0;
};

// Borrowed; checked: the settings pages need the game's link.
void Menu_SetSettingsLink(zavMenuSettingsLink *link);
zavMenuSettingsLink &Menu_SettingsLink();
