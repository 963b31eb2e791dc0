// The menu stack and its two dialogs.
#include "game/menu/menuStack.h"

#include "framework/session.h"
#include "game/base/flowEvents.h"
#include "game/base/runState.h"
#include "game/menu/menuConfirm.h"
#include "game/view/camera.h"
#include "platform/input.h"

ZAV_RUN_OBJECT(zavMenuStack, menuStack);

zavMenuStack::zavMenuStack() : zavRunObject("zavMenuStack") {}

// The order matters: the save request closes every open menu, so handled after a dialog it would
// throw that dialog away. With all three pending, the save menu ends up at the bottom, the yes/no
// box over it and the message box on top. Each flag is cleared before it is acted on, so one
// request opens one menu.
void zavMenuStack::TakeRequests() {
    if (flowRequests.openSaveMenu) {
        flowRequests.openSaveMenu = false;
        CloseMenu(true);
        ShowMenu(MENU_SAVE);
    }
    if (flowRequests.confirm.pending) {
        flowRequests.confirm.pending = false;
        ShowConfirmMenu(flowRequests.confirm.titleKey.c_str(), flowRequests.confirm.textKey.c_str(),
                        flowRequests.confirm.yes);
    }
    if (flowRequests.messageBox.pending) {
        flowRequests.messageBox.pending = false;
        ShowMessageBox(flowRequests.messageBox.titleKey.c_str(), flowRequests.messageBox.textKey.c_str());
    }
}

zavMenuStack::~zavMenuStack() {
    m_menuStack.Reset();
    m_mouseStateStack.Reset();
}

// An id without a page changes nothing, and asking for the menu that is already current returns
// before the push, so the depth does not grow.
void zavMenuStack::ShowMenu(int id) {
    zavMenu *menu = zavMenu::Get(id);
    if (menu == nullptr) {
        return;
    }
    if (m_pCurrentMenu == nullptr) {
        m_pPreviousMenu = nullptr;
    } else if (m_pCurrentMenu == menu) {
        return;
    } else {
        m_pCurrentMenu->DeselectItems();
        m_pPreviousMenu = m_pCurrentMenu;
    }
    m_pCurrentMenu = menu;
    menu->DeselectItems();
    // A menu opens on its first item, whatever it or the pointer lit before.
    menu->lastSelected = 0;
    menu->Show();
    m_menuStack.Push(id);
    if (m_menuStack.Length() == 1) {
        // Read before grabWanted is cleared below, or the saved value would no longer tell whether
        // play held the mouse. Only the first menu pushes an entry; deeper ones would record the
        // menus' own free cursor.
        m_mouseStateStack.Push(!inputSys->grabWanted && session.CursorShown());
        inputSys->grabWanted = false;
        if (!camera.Active()) {
            runState.SetPaused(true);
        }
    }
    // Where the pointer rests (play's centring, the row clicked on the page
    // before) is no move in this menu: it shows once the player moves it.
    zavMenu::HidePointer();
}

void zavMenuStack::CloseMenu(bool all) {
    if (m_pCurrentMenu != nullptr) {
        m_pCurrentMenu->DeselectItems();
        m_pPreviousMenu = m_pCurrentMenu;
        zavMenu::HidePointer();
    }
    // Closing all ignores the saved mouse state: the mouse is grabbed and play unpaused however
    // things stood before. Clearing the previous menu as well leaves none to fade out.
    if (all) {
        m_menuStack.Reset();
        m_mouseStateStack.Reset();
        session.ShowCursor(false);
        inputSys->grabWanted = true;
        runState.SetPaused(false);
        m_pCurrentMenu = nullptr;
        m_pPreviousMenu = nullptr;
        return;
    }
    m_menuStack.Pop();
    // With pause (3) and options (5) open, the pop leaves 3 and the pause menu returns. Show is
    // called directly, since ShowMenu would push the id a second time and put the selection back
    // on the first item.
    if (m_menuStack.Length() > 0) {
        m_pCurrentMenu = zavMenu::Get(m_menuStack.Last());
        if (m_pCurrentMenu != nullptr) {
            m_pCurrentMenu->Show();
        }
        return;
    }
    m_pCurrentMenu = nullptr;
    if (m_mouseStateStack.Length() > 0 && !m_mouseStateStack.Last()) {
        inputSys->grabWanted = true;
        inputSys->CenterMouse();
        session.ShowCursor(false);
        runState.SetPaused(false);
    } else if (m_mouseStateStack.Length() > 0) {
        // Free before the menus opened: the pointer is the desktop's again.
        session.ShowCursor(true);
    }
    m_mouseStateStack.Pop();
}

// The page is filled before it is opened. If the confirm box is already current, its text and
// callback are replaced in place and ShowMenu adds no second level.
void zavMenuStack::ShowConfirmMenu(const char *titleKey, const char *textKey, zavMenuCallback yes) {
    // Fill translates the keys itself.
    zavMenuConfirm::Fill(zavStr(titleKey != nullptr ? titleKey : ""), zavStr(textKey != nullptr ? textKey : ""), yes);
    ShowMenu(MENU_CONFIRM);
}

void zavMenuStack::ShowMessageBox(const char *titleKey, const char *textKey) {
    zavMenuMessageBox::Fill(zavStr(titleKey != nullptr ? titleKey : ""), zavStr(textKey != nullptr ? textKey : ""));
    ShowMenu(MENU_MESSAGEBOX);
}
