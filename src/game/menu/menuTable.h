// The menu table: every menu page with its slot and the name it goes by, one
// line each, in slot order. The slot ids (zavMenuId in menu.h) are made from
// it, and the game's start-up fills the table from it (zavMenu::FillTable),
// registering each page's class on the way.
//
// A new page is its own files and one line here. Its .cpp holds the page:
//
//   ZAV_MENU_PAGE(zavMenu, zavMenuFoo)   // in place of ZAV_LISTED_CLASS_DECLARATION
//
// which compiles only for a page listed here ("no declaration matches
// zavMenuPages::zavMenuFoo()"), while a listed page without it fails the
// link on the same name.
#pragma once

#include "framework/object.h"
#include "game/base/gameRun.h"

class zavMenu;

// PAGE(slot id, class, name)
#define ZAV_MENU_TABLE(PAGE)                                              \
    PAGE(MENU_MAIN, zavMenuMain, "main")                                  \
    PAGE(MENU_CONFIRM, zavMenuConfirm, "confirm")                         \
    PAGE(MENU_MESSAGEBOX, zavMenuMessageBox, "messagebox")                \
    PAGE(MENU_PAUSE, zavMenuPause, "pause")                               \
    PAGE(MENU_CHEATCODE, zavMenuCheatCode, "cheatcode")                   \
    PAGE(MENU_OPTIONS, zavMenuOptions, "options")                         \
    PAGE(MENU_SAVE, zavMenuSave, "save")                                  \
    PAGE(MENU_LOAD, zavMenuLoad, "load")                                  \
    PAGE(MENU_AUDIO, zavMenuAudio, "audio")                               \
    PAGE(MENU_GAMEPLAY, zavMenuGameplay, "gameplay")                      \
    PAGE(MENU_INPUT, zavMenuInput, "input")                               \
    PAGE(MENU_MOUSE, zavMenuMouse, "mouse")                               \
    PAGE(MENU_JOYSTICK, zavMenuJoyStick, "joystick")                      \
    PAGE(MENU_GRAPHICS, zavMenuGraphics, "graphics")                      \
    PAGE(MENU_SATURATION, zavMenuSaturation, "saturation")                \
    PAGE(MENU_VIDEO, zavMenuVideo, "video")                               \
    PAGE(MENU_VIDEODISPLAY, zavMenuVideoDisplay, "videodisplay")          \
    PAGE(MENU_BINDINGS, zavMenuBindings, "bindings")                      \
    PAGE(MENU_ACTIONBINDINGS, zavMenuActionBindings, "actionbindings")    \
    PAGE(MENU_WEAPONBINDINGS, zavMenuWeaponBindings, "weaponbindings")    \
    PAGE(MENU_AUTOMAPBINDINGS, zavMenuAutomapBindings, "automapbindings") \
    PAGE(MENU_MENUBINDINGS, zavMenuMenuBindings, "menubindings")          \
    PAGE(MENU_LEVELKEYS, zavMenuLevelKeys, "levelkeys")                   \
    PAGE(MENU_LANGUAGE, zavMenuLanguage, "language")                      \
    PAGE(MENU_CHEATSELECT, zavMenuCheatSelect, "cheatselect")             \
    PAGE(MENU_HEADBOBBING, zavMenuHeadBobbing, "headbobbing")             \
    PAGE(MENU_HUDOPTIONS, zavMenuHUDOptions, "hudoptions")

// The one instance of each listed page in the running game run, and its
// class, defined by its ZAV_MENU_PAGE.
struct zavMenuPages {
#define ZAV_MENU_PAGE_ACCESSOR(id, cls, name) \
    static zavMenu &cls();                    \
    static const zavRTTI &cls##Info();
    ZAV_MENU_TABLE(ZAV_MENU_PAGE_ACCESSOR)
#undef ZAV_MENU_PAGE_ACCESSOR
};

// Puts page in the slot of the page accessor's entry when it is empty (menu.cpp).
void Menu_TakeSlot(zavMenu &(*accessor)(), zavMenu &page);

// A page as a run object: each run makes its own, which takes its empty
// slot of the table, and drops it at the end (~zavMenu deletes its widgets and
// clears the slot).
template <class PAGE>
class zavMenuPageHolder : public zavRunObject {
public:
    zavMenuPageHolder(zavMenu &(*accessor)(), const char *name) : zavRunObject(name) { Menu_TakeSlot(accessor, page); }
    PAGE page;
};

// In the page's .cpp: its class record (registered when the table is
// filled) and its instance, which each game run makes (gameRun.h).
#define ZAV_MENU_PAGE(super, cls)                                              \
    ZAV_LISTED_CLASS_DECLARATION(super, cls)                                   \
    namespace {                                                                \
    struct cls##Holder_ : zavMenuPageHolder<::cls> {                           \
        cls##Holder_() : zavMenuPageHolder<::cls>(&zavMenuPages::cls, #cls) {} \
    };                                                                         \
    }                                                                          \
    ZAV_RUN_OBJECT(cls##Holder_, cls##_runPage_);                              \
    zavMenu &zavMenuPages::cls() { return cls##_runPage_.page; }               \
    const zavRTTI &zavMenuPages::cls##Info() { return ::cls::Type; }
