// A test's own menu in a slot of the menu table for as long as it lives; the
// table's page goes back in after.
//
//   RecordingMenu pause;
//   zavMenuStandIn standIn(MENU_PAUSE, pause);   // zavMenu::Get(MENU_PAUSE) == &pause
#pragma once

#include "game/menu/menu.h"

class zavMenuStandIn {
public:
    zavMenuStandIn(int id, zavMenu &menu) : m_id(id) { zavMenu::SetEntry(id, &menu); }
    ~zavMenuStandIn() {
        zavMenu::SetEntry(m_id, nullptr);
        zavMenu::FillTable();
    }
    zavMenuStandIn(const zavMenuStandIn &) = delete;
    zavMenuStandIn &operator=(const zavMenuStandIn &) = delete;

private:
    int m_id;
};
