/*
 * Draws and runs two small dialogs, one asking yes or no and one showing a message with a single
 * button. A static fill step writes the translated lines into the box found by its menu number,
 * and for the question also stores the function to run on yes. Drawing then shrinks both lines
 * together if either is too wide, and each button handler decides by widget index whether to close
 * one menu level. The stored function is shared at file level, so it has to be filled in after
 * initialisation, which clears it.
 */
#include "game/menu/menuConfirm.h"

#include <algorithm>

#include "game/base/gameText.h"
#include "game/base/translation.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "renderer/font.h"
#include "renderer/renderUtils.h"

ZAV_MENU_PAGE(zavMenu, zavMenuConfirm)
ZAV_MENU_PAGE(zavMenu, zavMenuMessageBox)

namespace {

// One function for the whole program, not one per box: each Fill replaces the last, and a null
// replaces it too.
zavMenuCallback s_confirmCallback = nullptr;

// Without a translation table the key itself is shown. The result may point into key, so it must
// not be kept longer than key lives.
const char *Translated(const zavStr &key) {
    const char *t = translation != nullptr ? translation->Translate(key.c_str()) : key.c_str();
    return t != nullptr ? t : "";
}

// The text scale factor and first line's y of a dialog: lines wider than 192
// units at scale 0.5 shrink together.
void FitLines(const zavStr &line1, const zavStr &line2, float yShift, float &f, float &y0) {
    zavFont *font = gameText.BigFont();
    // Without a font the width counts as 0, so the text keeps its full scale.
    const float w = font != nullptr
                        ? std::max(font->StringWidth(line1.c_str(), 0.5f, 0), font->StringWidth(line2.c_str(), 0.5f, 0))
                        : 0.0f;
    f = 1.0f;
    y0 = 74.0f;
    // Shrunken text also moves down, to stay centred in its panel. A width of 256 with yShift 14
    // gives f = 0.75 and y0 = 84.5.
    if (w >= 192.0f) {
        f = 192.0f / w;
        y0 = 74.0f + yShift * f;
    }
}

void DrawLines(const zavStr &line1, const zavStr &line2, float f, float y0, float fade) {
    uint8_t c1[4], c2[4];
    // Clamped first, because converting a float outside 0 to 255 to a byte is undefined. A fade of
    // 0.5 gives 127.
    const uint8_t alpha = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, 255.0f * fade)));
    zavMenuObject::SetColour(c1, 180, 180, 124, alpha);
    zavMenuObject::SetColour(c2, 77, 63, 42, alpha);
    const uint32_t top = zavMenuObject::PackColour(c1);
    const uint32_t bottom = zavMenuObject::PackColour(c2);
    gameText.DrawBigText(line1.c_str(), 160.0f, y0, 0.5f * f, true, top, bottom);
    // The line gap shrinks with the text: 18 units at full size, 13.5 at f = 0.75.
    gameText.DrawBigText(line2.c_str(), 160.0f, y0 + 18.0f * f, 0.5f * f, true, top, bottom);
}

bool SelectedIsButton(const zavMenu &menu) {
    const zavMenuObject *w = menu.Widget(menu.selected);
    return w != nullptr && w->InstanceOf(&zavMenuObjectButton::Type);
}

}  // namespace

// ---------------------------------------------------------------------------
// zavMenuConfirm

zavMenuConfirm::zavMenuConfirm() = default;

void zavMenuConfirm::Init() {
    fade = 0.0f;
    s_confirmCallback = nullptr;
    static const char *const labels[2] = {"$str_103", "$str_104"};
    // Yes must be made first: OnButton takes index 0 as yes and 1 as no.
    for (int i = 0; i < 2; i++) {
        const float y = 124.0f + 20.0f * static_cast<float>(i);
        zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
        b->SetRect(60.0f, y, 260.0f, y + 18.0f);
        b->label = labels[i];
        b->align = 1;
        b->callback = OnButton;
    }
}

void zavMenuConfirm::Show() {
    fade = 0.0f;
    selected = lastSelected = 1;
    if (NumWidgets() >= 2) {
        widgets[1]->selected = true;
    }
}

void zavMenuConfirm::Fill(const zavStr &key1, const zavStr &key2, zavMenuCallback yes) {
    if (auto *box = static_cast<zavMenuConfirm *>(zavMenu::Get(MENU_CONFIRM))) {
        box->line1 = Translated(key1);
        box->line2 = Translated(key2);
    }
    // Stored even when the box is not found, so a function from an earlier question cannot linger.
    s_confirmCallback = yes;
}

zavMenuCallback zavMenuConfirm::Callback() { return s_confirmCallback; }

void zavMenuConfirm::OnButton(zavMenuObject *widget) {
    if (widget == nullptr) {
        return;
    }
    // Yes without a function fails this test and falls through to the close below.
    if (widget->index == 0 && s_confirmCallback != nullptr) {
        s_confirmCallback(widget);
    } else if (widget->index == 0 || widget->index == 1) {
        menuStack.CloseMenu(false);
    }
}

void zavMenuConfirm::Draw() {
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    DrawRect(-320.0f, -240.0f, 640.0f, 480.0f, 0, 0, 0, 120);
    float f, y0;
    FitLines(line1, line2, 4.0f, f, y0);
    DrawBevelBox(60.0f, 70.0f, 260.0f, 117.0f, 30, 30, 30, 220, 1.0f, true);
    DrawBevelBox(60.0f, 118.0f, 260.0f, 170.0f, 30, 30, 30, 220, 1.0f, true);
    DrawLines(line1, line2, f, y0, fade);
    // The bar goes under the buttons, so it is drawn before DrawItems. It starts 2 units above the
    // row: 122 for yes, 142 for no.
    if (SelectedIsButton(*this)) {
        DrawHighlight(60.0f, 122.0f + 20.0f * static_cast<float>(selected), 200.0f, 24.0f);
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuMessageBox

zavMenuMessageBox::zavMenuMessageBox() = default;

void zavMenuMessageBox::Init() {
    fade = 0.0f;
    zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
    b->SetRect(60.0f, 144.0f, 260.0f, 162.0f);
    b->label = "$str_105";
    b->align = 1;
    b->callback = OnButton;
}

void zavMenuMessageBox::Fill(const zavStr &key1, const zavStr &key2) {
    if (auto *box = static_cast<zavMenuMessageBox *>(zavMenu::Get(MENU_MESSAGEBOX))) {
        box->line1 = Translated(key1);
        box->line2 = Translated(key2);
    }
}

void zavMenuMessageBox::OnButton(zavMenuObject *widget) {
    if (widget != nullptr && widget->index == 0) {
        menuStack.CloseMenu(false);
    }
}

void zavMenuMessageBox::Draw() {
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    DrawRect(-320.0f, -240.0f, 640.0f, 480.0f, 0, 0, 0, 120);
    float f, y0;
    // The larger shift, 14 against the confirm box's 4, suits the taller text panel, 67 units
    // against 47.
    FitLines(line1, line2, 14.0f, f, y0);
    DrawBevelBox(60.0f, 70.0f, 260.0f, 137.0f, 30, 30, 30, 220, 1.0f, true);
    DrawBevelBox(60.0f, 138.0f, 260.0f, 170.0f, 30, 30, 30, 220, 1.0f, true);
    DrawLines(line1, line2, f, y0, fade);
    if (SelectedIsButton(*this)) {
        DrawHighlight(60.0f, 142.0f + 20.0f * static_cast<float>(selected), 200.0f, 24.0f);
    }
    DrawItems();
}
