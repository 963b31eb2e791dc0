// A menu page's widgets checked against a table the test writes from the
// page as a player sees it: each widget's class, label, rectangle, alignment,
// the cvar it sets (if any) and the page's idle and selected colours. And
// stand-ins for the variables a page binds, made where a test links without
// the code that registers them, and put back to their defaults each test.
//
//   MakeMissingCvars(CVARS);   // in SetUpTestSuite, before InitMenus()
//   ResetCvars(CVARS);         // in SetUp
//
//   ExpectWidgets(zavMenu::Get(MENU_AUDIO), {
//       {"zavMenuObjectSlidebar", "Volume", 10, 20, 300, 36, "s_volume", 0},
//   });
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"

struct CvarCase {
    const char *name, *value;
    uint32_t flags;
    float min, max;
};

template <size_t N>
void MakeMissingCvars(const CvarCase (&cases)[N]) {
    for (const CvarCase &c : cases) {
        if (Cvar_Find(c.name) == nullptr)
            zavCvar::Create(c.name, c.value, c.flags, "", c.min, c.max);
    }
}

template <size_t N>
void ResetCvars(const CvarCase (&cases)[N]) {
    for (const CvarCase &c : cases)
        Cvar_Find(c.name)->Set(c.value);
}

struct WidgetCase {
    const char *cls;
    const char *label;
    float x1, y1, x2, y2;
    const char *cvar;  // null: none
    int align;
};

// The cvar a slider, toggle or cycle sets; null for other widgets.
inline zavCvar *CvarOf(zavMenuObject *w) {
    if (auto *s = dynamic_cast<zavMenuObjectSlidebar *>(w))
        return s->cvar;
    if (auto *t = dynamic_cast<zavMenuObjectToggle *>(w))
        return t->cvar;
    if (auto *y = dynamic_cast<zavMenuObjectCycle *>(w))
        return y->cvar;
    return nullptr;
}

inline void ExpectWidgets(zavMenu *menu, const std::vector<WidgetCase> &cases) {
    ASSERT_EQ(menu->NumWidgets(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); i++) {
        const WidgetCase &c = cases[i];
        SCOPED_TRACE(std::to_string(i) + " " + c.label);
        zavMenuObject *w = menu->Widget(static_cast<int>(i));
        EXPECT_STREQ(w->GetInfo()->GetName(), c.cls);
        EXPECT_STREQ(w->label.c_str(), c.label);
        EXPECT_NEAR(w->rect.x1, c.x1, 1e-3f);
        EXPECT_NEAR(w->rect.y1, c.y1, 1e-3f);
        EXPECT_NEAR(w->rect.x2, c.x2, 1e-3f);
        EXPECT_NEAR(w->rect.y2, c.y2, 1e-3f);
        EXPECT_EQ(w->align, c.align);
        zavCvar *cv = CvarOf(w);
        if (c.cvar != nullptr) {
            ASSERT_NE(cv, nullptr);
            EXPECT_STREQ(cv->GetName(), c.cvar);
        } else {
            EXPECT_EQ(cv, nullptr);
        }
        // Buttons keep their own colours; every other widget the page's.
        if (!w->InstanceOf(&zavMenuObjectButton::Type)) {
            EXPECT_EQ(zavMenuObject::PackColour(w->color1), 0xFFC8C8C8u);
            EXPECT_EQ(zavMenuObject::PackColour(w->color2), 0xFF646464u);
        }
    }
}
