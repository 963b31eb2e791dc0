// The game's text drawing (shadowed, in the big and small fonts), its fonts
// and loading screen, and the default screen: the render resources.
#include "game/base/gameText.h"

#include "game/base/translation.h"
#include "math/mathlib.h"
#include "platform/system.h"
#include "renderer/decodeAhead.h"
#include "renderer/font.h"
#include "renderer/pixelGrid.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiState.h"

namespace {

// The loading screen's text colours (red in the low byte).
constexpr uint32_t LOADING_COLOUR_TOP = 0xFF7CB4B4u;
constexpr uint32_t LOADING_COLOUR_BOTTOM = 0xFF2A3F4Du;

void UnpackColour(uint32_t c, uint8_t out[4]) {
    out[0] = static_cast<uint8_t>(c & 0xFF);
    out[1] = static_cast<uint8_t>((c >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>((c >> 16) & 0xFF);
    out[3] = static_cast<uint8_t>(c >> 24);
}

// The small and the big font, in the order LoadFonts reads them.
const char *const GAME_FONTS[] = {"halvosmfont", "halvofont"};
constexpr int NUM_GAME_FONTS = 2;

// One of the two, by the second of the clock.
const char *LoadingPicture() {
    zavLocalTime now = {};
    sys->GetLocalTime(now);
    return (now.second & 1) == 0 ? "gfx/loadback.png" : "gfx/loadback2.png";
}

// The picture of the loading screen, held while Start runs.
zavRefPtr<zavTexture> s_loadingPicture;

zavGameScreen s_renderScreen;

// One pass of a shadowed text: colours packed 0xAABBGGRR.
void DrawTextPass(zavFont *font, const char *text, float x, float y, float scale, bool centre, uint32_t c1,
                  uint32_t c2) {
    uint8_t top[4];
    uint8_t bottom[4];
    UnpackColour(c1, top);
    UnpackColour(c2, bottom);
    font->DrawString(text, x, y, scale, centre, top, bottom);
}

void DrawShadowed(zavFont *font, float offset, const char *text, float x, float y, float scale, bool centre,
                  uint32_t c1, uint32_t c2) {
    if (font == nullptr || text == nullptr) {
        return;
    }
    if (centre) {
        // Centred as the font centres (a tiny scale counts as 1), so the
        // start can go to the pixel grid.
        x = zavMath::FloorFast(x - font->StringWidth(text, scale <= 0.01f ? 1.0f : scale, 0) * 0.5f);
    }
    // Each pass starts on a whole pixel: the same text looks the same on
    // every row of a list, whatever fraction of a pixel the row falls on.
    float sx = x + offset * scale;
    float sy = y + offset * scale;
    zavPixelGrid::Snap(sx, sy);
    zavPixelGrid::Snap(x, y);
    DrawTextPass(font, text, sx, sy, scale, false, zavGameText::ShadowColour(c1), zavGameText::ShadowColour(c2));
    DrawTextPass(font, text, x, y, scale, false, c1, c2);
}

}  // namespace

// --- The default screen: the render resources ---

zavFont *zavGameScreen::LoadFont(const char *name) { return zavFont::Load(name); }

void zavGameScreen::ReadAhead(const char *picture, const char *const *fonts, int numFonts) {
    zavArray<zavStr> paths;
    for (int i = 0; i < numFonts; i++) {
        zavFont::ReadAhead(fonts[i], paths);
    }
    paths.Push(zavStr(picture));
    decodeAhead.Start(paths);
}

void zavGameScreen::EndReadAhead() {
    decodeAhead.Drop();
    zavFont::DropReadAhead();
}

void zavGameScreen::ShowLoadingScreen(const char *picture, zavFont *bigFont) {
    s_loadingPicture = renderResources.CacheTexture(zavStr(picture), 1, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    rhiState->SetDepthTest(false);
    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    if (s_loadingPicture.Get() != nullptr) {
        zavRenderUtils::DrawFullscreenPic(s_loadingPicture.Get(), 0.0f, 0.0f, 1.0f, 1.0f, 255, 255, 255, 255);
    }
    if (bigFont != nullptr) {
        uint8_t top[4];
        uint8_t bottom[4];
        UnpackColour(LOADING_COLOUR_TOP, top);
        UnpackColour(LOADING_COLOUR_BOTTOM, bottom);
        bigFont->DrawString("LOADING", 160.0f, 120.0f, 0.5f, true, top, bottom);
    }
    rhiState->SwapBuffers();
    // Made while the player looks at the picture, before any map.
    renderResources.InitPrograms();
}

void zavGameScreen::EndLoadingScreen() { s_loadingPicture = nullptr; }

void zavGameScreen::DrawStatLine(const char *label, int value) { zavRenderUtils::DrawStatLine(label, ": %i", value); }

void zavGameScreen::MoveStatLine(float dy) {
    zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + dy);
}

void zavGameScreen::DrawShadowedText(bool big, zavFont *font, const char *text, float x, float y, float scale,
                                     bool centre, uint32_t colour1, uint32_t colour2) {
    DrawShadowed(font, big ? 4.0f : 2.0f, text, x, y, scale, centre, colour1, colour2);
}

// --- The game's text ---

zavGameText gameText;

zavGameText::zavGameText() : m_pScreen(&s_renderScreen) {}

void zavGameText::SetScreen(zavGameScreen *screen) { m_pScreen = screen != nullptr ? screen : &s_renderScreen; }

void zavGameText::ReadAhead() {
    m_aheadPicture = LoadingPicture();
    m_pScreen->ReadAhead(m_aheadPicture, GAME_FONTS, NUM_GAME_FONTS);
}

void zavGameText::EndReadAhead() {
    m_aheadPicture = nullptr;
    m_pScreen->EndReadAhead();
}

void zavGameText::LoadFonts() {
    m_pSmallFont = m_pScreen->LoadFont(GAME_FONTS[0]);
    m_pBigFont = m_pScreen->LoadFont(GAME_FONTS[1]);
}

void zavGameText::ShowLoadingScreen() {
    const char *picture = m_aheadPicture != nullptr ? m_aheadPicture : LoadingPicture();
    // Before its picture is read: the screen is on its way from here to its swap.
    sys->DPrintf("zavGameText::ShowLoadingScreen: %s\n", picture);
    m_pScreen->ShowLoadingScreen(picture, m_pBigFont);
}

void zavGameText::EndLoadingScreen() { m_pScreen->EndLoadingScreen(); }

uint32_t zavGameText::ShadowColour(uint32_t colour) {
    const uint32_t r = ((colour & 0xFFu) >> 2);
    const uint32_t g = (((colour >> 8) & 0xFFu) >> 2);
    const uint32_t b = (((colour >> 16) & 0xFFu) >> 2);
    return (colour & 0xFF000000u) | (b << 16) | (g << 8) | r;
}

void zavGameText::DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                              uint32_t colour2) {
    m_pScreen->DrawShadowedText(true, m_pBigFont, text, x, y, scale, centre, colour1, colour2);
}

void zavGameText::DrawSmallText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                                uint32_t colour2) {
    m_pScreen->DrawShadowedText(false, m_pSmallFont, text, x, y, scale, centre, colour1, colour2);
}

void zavGameText::DrawBigTextByIndex(int index, float x, float y, float scale, bool centre, uint32_t colour1,
                                     uint32_t colour2) {
    DrawBigText(translation->GetString(index), x, y, scale, centre, colour1, colour2);
}

void zavGameText::DrawSmallTextByIndex(int index, float x, float y, float scale, bool centre, uint32_t colour1,
                                       uint32_t colour2) {
    DrawSmallText(translation->GetString(index), x, y, scale, centre, colour1, colour2);
}
