// The credits roll: its table, the start below the screen, the scroll and
// parking above it, the one finish signal per roll, the lines drawn, and the
// cheat unlocks by difficulty.
#include "game/hud/credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/view/cinematic.h"
#include "renderer/fakeRHI.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"
#include "support/cameraFakes.h"

namespace {

// One recorded DrawBigText call. The recorder fills it by position from the call's arguments, so
// the order of the members has to stay that of the parameters.
struct DrawnText {
    std::string text;
    float x, y, scale;
    bool centre;
    uint32_t color, color2;
};

// The fake game answers from these globals and records into them. They outlive a test, so SetUp
// puts them all back before the next one.
std::vector<DrawnText> g_drawn;
int g_finished = 0;
const char *g_difficulty = nullptr;
uint8_t g_unlocks[32];
// The count handed to the roll, which a test can set below the array's 32 to see that nothing past
// it is written.
int g_unlockCount = 32;
zavFont *g_font = nullptr;

// Gameplay as the roll sees it, answering and recording through the globals.
class RecordingCreditsGame : public zavFakeCinematicGame {
public:
    void DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t c, uint32_t c2) override {
        g_drawn.push_back({text, x, y, scale, centre, c, c2});
    }
    zavFont *BigFont() override { return g_font; }
    void CreditsFinished() override { g_finished++; }
    const char *GameVariable(const char *name) override {
        // Null stands for a variable that is not set, and any other name reads as unset too.
        return std::strcmp(name, "g_difficulty") == 0 ? g_difficulty : nullptr;
    }
    uint8_t *CheatUnlocks(int &count) override {
        count = g_unlockCount;
        return g_unlocks;
    }
};

// Every printable character 16 units tall, so a text line is 16 * scale.
std::string TallFont() {
    // The font is a texture name and a block of glyph lines such as "65 0 0 8 16 0" for 'A'. All
    // glyphs share one cell of the texture, since the tests need their size and not their look.
    std::string s = "texture \"fonts/credits.tga\"\nmapchar {\n";
    for (int c = 32; c < 127; c++) {
        s += std::to_string(c) + " 0 0 8 16 0\n";
    }
    return s + "}\n";
}

class Credits : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so the fake RHI is already there when the matrix
    // stack and the render resources start.
    void SetUp() override {
        rhiMatrixStack->Init();
        renderResourcesLocal.Init();
        g_drawn.clear();
        g_finished = 0;
        g_difficulty = nullptr;
        std::memset(g_unlocks, 0, sizeof(g_unlocks));
        g_unlockCount = 32;
        g_font = nullptr;
        SetCinematicGame(&m_game);
    }
    void TearDown() override {
        // The game is unhooked first, while m_game still lives, so the roll is not left with a
        // pointer to a destroyed fixture member.
        SetCinematicGame(nullptr);
        zavFont::PurgeAll();
        renderResourcesLocal.Release();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; i++) {
            credits.Tick();
        }
    }

    FakeRHI rhi;
    RecordingCreditsGame m_game;
};

