// The static menus live in their own files of a static library; naming each
// class record here keeps the linker from dropping a menu (and its table
// entry) that nothing else refers to. Every menu class gets a line.
#include "game/menu/menuBinding.h"
#include "game/menu/menuCheats.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuGraphics.h"
#include "game/menu/menuInput.h"
#include "game/menu/menuOptions.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuTitle.h"

extern const zavRTTI *const g_menuClassRecords[];
const zavRTTI *const g_menuClassRecords[] = {
    &zavMenuConfirm::Type,
    &zavMenuMessageBox::Type,
    &zavMenuBindingMgr::Type,
    &zavMenuBindings::Type,
    &zavMenuActionBindings::Type,
    &zavMenuWeaponBindings::Type,
    &zavMenuAutomapBindings::Type,
    &zavMenuMenuBindings::Type,
    &zavMenuInput::Type,
    &zavMenuMouse::Type,
    &zavMenuJoyStick::Type,
    &zavMenuOptions::Type,
    &zavMenuAudio::Type,
    &zavMenuGameplay::Type,
    &zavMenuLanguage::Type,
    &zavMenuHeadBobbing::Type,
    &zavMenuHUDOptions::Type,
    &zavMenuMain::Type,
    &zavMenuPause::Type,
    &zavMenuLevelKeys::Type,
    &zavMenuGraphics::Type,
    &zavMenuSaturation::Type,
    &zavMenuVideo::Type,
    &zavMenuVideoDisplay::Type,
    &zavMenuCheatCode::Type,
    &zavMenuCheatSelect::Type,
    &zavMenuSave::Type,
    &zavMenuLoad::Type,
    nullptr,
};

int Menu_LinkStaticMenus() {
    int n = 0;
    while (g_menuClassRecords[n] != nullptr) {
        n++;
    }
    return n;
}
