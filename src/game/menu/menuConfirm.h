// The two small dialogs that open over any menu: the confirm box (menu 1), a
// two-line question with yes and no that runs a caller's function on yes,
// and the message box (menu 2), two lines with one OK button. Nobody opens
// them directly: the menu stack's ShowConfirmMenu and ShowMessageBox fill them
// and open them over the asking menu; no, OK, "menu_back" and
// "menu_activate" pop back to it.
//
//   menuStack.ShowConfirmMenu("$str_010", "$str_012", QuitYes);
//   menuStack.ShowMessageBox("$str_300", "$str_301");
//
// The yes function gets the yes button and decides what follows; the box
// does not close itself on yes. Without a function, yes acts as no.
#pragma once

#include "framework/str.h"
#include "game/menu/menu.h"

class zavMenuConfirm : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuConfirm);

public:
    zavMenuConfirm();

    // Yes and no buttons; forgets the yes function.
    void Init() override;
    void Draw() override;
    // Always opens on no.
    void Show() override;
    void Tick() override { TickWithItems(); }

    // Sets the table instance's lines to the translations of the keys and
    // the function run on yes.
    static void Fill(const zavStr &key1, const zavStr &key2, zavMenuCallback yes);
    static zavMenuCallback Callback();
    // Yes runs the stored function (or closes like no); no closes.
    static void OnButton(zavMenuObject *widget);

    zavStr line1;
    zavStr line2;
};

class zavMenuMessageBox : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuMessageBox);

public:
    zavMenuMessageBox();

    // One OK button.
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    static void Fill(const zavStr &key1, const zavStr &key2);
    // OK closes the box.
    static void OnButton(zavMenuObject *widget);

    zavStr line1;
    zavStr line2;
};
