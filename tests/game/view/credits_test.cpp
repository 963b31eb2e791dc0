// The credits roll: its table, the start below the screen, the scroll and
// parking above it, the one finish signal per roll, the lines drawn, and the
// cheat unlocks by difficulty. The roll runs on the game object (its big
// font, text and variables), the play loop and the cheat menu.
#include "game/view/credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/base/gameText.h"
#include "game/base/runState.h"
#include "game/flow/playLoop.h"
#include "game/gameLocal.h"
#include "game/view/tallFont.h"
#include "renderer/fakeRHI.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"

namespace {

using zavTest::TallFont;

// A text pass of the game's big text as the render state drew it: its box,
// its character count and the colours of its top and bottom corners.
struct DrawnText {
    float x0, y0, x1, y1;
    size_t chars;
    uint32_t top, bottom;
};

uint32_t Packed(const zavBatchVertex &v) {
    return static_cast<uint32_t>(v.r) | static_cast<uint32_t>(v.g) << 8 | static_cast<uint32_t>(v.b) << 16 |
           static_cast<uint32_t>(v.a) << 24;
}

DrawnText TextOf(const FakeDraw &d) {
    DrawnText t{1e9f, 1e9f, -1e9f, -1e9f, d.vertices.size() / 4, 0, 0};
    for (const zavBatchVertex &v : d.vertices) {
        t.x0 = std::min(t.x0, v.x);
        t.y0 = std::min(t.y0, v.y);
        t.x1 = std::max(t.x1, v.x);
        t.y1 = std::max(t.y1, v.y);
    }
    if (d.vertices.size() >= 4) {
        t.top = Packed(d.vertices[0]);
        t.bottom = Packed(d.vertices[2]);
    }
    return t;
}

class Credits : public ::testing::Test {
protected:
    void SetUp() override {
        rhiMatrixStack.Init();
        renderResources.Init();
        playLoop.Init();
        m_savedSmall = gameText.SmallFont();
        m_savedBig = gameText.BigFont();
        gameText.SetFonts(m_savedSmall, nullptr);
        m_savedVariables = runState.GameVariables();
        int count = 0;
        uint8_t *unlocks = Cheat_Unlocks(count);
        m_savedUnlocks.assign(unlocks, unlocks + count);
        std::fill(unlocks, unlocks + count, 0);
    }
    void TearDown() override {
        credits.cheatUnlocks = Cheat_Unlocks;
        int count = 0;
        std::copy(m_savedUnlocks.begin(), m_savedUnlocks.end(), Cheat_Unlocks(count));
        runState.GameVariables() = m_savedVariables;
        gameText.SetFonts(m_savedSmall, m_savedBig);
        playLoop.Init();
        zavFont::PurgeAll();
        renderResources.Release();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; i++) {
            credits.Tick();
            playLoop.TakeRequests();
        }
    }
    // The game's "g_difficulty", absent when null.
    void SetDifficulty(const char *value) {
        runState.GameVariables() = m_savedVariables;
        if (value != nullptr) {
            runState.GameVariables().Add("g_difficulty", value);
        }
    }
    // The game's big font, 16 units a line at scale 1.
    void UseTallFont() {
        m_pak = std::make_unique<MountedPak>(std::vector<zipItem>{
            {"fonts/tall.zfont", TallFont()}, {"fonts/credits.tga", SolidTGA(8, 8, 32, 255, 255, 255)}});
        zavFont *font = zavFont::Load("tall");
        ASSERT_TRUE(font->IsLoaded());
        gameText.SetFonts(m_savedSmall, font);
    }
    // The text passes drawn, shadow and text for each line.
    std::vector<DrawnText> Drawn() const {
        std::vector<DrawnText> texts;
        for (const FakeDraw &d : rhi.draws) {
            texts.push_back(TextOf(d));
        }
        return texts;
    }

    FakeRHI rhi;
    zavGameLocal &game = gameLocal;

private:
    std::unique_ptr<MountedPak> m_pak;
    zavFont *m_savedSmall = nullptr;
    zavFont *m_savedBig = nullptr;
    std::vector<uint8_t> m_savedUnlocks;
    zavDict m_savedVariables;
};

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
    EXPECT_EQ(empty, 196);
    EXPECT_FLOAT_EQ(zavCredits::Line(zavCredits::NUM_LINES - 1).scale, 0.75f);
}

TEST_F(Credits, InitPutsLinesBelowTheScreen) {
    UseTallFont();
    Ticks(5);
    credits.Init();
    for (int i : {0, 1, 2, 100, 383}) {
        EXPECT_FLOAT_EQ(credits.LineY(i), i * 18.0f + 240.0f) << i;
    }
    EXPECT_FALSE(credits.Finished());
    // y = 240 is not on screen yet.
    credits.Draw();
    EXPECT_TRUE(rhi.draws.empty());
}

