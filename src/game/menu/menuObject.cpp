/*
 * Draws the menu widgets and turns the menu command flags into changes of console variables, page
 * values or callbacks. The mouse tests set the selected flag, and each Tick acts on the flags from
 * menuStack only while that flag is set. Changes are written straight to the bound variable, and
 * Draw reads the state again, so the picture follows changes made elsewhere too. Text goes through
 * DrawLabel, which also records the size of what it drew; the slidebar depends on that to place
 * its bar and its hit area below the label.
 */
#include "game/menu/menuObject.h"

#include <cmath>
#include <cstring>

#include "framework/cvar.h"
#include "game/base/gameCvars.h"
#include "game/base/gameText.h"
#include "game/base/translation.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/sound/gameSound.h"
#include "platform/input.h"
#include "renderer/batchedVertices.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"

ZAV_LISTED_ABSTRACT_DECLARATION(zavObject, zavMenuObject)
ZAV_LISTED_CLASS_DECLARATION(zavMenuObject, zavMenuObjectButton)
ZAV_LISTED_CLASS_DECLARATION(zavMenuObject, zavMenuObjectSlidebar)
ZAV_LISTED_CLASS_DECLARATION(zavMenuObject, zavMenuObjectToggle)
ZAV_LISTED_CLASS_DECLARATION(zavMenuObject, zavMenuObjectCycle)

