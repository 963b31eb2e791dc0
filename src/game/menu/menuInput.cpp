/*
 * Builds and draws three input settings pages: a hub of four buttons, a mouse page and a joystick
 * page. Each Init creates its widgets in a fixed order, which matters because the button callbacks
 * tell widgets apart by index alone. The hub's callback opens further pages on menuStack, and the
 * back buttons close their page through it. The Draw methods share one routine fed by a constant
 * layout record, so panels and highlight are laid out in the record while widget positions are set
 * in Init.
 */
#include "game/menu/menuInput.h"

#include "framework/cvar.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuPage.h"
#include "game/menu/menuStack.h"
#include "renderer/renderUtils.h"

ZAV_MENU_PAGE(zavMenu, zavMenuInput)
ZAV_MENU_PAGE(zavMenu, zavMenuMouse)
ZAV_MENU_PAGE(zavMenu, zavMenuJoyStick)

namespace {

void SettingColours(zavMenuObject *w) {
    zavMenuObject::SetColour(w->color1, 200, 200, 200, 255);
    zavMenuObject::SetColour(w->color2, 100, 100, 100, 255);
}

zavMenuObject *Button(zavMenu *menu, float x1, float y1, float x2, float y2, const char *label,
                      zavMenuCallback callback) {
    zavMenuObject *b = zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
    b->SetRect(x1, y1, x2, y2);
    b->label = label;
    b->align = 1;
    b->callback = callback;
    return b;
}

// The rectangle here is not two corners: its third and fourth values are the bar's width and
// height (16). Alignment 3 goes with that, centring the label on x + length / 2, the middle of the
// bar; alignment 1 would take the length for a right edge.
void Slidebar(zavMenu *menu, float x, float y, float length, const char *label, const char *cvar) {
    auto *s = static_cast<zavMenuObjectSlidebar *>(zavMenu::AllocateMenuObject("zavMenuObjectSlidebar", menu));
    s->SetRect(x, y, length, 16.0f);
    s->label = label;
    s->align = 3;
    SettingColours(s);
    s->cvar = Cvar_Find(cvar);
}

zavMenuObjectToggle *Toggle(zavMenu *menu, float x1, float y1, float x2, float y2, const char *label,
                            const char *cvar) {
    auto *t = static_cast<zavMenuObjectToggle *>(zavMenu::AllocateMenuObject("zavMenuObjectToggle", menu));
    t->SetRect(x1, y1, x2, y2);
    t->label = label;
    SettingColours(t);
    t->cvar = Cvar_Find(cvar);
    return t;
}

// The frame, title and highlight of every input page.
struct pageFrame_s {
    const char *title;
    float titleBox[4];
    float titleY;
    float listBox[4];
    float space;
    float barX, barWidth;
};

const pageFrame_s INPUT_FRAME = {"$str_052", {80, 66, 240, 94}, 72, {80, 96, 240, 176}, 320, 80, 160};
const pageFrame_s MOUSE_FRAME = {"$str_034", {25, 26, 295, 54}, 32, {25, 56, 295, 216}, 320, 25, 270};
const pageFrame_s JOYSTICK_FRAME = {"$str_035", {40, 18, 280, 46}, 24, {40, 48, 280, 224}, 448, 56, 336};

// Two coordinate spaces are used in turn. The panels and title are placed in 320 by 240, the
// highlight and widgets in a square space of f.space units, so widget heights need scaling to
// compare with a panel: the hub's first button at 138.67 of 320 lies at 104 of 240, 8 below the
// list panel's top.
void DrawPage(zavMenu &menu, const pageFrame_s &f) {
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    menu.DrawBevelBox(f.titleBox[0], f.titleBox[1], f.titleBox[2], f.titleBox[3], 0, 0, 0, 220, 1.0f, false);
    zavMenuPage::DrawTitle(f.title, 160.0f, f.titleY, 0.5f, menu.fade);
    menu.DrawBevelBox(f.listBox[0], f.listBox[1], f.listBox[2], f.listBox[3], 0, 0, 0, 200, 1.0f, false);
    // Must come before the highlight and the items, whose coordinates are in this space.
    zavRenderUtils::SetOrtho2D(false, f.space, f.space);
    // The highlight goes down before the items so that the labels are drawn over it. It runs from
    // 4 units above the widget's top to 20 below, which covers an 18 unit high row with a margin
    // on both sides.
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(menu)) {
        menu.DrawHighlight(f.barX, w->rect.y1 - 4.0f, f.barWidth, 24.0f);
    }
    menu.DrawItems();
}

}  // namespace

