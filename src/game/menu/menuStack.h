// zavMenuStack: the stack of open menus. The top one is the current menu,
// which gets the game's Tick, Draw and input; the one it replaced fades out
// as the previous menu. Opening the first menu frees the mouse and, outside
// a cinematic, pauses the game; closing the last one gives both back as they
// were. The menu command flags (MCF_) wait here for the current menu's tick.
//
//   menuStack.ShowMenu(MENU_PAUSE);        // over the current one
//   menuStack.CloseMenu(false);            // back one level
//   menuStack.ShowMessageBox("$str_150", "$str_151");
//
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "game/base/gameRun.h"
#include "game/menu/menu.h"

class zavMenuStack : public zavRunObject {
public:
    zavMenuStack();
    ~zavMenuStack();
    zavMenuStack(const zavMenuStack &) = delete;
    zavMenuStack &operator=(const zavMenuStack &) = delete;

    // Opens menu id over the current one; closes one level or all.
    void ShowMenu(int id);
    void CloseMenu(bool all);
    zavMenu *CurrentMenu() const { return m_pCurrentMenu; }
    zavMenu *PreviousMenu() const { return m_pPreviousMenu; }
    int MenuDepth() const { return static_cast<int>(m_menuStack.Length()); }
    // The open menus' ids, the bottom one first.
    const zavArray<int> &MenuStack() const { return m_menuStack; }
    uint32_t MenuFlags() const { return m_menuFlags; }
    void SetMenuFlags(uint32_t flags) { m_menuFlags = flags; }
    // The dialogs: lines translated, then opened (menu 1 and menu 2).
    void ShowConfirmMenu(const char *titleKey, const char *textKey, zavMenuCallback yes);
    void ShowMessageBox(const char *titleKey, const char *textKey);
    // What the rooms below asked for (flowRequests): every menu closed for
    // the save menu, a yes/no box, a message box; the hub manager takes them.
    void TakeRequests();

private:
    zavMenu *m_pCurrentMenu = nullptr;
    zavMenu *m_pPreviousMenu = nullptr;
    zavArray<int> m_menuStack;
    // Per first menu: whether the cursor was free before it opened.
    zavArray<bool> m_mouseStateStack;
    uint32_t m_menuFlags = 0;
};

// Made afresh by each run (gameRun.h), as the pages it opens are.
extern zavMenuStack &menuStack;