namespace {

// The test is written as a negation so that NaN gives 0 as well. Limiting first is required, since
// converting a float outside 0..255 to a byte is undefined.
uint8_t ClampByte(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(v);
}

// NaN passes through unchanged because both comparisons fail; callers that may have one must catch
// it themselves.
float Clamp(float v, float lo, float hi) {
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
}

// Gives back a string in every case, so callers can measure and draw the result without a null
// test.
const char *Translated(const char *text) {
    const char *t = translation != nullptr ? translation->Translate(text) : text;
    return t != nullptr ? t : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// zavMenuObject

zavMenuObject::zavMenuObject() = default;

void zavMenuObject::SetColour(uint8_t colour[4], uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

// Each byte is widened before the shift, as an alpha of 128 or more shifted by 24 would not fit a
// signed int. The default color1 (180, 180, 124, 255) packs to 0xFF7CB4B4.
uint32_t zavMenuObject::PackColour(const uint8_t colour[4]) {
    return static_cast<uint32_t>(colour[0]) | static_cast<uint32_t>(colour[1]) << 8 |
           static_cast<uint32_t>(colour[2]) << 16 | static_cast<uint32_t>(colour[3]) << 24;
}

float zavMenuObject::OwnerFade() const { return owner != nullptr ? owner->fade : 1.0f; }

void zavMenuObject::Sound(const char *shader) { Game_PlayShader(shader, "the menus"); }

void zavMenuObject::DrawLabel(const zavStr &text, int textAlign, bool small) {
    zavFont *font = small ? gameText.SmallFont() : gameText.BigFont();
    if (font == nullptr) {
        return;
    }
    float scale = small ? 0.75f : 0.5f;

    uint8_t colours[2][4];
    const uint8_t *source[2] = {color1, color2};
    // Greying comes before brightening, so a disabled widget still shows that it is selected. For
    // color1 (180, 180, 124) the weighted sum is 176.08, half of it gives grey 88, and selection
    // lifts that to 110. Enabled and selected, the same colour becomes (225, 225, 155). Only alpha
    // takes the owner's fade.
    for (int c = 0; c < 2; c++) {
        float rgb[3] = {static_cast<float>(source[c][0]), static_cast<float>(source[c][1]),
                        static_cast<float>(source[c][2])};
        if (disabled) {
            const float grey = Clamp((0.21f * rgb[0] + 0.72f * rgb[1] + 0.07f * rgb[2]) * 0.5f, 0.0f, 255.0f);
            rgb[0] = rgb[1] = rgb[2] = grey;
        }
        if (selected) {
            for (float &v : rgb) {
                v *= 1.25f;
            }
        }
        colours[c][0] = ClampByte(rgb[0]);
        colours[c][1] = ClampByte(rgb[1]);
        colours[c][2] = ClampByte(rgb[2]);
        colours[c][3] = ClampByte(static_cast<float>(source[c][3]) * OwnerFade());
    }

    float y = rect.y1;
    // The scale has to be final before the text is measured, because right alignment subtracts the
    // measured width. For any language but 0, big text goes from 0.5 to 0.375 and moves down 2
    // units.
    if (g_language.GetInt() != 0) {
        scale *= 0.75f;
        y += 2.0f;
    }
    const char *shown = Translated(text.c_str());
    // These keep the size of the last label drawn. A widget that draws a second text, such as a
    // toggle's "on", overwrites the size of its first.
    textWidth = font->StringWidth(shown, scale, 0);
    textHeight = font->StringHeight(shown, scale);

    float x;
    bool centre = false;
    switch (textAlign) {
        case 0:
            x = rect.x1 + 8.0f;
            if (small) {
                y += 4.0f;
            }
            break;
        case 1:
            x = rect.x1 + (rect.x2 - rect.x1) * 0.5f;
            centre = true;
            break;
        case 2:
            if (small) {
                x = rect.x2 - textWidth - 4.0f;
                y += 4.0f;
            } else {
                x = rect.x2 - textWidth - 8.0f;
            }
            break;
        // For slidebars, where x2 is a width: x1 = 33 and x2 = 254 centre the text on 160.
        case 3:
            x = rect.x1 + rect.x2 * 0.5f;
            centre = true;
            break;
        default:
            return;
    }
    const uint32_t c1 = PackColour(colours[0]);
    const uint32_t c2 = PackColour(colours[1]);
    if (small) {
        gameText.DrawSmallText(shown, x, y, scale, centre, c1, c2);
    } else {
        gameText.DrawBigText(shown, x, y, scale, centre, c1, c2);
    }
}

bool zavMenuObject::CheckMouseRect(float x, float y) {
    // The far edges are measured from x1 and y1 by absolute size, so a rectangle with x1 = 100 and
    // x2 = 60 covers 100 to 140. A miss clears selected, which lets the pointer leaving a widget
    // deselect it.
    const bool inside = rect.x1 <= x && x <= rect.x1 + std::fabs(rect.x2 - rect.x1) && rect.y1 <= y &&
                        y <= rect.y1 + std::fabs(rect.y2 - rect.y1);
    selected = inside;
    return inside;
}

// ---------------------------------------------------------------------------
// zavMenuObjectButton

void zavMenuObjectButton::Draw() { DrawLabel(label, align, smallFont); }

void zavMenuObjectButton::Tick() {
    if (!selected) {
        return;
    }
    const uint32_t flags = menuStack.MenuFlags();
    // The press is handled first and returns, so the callback does not run in a tick that carries
    // a press; it waits for the release.
    if (flags & MCF_SELECT) {
        if (disabled) {
            pressed = false;
            Sound(MENU_SOUND_DISABLED);
        } else {
            pressed = true;
        }
        return;
    }
    if (flags & MCF_SELECT_RELEASED) {
        pressed = false;
        if (disabled) {
            Sound(MENU_SOUND_DISABLED);
        } else if (callback != nullptr) {
            callback(this);
            Sound(MENU_SOUND_ACTION);
        }
    }
}

bool zavMenuObjectButton::CheckMouseSelect(float x, float y) {
    const bool inside = CheckMouseRect(x, y);
    if (!inside) {
        pressed = false;
    }
    return inside;
}

void zavMenuObjectButton::Deselect() {
    selected = false;
    pressed = false;
}

// ---------------------------------------------------------------------------
// zavMenuObjectSlidebar

zavMenuObjectSlidebar::zavMenuObjectSlidebar() {
    // The inherited 100 by 64 corner would be read here as a bar size. Zero makes FractionAt
    // return 0 until SetRect gives real dimensions.
    rect.x2 = 0.0f;
    rect.y2 = 0.0f;
}

void zavMenuObjectSlidebar::Draw() {
    DrawLabel(label, align, smallFont);
    if (cvar == nullptr) {
        return;
    }
    const float fade = OwnerFade();
    // Relies on the DrawLabel call above having set textHeight; the bar sits 8 units below the
    // label.
    const float barTop = rect.y1 + textHeight + 8.0f;
    const uint8_t alpha = ClampByte(255.0f * fade);

    zavTexture::Bind(renderResources.whiteTexture.Get());
    if (selected) {
        zavBatchedVertices::AddQuad(rect.x1 - 1.0f, barTop - 1.0f, 0.0f, rect.x2 + 2.0f, rect.y2 + 2.0f, 0, 0, 1, 1,
                                    120, 60, 18, alpha);
    } else {
        zavBatchedVertices::AddQuad(rect.x1 - 1.0f, barTop - 1.0f, 0.0f, rect.x2 + 2.0f, rect.y2 + 2.0f, 0, 0, 1, 1, 70,
                                    36, 18, alpha);
    }
    zavBatchedVertices::AddQuad(rect.x1, barTop, 0.0f, rect.x2, rect.y2, 0, 0, 1, 1, 0, 0, 0, alpha);

    const float fx = rect.x1 + 1.0f;
    const float fy = barTop + 1.0f;
    // The fill lies 1 unit inside the bar on each side, so its full length is the width less 2: a
    // bar of 254 at half its range gets a fill of 126.
    const float fw = Fraction() * (rect.x2 - 2.0f);
    const float fh = rect.y2 - 2.0f;
    const uint8_t fillAlpha = ClampByte((selected ? 224.0f : 96.0f) * fade);
    // The fill is built by hand because its left and right vertices differ in colour. The blend
    // spans the filled part, so the darker colour sits at the fill's end, wherever that is.
    if (zavBatchedVertices::HasRoom(4)) {
        // Has to be read before the vertices are added, as the triangle indices count from it.
        const int base = zavBatchedVertices::VertexCount();
        zavBatchedVertices::AddVertexRGBA(fx, fy, 0.0f, 0.0f, 0.0f, 255, 192, 128, fillAlpha);
        zavBatchedVertices::AddVertexRGBA(fx, fy + fh, 0.0f, 0.0f, 1.0f, 255, 192, 128, fillAlpha);
        zavBatchedVertices::AddVertexRGBA(fx + fw, fy, 0.0f, 1.0f, 0.0f, 160, 96, 64, fillAlpha);
        zavBatchedVertices::AddVertexRGBA(fx + fw, fy + fh, 0.0f, 1.0f, 1.0f, 160, 96, 64, fillAlpha);
        const uint16_t tl = static_cast<uint16_t>(base);
        const uint16_t bl = static_cast<uint16_t>(base + 1);
        const uint16_t tr = static_cast<uint16_t>(base + 2);
        const uint16_t br = static_cast<uint16_t>(base + 3);
        zavBatchedVertices::AddTriangle(tl, bl, tr);
        zavBatchedVertices::AddTriangle(tr, bl, br);
    }
    zavBatchedVertices::DrawTriangles();

    gameText.DrawSmallText(ShownValue().c_str(), fx + (rect.x2 - 2.0f) * 0.5f, barTop - 2.0f + rect.y2 * 0.5f, 0.5f,
                           true, PackColour(color1), PackColour(color2));
}

float zavMenuObjectSlidebar::Fraction() const {
    if (cvar == nullptr) {
        return 0.0f;
    }
    const float min = cvar->GetMin();
    const float max = cvar->GetMax();
    // An empty range is an empty bar; a value outside the range (a default
    // below the minimum, a typed value) fills no more than the bar.
    const float fraction = max > min ? (cvar->GetFloat() - min) / (max - min) : 0.0f;
    // The comparison also turns NaN into 0, which Clamp alone would let through.
    return fraction > 0.0f ? Clamp(fraction, 0.0f, 1.0f) : 0.0f;
}

zavStr zavMenuObjectSlidebar::ShownValue() const {
    // Rounded to the nearest whole number, so 0.996 already reads "100%".
    return zavStr::Format("%d%%", static_cast<int>(std::lround(Fraction() * 100.0f)));
}

float zavMenuObjectSlidebar::FractionAt(float x) const {
    // The fill starts 1 unit inside the bar's left end and is 2 units
    // shorter than the bar.
    const float left = rect.x1 + 1.0f;
    // With x1 = 33 and x2 = 254 the fill starts at 34 and is 252 wide: x up to 37 gives 0, x from
    // 283 gives 1, and x = 160 gives 126 / 252 = 0.5.
    const float width = rect.x2 - 2.0f;
    if (!(width > 0.0f)) {
        return 0.0f;
    }
    if (x <= left + SNAP) {
        return 0.0f;
    }
    if (x >= left + width - SNAP) {
        return 1.0f;
    }
    return Clamp((x - left) / width, 0.0f, 1.0f);
}

// Tests the bar, not the label. The height comes from the last draw, so the area is right only
// once the label has been drawn. Sideways it runs from x1 - 2 to x1 + x2 + 1, reaching past both
// ends of the fill so that they are easy to hit; vertically it covers just the rows of the fill.
bool zavMenuObjectSlidebar::CheckMouseSelect(float x, float y) {
    const float left = rect.x1 - 2.0f;
    const float top = rect.y1 + textHeight + 9.0f;
    const bool inside = left <= x && x <= left + rect.x2 + 3.0f && top <= y && y <= top + rect.y2 - 2.0f;
    selected = inside;
    return inside;
}

void zavMenuObjectSlidebar::Tick() {
    if (!selected || cvar == nullptr) {
        return;
    }
    const uint32_t flags = menuStack.MenuFlags();
    const float min = cvar->GetMin();
    const float max = cvar->GetMax();
    // The step is in the variable's own units, not a share of its range. Clamping makes the last
    // step shorter: 0.95 + 0.1 stops at a maximum of 1. It also brings a value from outside the
    // range back to the nearer limit.
    if (flags & MCF_LEFT) {
        cvar->Set(zavStr::Format("%f", Clamp(cvar->GetFloat() - step, min, max)));
    }
    if (flags & MCF_RIGHT) {
        cvar->Set(zavStr::Format("%f", Clamp(cvar->GetFloat() + step, min, max)));
    }
    // Set where the pointer is only while it is drawn: Enter leaves the value.
    if ((flags & MCF_SELECT) && zavMenu::CursorShown()) {
        float mx = static_cast<float>(inputSys != nullptr ? inputSys->mouseX : 0);
        float my = static_cast<float>(inputSys != nullptr ? inputSys->mouseY : 0);
        // Converts mx and my in place; FractionAt expects menu units, not the raw mouse position.
        zavRenderUtils::VirtualToScreenRect(mx, my);
        const float t = FractionAt(mx);
        // The top end exactly: min + (max - min) may round below max.
        cvar->Set(zavStr::Format("%f", t >= 1.0f ? max : min + (max - min) * t));
    }
}

// ---------------------------------------------------------------------------
// zavMenuObjectToggle

zavMenuObjectToggle::zavMenuObjectToggle() { align = 0; }

void zavMenuObjectToggle::Draw() {
    DrawLabel(label, align, smallFont);
    // A toggle bound to nothing shows its label alone, since it has no state to report.
    if (cvar != nullptr || value != nullptr) {
        DrawLabel(zavStr(Value() ? "on" : "off"), 2, false);
    }
}

bool zavMenuObjectToggle::CheckMouseSelect(float x, float y) { return CheckMouseRect(x, y); }

// A cvar takes precedence: when both are set, the page's bool is neither read here nor written by
// SetValue.
bool zavMenuObjectToggle::Value() const {
    if (cvar != nullptr) {
        return cvar->GetBool();
    }
    return value != nullptr && *value;
}

// The callback belongs to the page value only. A toggle over a cvar changes it without calling
// back, so a page that must react to a change has to use value.
void zavMenuObjectToggle::SetValue(bool on) {
    if (cvar != nullptr) {
        cvar->Set(zavStr::Format("%i", on ? 1 : 0));
    } else if (value != nullptr) {
        *value = on;
        if (callback != nullptr) {
            callback(this);
        }
    }
}

void zavMenuObjectToggle::Tick() {
    if (!selected) {
        return;
    }
    const bool bound = cvar != nullptr || value != nullptr;
    const uint32_t flags = menuStack.MenuFlags();
    if (flags & MCF_LEFT) {
        if (disabled) {
            Sound(MENU_SOUND_DISABLED);
            return;
        }
        // Left on a toggle that is already off does nothing and makes no sound; right on one that
        // is on behaves likewise.
        if (bound && Value()) {
            Sound(MENU_SOUND_STEP);
            SetValue(false);
        }
    }
    if (flags & MCF_RIGHT) {
        if (disabled) {
            Sound(MENU_SOUND_DISABLED);
            return;
        }
        if (bound && !Value()) {
            Sound(MENU_SOUND_STEP);
            SetValue(true);
        }
    }
    if (flags & MCF_SELECT) {
        if (disabled) {
            Sound(MENU_SOUND_DISABLED);
            return;
        }
        if (bound) {
            SetValue(!Value());
        }
        Sound(MENU_SOUND_ACTION);
    }
}

// ---------------------------------------------------------------------------
// zavMenuObjectCycle

zavMenuObjectCycle::zavMenuObjectCycle() { align = 0; }

// texts and values are parallel lists sharing one index, so both must grow together; a null
// becomes an empty string to keep them level.
void zavMenuObjectCycle::AddItem(const char *text, const char *value) {
    texts.Push(zavStr(text != nullptr ? text : ""));
    values.Push(zavStr(value != nullptr ? value : ""));
}

void zavMenuObjectCycle::Draw() {
    DrawLabel(label, align, smallFont);
    if (texts.Length() != 0 && current >= 0 && static_cast<unsigned>(current) < texts.Length()) {
        DrawLabel(texts[static_cast<unsigned>(current)], 2, false);
    }
}

bool zavMenuObjectCycle::CheckMouseSelect(float x, float y) { return CheckMouseRect(x, y); }

// Indexes without a check: current has to be inside the list, which Tick makes sure of before it
// steps.
void zavMenuObjectCycle::WriteCurrent() {
    if (cvar != nullptr) {
        cvar->Set(values[static_cast<unsigned>(current)].c_str());
    }
}

void zavMenuObjectCycle::Tick() {
    const int count = static_cast<int>(values.Length());
    if (count == 0) {
        return;
    }
    // Runs before the selection test so that an unselected cycle also follows its cvar. The match
    // is on exact text, so "1.0" does not find "1", and without a match current stays as it was.
    // The first match wins, so items over a cvar need distinct values; a step onto a duplicate
    // would jump back to the first one on the next tick.
    if (cvar != nullptr) {
        const char *value = cvar->GetString();
        for (int i = 0; i < count; i++) {
            if (std::strcmp(values[static_cast<unsigned>(i)].c_str(), value) == 0) {
                current = i;
                break;
            }
        }
    }
    if (!selected) {
        return;
    }
    // A current index set from outside the list starts over from the ends.
    if (current < 0 || current >= count) {
        current = 0;
    }
    const uint32_t flags = menuStack.MenuFlags();
    bool changed = false;
    if (flags & MCF_LEFT) {
        if (disabled) {
            Sound(MENU_SOUND_DISABLED);
            return;
        }
        // Wraps at both ends: with 4 items, left from 0 goes to 3 and right from 3 goes to 0.
        current = current - 1 < 0 ? count - 1 : current - 1;
        WriteCurrent();
        Sound(MENU_SOUND_STEP);
        changed = true;
    }
    if (flags & MCF_RIGHT) {
        if (disabled) {
            Sound(MENU_SOUND_DISABLED);
            return;
        }
        current = current + 1 >= count ? 0 : current + 1;
        WriteCurrent();
        Sound(MENU_SOUND_STEP);
        changed = true;
    }
    if (flags & MCF_SELECT) {
        if (disabled) {
            Sound(MENU_SOUND_DISABLED);
            return;
        }
        current = current + 1 >= count ? 0 : current + 1;
        WriteCurrent();
        Sound(MENU_SOUND_ACTION);
        // Runs after WriteCurrent, so the callback sees the new value in the cvar. The return
        // keeps it to one call when a step came in the same tick.
        if (callback != nullptr) {
            callback(this);
        }
        return;
    }
    if (changed && callback != nullptr) {
        callback(this);
    }
}