// ---------------------------------------------------------------------------
// zavMenuInput

zavMenuInput::zavMenuInput() = default;

void zavMenuInput::Init() {
    fade = 0.0f;
    static const char *const labels[4] = {"$str_033", "$str_034", "$str_035", "$str_026"};
    for (int i = 0; i < 4; i++) {
        // Rows are 20 units apart and 18 high, leaving a gap of 2: the last one spans 198.67 to
        // 216.67.
        const float y = 138.66667f + 20.0f * static_cast<float>(i);
        Button(this, 80.0f, y, 240.0f, y + 18.0f, labels[i], OnButton);
    }
}

void zavMenuInput::OnButton(zavMenuObject *button) {
    if (button == nullptr) {
        return;
    }
    // The cases follow the order of labels in Init; moving a label there means moving its case
    // here.
    switch (button->index) {
        case 0:
            menuStack.ShowMenu(MENU_BINDINGS);
            break;
        case 1:
            menuStack.ShowMenu(MENU_MOUSE);
            break;
        case 2:
            menuStack.ShowMenu(MENU_JOYSTICK);
            break;
        case 3:
            menuStack.CloseMenu(false);
            break;
        default:
            break;
    }
}

void zavMenuInput::Draw() { DrawPage(*this, INPUT_FRAME); }

// ---------------------------------------------------------------------------
// zavMenuMouse

zavMenuMouse::zavMenuMouse() = default;

void zavMenuMouse::Init() {
    fade = 0.0f;
    Slidebar(this, 33.0f, 85.333336f, 254.0f, "$str_044", "cl_msensitivityx");
    Slidebar(this, 33.0f, 133.33334f, 254.0f, "$str_045", "cl_msensitivityy");
    Toggle(this, 25.0f, 181.33334f, 295.0f, 199.33334f, "$str_046", "cl_mlookinvert");
    auto *c = static_cast<zavMenuObjectCycle *>(AllocateMenuObject("zavMenuObjectCycle", this));
    c->SetRect(25.0f, 201.33334f, 295.0f, 219.33334f);
    c->label = "$str_047";
    SettingColours(c);
    c->cvar = Cvar_Find("cl_mousesmooth");
    // The cycle finds its current item by comparing these value strings with the cvar's text, so
    // they have to be spelt as the cvar holds them.
    c->AddItem("1", "1");
    c->AddItem("2", "2");
    c->AddItem("3", "3");
    c->AddItem("4", "4");
    Button(this, 25.0f, 261.33334f, 295.0f, 279.33334f, "$str_026", OnBack);
}

void zavMenuMouse::OnBack(zavMenuObject *button) {
    // Init makes two slidebars (0, 1), the toggle (2), the cycle (3) and then this button, hence
    // 4. A widget added before it shifts the number.
    if (button != nullptr && button->index == 4) {
        menuStack.CloseMenu(false);
    }
}

void zavMenuMouse::Draw() { DrawPage(*this, MOUSE_FRAME); }

// ---------------------------------------------------------------------------
// zavMenuJoyStick

zavMenuJoyStick::zavMenuJoyStick() = default;

void zavMenuJoyStick::Init() {
    fade = 0.0f;
    static const char *const labels[4] = {"$str_048", "$str_049", "$str_050", "$str_051"};
    static const char *const cvars[4] = {"cl_joylooksensitivity_x", "cl_joylooksensitivity_y", "cl_joymovesensitivity",
                                         "cl_joystickthreshold"};
    for (int i = 0; i < 4; i++) {
        // A slidebar needs room for its label and the bar below it, so the rows are 48 apart:
        // 104.53, 152.53, 200.53 and 248.53 in the 448 unit space.
        Slidebar(this, 67.2f, 104.53333f + 48.0f * static_cast<float>(i), 313.6f, labels[i], cvars[i]);
    }
    Toggle(this, 56.0f, 316.53333f, 392.0f, 334.53333f, "invert look", "cvarJoyInvertLook");
    Button(this, 56.0f, 380.8f, 392.0f, 398.8f, "$str_026", OnBack);
}

void zavMenuJoyStick::OnBack(zavMenuObject *button) {
    // Four slidebars take 0 to 3 and the toggle 4, which leaves 5 for the back button.
    if (button != nullptr && button->index == 5) {
        menuStack.CloseMenu(false);
    }
}

void zavMenuJoyStick::Draw() { DrawPage(*this, JOYSTICK_FRAME); }