// The first line in the game's big text: centred on the 320-unit screen at
// its height, at half its scale, over its drop shadow.
TEST_F(Credits, FirstLineShowsOnTheFirstTick) {
    UseTallFont();
    credits.Init();
    credits.Tick();
    EXPECT_FLOAT_EQ(credits.LineY(0), 239.75f);
    EXPECT_FLOAT_EQ(credits.LineY(1), 257.75f);
    credits.Draw();
    const std::vector<DrawnText> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u) << "shadow and text of line 0 only";
    const zavCreditLine &line = zavCredits::Line(0);
    const float scale = line.scale * 0.5f;
    const DrawnText &text = drawn[1];
    EXPECT_EQ(text.chars, std::strlen(line.text));
    // Whole pixels of the 640 x 480 window: half units of the screen.
    EXPECT_NEAR((text.x0 + text.x1) * 0.5f, 160.0f, 1.0f) << "centred";
    EXPECT_NEAR(text.y0, 239.75f, 0.5f);
    EXPECT_NEAR(text.y1 - text.y0, 16.0f * scale, 1e-3f);
    EXPECT_NEAR(text.x1 - text.x0, 8.0f * scale * static_cast<float>(text.chars), 1e-3f);
    EXPECT_EQ(text.top, line.color);
    EXPECT_EQ(text.bottom, 0xFFFFFFFFu);
    const DrawnText &shadow = drawn[0];
    EXPECT_EQ(shadow.chars, text.chars);
    EXPECT_EQ(shadow.top, zavGameText::ShadowColour(line.color));
    EXPECT_GT(shadow.x0, text.x0) << "the shadow falls right and down";
    EXPECT_GT(shadow.y0, text.y0);
}

TEST_F(Credits, DrawRestoresTheMatrices) {
    UseTallFont();
    rhiMatrixStack.LoadIdentity(RHI_MATRIX_PROJECTION);
    zavMatrix marked = rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION);
    marked.m[12] = 7.0f;
    rhiMatrixStack.LoadMatrixMode(RHI_MATRIX_PROJECTION, marked);
    credits.Init();
    Ticks(30);
    credits.Draw();
    EXPECT_FALSE(rhi.draws.empty());
    EXPECT_FLOAT_EQ(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION).m[12], 7.0f);
}

TEST_F(Credits, LinesParkAboveTheScreenByTheirHeight) {
    UseTallFont();
    credits.Init();
    const float h0 = 16.0f * zavCredits::Line(0).scale * 0.5f;
    ASSERT_GT(h0, 0.0f);
    // Line 0 needs (240 + h0) / 0.25 ticks to pass -h0, and then stays there.
    Ticks(static_cast<int>((240.0f + h0) / 0.25f) + 10);
    EXPECT_FLOAT_EQ(credits.LineY(0), -h0);
    Ticks(3);
    EXPECT_FLOAT_EQ(credits.LineY(0), -h0);
    // A parked line is not drawn: nothing reaches above the screen's top.
    rhi.draws.clear();
    credits.Draw();
    ASSERT_FALSE(rhi.draws.empty());
    for (const DrawnText &d : Drawn()) {
        EXPECT_GT(d.y1, 0.0f);
    }
}

TEST_F(Credits, RollFinishesOnceWhenTheLastLineParks) {
    credits.Init();
    // Empty texts measure 0 without a font: the last line parks at 0 once it
    // passes below 0, after (383 * 18 + 240) / 0.25 + 1 ticks.
    const int ticks = (383 * 18 + 240) * 4 + 1;
    Ticks(ticks - 1);
    EXPECT_FALSE(playLoop.CreditsDone());
    EXPECT_FALSE(credits.Finished());
    credits.Tick();
    playLoop.TakeRequests();
    EXPECT_TRUE(playLoop.CreditsDone()) << "the play loop is told";
    EXPECT_TRUE(credits.Finished());
    EXPECT_FLOAT_EQ(credits.LineY(383), 0.0f);
    // The loop takes the finish (its own restart forgets it); the parked roll
    // does not tell it again.
    playLoop.Init();
    Ticks(50);
    EXPECT_FALSE(playLoop.CreditsDone()) << "finishing happens once";
    // A second roll starts at the bottom again and can finish again.
    credits.Init();
    EXPECT_FLOAT_EQ(credits.LineY(383), 383 * 18.0f + 240.0f);
    Ticks(ticks);
    EXPECT_TRUE(playLoop.CreditsDone());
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
    int count = 0;
    uint8_t *unlocks = Cheat_Unlocks(count);
    ASSERT_EQ(count, CHEAT_NUM_ENTRIES);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.difficulty ? c.difficulty : "(absent)");
        std::fill(unlocks, unlocks + count, 0);
        SetDifficulty(c.difficulty);
        credits.Init();
        for (int i = 0; i < count; i++) {
            const bool expected = std::find(c.unlocked.begin(), c.unlocked.end(), i) != c.unlocked.end();
            EXPECT_EQ(unlocks[i], expected ? 1 : 0) << "entry " << i;
        }
    }
}

// The cheat menu's array is longer than any entry the roll unlocks; a
// shorter one handed to the roll shows the entries beyond it stay untouched.
uint8_t g_shortUnlocks[32];
uint8_t *NineUnlocks(int &count) {
    count = 9;  // entries 10 and 23 are beyond it
    return g_shortUnlocks;
}

TEST_F(Credits, UnlocksStayInsideTheCheatArray) {
    std::memset(g_shortUnlocks, 0, sizeof(g_shortUnlocks));
    credits.cheatUnlocks = NineUnlocks;
    SetDifficulty("3");
    credits.Init();
    const int expected[32] = {1, 1, 1, 1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(g_shortUnlocks[i], expected[i]) << i;
    }
}

// No font loaded and no level: the roll scrolls and draws nothing.
TEST_F(Credits, WorksWithoutAFont) {
    credits.Init();
    Ticks(100);
    credits.Draw();
    EXPECT_TRUE(rhi.draws.empty());
    EXPECT_FLOAT_EQ(credits.LineY(0), 240.0f - 25.0f);
}

}  // namespace