// The three expected counts add up to 384, which is the whole table: each line must match a style,
// so a line added to or taken from the table fails here.
TEST_F(Credits, TableHasThreeStylesInFixedCounts) {
    struct Style {
        float scale;
        uint32_t color;
        int expected;
        int count;
    };
    Style styles[] = {{1.2f, 0xFFFFFFFF, 56, 0}, {0.85f, 0xFFFFFF00, 145, 0}, {0.75f, 0xFFFF0000, 183, 0}};
    int empty = 0;
    for (int i = 0; i < zavCredits::NUM_LINES; i++) {
        const zavCreditLine &line = zavCredits::Line(i);
        ASSERT_NE(line.text, nullptr) << i;
        empty += line.text[0] == '\0';
        bool matched = false;
        for (Style &s : styles) {
            // The comparison is exact, so a table entry has to use the very same float value as
            // its style. A scale that is merely close counts as unknown.
            if (line.scale == s.scale) {
                EXPECT_EQ(line.color, s.color) << "line " << i << " keeps its style's colour";
                s.count++;
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << "line " << i << " has an unknown scale " << line.scale;
    }
    for (const Style &s : styles) {
        EXPECT_EQ(s.count, s.expected) << "scale " << s.scale;
    }
    // A blank line has an empty text, not a null one, and still belongs to a style and takes its
    // place in the roll.
    EXPECT_EQ(empty, 196);
    EXPECT_FLOAT_EQ(zavCredits::Line(zavCredits::NUM_LINES - 1).scale, 0.75f);
}

TEST_F(Credits, InitPutsLinesBelowTheScreen) {
    Ticks(5);
    credits.Init();
    for (int i : {0, 1, 2, 100, 383}) {
        EXPECT_FLOAT_EQ(credits.LineY(i), i * 18.0f + 240.0f) << i;
    }
    EXPECT_FALSE(credits.Finished());
    // y = 240 is not on screen yet.
    credits.Draw();
    EXPECT_TRUE(g_drawn.empty());
}

TEST_F(Credits, FirstLineShowsOnTheFirstTick) {
    credits.Init();
    credits.Tick();
    EXPECT_FLOAT_EQ(credits.LineY(0), 239.75f);
    EXPECT_FLOAT_EQ(credits.LineY(1), 257.75f);
    credits.Draw();
    ASSERT_EQ(g_drawn.size(), 1u);
    const DrawnText &d = g_drawn[0];
    const zavCreditLine &line = zavCredits::Line(0);
    EXPECT_EQ(d.text, line.text);
    EXPECT_FLOAT_EQ(d.x, 160.0f);
    EXPECT_FLOAT_EQ(d.y, 239.75f);
    EXPECT_FLOAT_EQ(d.scale, line.scale * 0.5f);
    EXPECT_TRUE(d.centre);
    EXPECT_EQ(d.color, line.color);
    EXPECT_EQ(d.color2, 0xFFFFFFFFu);
}

TEST_F(Credits, DrawRestoresTheMatrices) {
    rhiMatrixStack->LoadIdentity(RHI_MATRIX_PROJECTION);
    zavMatrix marked = rhiMatrixStack->GetMatrix(RHI_MATRIX_PROJECTION);
    // A value that an identity matrix does not hold marks the caller's projection, so a Draw that
    // merely reset the matrix would be caught as well.
    marked.m[12] = 7.0f;
    rhiMatrixStack->LoadMatrixMode(RHI_MATRIX_PROJECTION, marked);
    credits.Init();
    Ticks(30);
    credits.Draw();
    EXPECT_FALSE(g_drawn.empty());
    EXPECT_FLOAT_EQ(rhiMatrixStack->GetMatrix(RHI_MATRIX_PROJECTION).m[12], 7.0f);
}

TEST_F(Credits, LinesParkAboveTheScreenByTheirHeight) {
    MountedPak pak({{"fonts/tall.zfont", TallFont()}, {"fonts/credits.tga", SolidTGA(8, 8, 32, 255, 255, 255)}});
    g_font = zavFont::Load("tall");
    ASSERT_TRUE(g_font->IsLoaded());
    credits.Init();
    const float h0 = 16.0f * zavCredits::Line(0).scale * 0.5f;
    ASSERT_GT(h0, 0.0f);
    // Line 0 needs (240 + h0) / 0.25 ticks to pass -h0, and then stays there.
    Ticks(static_cast<int>((240.0f + h0) / 0.25f) + 10);
    EXPECT_FLOAT_EQ(credits.LineY(0), -h0);
    // Further ticks must not move a parked line.
    Ticks(3);
    EXPECT_FLOAT_EQ(credits.LineY(0), -h0);
    // A parked line is not drawn.
    g_drawn.clear();
    credits.Draw();
    for (const DrawnText &d : g_drawn) {
        EXPECT_NE(d.y, -h0);
    }
}

TEST_F(Credits, RollFinishesOnceWhenTheLastLineParks) {
    credits.Init();
    // Empty texts measure 0 without a font: the last line parks at 0 once it
    // passes below 0, after (383 * 18 + 240) / 0.25 + 1 ticks.
    const int ticks = (383 * 18 + 240) * 4 + 1;
    Ticks(ticks - 1);
    EXPECT_EQ(g_finished, 0);
    // After 28536 ticks the last line stands at exactly 0, which is not yet past the edge; the
    // next tick parks it. Steps of 0.25 from 7134 are exact in a float, so no rounding shifts the
    // count.
    EXPECT_FALSE(credits.Finished());
    credits.Tick();
    EXPECT_EQ(g_finished, 1);
    EXPECT_TRUE(credits.Finished());
    EXPECT_FLOAT_EQ(credits.LineY(383), 0.0f);
    Ticks(50);
    EXPECT_EQ(g_finished, 1) << "finishing happens once";
    // A second roll starts at the bottom again and can finish again.
    credits.Init();
    EXPECT_FLOAT_EQ(credits.LineY(383), 383 * 18.0f + 240.0f);
    Ticks(ticks);
    EXPECT_EQ(g_finished, 2);
}

TEST_F(Credits, DifficultyUnlocksCheats) {
    struct Case {
        const char *difficulty;  // null: absent
        std::vector<int> unlocked;
    };
    const Case cases[] = {
        {nullptr, {1, 8, 23}},
        {"1", {1, 8, 23}},
        {"2", {1, 2, 3}},
        {"3", {0, 1, 2, 3, 4, 8, 10, 23}},
        {"0", {}},
        {"4", {}},
        {"-1", {}},
        {"easy", {}},  // reads as 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.difficulty ? c.difficulty : "(absent)");
        // The array is cleared between the cases, or an entry set by an earlier difficulty would
        // show up in the next one.
        std::memset(g_unlocks, 0, sizeof(g_unlocks));
        g_difficulty = c.difficulty;
        // Init is what reads the difficulty and writes the unlocks, so the variable has to be set
        // before it.
        credits.Init();
        for (int i = 0; i < 32; i++) {
            const bool expected = std::find(c.unlocked.begin(), c.unlocked.end(), i) != c.unlocked.end();
            EXPECT_EQ(g_unlocks[i], expected ? 1 : 0) << "entry " << i;
        }
    }
}

TEST_F(Credits, UnlocksStayInsideTheCheatArray) {
    g_difficulty = "3";
    g_unlockCount = 9;  // entries 10 and 23 are beyond it
    credits.Init();
    // Difficulty 3 names entries 0 to 4, 8, 10 and 23. With a count of 9 the last usable entry is
    // 8, and the values not listed here are zero.
    const int expected[32] = {1, 1, 1, 1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(g_unlocks[i], expected[i]) << i;
    }
}

TEST_F(Credits, WorksWithoutGameplay) {
    zavFakeCinematicGame noGame;
    SetCinematicGame(&noGame);
    credits.Init();
    Ticks(100);
    credits.Draw();
    // A hundred ticks of 0.25 lift the line by 25, so the roll scrolls without a recording game
    // behind it.
    EXPECT_FLOAT_EQ(credits.LineY(0), 240.0f - 25.0f);
}

}  // namespace
