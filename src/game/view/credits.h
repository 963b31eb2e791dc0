// zavCredits: the end-of-game credits, a fixed table of text lines that
// scroll upward over a cinematic started with CINF_CREDITS. The cinematic
// initialises the roll, scrolls it each tick while the shot runs and draws it
// in the camera overlay; when the last line has left the screen the play loop
// is told (zavPlayLoop::CreditsFinished), once per roll. The lines are drawn
// in the game's big text and font.
//
//   camera.StartCinematic(CINF_CREDITS | CINF_LOCKGAME);   // calls credits.Init()
//   credits.Tick();   // from the camera's tick in state 3
//   credits.Draw();   // from the camera's overlay
//
// Lines live in a 320 x 240 virtual screen; they start just below it, 18
// units apart, and rise 0.25 units a tick. Init also unlocks cheats of the
// cheat menu by the difficulty played. Main thread only.
#pragma once

#include <cstdint>

// The cheat selection's unlock bytes (0 or 1, CHEAT_NUM_ENTRIES of them):
// the cheat menu shows and sets them, the credits roll sets some too. They
// last for the run and are never saved.
constexpr int CHEAT_NUM_ENTRIES = 26;
uint8_t *Cheat_Unlocks(int &count);

struct zavCreditLine {
    float scale;       // text scale; drawn at half of it
    uint32_t color;    // red in the low byte, alpha in the high byte
    const char *text;  // "" for a blank line
};

class zavCredits {
public:
    static constexpr int NUM_LINES = 384;
    static constexpr float LINE_SPACING = 18.0f;
    static constexpr float SCROLL_STEP = 0.25f;
    static constexpr float VIRTUAL_WIDTH = 320.0f;
    static constexpr float VIRTUAL_HEIGHT = 240.0f;

    zavCredits();

    // Every line back below the screen, a new roll, and the cheat unlocks of
    // the difficulty ("g_difficulty", 1 when absent).
    void Init();
    // Moves every line up; a line that has left the top stays parked just
    // above it. The last line parking finishes the roll.
    void Tick();
    // The lines on screen, with identity matrices pushed and popped.
    void Draw();

    bool Finished() const { return m_bFinished; }
    // Line i's vertical position (i in 0..NUM_LINES-1).
    float LineY(int i) const { return m_y[i]; }
    static const zavCreditLine &Line(int i);

    // The cheat menu's unlock bytes and their count (Cheat_Unlocks); a
    // test hands a shorter array to see the unlocks stay inside it.
    uint8_t *(*cheatUnlocks)(int &count);

private:
    float LineHeight(int i) const;

    float m_y[NUM_LINES];
    bool m_bFinished;
};

// The game's credits roll.
extern zavCredits credits;
