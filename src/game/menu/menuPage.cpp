/*
 * Gives the menu pages one way to fade, translate and colour their text and to find the selected
 * widget.
 */
#include "game/menu/menuPage.h"

#include "game/base/gameText.h"
#include "game/base/translation.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"

namespace zavMenuPage {

uint32_t FadeAlpha(float fade) {
    float a = fade * 255.0f;
    // Written as a negated test so that NaN also becomes 0. Clamping must precede the cast, which
    // is undefined for values out of range. A fade of 0.5 gives 127.5, then 127, then 0x7F000000.
    if (!(a > 0.0f)) {
        a = 0.0f;
    } else if (a > 255.0f) {
        a = 255.0f;
    }
    return static_cast<uint32_t>(a) << 24;
}

const char *Translated(const char *text) {
    if (text == nullptr) {
        return "";
    }
    // Without a translation object the text is shown as it stands.
    const char *t = translation != nullptr ? translation->Translate(text) : text;
    return t != nullptr ? t : "";
}

void DrawTitle(const char *text, float x, float y, float scale, float fade) {
    const uint32_t alpha = FadeAlpha(fade);
    gameText.DrawBigText(Translated(text), x, y, scale, true, alpha | 0x32FF32u, alpha | 0x32FFFFu);
}

void SetSettingsColours(zavMenuObject *widget) {
    zavMenuObject::SetColour(widget->color1, 200, 200, 200, 255);
    zavMenuObject::SetColour(widget->color2, 100, 100, 100, 255);
}

zavMenuObject *SelectedWidget(const zavMenu &menu) { return menu.Widget(menu.selected); }

}  // namespace zavMenuPage
