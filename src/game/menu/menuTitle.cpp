/*
 * Builds and draws the title menu, the pause menu and the key overview. Init creates each page's
 * widgets once, and the title and pause buttons share one static callback per page that switches
 * on the button's index, so the label order and the case order must change together. Choices
 * either move through menuStack or raise a flag in flowRequests, which is acted on later, outside
 * the callback. Each Draw lays down the panel first, then the highlight, then the items, so that
 * the text stays on top.
 */
#include "game/menu/menuTitle.h"

#include <cstdlib>

#include "core/fatal.h"
#include "framework/cmd.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/str.h"
#include "game/base/flowEvents.h"
#include "game/base/gameText.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuPage.h"
#include "game/menu/menuStack.h"
#include "platform/system.h"
#include "renderer/font.h"
#include "renderer/renderUtils.h"

ZAV_MENU_PAGE(zavMenu, zavMenuMain)
ZAV_MENU_PAGE(zavMenu, zavMenuPause)
ZAV_MENU_PAGE(zavMenu, zavMenuLevelKeys)

namespace {

// Every button is 18 units high; the callers space their rows 20 apart, which leaves a gap of 2
// between neighbours.
zavMenuObject *Button(zavMenu *menu, float x1, float y1, float x2, const char *label, zavMenuCallback callback) {
    zavMenuObject *b = zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
    b->SetRect(x1, y1, x2, y1 + 18.0f);
    b->label = label;
    b->align = 1;
    b->callback = callback;
    return b;
}

bool IsButton(const zavMenuObject *w) { return w != nullptr && w->InstanceOf(&zavMenuObjectButton::Type); }

// Clamps before the cast, because converting an out-of-range float to a byte is undefined; the
// negated test also turns a NaN into 0. A fade of 0.5 with scale 255 gives 127.5 and so 127.
uint8_t FadeByte(float fade, float scale) {
    const float v = scale * fade;
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

void QuitYes(zavMenuObject * /*button*/) { Cmd_Execute("quit"); }
// Runs only after a yes in the confirm box and merely raises the flag; the level is not torn down
// from inside a menu callback.
void RestartYes(zavMenuObject * /*button*/) { flowRequests.restart = true; }

// Only a game that runs has progress to lose.
void AskQuit() { menuStack.ShowConfirmMenu("$str_010", runState.GameState() == GS_LEVEL ? "$str_012" : "", QuitYes); }

}  // namespace

// ---------------------------------------------------------------------------
// zavMenuMain

zavMenuMain::zavMenuMain() = default;

void zavMenuMain::Init() {
    fade = 0.0f;
    // The position in this list is the index OnButton switches on. The fifth row spans 268.5 to
    // 286.5, just inside the panel's bottom at 294.5.
    static const char *const labels[5] = {"$str_096", "$str_097", "$str_089", "$str_098", "$str_099"};
    for (int i = 0; i < 5; i++) {
        Button(this, 70.0f, 188.5f + 20.0f * static_cast<float>(i), 250.0f, labels[i], OnButton);
    }
}

void zavMenuMain::OnButton(zavMenuObject *button) {
    if (button == nullptr) {
        return;
    }
    switch (button->index) {
        case 0:
            flowRequests.newGame = true;
            break;
        case 1:
            flowRequests.training = true;
            break;
        case 2:
            menuStack.ShowMenu(MENU_LOAD);
            break;
        case 3:
            menuStack.ShowMenu(MENU_OPTIONS);
            break;
        case 4:
            AskQuit();
            break;
        default:
            break;
    }
}

float zavMenuMain::FooterScale(float windowHeight) {
    // The two 16-pixel lines fit below the panel, which ends at the same
    // fraction of every window's height.
    const float room = windowHeight * (1.0f - PANEL_BOTTOM / 320.0f);
    // A window 480 high has 38.25 pixels below the panel, a ratio of about 1.2 that is capped at
    // 1; one 240 high has 19.125, so the lines shrink to about 0.6.
    const float scale = room / 32.0f;
    // The font reads a scale of 0.01 or less as full size.
    return scale >= 1.0f ? 1.0f : (scale > 0.02f ? scale : 0.02f);
}

void zavMenuMain::Draw() {
    const float w = static_cast<float>(sys->m_width);
    const float h = static_cast<float>(sys->m_height);
    // The footer is laid out in window pixels, while the panel and buttons below use 320 x 320
    // units, so the projection has to be switched between the two.
    zavRenderUtils::SetOrtho(0.0f, 0.0f, w, h);
    if (zavFont *font = zavFont::Find("confont")) {
        const uint8_t white[4] = {255, 255, 255, FadeByte(fade, 255.0f)};
        const float s = FooterScale(h);
        font->DrawString(zavMenuPage::Translated("$str_008"), w * 0.5f, h - 32.0f * s, s, true, white, white);
        font->DrawString(zavMenuPage::Translated("$str_009"), w * 0.5f, h - 16.0f * s, s, true, white, white);
    }
    zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
    DrawBevelBox(70.0f, 179.5f, 250.0f, PANEL_BOTTOM, 0, 0, 0, 150, 1.0f, false);
    // The highlight's position is computed from the selected row, so it is drawn only when the
    // selection really is a button. It starts one unit above the button, at 187.5 for the first
    // row.
    if (IsButton(zavMenuPage::SelectedWidget(*this))) {
        DrawHighlight(70.0f, 187.5f + 20.0f * static_cast<float>(selected), 180.0f, 24.0f);
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuPause

zavMenuPause::zavMenuPause() : zavImageMenu(IMAGE) {}

void zavMenuPause::Init() {
    fade = 0.0f;
    static const char *const labels[6] = {"$str_100", "$str_089", "$str_098", "$str_101", "$str_011", "$str_099"};
    for (int i = 0; i < 6; i++) {
        Button(this, 70.0f, 122.5f + 20.0f * static_cast<float>(i), 250.0f, labels[i], OnButton);
    }
    LoadImage();
}

void zavMenuPause::OnButton(zavMenuObject *button) {
    if (button == nullptr) {
        return;
    }
    switch (button->index) {
        case 0:
            // Closes a single level. When the pause menu is the only one open, that empties the
            // stack, and CloseMenu then restores the mouse and the pause state.
            menuStack.CloseMenu(false);
            break;
        case 1:
            menuStack.ShowMenu(MENU_LOAD);
            break;
        case 2:
            menuStack.ShowMenu(MENU_OPTIONS);
            break;
        case 3:
            menuStack.ShowMenu(MENU_LEVELKEYS);
            break;
        case 4:
            menuStack.ShowConfirmMenu("$str_011", "$str_012", RestartYes);
            break;
        case 5:
            AskQuit();
            break;
        default:
            break;
    }
}

void zavMenuPause::Draw() {
    zavTexture *image = Image();
    // Without an image both sizes are 0 and the panel simply starts at 108.5. An image 64 high
    // moves the top to 44.5 and is drawn from 52.5 to 116.5, leaving a margin of 8 above it.
    const float W = image != nullptr ? static_cast<float>(image->OrigWidth()) : 0.0f;
    const float H = image != nullptr ? static_cast<float>(image->OrigHeight()) : 0.0f;
    zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
    // The panel grows upwards to hold the image.
    DrawBevelBox(70.0f, 116.5f - (H + 8.0f), 250.0f, 251.5f, 0, 0, 0, 150, 1.0f, false);
    if (IsButton(zavMenuPage::SelectedWidget(*this))) {
        DrawHighlight(70.0f, 120.5f + 20.0f * static_cast<float>(selected), 180.0f, 24.0f);
    }
    if (image != nullptr) {
        zavTexture::Bind(image);
        zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, 160.0f - W * 0.5f, 116.5f - H, W, H, 255, 255, 255,
                                 FadeByte(fade, 255.0f));
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuLevelKeys

zavMenuLevelKeys::zavMenuLevelKeys() = default;

// The body runs before the base destructor clears the slot and before the members drop their
// references, so Id() and the images are still valid here. Only the page holding the table's slot
// hands its images to KeepAtExit.
zavMenuLevelKeys::~zavMenuLevelKeys() {
    if (Id() == MENU_LEVELKEYS) {
        for (zavArray<levelKeyIcon> &set : m_iconSets) {
            for (levelKeyIcon &icon : set) {
                KeepAtExit(icon.image);
            }
        }
        KeepAtExit(m_pieceImage);
    }
}

// Draw copes with the result: empty rows show no key icons and a null piece image leaves out the
// piece column.
void zavMenuLevelKeys::ReleaseImages() {
    for (zavArray<levelKeyIcon> &set : m_iconSets) {
        set.Reset();
    }
    m_pieceImage = nullptr;
}

// Works in two steps: a block per level lists icon names, and each name leads to a block with the
// picture, bit and hub. A missing level block or list leaves that row empty without stopping the
// others.
void zavMenuLevelKeys::LoadIcons(const char *fileName) {
    for (zavArray<levelKeyIcon> &set : m_iconSets) {
        set.Reset();
    }
    zavDefManager defs;
    defs.LoadFile(fileName);
    const int numHubs = static_cast<int>(hubTable.HubInfoList().Length());
    for (int s = 0; s < NUM_LEVELS; s++) {
        const zavDict *set = defs.Find(zavStr::Format("Icon_Set_%i", s + 1));
        if (set == nullptr) {
            continue;
        }
        zavArray<zavStr> names;
        if (!set->GetStringArray("icon", names)) {
            continue;
        }
        // Sized for all names before any block is looked up. A name without a block keeps its
        // default entry, with no image and hub -1, so Draw skips it and the later icons stay in
        // their columns.
        m_iconSets[s].Resize(names.Length());
        for (unsigned j = 0; j < names.Length(); j++) {
            const zavDict *block = defs.Find(names[j].c_str());
            if (block == nullptr) {
                continue;
            }
            levelKeyIcon &icon = m_iconSets[s][j];
            zavStr pic;
            block->GetString("pic", pic);
            icon.image = CacheImage(pic.c_str());
            block->GetInt("bitNum", icon.bitNum, 0);
            int hubID = 0;
            block->GetInt("hubID", hubID, 0);
            // With 4 hubs, ids 0 to 3 are kept and anything else becomes -1. A block that gives no
            // hubID counts as hub 0.
            icon.hub = hubID >= 0 && hubID < numHubs ? hubID : -1;
        }
    }
    // A manager never frees its blocks on its own (see declManager.h).
    defs.Clear();
}

void zavMenuLevelKeys::Init() {
    fade = 0.0f;
    LoadIcons(ICON_FILE);
    zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
    // Given in 320 x 320 units, though the panel is drawn in 320 x 240: there the button spans 205
    // to 218.5, inside the panel's bottom at 225.
    b->SetRect(50.0f, 820.0f / 3.0f, 270.0f, 874.0f / 3.0f);
    b->label = "$str_059";
    b->align = 1;
    b->callback = OnBack;
    m_pieceImage = CacheImage(PIECE_IMAGE);
}

void zavMenuLevelKeys::OnBack(zavMenuObject * /*button*/) { menuStack.CloseMenu(false); }

namespace {

// Half the image's size, or the stored size when that half is not above 0.
void DrawIcon(zavTexture *image, float x, float y, bool lit, float fade) {
    float w = static_cast<float>(image->OrigWidth()) * 0.5f;
    float h = static_cast<float>(image->OrigHeight()) * 0.5f;
    // Width and height fall back separately, so an image lacking just one original size still gets
    // a visible quad.
    if (!(w > 0.0f)) {
        w = static_cast<float>(image->Width());
    }
    if (!(h > 0.0f)) {
        h = static_cast<float>(image->Height());
    }
    zavTexture::Bind(image);
    if (lit) {
        zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, x, y, w, h, 255, 255, 255, FadeByte(fade, 255.0f));
    } else {
        zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, x, y, w, h, 55, 55, 255, FadeByte(fade, 200.0f));
    }
}

}  // namespace

void zavMenuLevelKeys::Draw() {
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    DrawBevelBox(50.0f, 15.0f, 270.0f, 225.0f, 0, 0, 0, 150, 1.0f, false);
    const uint32_t alpha = zavMenuPage::FadeAlpha(fade);
    const uint32_t green = alpha | 0x32FF32u;
    const uint32_t yellow = alpha | 0x32FFFFu;
    gameText.DrawBigText(zavMenuPage::Translated("$str_102"), 160.0f, 19.0f, 0.5f, true, green, yellow);

    const zavKeyValue *pieces = runState.GameVariables().Find("veskPieceFlags");
    // Bit i stands for level i + 1: a value of 5 lights the pieces of levels 1 and 3. Without the
    // variable no piece is drawn at all, while a text that is no number counts as 0 and shows them
    // all dim.
    const int pieceBits = pieces != nullptr ? std::atoi(pieces->value.c_str()) : 0;
    const zavArray<zavHubInfo> &hubs = hubTable.HubInfoList();
    for (int i = 0; i < NUM_LEVELS; i++) {
        const float rowY = 39.0f + 20.0f * static_cast<float>(i);
        gameText.DrawBigText(zavStr::Format("%i", i + 1), 82.0f, rowY, 0.5f, false, green, yellow);
        if (pieces != nullptr && m_pieceImage.Get() != nullptr) {
            DrawIcon(m_pieceImage.Get(), 110.0f, rowY, ((pieceBits >> i) & 1) != 0, fade);
        }
        for (unsigned j = 0; j < m_iconSets[i].Length(); j++) {
            const levelKeyIcon &icon = m_iconSets[i][j];
            // The hub table may have changed since Init: check the index again.
            if (icon.image.Get() == nullptr || icon.hub < 0 || icon.hub >= static_cast<int>(hubs.Length())) {
                continue;
            }
            // A bit number outside the 32-bit word is never held.
            const uint32_t bits = static_cast<uint32_t>(hubs[static_cast<unsigned>(icon.hub)].keyBits);
            // The range tests come first because shifting a 32-bit word by a negative count or by
            // 32 or more is undefined. Key bits of 6 light an icon with bit 2 and leave one with
            // bit 0 dim.
            const bool held = icon.bitNum >= 0 && icon.bitNum < 32 && ((bits >> icon.bitNum) & 1u) != 0;
            DrawIcon(icon.image.Get(), 138.0f + 20.0f * static_cast<float>(j), rowY, held, fade);
        }
    }

    // Back to the units the button's rect is stored in; the highlight is taken from that rect and
    // would land too low in the 320 x 240 projection.
    zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(*this)) {
        DrawHighlight(50.0f, w->rect.y1 - 4.0f, 220.0f, 24.0f);
    }
    DrawItems();
}
