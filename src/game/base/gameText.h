// zavGameText: the game's text and its loading screen. It keeps the two game
// fonts (big and small), draws text in them with a drop shadow for the
// menus, the HUD and the credits, and shows the loading screen while the
// game starts. What it draws goes through its screen, the render resources
// unless a test puts in its own.
//
//   gameText.LoadFonts();
//   gameText.ShowLoadingScreen();          // held until EndLoadingScreen
//   gameText.DrawBigText("PAUSED", 160.0f, 100.0f, 1.0f, true, c1, c2);
//
// Main thread only.
//
// Not run state: the fonts and screen outlive every game run (gameRun.h).
#pragma once

#include <cstdint>

class zavFont;

// What the start-up, the statistics overlays and the game's text draw. The
// default draws through the render resources; tests put in their own.
class zavGameScreen {
public:
    virtual ~zavGameScreen() = default;
    virtual zavFont *LoadFont(const char *name);
    // Before the window: the fonts' text read and their pictures and the
    // loading picture decoded beside the window's and GL's start, for
    // LoadFont and ShowLoadingScreen to take (see decodeAhead.h).
    // EndReadAhead lets go of what was not taken.
    virtual void ReadAhead(const char *picture, const char *const *fonts, int numFonts);
    virtual void EndReadAhead();
    // Clears the frame, draws picture over a 320 x 240 screen and "LOADING"
    // in the big font, and presents it. The picture is held until
    // EndLoadingScreen.
    virtual void ShowLoadingScreen(const char *picture, zavFont *bigFont);
    virtual void EndLoadingScreen();
    virtual void DrawStatLine(const char *label, int value);
    virtual void MoveStatLine(float dy);
    // Text in a game font (big or small) with its drop shadow; nothing
    // while the font is missing.
    virtual void DrawShadowedText(bool big, zavFont *font, const char *text, float x, float y, float scale, bool centre,
                                  uint32_t colour1, uint32_t colour2);
};

class zavGameText {
public:
    zavGameText();
    zavGameText(const zavGameText &) = delete;
    zavGameText &operator=(const zavGameText &) = delete;

    // The start's fonts and loading picture read ahead, before the window.
    void ReadAhead();
    void EndReadAhead();
    // The screen's "halvosmfont" and "halvofont".
    void LoadFonts();
    zavFont *SmallFont() const { return m_pSmallFont; }
    zavFont *BigFont() const { return m_pBigFont; }
    void SetFonts(zavFont *small, zavFont *big) {
        m_pSmallFont = small;
        m_pBigFont = big;
    }
    // One of the two loading pictures (by the second of the clock, the one
    // read ahead if it was) under "LOADING" in the big font, held until
    // EndLoadingScreen.
    void ShowLoadingScreen();
    void EndLoadingScreen();

    // Text in a game font with a drop shadow at a quarter of the brightness
    // (offset 4 x scale big, 2 x scale small); colours 0xAABBGGRR. Nothing
    // while the font is missing.
    void DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1, uint32_t colour2);
    void DrawSmallText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                       uint32_t colour2);
    // The localised string of that index.
    void DrawBigTextByIndex(int index, float x, float y, float scale, bool centre, uint32_t colour1, uint32_t colour2);
    void DrawSmallTextByIndex(int index, float x, float y, float scale, bool centre, uint32_t colour1,
                              uint32_t colour2);
    // The colour of a text's shadow: red, green and blue at a quarter, alpha kept.
    static uint32_t ShadowColour(uint32_t colour);

    // Null puts back the render resources' own drawing.
    void SetScreen(zavGameScreen *screen);
    zavGameScreen &Screen() const { return *m_pScreen; }

private:
    zavFont *m_pSmallFont = nullptr;
    zavFont *m_pBigFont = nullptr;
    zavGameScreen *m_pScreen;
    // The loading picture ReadAhead chose; null when none was.
    const char *m_aheadPicture = nullptr;
};

extern zavGameText gameText;
