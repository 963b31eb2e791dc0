// The heads-up display: slides, the message lines, the help box, the weapon
// wheel and the drawing of each element on a recording render state, with
// the player object's real state set by each test and the numbers and text
// the HUD drew read back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../demoWeaponSlots.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/gameDefs.h"
#include "game/base/gameText.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/flow/playLoop.h"
#include "game/gameLocal.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/sector.h"
#include "platform/achievements.h"
#include "renderer/fakeRHI.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"
#include "support/fakeAchievements.h"
#include "support/fatalCapture.h"
#include "support/gameScriptFakes.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"

namespace {

constexpr float PI = 3.14159265358979f;

// The wheel's owned weapons, as the HUD hands them over.
zavArray<bool> Owned(std::initializer_list<bool> owned) {
    zavArray<bool> out;
    for (bool b : owned) {
        out.Push(b);
    }
    return out;
}

zavArray<bool> AllOwned(unsigned count, bool owned) {
    zavArray<bool> out;
    // The flags are written after the resize, so the result does not rest on what Resize leaves in
    // new elements.
    out.Resize(count);
    for (bool &b : out) {
        b = owned;
    }
    return out;
}

// A standard vector lets the tests compare the whole map in one check and print it when it
// differs.
std::vector<int32_t> PositionMap(const zavArray<int32_t> &positionMap) {
    return {positionMap.begin(), positionMap.end()};
}

// --- A tiny RGBA PNG (the crosshair is one) ----------------------------------

void PutU32(std::string &s, uint32_t v) {
    // PNG stores its integers with the high byte first, so 20 is written as 00 00 00 14.
    for (int i = 3; i >= 0; i--) {
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// A PNG chunk is a length, a four letter type, the data and a checksum. The length counts the data
// alone while the checksum covers the type as well, which is why the two are joined into body
// before the crc is taken.
void Chunk(std::string &png, const char *type, const std::string &data) {
    PutU32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutU32(png, static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
}

// Builds an opaque white picture of 8 bits a channel. A 20 x 12 picture has 12 rows of 1 + 80
// bytes, so 972 bytes go into the compressor.
std::string SolidPNG(int w, int h) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    PutU32(ihdr, static_cast<uint32_t>(w));
    PutU32(ihdr, static_cast<uint32_t>(h));
    // The length is given because the string holds zero bytes, which would end it early if it were
    // read as a C string.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    Chunk(png, "IHDR", ihdr);
    std::string raw;
    for (int y = 0; y < h; y++) {
        // Each row of a PNG starts with a filter byte, and zero means that the row is stored
        // unfiltered.
        raw += '\0';
        raw += std::string(static_cast<size_t>(w) * 4, '\xff');
    }
    // compressBound gives the largest size the result can take. compress then writes the real size
    // back into the variable, and the buffer is cut to it, so no padding ends up in the chunk.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef *>(&z[0]), &size, reinterpret_cast<const Bytef *>(raw.data()),
             static_cast<uLong>(raw.size()));
    z.resize(size);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

// --- Recording ---------------------------------------------------------------

class HudRHI : public FakeRHI {
public:
    void DrawElements(bool bLines, const void *v, const void *i, int nv, int ni, int comps, int stride,
                      int indexSize) override {
        // The base class records the draw and the projection of that moment is stored beside it.
        // The two lists must grow together, because Quads pairs them by index.
        FakeRHI::DrawElements(bLines, v, i, nv, ni, comps, stride, indexSize);
        projections.push_back(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION));
    }
    void SetBlendFunc(int src, int dst) override {
        blendSrc = src;
        blendDst = dst;
    }
    std::vector<zavMatrix> projections;
    // The start value of -1 shows that the blend function has not been set yet.
    int blendSrc = -1, blendDst = -1;
};

// A rectangle read back from the recorded vertices. Quads fills it by position, so the order of
// the members matters. The projection scale tells which virtual screen it was drawn in: 2 / 320
// for the small one, 2 / 640 for the HUD's own.
struct Quad {
    float x, y, w, h;
    uint8_t r, g, b, a;
    const void *tex;
    float projScaleX;  // 2 / width of the projection
};

struct TextCall {
    std::string text;
    float x, y, scale;
    bool centre;
    uint32_t c1, c2;
};

// The game object's screen, noting the text it is asked to draw.
class TextRecordingScreen : public zavGameScreen {
public:
    void DrawShadowedText(bool, zavFont *, const char *text, float x, float y, float scale, bool centre, uint32_t c1,
                          uint32_t c2) override {
        // The font and the leading flag are dropped; the tests check the words, the place, the
        // scale and the colours.
        texts.push_back({text, x, y, scale, centre, c1, c2});
    }
    std::vector<TextCall> texts;
};

// The achievements reported.
class RecordingAchievements : public zavFakeAchievements {
public:
    bool SetAchievement(int index) override {
        unlocked.push_back(index);
        return true;
    }
    std::vector<int> unlocked;
};

// The game's scripts, counting the new games they were asked to start.
class NewGameCountingScripts : public zavFakeGameScripts {
public:
    bool CallFunction(const char *decl) override {
        // Any call is accepted, but just the exact declaration of the new game function is
        // counted, so other script calls do not disturb the count.
        newGames += std::strcmp(decl, "void newgame(void)") == 0 ? 1 : 0;
        return true;
    }
    int newGames = 0;
};

// The big font: every character 8 wide and 20 high, so a line at scale s is
// 8 s a character wide and 20 s high. The number font draws the digits.
std::string FixedFont(int first, int last, int width, int height) {
    // A glyph line reads like "48 0 0 12 16 0" for the digit 0 of the number font. The glyphs
    // share one cell of the texture, as the tests depend on the sizes alone.
    std::string text = "texture \"fonts/glyphs.tga\"\nmapchar {\n";
    for (int c = first; c <= last; c++) {
        text += std::to_string(c) + " 0 0 " + std::to_string(width) + " " + std::to_string(height) + " 0\n";
    }
    return text + "}\n";
}

const char *const PICTURES[] = {"gfx/hud/h_plaque.tga",    "gfx/hud/h_health.tga",   "gfx/hud/h_armor.tga",
                                "gfx/hud/h_lifeforce.tga", "gfx/hud/h_bar_boss.tga", "gfx/hud/h_bar2.tga",
                                "gfx/hud/h_bar_air.tga",   "gfx/hud/h_bar1.tga",     "gfx/hud/h_halvo.tga",
                                "gfx/hud/h_gameover.tga"};

class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The help's restart and the automap go through the level's rules and
        // the game's flow, which the hub manager and the play loop fill in:
        // named here, the game's top links them in, as in the program.
        const void *volatile game = &gameLocal;
        (void)game;
        // The matrix stack and the resources come up before the pak is mounted and the HUD is
        // made, and the fonts are loaded after the mount because their files live in the pak.
        rhiMatrixStack.Init();
        renderResources.Init();
        // The plaque is 43 x 20 (stored 64 x 32); the fills 100 x 8 (stored
        // 128 x 8); the rest power-of-two sizes.
        pak = std::make_unique<MountedPak>(std::initializer_list<zipItem>{
            {"gfx/hud/h_plaque.tga", SolidTGA(43, 20, 32, 255, 255, 255)},
            {"gfx/hud/h_health.tga", SolidTGA(32, 32, 32, 255, 0, 0)},
            {"gfx/hud/h_armor.tga", SolidTGA(32, 32, 32, 0, 255, 0)},
            {"gfx/hud/h_lifeforce.tga", SolidTGA(64, 64, 32, 0, 0, 255)},
            {"gfx/hud/h_bar_boss.tga", SolidTGA(256, 64, 32, 1, 2, 3)},
            {"gfx/hud/h_bar2.tga", SolidTGA(100, 8, 32, 4, 5, 6)},
            {"gfx/hud/h_bar_air.tga", SolidTGA(256, 64, 32, 7, 8, 9)},
            {"gfx/hud/h_bar1.tga", SolidTGA(100, 8, 32, 10, 11, 12)},
            {"gfx/hud/h_halvo.tga", SolidTGA(64, 32, 32, 13, 14, 15)},
            {"gfx/hud/h_gameover.tga", SolidTGA(128, 64, 32, 16, 17, 18)},
            {"gfx/crosshair.png", SolidPNG(20, 12)},
            {"gfx/ammo/shells.tga", SolidTGA(24, 16, 32, 19, 20, 21)},
            {"gfx/weapons/w0.tga", SolidTGA(64, 64, 32, 1, 1, 1)},
            {"gfx/weapons/w1.tga", SolidTGA(64, 64, 32, 2, 2, 2)},
            {"gfx/weapons/w2.tga", SolidTGA(64, 64, 32, 3, 3, 3)},
            {"gfx/weapons/w3.tga", SolidTGA(64, 64, 32, 4, 4, 4)},
            {"fonts/glyphs.tga", SolidTGA(32, 32, 32, 255, 255, 255)},
            {"fonts/hudbig.zfont", FixedFont(32, 126, 8, 20)},
            {"fonts/halvonumbers.zfont", FixedFont('0', '9', 12, 16)},
        });
        ASSERT_TRUE(pak->ok);
        hud = std::make_unique<zavHud>();
        // Full opacity and no crosshair are the base that the alpha and quad counts below rely on.
        // Tests that need other values set them for themselves.
        SetCvar("hud_opacity", "255");
        SetCvar("g_showcrosshair", "0");
        // The player at a level's start: no armour, two lives, bare hands.
        gamePlayer.SetupWeapons(0);
        PlayerFields().armor = 0;
        PlayerFields().coins = 0;
        PlayerFields().lives = 2;
        PlayerFields().currentWeapon = 0;
        // With -1 no weapon is being chosen, so a tick does not bring up the wheel by itself.
        PlayerFields().pendingWeapon = -1;
        gamePlayer.Unlock();
        gameText.SetScreen(&screen);
        gameText.SetFonts(nullptr, zavFont::Load("hudbig"));
        // The achievements and the scripts are program-wide, so the ones in place are kept here
        // and put back by TearDown.
        m_savedAchievements = socialAchievements;
        socialAchievements = &achievements;
        m_savedScripts = gameScripts.Held();
        gameScripts.Install(&scripts);
        // The pulse of the wheel's front icon follows the session's ticks, so they start from a
        // known value.
        session.m_ticks = 0;
    }
    void TearDown() override {
        // The HUD goes first, while the pawn, the screen and the textures it may still refer to
        // exist.
        hud.reset();
        // The help box lives outside the HUD object and survives its destruction, so it is
        // replaced by an empty one here. Otherwise an end-game box would block the help of the
        // next test.
        HudHelpBox() = zavHudHelpBox();
        levelPawn.Set(nullptr);
        gamePlayer.SetupWeapons(0);
        PlayerFields().lives = 0;
        gamePlayer.Unlock();
        gameScripts.Install(m_savedScripts);
        socialAchievements = m_savedAchievements;
        gameText.SetFonts(nullptr, nullptr);
        gameText.SetScreen(nullptr);
        runState.SetPendingState(0);
        runState.GameVariables().Empty();
        // The definitions are emptied and the tables built from them are rebuilt, so that neither
        // the definitions nor the tables carry over into the next test.
        gameDefs.MapDefs().Clear();
        hubTable.Build();
        gameDefs.WeaponDefs().Clear();
        gameDefs.AmmoDefs().Clear();
        gameDefs.BuildAmmoTable();
        zavFont::PurgeAll();
        renderResources.Release();
        SetCvar("hud_opacity", "255");
        SetCvar("g_showcrosshair", "0");
    }

    // An ASSERT leaves this helper and not the calling test: a missing variable marks the test as
    // failed, but its body goes on.
    static void SetCvar(const char *name, const char *value) {
        zavCvar *cv = Cvar_Find(name);
        ASSERT_NE(cv, nullptr) << name;
        cv->Set(value);
    }

    // Feeds a definition text through the real parser, as if it had been read from the named file.
    // The buffer has one byte more than the text for the closing zero, while the parser is told
    // the length without it. The lexer must stay open until Parse has returned.
    template <typename Defs>
    static void ParseDefs(Defs &defs, const char *file, const std::string &text) {
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.data(), text.size() + 1);
        zavLexer *lex = zavParser::OpenBuffer(file, buf, static_cast<int>(text.size()));
        defs.Parse(lex);
        zavParser::Close();
    }
    static void ParseWeapons(const std::string &text) { ParseDefs(gameDefs.WeaponDefs(), "defs/weaponInfo.txt", text); }
    // The player holds count weapons of these definitions, their ammunition
    // of the ammunition definitions.
    static void Arm(const std::string &ammo, const std::string &weapons, int count) {
        // The steps build on each other: the ammunition table is made from the parsed ammunition
        // definitions, and the player's weapons are set up last, when both kinds of definitions
        // are in place.
        ParseDefs(gameDefs.AmmoDefs(), "defs/ammoInfo.txt", ammo);
        gameDefs.BuildAmmoTable();
        ParseWeapons(weapons);
        gamePlayer.SetupWeapons(count);
    }
    // The player owns the weapons flagged; the wheel's slots are as many.
    static void Own(const std::vector<bool> &owned) {
        // The player's list is set up to the right length first, since the flags are then written
        // into it by index.
        gamePlayer.SetupWeapons(static_cast<int>(owned.size()));
        for (size_t i = 0; i < owned.size(); i++) {
            PlayerFields().weaponOwned[static_cast<unsigned>(i)] = owned[i] ? 1 : 0;
        }
    }
    // The current map is the one of that id (a hub of the map definitions).
    static void EnterMap(int id) {
        // A one-map hub is defined with the wanted id, the hub table is rebuilt from it and the
        // hub is entered by its map's name. The closing check stops a wrong id from passing
        // unnoticed into the test.
        gameDefs.MapDefs().Clear();
        ParseDefs(gameDefs.MapDefs(), "defs/mapInfo.txt",
                  "hub 1 { title \"hub\" map_1 \"m.map\" mapid_1 " + std::to_string(id) + " }\n");
        hubTable.Build();
        hubTable.EnterHubOf("m.map");
        ASSERT_EQ(hubTable.CurrentMapId(), id);
    }

    // Gives the device texture, which is what a recorded draw holds, or null when no texture of
    // that name is found.
    static const void *Tex(const char *name) {
        zavTexture *t = renderResources.FindTexture(name);
        return t != nullptr ? t->RHITexture() : nullptr;
    }

    // Every quad drawn since the last call, in order.
    std::vector<Quad> Quads() {
        std::vector<Quad> out;
        for (size_t d = 0; d < rhi.draws.size(); d++) {
            const FakeDraw &draw = rhi.draws[d];
            // The batch holds four vertices a quad, of which the first and the last are opposite
            // corners, so their difference is the size. The colour is taken from the first corner.
            // An incomplete group at the end is left out.
            for (size_t v = 0; v + 3 < draw.vertices.size(); v += 4) {
                const zavBatchVertex &a = draw.vertices[v];
                const zavBatchVertex &b = draw.vertices[v + 3];
                out.push_back(
                    {a.x, a.y, b.x - a.x, b.y - a.y, a.r, a.g, a.b, a.a, draw.boundTexture, rhi.projections[d].m[0]});
            }
        }
        // Both lists are emptied together, so that the next draw and its projection start at index
        // 0 again.
        rhi.draws.clear();
        rhi.projections.clear();
        return out;
    }

    // This takes all the recorded quads, not just those of the named picture. A test that looks at
    // two pictures of one frame has to call Quads once and sort the result itself.
    std::vector<Quad> QuadsOf(const char *name) {
        std::vector<Quad> out;
        for (const Quad &q : Quads()) {
            if (q.tex == Tex(name)) {
                out.push_back(q);
            }
        }
        return out;
    }

    void DrawFrame() {
        // Whatever was drawn before is thrown away, so the checks that follow see this one frame.
        Quads();
        screen.texts.clear();
        hud->Draw();
    }

    // The number the last frame put at (x, y), or null.
    const hudNumber_s *NumberAt(float x, float y) {
        for (const hudNumber_s &n : hud->DrawnNumbers()) {
            // A small tolerance is enough, as the positions may come from an eased slide. The
            // result refers to the last frame's list, so read it before drawing another.
            if (std::fabs(n.x - x) < 0.01f && std::fabs(n.y - y) < 0.01f) {
                return &n;
            }
        }
        return nullptr;
    }

    // The device comes first and the HUD last: members are destroyed in reverse order, so the
    // device outlives all that may still refer to it.
    HudRHI rhi;
    std::unique_ptr<MountedPak> pak;
    TextRecordingScreen screen;
    RecordingAchievements achievements;
    NewGameCountingScripts scripts;
    zavPuppet pawn;
    std::unique_ptr<zavHud> hud;

private:
    zavSocialAchievements *m_savedAchievements = nullptr;
    zavGameScripts *m_savedScripts = nullptr;
};

// --- Slides --------------------------------------------------------------------

TEST_F(HudTest, InitSetsTheThreeSlides) {
    // The life force waits right of the 640 wide screen at 700, the other two left of it at -100.
    // Before a Show the slides stand at their starting points, idle and inactive.
    hud->InitWithWeapons(0);
    struct Case {
        zavHudSlide *slide;
        float fx, fy, tx, ty, move, hold;
    } cases[] = {
        {&hud->LifeForceSlide(), 700, 32, 560, 32, 20, 120},
        {&hud->LivesSlide(), -100, 32, 32, 32, 20, 120},
        {&hud->WheelSlide(), -100, 224, 64, 224, 20, 100},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.slide->fromX, c.fx);
        EXPECT_EQ(c.slide->fromY, c.fy);
        EXPECT_EQ(c.slide->toX, c.tx);
        EXPECT_EQ(c.slide->toY, c.ty);
        EXPECT_EQ(c.slide->moveTime, c.move);
        EXPECT_EQ(c.slide->holdTime, c.hold);
        EXPECT_EQ(c.slide->x, c.fx);
        EXPECT_EQ(c.slide->y, c.fy);
        EXPECT_EQ(c.slide->state, zavHudSlide::IDLE);
        EXPECT_FALSE(c.slide->active);
    }
}

// Ticks until the state changes; the number of ticks taken.
int TicksInState(zavHudSlide &s) {
    const int state = s.state;
    int n = 0;
    // The limit keeps a slide that gets stuck from hanging the test. The tick that changes the
    // state is counted.
    while (s.state == state && n < 1000) {
        s.Tick();
        n++;
    }
    return n;
}

// Follows a slide through one full cycle. It starts at -100 and has 132 units to go, so half of
// the way is -100 + 66 = -34.
TEST_F(HudTest, SlideMovesInHoldsAndMovesOut) {
    zavHudSlide s;
    s.Setup(-100, 32, 32, 32, 20, 120);
    s.Tick();  // not active: nothing
    EXPECT_EQ(s.state, zavHudSlide::IDLE);
    s.Show();
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.state, zavHudSlide::MOVING_IN);
    for (int i = 0; i < 10; i++) {
        s.Tick();
    }
    EXPECT_NEAR(s.x, -34.0f, 0.01f);  // half way: the cosine ease is at 0.5
    // The ten ticks already made are added to the count. One tick of tolerance allows for a phase
    // time that does not land exactly on its end.
    EXPECT_NEAR(TicksInState(s) + 10, 20, 1);
    EXPECT_EQ(s.state, zavHudSlide::HOLDING);
    EXPECT_NEAR(s.x, 32.0f, 0.01f);
    EXPECT_NEAR(TicksInState(s), 120, 1);
    EXPECT_EQ(s.state, zavHudSlide::MOVING_OUT);
    EXPECT_NEAR(TicksInState(s), 20, 1);
    EXPECT_EQ(s.state, zavHudSlide::IDLE);
    EXPECT_FALSE(s.active);
    // At the end the slide is back at its exact starting point with its time at zero, ready for
    // another Show.
    EXPECT_EQ(s.x, -100.0f);
    EXPECT_EQ(s.t, 0.0f);
}

// Show depends on the state: it is ignored while moving in, restarts the time while holding, and
// turns a slide that is moving out around without a jump.
TEST_F(HudTest, ShowInEachState) {
    zavHudSlide s;
    s.Setup(0, 0, 100, 0, 20, 120);
    s.Show();
    s.Tick();
    const float t = s.t;
    s.Show();  // moving in: nothing
    EXPECT_EQ(s.t, t);
    EXPECT_EQ(s.state, zavHudSlide::MOVING_IN);

    while (s.state != zavHudSlide::HOLDING) {
        s.Tick();
    }
    for (int i = 0; i < 50; i++) {
        s.Tick();
    }
    s.Show();  // holding: the hold starts again
    EXPECT_EQ(s.t, 0.0f);
    EXPECT_EQ(s.state, zavHudSlide::HOLDING);

    while (s.state != zavHudSlide::MOVING_OUT) {
        s.Tick();
    }
    for (int i = 0; i < 5; i++) {
        s.Tick();
    }
    const float outT = s.t;
    const float outX = s.x;
    s.Show();  // moving out: back in from where it is
    EXPECT_EQ(s.state, zavHudSlide::MOVING_IN);
    // The phase time is kept when the slide turns round, so the way back starts at the same point
    // of the path. The next tick moves x up again, towards 100.
    EXPECT_EQ(s.t, outT);
    s.Tick();
    EXPECT_GT(s.x, outX);
}

// With times of zero a phase has no length to divide by, yet it must still end. One tick is spent
// in each phase, so the cycle takes three ticks.
TEST_F(HudTest, SlideWithoutTimesFinishesEachPhaseAtOnce) {
    zavHudSlide s;
    s.Setup(0, 0, 10, 0, 0, 0);
    s.Show();
    s.Tick();
    EXPECT_EQ(s.state, zavHudSlide::HOLDING);
    s.Tick();
    EXPECT_EQ(s.state, zavHudSlide::MOVING_OUT);
    s.Tick();
    EXPECT_EQ(s.state, zavHudSlide::IDLE);
    EXPECT_FALSE(s.active);
}

// --- Messages -----------------------------------------------------------------

TEST_F(HudTest, MessagesTakeTheNextLineAndWrap) {
    for (int i = 0; i < 9; i++) {
        hud->AddMessage(("m" + std::to_string(i)).c_str(), 100 + i);
    }
    EXPECT_STREQ(hud->Line(0).text.c_str(), "m8");  // the ninth overwrote the oldest
    EXPECT_EQ(hud->Line(0).time, 108);
    EXPECT_STREQ(hud->Line(7).text.c_str(), "m7");
    EXPECT_EQ(hud->NextLine(), 1);
    EXPECT_EQ(hud->Line(0).state, zavHudLine::APPEARING);
    EXPECT_EQ(hud->Line(0).scale, 1.0f);
    EXPECT_EQ(hud->Line(0).alpha, 0.0f);
    hud->AddMessage(nullptr, 5);  // a missing translation shows nothing
    EXPECT_STREQ(hud->Line(1).text.c_str(), "");
}

// Takes one message through its states by ticking until each state is left, and checks how long it
// stayed and what it looked like.
TEST_F(HudTest, MessageLineCycle) {
    hud->AddMessage("hello", 3);
    int appearing = 0;
    while (hud->Line(0).state == zavHudLine::APPEARING) {
        hud->TickMessages();
        appearing++;
    }
    // Eight ticks reach 8 * 31 = 248; the ninth makes 279, which is cut to 255 and starts the
    // hold.
    EXPECT_EQ(appearing, 9);  // 31 per tick to 255
    EXPECT_EQ(hud->Line(0).alpha, 255.0f);
    // The scale comes from the alpha before it is cut, so the sine takes 279 and not 255.
    EXPECT_NEAR(hud->Line(0).scale, std::sin(279.0f * 0.006f), 1e-5f);

    int holding = 0;
    while (hud->Line(0).state == zavHudLine::HOLDING) {
        hud->TickMessages();
        holding++;
        EXPECT_EQ(hud->Line(0).scale, 1.0f);
    }
    EXPECT_EQ(holding, 3);

    float scale = 1.0f, alpha = 255.0f;
    int vanishing = 0;
    while (hud->Line(0).state == zavHudLine::VANISHING) {
        // The expected scale shrinks by an amount that depends on the alpha before this tick, so
        // the local alpha is lowered after it has been used. The first step takes off sin(0.1232)
        // / 3, about 0.041.
        const float expect = scale - std::sin(alpha / 255.0f * 0.1232f) / 3.0f;
        scale = expect < 0.02f ? 0.02f : expect;
        alpha -= 24.0f;
        hud->TickMessages();
        vanishing++;
        EXPECT_NEAR(hud->Line(0).scale, scale, 1e-5f);
    }
    // Ten steps of 24 bring the alpha from 255 to 15. There the line is freed and its alpha is set
    // to 0 instead of fading further. The shrinking adds up to about 0.24, so the floor of 0.02 is
    // not reached here.
    EXPECT_EQ(vanishing, 10);
    EXPECT_EQ(hud->Line(0).state, zavHudLine::FREE);
    EXPECT_EQ(hud->Line(0).alpha, 0.0f);
}

// Printing to a chosen line depends on what the line is doing. A line number outside 0 to 7 is
// ignored, and a message that is still appearing is not replaced.
TEST_F(HudTest, PrintLineCases) {
    struct Case {
        const char *what;
        int line;
        int stateBefore;  // -1: leave free
        bool changes;
        int stateAfter;
    } cases[] = {
        {"line 8", 8, -1, false, zavHudLine::FREE},
        {"negative line", -1, -1, false, zavHudLine::FREE},
        {"free line restarts", 3, -1, true, zavHudLine::APPEARING},
        {"appearing line is left alone", 3, zavHudLine::APPEARING, false, zavHudLine::APPEARING},
        {"holding line keeps holding", 3, zavHudLine::HOLDING, true, zavHudLine::HOLDING},
        {"vanishing line restarts", 3, zavHudLine::VANISHING, true, zavHudLine::APPEARING},
    };
    for (const Case &c : cases) {
        hud->Start();
        if (c.stateBefore >= 0) {
            // The line is brought into the wanted state by real ticks and not by writing to it, so
            // its alpha, scale and time are those of a true message.
            hud->PrintLine("old", c.line, 2);
            while (hud->Line(c.line).state != c.stateBefore) {
                hud->TickMessages();
            }
        }
        const int next = hud->NextLine();
        hud->PrintLine("new", c.line, 50);
        // A number outside the eight lines has to leave all of them and the next position
        // untouched. The loop goes on before the number could be used as an index.
        if (c.line < 0 || c.line > 7) {
            for (int i = 0; i < 8; i++) {
                EXPECT_EQ(hud->Line(i).state, zavHudLine::FREE) << c.what;
            }
            EXPECT_EQ(hud->NextLine(), next) << c.what;
            continue;
        }
        const zavHudLine &l = hud->Line(c.line);
        EXPECT_EQ(std::string(l.text.c_str()), c.changes ? "new" : "old") << c.what;
        EXPECT_EQ(l.state, c.stateAfter) << c.what;
        if (c.changes) {
            EXPECT_EQ(l.time, 50) << c.what;
            // A printed line also moves the next position to the one after it, so a later
            // AddMessage continues below.
            EXPECT_EQ(hud->NextLine(), c.line + 1) << c.what;
        }
        // A replaced text does not fade in again: the line stays fully visible, and just its time
        // is renewed, 50 falling to 49 with one tick.
        if (c.stateAfter == zavHudLine::HOLDING) {
            EXPECT_EQ(l.alpha, 255.0f) << c.what;
            hud->TickMessages();
            EXPECT_EQ(l.scale, 1.0f) << c.what;
            EXPECT_EQ(l.time, 49) << c.what;
        }
    }
}

// The line after 7 is 0, so the next position must wrap at once and not stand at 8.
TEST_F(HudTest, PrintLineOnLineSevenWrapsTheNextMessageToZero) {
    hud->PrintLine("seven", 7, 120);
    hud->AddMessage("zero", 120);
    EXPECT_STREQ(hud->Line(0).text.c_str(), "zero");
    EXPECT_EQ(hud->NextLine(), 1);
}

TEST_F(HudTest, MessagesDrawNewestFirstUntilAFreeLine) {
    hud->AddMessage("a", 100);
    hud->AddMessage("b", 100);
    hud->AddMessage("c", 100);
    for (int i = 0; i < 3; i++) {
        // Three steps of 31 give 93, still in the appearing phase, so the half-faded colours and
        // the growing scale can be checked together.
        hud->TickMessages();  // alpha 93, scale sin(93 * 0.006)
    }
    DrawFrame();
    ASSERT_EQ(screen.texts.size(), 3u);
    const char *order[] = {"c", "b", "a"};
    for (int i = 0; i < 3; i++) {
        const TextCall &t = screen.texts[i];
        EXPECT_EQ(t.text, order[i]);
        EXPECT_EQ(t.x, 320.0f);
        EXPECT_EQ(t.y, 320.0f + 20.0f * i);
        EXPECT_TRUE(t.centre);
        EXPECT_NEAR(t.scale, std::sin(93.0f * 0.006f) / 2.0f, 1e-5f);
        // The colours are packed with alpha in the top byte and red in the lowest, so 0x5D is the
        // alpha of 93 and 0x56 the red of 86.
        EXPECT_EQ(t.c1, 0x5D2F4756u);  // 86, 71, 47, alpha 93
        EXPECT_EQ(t.c2, 0x5D8AC8C8u);  // 200, 200, 138, alpha 93
    }
}

// --- Help box -----------------------------------------------------------------

TEST_F(HudTest, HelpBoxLayoutAndLifetime) {
    // Three lines remain, each worth 75 ticks, which gives 225. The longest is "three33" with 7
    // characters of 2 units, so the box is 14 + 10 wide and 3 * 7 + 10 = 31 high. It stands at x
    // 148 and y 169.
    hud->PrintHelp("one\n\nthree33\nxy\n", false);
    const zavHudHelpBox &box = HudHelpBox();
    ASSERT_EQ(box.lines.Length(), 3u);  // the empty line is dropped
    EXPECT_EQ(box.time, 225);
    EXPECT_TRUE(box.active);
    EXPECT_EQ(box.alpha, 0.0f);
    // Widths at scale 0.25: 2 units a character; lines 5 + 2 high.
    EXPECT_EQ(box.widths[1], 14.0f);
    EXPECT_EQ(box.lineHeight, 7.0f);
    EXPECT_EQ(box.width, 14.0f + 10.0f);
    EXPECT_EQ(box.height, 21.0f + 10.0f);
    EXPECT_EQ(box.x, (320.0f - 24.0f) / 2.0f);
    EXPECT_EQ(box.y, 240.0f - 31.0f - 40.0f);
    // One tick short of its time the box is still open, and the 225th tick closes it. Since this
    // is not the end-game box, no new game is asked for.
    for (int i = 0; i < 224; i++) {
        hud->TickHelp();
    }
    EXPECT_TRUE(box.active);
    hud->TickHelp();
    EXPECT_FALSE(box.active);
    EXPECT_EQ(box.time, 0);
    EXPECT_EQ(scripts.newGames, 0);
}

TEST_F(HudTest, HelpLineCounts) {
    struct Case {
        const char *text;
        unsigned lines;
    } cases[] = {
        {"one line", 1},  // no line break at all: still one line
        {"a\nb", 2},     {"\n\na\n\n", 1}, {"", 0}, {"\n", 0},
    };
    for (const Case &c : cases) {
        hud->Start();
        hud->PrintHelp(c.text, false);
        EXPECT_EQ(HudHelpBox().lines.Length(), c.lines) << c.text;
        EXPECT_EQ(HudHelpBox().time, static_cast<int>(75 * c.lines)) << c.text;
        // Even a box without lines is active at first. Its time is 0, so the first tick closes it.
        EXPECT_TRUE(HudHelpBox().active);
        hud->TickHelp();
        EXPECT_EQ(HudHelpBox().active, c.lines > 0) << c.text;
    }
    hud->Start();
    hud->PrintHelp(nullptr, false);
    EXPECT_EQ(HudHelpBox().lines.Length(), 0u);
}

// The alpha rises by a thirtieth a tick, so 15 ticks give one half and 30 give the full value.
TEST_F(HudTest, HelpBoxFadesInHoldsAndFadesOut) {
    hud->PrintHelp("a\nb", false);  // 150 ticks
    const zavHudHelpBox &box = HudHelpBox();
    for (int i = 0; i < 15; i++) {
        hud->TickHelp();
    }
    EXPECT_NEAR(box.alpha, 0.5f, 1e-4f);
    for (int i = 0; i < 15; i++) {
        hud->TickHelp();
    }
    EXPECT_NEAR(box.alpha, 1.0f, 1e-4f);
    // The loop stops with 37 ticks left and the alpha still full. Thirty more ticks fade it to
    // nothing, and the box stays active, though invisible, for the last 7.
    while (box.time >= 38) {
        hud->TickHelp();
    }
    EXPECT_EQ(box.alpha, 1.0f);
    for (int i = 0; i < 30; i++) {
        hud->TickHelp();
    }
    EXPECT_NEAR(box.alpha, 0.0f, 1e-4f);
    EXPECT_TRUE(box.active);
}

// Ten ticks bring the box to a third of its alpha. A new text must go on from there, or the box
// would blink, while its time starts afresh at 2 * 75 = 150.
TEST_F(HudTest, SecondHelpKeepsTheAlphaOfAShowingBox) {
    hud->PrintHelp("first", false);
    for (int i = 0; i < 10; i++) {
        hud->TickHelp();
    }
    const float alpha = HudHelpBox().alpha;
    hud->PrintHelp("second\nline", false);
    EXPECT_EQ(HudHelpBox().alpha, alpha);
    EXPECT_EQ(HudHelpBox().time, 150);
    EXPECT_STREQ(HudHelpBox().lines[0].c_str(), "second");
}

// The end-game box does two things more than the others: on map 47 it reports achievement 6, and
// when it closes it asks for a new game. From the moment it is shown until the next Start, other
// help is refused.
TEST_F(HudTest, EndGameHelpRestartsOnCloseAndBlocksOthers) {
    struct Case {
        int map;
        bool achievement;
    } cases[] = {{47, true}, {46, false}};
    for (const Case &c : cases) {
        hud->Start();
        achievements.unlocked.clear();
        // The recorders live as long as the fixture, so both are emptied before each map.
        scripts.newGames = 0;
        EnterMap(c.map);
        hud->PrintHelp("the end", true);
        EXPECT_EQ(achievements.unlocked, c.achievement ? std::vector<int>{6} : std::vector<int>{}) << c.map;
        hud->PrintHelp("ignored", false);
        EXPECT_STREQ(HudHelpBox().lines[0].c_str(), "the end");
        // One line of text lasts 75 ticks, so the box closes with the last of them.
        for (int i = 0; i < 75; i++) {
            hud->TickHelp();
        }
        playLoop.TakeRequests();  // as after the HUD's step: the rules' restart
        EXPECT_FALSE(HudHelpBox().active);
        EXPECT_EQ(scripts.newGames, 1);  // a new game at g_restartmap
        // The flag outlives the box, so help stays blocked even though nothing is shown any more.
        hud->PrintHelp("still ignored", false);
        EXPECT_FALSE(HudHelpBox().active);
    }
    hud->Start();  // the next level start clears the flag
    hud->PrintHelp("again", false);
    EXPECT_TRUE(HudHelpBox().active);
}

TEST_F(HudTest, HelpBoxDrawsInItsOwnScreenAndMessagesInTheHuds) {
    hud->InitWithWeapons(0);
    hud->PrintHelp("abcd\nab", false);
    // Thirty ticks bring the box to its full alpha, which the packed text colours below depend on.
    for (int i = 0; i < 30; i++) {
        hud->TickHelp();
    }
    hud->AddMessage("msg", 100);
    hud->TickMessages();
    DrawFrame();
    std::vector<Quad> quads = Quads();
    const zavHudHelpBox &box = HudHelpBox();
    bool found = false;
    for (const Quad &q : quads) {
        // The white texture serves for plain rectangles in general. Black with an alpha of 150
        // picks out the box's background among them.
        if (q.tex == renderResources.whiteTexture->RHITexture() && q.r == 0 && q.a == 150) {
            found = true;
            EXPECT_EQ(q.x, box.x);
            EXPECT_EQ(q.y, box.y);
            EXPECT_EQ(q.w, box.width);
            EXPECT_EQ(q.h, box.height);
            EXPECT_NEAR(q.projScaleX, 2.0f / 320.0f, 1e-6f);
        }
    }
    EXPECT_TRUE(found);
    ASSERT_EQ(screen.texts.size(), 3u);
    EXPECT_EQ(screen.texts[0].text, "abcd");
    // A line is centred by its own width. "abcd" is 8 wide and the box 18, standing at 151, so the
    // text starts at 151 + 5 = 156.
    EXPECT_EQ(screen.texts[0].x, box.x + (box.width - 8.0f) / 2.0f);
    EXPECT_EQ(screen.texts[0].y, box.y + 5.0f);
    EXPECT_EQ(screen.texts[1].y, box.y + 5.0f + box.lineHeight);
    EXPECT_EQ(screen.texts[1].scale, 0.25f);
    EXPECT_FALSE(screen.texts[1].centre);
    EXPECT_EQ(screen.texts[1].c1, 0xFF4E758Eu);
    EXPECT_EQ(screen.texts[1].c2, 0xFF8AC8C8u);
    EXPECT_EQ(screen.texts[2].text, "msg");
    // The HUD's projection is back for the messages.
    EXPECT_NEAR(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION).m[0], 2.0f / 640.0f, 1e-6f);
}

// --- Drawing the elements ------------------------------------------------------

TEST_F(HudTest, DrawSetsTheRenderState) {
    hud->InitWithWeapons(0);
    DrawFrame();
    // The values are read after the frame, so they are what the HUD leaves set: alpha blending and
    // its 640 wide projection.
    EXPECT_TRUE(rhi.blend);
    EXPECT_EQ(rhi.blendSrc, RHI_BLEND_SRC_ALPHA);
    EXPECT_EQ(rhi.blendDst, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    EXPECT_NEAR(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION).m[0], 2.0f / 640.0f, 1e-6f);
}

// Values outside 0 to 255 have to be clamped before they become a byte, or 300 would wrap to 44.
// The plaque's vertices carry the result.
TEST_F(HudTest, OpacityIsClamped) {
    hud->InitWithWeapons(0);
    struct Case {
        const char *value;
        uint8_t opacity;
    } cases[] = {{"300", 255}, {"-5", 0}, {"100", 100}};
    for (const Case &c : cases) {
        SetCvar("hud_opacity", c.value);
        DrawFrame();
        EXPECT_EQ(hud->Opacity(), c.opacity) << c.value;
        std::vector<Quad> plaque = QuadsOf("gfx/hud/h_plaque.tga");
        ASSERT_FALSE(plaque.empty());
        EXPECT_EQ(plaque[0].a, c.opacity) << c.value;
    }
}

TEST_F(HudTest, PicturesKeepTheirNominalSizeOverPaddedStorage) {
    hud->InitWithWeapons(0);
    DrawFrame();
    std::vector<Quad> plaque = QuadsOf("gfx/hud/h_plaque.tga");
    ASSERT_EQ(plaque.size(), 1u);  // no ammunition: only the health plaque
    EXPECT_EQ(plaque[0].x, 80.0f);
    EXPECT_EQ(plaque[0].y, 410.0f);
    // The picture is stored in a larger power-of-two texture, and the quad covers just the used
    // part: 43 of 64 columns of 86 is about 57.8, and 20 of 32 rows of 40 is 25.
    EXPECT_NEAR(plaque[0].w, 86.0f * 43.0f / 64.0f, 1e-4f);
    EXPECT_NEAR(plaque[0].h, 40.0f * 20.0f / 32.0f, 1e-4f);
}

// One number serves both. Armour above zero is shown as a third of its value, rounded up, so 4
// gives 2 and 7 gives 3. With no armour, or less than none, the health takes its place.
TEST_F(HudTest, ArmourOrHealth) {
    hud->InitWithWeapons(0);
    pawn.SetHealth(87);
    levelPawn.Set(&pawn);
    struct Case {
        int armor;
        const char *shown;
    } cases[] = {{1, "1"}, {3, "1"}, {4, "2"}, {7, "3"}, {300, "100"}, {0, "87"}, {-4, "87"}};
    for (const Case &c : cases) {
        PlayerFields().armor = static_cast<int16_t>(c.armor);
        DrawFrame();
        const hudNumber_s *n = NumberAt(86, 420);
        ASSERT_NE(n, nullptr) << c.armor;
        EXPECT_STREQ(n->text.c_str(), c.shown) << c.armor;
        EXPECT_EQ(n->colour, 0xFFFFFFFFu);
    }
    PlayerFields().armor = 5;
    // Draw is called without emptying the record first. The frame left over from the loop showed
    // health, so it adds no armour picture, and QuadsOf then clears everything for the next check.
    hud->Draw();
    std::vector<Quad> armor = QuadsOf("gfx/hud/h_armor.tga");
    ASSERT_EQ(armor.size(), 1u);
    EXPECT_EQ(armor[0].x, 32.0f);
    EXPECT_EQ(armor[0].y, 410.75f);
    EXPECT_EQ(armor[0].w, 48.0f);
    EXPECT_EQ(armor[0].h, 42.0f);
    PlayerFields().armor = 0;
    hud->Draw();
    std::vector<Quad> health = QuadsOf("gfx/hud/h_health.tga");
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health[0].x, 38.0f);
    EXPECT_EQ(health[0].w, 42.0f);
    EXPECT_EQ(health[0].h, 44.0f);
}

// A count never shows below nothing: the health of a body killed past zero,
// the life a game over took (lives -1), ammunition.
TEST_F(HudTest, CountsBelowZeroShowAsNone) {
    hud->InitWithWeapons(0);
    // The lives are drawn while their slide is active, so it has to be shown for their number to
    // appear.
    hud->ShowLivesSlide();
    levelPawn.Set(&pawn);
    Arm("shells { }", "gun 0 { ammo \"shells\" }", 1);
    // The reference goes straight to the definition's record, so the loop can change the amount
    // without parsing again.
    ammoInfo_s &ammo = *gameDefs.FindAmmo("shells");
    struct Case {
        int health, lives, ammo;
        const char *healthShown, *livesShown, *ammoShown;
    } cases[] = {
        {-5, -1, -3, "0", "0", "0"},
        {0, 0, 0, "0", "0", "0"},
        {1, 2, 7, "1", "2", "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.health);
        pawn.SetHealth(static_cast<int16_t>(c.health));
        PlayerFields().lives = c.lives;
        ammo.amount = c.ammo;
        DrawFrame();
        const hudNumber_s *health = NumberAt(86, 420);
        // The number hangs on its slide, 64 units right of and below the slide's current place.
        const hudNumber_s *lives = NumberAt(hud->LivesSlide().x + 64.0f, hud->LivesSlide().y + 64.0f);
        const hudNumber_s *shells = NumberAt(222, 420);
        ASSERT_NE(health, nullptr);
        ASSERT_NE(lives, nullptr);
        ASSERT_NE(shells, nullptr);
        EXPECT_STREQ(health->text.c_str(), c.healthShown);
        EXPECT_STREQ(lives->text.c_str(), c.livesShown);
        EXPECT_STREQ(shells->text.c_str(), c.ammoShown);
    }
}

// The alternate ammunition is chosen when it has rounds; otherwise the ordinary one is. A weapon
// with neither, or with nothing but an empty alternate, shows no number and no plaque.
TEST_F(HudTest, AmmunitionRecordChoice) {
    hud->InitWithWeapons(0);
    Arm("shells { icon \"gfx/ammo/shells.tga\" offset 2 yoffset -3 icon_width 24 icon_height 16 } cells { }",
        "bare 0 { }\n"
        "gun 1 { ammo \"shells\" altAmmo \"cells\" }\n"
        "spare 2 { altAmmo \"cells\" }\n",
        3);
    gameDefs.FindAmmo("shells")->amount = 25;
    ammoInfo_s &alt = *gameDefs.FindAmmo("cells");
    struct Case {
        const char *what;
        int weapon;
        int altAmount;
        const char *shown;  // null: nothing drawn
    } cases[] = {
        {"no record", 0, 0, nullptr},
        {"empty alternate", 1, 0, "25"},
        {"alternate with some", 1, 4, "4"},
        {"only an empty alternate", 2, 0, nullptr},
    };
    for (const Case &c : cases) {
        PlayerFields().currentWeapon = c.weapon;
        alt.amount = c.altAmount;
        DrawFrame();
        const hudNumber_s *n = NumberAt(222, 420);
        size_t plaques = 0;
        for (const Quad &q : QuadsOf("gfx/hud/h_plaque.tga")) {
            // The health plaque uses the same picture, so the ammunition's is told apart by its x
            // of 216.
            plaques += q.x == 216.0f ? 1 : 0;
        }
        if (c.shown == nullptr) {
            EXPECT_EQ(n, nullptr) << c.what;
            EXPECT_EQ(plaques, 0u) << c.what;
        } else {
            ASSERT_NE(n, nullptr) << c.what;
            EXPECT_STREQ(n->text.c_str(), c.shown) << c.what;
            EXPECT_EQ(plaques, 1u) << c.what;
        }
    }
    PlayerFields().currentWeapon = 1;
    alt.amount = 0;
    DrawFrame();
    std::vector<Quad> icon = QuadsOf("gfx/ammo/shells.tga");
    ASSERT_EQ(icon.size(), 1u);
    // The definition's yoffset of -3 moves the icon up, and its 24 units of width are drawn as 24
    // * 24 / 32 = 18 because of the padded storage.
    EXPECT_EQ(icon[0].x, 180.0f);
    EXPECT_EQ(icon[0].y, 407.0f);
    EXPECT_EQ(icon[0].w, 24.0f * 24.0f / 32.0f);  // 24 wide, stored 32
    EXPECT_EQ(icon[0].h, 16.0f);
}

// The demo's own weapons, each pool holding a count of its own: with each in
// hand the HUD shows that weapon's rounds, and nothing for bare hands.
TEST_F(HudTest, TheDemosWeaponInHandShowsItsOwnRounds) {
    hud->InitWithWeapons(0);
    const std::vector<demoWeapon_s> weapons = DemoWeaponSlots();
    ASSERT_FALSE(weapons.empty());
    Arm(DemoPakText("defs/ammoInfo.txt"), DemoPakText("defs/weaponInfo.txt"), static_cast<int>(weapons.size()));
    for (const demoWeapon_s &w : weapons) {
        if (!w.ammo.empty()) {
            ammoInfo_s *pool = gameDefs.FindAmmo(w.ammo.c_str());
            ASSERT_NE(pool, nullptr) << w.name << "'s pool " << w.ammo;
            // The amount is tied to the slot, so slot 2 holds 5. A number read from another
            // weapon's pool would then not match.
            pool->amount = 3 + w.slot;
        }
    }
    for (const demoWeapon_s &w : weapons) {
        PlayerFields().currentWeapon = w.slot;
        DrawFrame();
        const hudNumber_s *n = NumberAt(222, 420);
        if (w.ammo.empty()) {
            // The message is built just when the check fails, and then n is not null, so reading
            // its text here is no problem.
            EXPECT_EQ(n, nullptr) << "the " << w.name << " (slot " << w.slot << ") has no rounds, and the HUD shows "
                                  << n->text.c_str();
            continue;
        }
        // The text is read below, so the test has to stop here when the HUD drew no number.
        ASSERT_NE(n, nullptr) << "the " << w.name << " (slot " << w.slot << ") in hand, and the HUD shows no rounds";
        EXPECT_EQ(n->text.c_str(), std::to_string(3 + w.slot))
            << "the " << w.name << " (slot " << w.slot << ") in hand, holding " << 3 + w.slot << " " << w.ammo
            << ", and the HUD shows " << n->text.c_str() << " rounds";
    }
}

TEST_F(HudTest, LifeForceCountMovesLeftWithTwoDigits) {
    hud->InitWithWeapons(0);
    hud->ShowLifeForceSlide();
    // The slide needs 20 ticks to move in, so after 25 it is holding and x no longer changes
    // between the cases.
    for (int i = 0; i < 25; i++) {
        hud->Tick();
    }
    const float x = hud->LifeForceSlide().x;
    EXPECT_NEAR(x, 560.0f, 1e-3f);
    struct Case {
        int count;
        // The number starts 16 units left of the slide with one digit and 32 with two, so 9 stands
        // at 544 and 10 at 528.
        float dx;
    } cases[] = {{9, -16}, {10, -32}, {0, -16}, {99, -32}};
    for (const Case &c : cases) {
        PlayerFields().coins = c.count;
        DrawFrame();
        const hudNumber_s *n = NumberAt(x + c.dx, 48);
        ASSERT_NE(n, nullptr) << c.count;
        EXPECT_EQ(n->text.c_str(), std::to_string(c.count));
    }
    std::vector<Quad> icon = QuadsOf("gfx/hud/h_lifeforce.tga");
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].x, x);
    EXPECT_EQ(icon[0].w, 48.0f);
    EXPECT_EQ(icon[0].h, 46.0f);
}

TEST_F(HudTest, LivesShowWhileTheirSlideIsActive) {
    hud->InitWithWeapons(0);
    PlayerFields().lives = 4;
    DrawFrame();
    // An inactive slide draws nothing at all, not even at its place off the screen.
    EXPECT_TRUE(QuadsOf("gfx/hud/h_halvo.tga").empty());
    hud->ShowLivesSlide();
    DrawFrame();
    std::vector<Quad> emblem = QuadsOf("gfx/hud/h_halvo.tga");
    ASSERT_EQ(emblem.size(), 1u);
    EXPECT_EQ(emblem[0].x, -100.0f);
    EXPECT_EQ(emblem[0].w, 64.0f);  // its image size
    EXPECT_EQ(emblem[0].h, 32.0f);
    // No tick has run since Show, so the slide is still at -100, 32 and the number lands at -100 +
    // 64 = -36 and 32 + 64 = 96.
    const hudNumber_s *n = NumberAt(-36, 96);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->text.c_str(), "4");
}

// The lives, the flash and the crosshair are all switched on first, so their absence comes from
// the running cinematic and not from having nothing to draw.
TEST_F(HudTest, CinematicDrawsOnlyGameOverAndMessages) {
    hud->InitWithWeapons(0);
    camera.StartCinematic(CINF_BEGINBLACK);
    ASSERT_TRUE(camera.Active());
    hudEvents.Add(HUDEV_GAME_OVER, 1);
    hud->Tick();
    hud->AddMessage("m", 10);
    hud->ShowLivesSlide();
    hud->SetDamageFlash(100);
    SetCvar("g_showcrosshair", "1");
    DrawFrame();
    std::vector<Quad> quads = Quads();
    // The message goes to the recording screen and makes no quads, which leaves the game over
    // picture as the single one.
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].tex, Tex("gfx/hud/h_gameover.tga"));
    EXPECT_EQ(screen.texts.size(), 1u);
    EXPECT_EQ(hud->DrawnNumbers().Length(), 0u);
}

TEST_F(HudTest, GameOverPictureFadesInOverOneSecond) {
    hud->InitWithWeapons(0);
    hudEvents.Add(HUDEV_GAME_OVER, 1);
    DrawFrame();
    EXPECT_TRUE(QuadsOf("gfx/hud/h_gameover.tga").empty());  // time 0
    // Thirty ticks are half a second at 60 ticks a second, so the alpha is about half of 255.
    for (int i = 0; i < 30; i++) {
        hud->Tick();
    }
    DrawFrame();
    std::vector<Quad> pic = QuadsOf("gfx/hud/h_gameover.tga");
    ASSERT_EQ(pic.size(), 1u);
    EXPECT_EQ(pic[0].a, static_cast<uint8_t>(255.0f * hud->GameOverTime()));
    EXPECT_NEAR(pic[0].a, 127, 1);
    // The picture of 128 x 64 is centred in a 320 x 240 screen, so half its size is taken off 160
    // and 120.
    EXPECT_EQ(pic[0].x, 160.0f - 64.0f);
    EXPECT_EQ(pic[0].y, 120.0f - 32.0f);
    EXPECT_NEAR(pic[0].projScaleX, 2.0f / 320.0f, 1e-6f);
    // Well past the full second the alpha must stay at 255. An uncapped value would overflow the
    // byte and make the picture flicker.
    for (int i = 0; i < 60; i++) {
        hud->Tick();
    }
    DrawFrame();
    pic = QuadsOf("gfx/hud/h_gameover.tga");
    ASSERT_EQ(pic.size(), 1u);
    EXPECT_EQ(pic[0].a, 255);
}

// The HUD holds one counted reference to the boss. Setting another actor gives up the old
// reference, and setting the same one again must not add to it, though the start health is read
// anew.
TEST_F(HudTest, BossActorReferences) {
    zavActor a, b;
    a.SetHealth(400);
    hud->SetBossActor(&a);
    a.SetHealth(300);
    hud->SetBossActor(&a);  // the same one: one reference, new start health
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(hud->BossStartHealth(), 300);
    b.SetHealth(50);
    hud->SetBossActor(&b);
    EXPECT_EQ(a.RefCount(), 0);
    EXPECT_EQ(b.RefCount(), 1);
    EXPECT_EQ(hud->BossStartHealth(), 50);
    hud->ClearBossActor();
    EXPECT_EQ(b.RefCount(), 0);
    EXPECT_EQ(hud->BossActor(), nullptr);
    hud->ClearBossActor();  // nothing held: nothing happens
    EXPECT_EQ(b.RefCount(), 0);
}

// The fill shows the present health against the health at the time the boss was set: 50 of 200
// gives 25 of the picture's 100 units. The left edge stays at 292, so the bar empties towards it,
// and at or below zero no fill is drawn.
TEST_F(HudTest, BossBarFillFollowsHealth) {
    hud->InitWithWeapons(0);
    zavActor boss;
    boss.SetHealth(200);
    hud->SetBossActor(&boss);
    struct Case {
        int health;
        float width;  // 0: no fill
    } cases[] = {{200, 100}, {50, 25}, {0, 0}, {-10, 0}};
    for (const Case &c : cases) {
        boss.SetHealth(static_cast<int16_t>(c.health));
        DrawFrame();
        std::vector<Quad> quads = Quads();
        int frames = 0;
        std::vector<Quad> fills;
        for (const Quad &q : quads) {
            frames += q.tex == Tex("gfx/hud/h_bar_boss.tga") ? 1 : 0;
            if (q.tex == Tex("gfx/hud/h_bar2.tga")) {
                fills.push_back(q);
            }
        }
        EXPECT_EQ(frames, 1);
        if (c.width == 0) {
            EXPECT_TRUE(fills.empty()) << c.health;
        } else {
            ASSERT_EQ(fills.size(), 1u) << c.health;
            EXPECT_EQ(fills[0].x, 342.0f - 50.0f);
            EXPECT_EQ(fills[0].y, 50.0f);
            EXPECT_EQ(fills[0].w, c.width);
            EXPECT_EQ(fills[0].h, 8.0f);
        }
    }
    // The boss is local to this test, so the HUD has to give up its reference before the actor is
    // gone.
    hud->ClearBossActor();
}

// The expected values follow the time under water. The fill is (70 - t) / 15, so 56 seconds leave
// 14 / 15 and 80 leave nothing. The frame fades in from 55 seconds and is full by 60. A drowning
// player sees the full frame without a fill, whatever the time.
TEST_F(HudTest, AirBarAfterFiftyFiveSecondsUnderWater) {
    hud->InitWithWeapons(0);
    levelPawn.Set(&pawn);
    struct Case {
        float seconds;
        bool drowning;
        bool frame;
        uint8_t alpha;
        float fill;  // 0: none
    } cases[] = {
        {30, false, false, 0, 0},
        {56, false, true, static_cast<uint8_t>(255.0f * (4.0f / 15.0f)), 100.0f * (14.0f / 15.0f)},
        {60, false, true, 255, 100.0f * (2.0f / 3.0f)},
        {80, false, true, 255, 0},
        {10, true, true, 255, 0},
    };
    for (const Case &c : cases) {
        PawnFields(&pawn).m_underwaterTime = c.seconds;
        PawnFields(&pawn).m_bDrowning = c.drowning;
        DrawFrame();
        std::vector<Quad> quads = Quads();
        std::vector<Quad> frames, fills;
        // Both pictures are sorted out of a single call, because Quads empties the record.
        for (const Quad &q : quads) {
            if (q.tex == Tex("gfx/hud/h_bar_air.tga")) {
                frames.push_back(q);
            }
            if (q.tex == Tex("gfx/hud/h_bar1.tga")) {
                fills.push_back(q);
            }
        }
        ASSERT_EQ(frames.size(), c.frame ? 1u : 0u) << c.seconds;
        if (!c.frame) {
            continue;
        }
        EXPECT_NEAR(frames[0].a, c.alpha, 1) << c.seconds;
        if (c.fill == 0) {
            EXPECT_TRUE(fills.empty()) << c.seconds;
        } else {
            ASSERT_EQ(fills.size(), 1u) << c.seconds;
            EXPECT_NEAR(fills[0].w, c.fill, 1e-3f) << c.seconds;
            EXPECT_EQ(fills[0].x, 292.0f);
        }
    }
}

// A flash is drawn as a tint over the whole 320 x 240 screen, and its strength is the alpha. The
// armour flash at 0 draws nothing, which leaves two quads: the damage first, then the pickup.
TEST_F(HudTest, FlashTintsFallByEightAndSkipALockedPlayer) {
    hud->InitWithWeapons(0);
    hud->SetDamageFlash(192);
    hud->SetPickupFlash(20);
    hud->SetArmorFlash(0);
    DrawFrame();
    std::vector<Quad> white;
    for (const Quad &q : Quads()) {
        if (q.tex == renderResources.whiteTexture->RHITexture()) {
            white.push_back(q);
        }
    }
    ASSERT_EQ(white.size(), 2u);
    EXPECT_EQ(white[0].r, 255);
    EXPECT_EQ(white[0].g, 32);
    EXPECT_EQ(white[0].a, 192);
    EXPECT_EQ(white[0].w, 320.0f);
    EXPECT_EQ(white[0].h, 240.0f);
    EXPECT_NEAR(white[0].projScaleX, 2.0f / 320.0f, 1e-6f);
    EXPECT_EQ(white[1].b, 148);
    EXPECT_EQ(white[1].a, 20);
    for (int i = 0; i < 3; i++) {
        hud->Tick();
    }
    // Three ticks of 8 take 24 off: 192 becomes 168 and 20 becomes -4. The value is not brought
    // back to 0, so a reader has to test for being above zero.
    EXPECT_EQ(hud->DamageFlash(), 168);
    EXPECT_EQ(hud->PickupFlash(), -4);  // below 0: no longer drawn, no longer falls
    hud->Tick();
    EXPECT_EQ(hud->PickupFlash(), -4);

    gamePlayer.Lock();
    // The damage flash still stands well above zero here, so it is the lock that keeps the tint
    // away.
    DrawFrame();
    for (const Quad &q : Quads()) {
        EXPECT_NE(q.tex, renderResources.whiteTexture->RHITexture());
    }
}

TEST_F(HudTest, UnderwaterTintTakesTheAreasWaterColour) {
    hud->InitWithWeapons(0);
    zavArea area = {};
    area.flags = AAF_WATER;
    // The surface is put far above the pawn, so the flags alone decide between the cases.
    area.values[zavArea::WATER_HEIGHT] = 1000.0f;
    area.bytes[3] = 10;
    area.bytes[4] = 20;
    area.bytes[5] = 30;
    zavSector sector = {};
    sector.area = &area;
    pawn.AssumeSector(&sector);
    levelPawn.Set(&pawn);
    struct Case {
        uint32_t flags;
        bool tint;
    } cases[] = {{AAF_WATER, true}, {AAF_WATER | AAF_ANTIGRAVITY, false}, {0, false}};
    for (const Case &c : cases) {
        // The sector points to this area, so changing the flags in place is enough and the pawn
        // need not be moved.
        area.flags = c.flags;
        DrawFrame();
        std::vector<Quad> white;
        for (const Quad &q : Quads()) {
            if (q.tex == renderResources.whiteTexture->RHITexture()) {
                white.push_back(q);
            }
        }
        ASSERT_EQ(white.size(), c.tint ? 1u : 0u) << c.flags;
        if (c.tint) {
            EXPECT_EQ(white[0].r, 10);
            EXPECT_EQ(white[0].g, 20);
            EXPECT_EQ(white[0].b, 30);
            EXPECT_EQ(white[0].a, 160);
        }
    }
    // The sector and the area are local, so the pawn must let go of them before the test ends.
    pawn.AssumeSector(nullptr);
}

// The underwater tint in every water state the player can be in: only with
// the head under the surface of a water area; never in a water area above
// its surface, wading, in shallow water, in an antigravity pool or dry.
TEST_F(HudTest, TheUnderwaterTintOnlyWithTheHeadUnderTheSurface) {
    hud->InitWithWeapons(0);
    constexpr float SURFACE = 100.0f;
    // The head is the feet plus this height. With the surface at 100, feet at 45 put the head at
    // 101, just above it, and feet at 43 put it at 99, just under.
    constexpr float HEIGHT = 56.0f;
    zavArea area = {};
    area.values[zavArea::WATER_HEIGHT] = SURFACE;
    area.bytes[3] = 10;
    area.bytes[4] = 20;
    area.bytes[5] = 30;
    zavSector sector = {};
    sector.area = &area;
    pawn.SetHeight(HEIGHT);
    levelPawn.Set(&pawn);
    struct Case {
        const char *state;
        uint32_t flags;
        bool inSector;
        float feet;  // the pawn's origin height
        bool tint;
    };
    const Case cases[] = {
        {"dry: an area without water", 0, true, 0.0f, false},
        {"dry: in no sector", AAF_WATER, false, 0.0f, false},
        {"in a water area, well above the surface", AAF_WATER, true, SURFACE + 200.0f, false},
        {"in a water area, standing on the surface", AAF_WATER, true, SURFACE, false},
        {"wading: feet under, head above", AAF_WATER, true, SURFACE - HEIGHT / 2.0f, false},
        {"head just above the surface", AAF_WATER, true, SURFACE - HEIGHT + 1.0f, false},
        {"head just under the surface", AAF_WATER, true, SURFACE - HEIGHT - 1.0f, true},
        {"deep under the surface", AAF_WATER, true, SURFACE - 500.0f, true},
        {"shallow water, under its surface", AAF_WATER | AAF_SHALLOWWATER, true, 0.0f, false},
        {"an antigravity pool, under its surface", AAF_WATER | AAF_ANTIGRAVITY, true, 0.0f, false},
    };
    // Alone, and under a damage flash (which the HUD draws whatever the water).
    for (const bool flash : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.state) + (flash ? ", under a damage flash" : ""));
            area.flags = c.flags;
            pawn.AssumeSector(c.inSector ? &sector : nullptr);
            pawn.SetOrigin(zavVec3(0.0f, 0.0f, c.feet));
            hud->SetDamageFlash(flash ? 100 : 0);
            DrawFrame();
            std::vector<Quad> water;
            for (const Quad &q : Quads()) {
                // A red of 10 belongs to the area's colour, while the damage tint has 255. This
                // keeps the two apart, as both use the white texture.
                if (q.tex == renderResources.whiteTexture->RHITexture() && q.r == 10) {
                    water.push_back(q);
                }
            }
            EXPECT_EQ(water.size(), c.tint ? 1u : 0u)
                << (c.tint ? "no underwater tint with the head under the surface" : "the underwater tint out of it");
            if (c.tint && water.size() == 1u) {
                EXPECT_EQ(water[0].g, 20);
                EXPECT_EQ(water[0].b, 30);
                EXPECT_EQ(water[0].a, 160);
                EXPECT_EQ(water[0].w, 320.0f);
                EXPECT_EQ(water[0].h, 240.0f);
            }
        }
    }
    hud->SetDamageFlash(0);
    pawn.AssumeSector(nullptr);
    pawn.SetOrigin(zavVec3(0.0f, 0.0f, 0.0f));
}

// The crosshair is placed in window pixels and not in the HUD's virtual screen: (800 - 20) / 2 =
// 390 and (600 - 12) / 2 = 294. Its alpha of 128 does not follow the HUD's opacity, which is set
// to 10 here to show it.
TEST_F(HudTest, CrosshairCentredInTheWindowAtHalfAlpha) {
    hud->InitWithWeapons(0);
    rhi.windowWidth = 800;
    rhi.windowHeight = 600;
    DrawFrame();
    EXPECT_TRUE(QuadsOf("gfx/crosshair.png").empty());
    SetCvar("hud_opacity", "10");
    SetCvar("g_showcrosshair", "1");
    DrawFrame();
    std::vector<Quad> cross = QuadsOf("gfx/crosshair.png");
    ASSERT_EQ(cross.size(), 1u);
    EXPECT_EQ(cross[0].x, 390.0f);
    EXPECT_EQ(cross[0].y, 294.0f);
    EXPECT_EQ(cross[0].w, 20.0f);
    EXPECT_EQ(cross[0].h, 12.0f);
    EXPECT_EQ(cross[0].a, 128);
    EXPECT_NEAR(cross[0].projScaleX, 2.0f / 800.0f, 1e-6f);
}

// A pending weapon of 0 or more makes the tick show the wheel. The game over time grows by a
// sixtieth a tick, so 60 ticks make one second.
TEST_F(HudTest, TickShowsTheWheelAndCountsGameOverTime) {
    hud->InitWithWeapons(0);
    hud->Tick();
    EXPECT_FALSE(hud->WheelSlide().active);
    PlayerFields().pendingWeapon = 2;
    hud->Tick();
    EXPECT_TRUE(hud->WheelSlide().active);
    hudEvents.Add(HUDEV_GAME_OVER, 1);
    for (int i = 0; i < 60; i++) {
        hud->Tick();
    }
    EXPECT_NEAR(hud->GameOverTime(), 1.0f, 1e-4f);
}

// Every piece of state is given a value first, the end-game flag among them, so that the checks
// after Start cannot pass on leftover defaults.
TEST_F(HudTest, StartClearsTheLevelState) {
    hud->AddMessage("x", 10);
    hud->PrintHelp("help", true);
    hud->SetDamageFlash(100);
    hud->SetPickupFlash(100);
    hud->SetArmorFlash(100);
    hudEvents.Add(HUDEV_GAME_OVER, 1);
    hud->Tick();
    hud->Start();
    EXPECT_EQ(hud->NextLine(), 0);
    EXPECT_EQ(hud->Line(0).state, zavHudLine::FREE);
    EXPECT_STREQ(hud->Line(0).text.c_str(), "");
    EXPECT_EQ(hud->DamageFlash(), 0);
    EXPECT_EQ(hud->PickupFlash(), 0);
    EXPECT_EQ(hud->ArmorFlash(), 0);
    EXPECT_FALSE(hud->GameOver());
    EXPECT_EQ(hud->GameOverTime(), 0.0f);
    EXPECT_FALSE(HudHelpBox().active);
    EXPECT_FALSE(HudHelpBox().endGame);
    EXPECT_EQ(HudHelpBox().lines.Length(), 0u);
}

// --- Weapon wheel ---------------------------------------------------------------

TEST_F(HudTest, WheelInitCachesTheIconsOfTheDefinitions) {
    ParseWeapons(
        "weapon0 0 { icon \"gfx/weapons/w0.tga\" }\n"
        "weapon1 1 { ammo \"x\" }\n"
        "weapon2 2 { icon \"gfx/weapons/w2.tga\" }\n");
    // Four slots are asked for but three weapons are defined. Weapon 1 has no icon and slot 3 no
    // definition, and both leave a null image, so the icon's place in the list stays the weapon's
    // number.
    hud->InitWithWeapons(4);
    zavHudWeaponWheel &w = hud->WeaponWheel();
    ASSERT_EQ(w.images.Length(), 4u);
    EXPECT_EQ(w.images[0]->RHITexture(), Tex("gfx/weapons/w0.tga"));
    EXPECT_EQ(w.images[1].Get(), nullptr);
    EXPECT_EQ(w.images[2]->RHITexture(), Tex("gfx/weapons/w2.tga"));
    EXPECT_EQ(w.images[3].Get(), nullptr);
    EXPECT_EQ(PositionMap(w.positionMap), std::vector<int32_t>(4, -1));
    EXPECT_EQ(w.slotCount, 4);
    // The full circle is divided among the slots, so four of them are a quarter turn apart.
    EXPECT_NEAR(w.anglePerSlot, PI / 2.0f, 1e-6f);
    EXPECT_EQ(w.turnDivisor, 8.0f);
    EXPECT_EQ(w.horizontalRadius, 8.0f);
    EXPECT_EQ(w.verticalRadius, 96.0f);
    EXPECT_EQ(w.direction, 0);
}

// The map lists the numbers of the owned weapons in order, with -1 in the unused places. Weapon 3
// is the third one owned, so it is found at position 2. A weapon that is not owned selects
// position 0.
TEST_F(HudTest, WheelPreparePositionsTheOwnedWeapons) {
    zavHudWeaponWheel w;
    w.Init(5);
    w.Prepare(3, 5, Owned({true, false, true, true, false}), 10, 20);
    EXPECT_EQ(PositionMap(w.positionMap), (std::vector<int32_t>{0, 2, 3, -1, -1}));
    EXPECT_EQ(w.ownedCount, 3);
    EXPECT_EQ(w.selectedPosition, 2);
    EXPECT_EQ(w.centreX, 10.0f);
    EXPECT_EQ(w.centreY, 20.0f);
    w.Prepare(1, 5, Owned({true, false, true, true, false}), 0, 0);  // not owned
    EXPECT_EQ(w.selectedPosition, 0);
    // More owned flags or slots than definitions stay inside the map.
    w.Prepare(0, 9, AllOwned(9, true), 0, 0);
    EXPECT_EQ(w.ownedCount, 5);
}

// Going on from the last weapon must be one short step forward, and not a run back through all the
// others.
TEST_F(HudTest, WheelTurnsForwardToTheFirstFromTheLast) {
    zavHudWeaponWheel w;
    w.Init(4);
    w.Prepare(3, 4, AllOwned(4, true), 0, 0);
    w.Turn();  // first turn to position 3 (direction 0: backwards)
    while (w.currentAngle != w.targetAngle) {
        w.Turn();
    }
    EXPECT_EQ(w.currentPosition, 3);
    // The direction is set before the new choice is prepared, so the turn that follows already
    // goes forward.
    w.PrepareTurn(1);
    w.Prepare(0, 4, AllOwned(4, true), 0, 0);  // next: wraps to the first
    int ticks = 0;
    do {
        w.Turn();
        ticks++;
        // The step is zero on the tick that settles the wheel, so just the moving ticks are
        // checked for their sign.
        if (w.turnStep != 0.0f) {
            EXPECT_GT(w.turnStep, 0.0f);  // forwards only
        }
        EXPECT_TRUE(w.currentPosition == 3 || w.currentPosition == 0) << w.currentPosition;
    } while (w.currentAngle != w.targetAngle && ticks < 200);
    EXPECT_LT(ticks, 200);
    // The angle ends at exactly 0 and not at a full turn, and the accumulated turn is cleared, so
    // repeated rounds do not let the angle grow.
    EXPECT_EQ(w.currentAngle, 0.0f);
    EXPECT_EQ(w.currentPosition, 0);
    EXPECT_EQ(w.accumulatedTurn, 0.0f);
}

// From position 0 to 1 is a quarter turn forward but three quarters backward. With direction 0 the
// wheel has to take the longer way.
TEST_F(HudTest, WheelBackwardsNeverTurnsForwards) {
    zavHudWeaponWheel w;
    w.Init(4);
    w.Prepare(0, 4, AllOwned(4, true), 0, 0);
    w.PrepareTurn(0);
    w.Prepare(1, 4, AllOwned(4, true), 0, 0);  // the long way round
    for (int i = 0; i < 5; i++) {
        w.Turn();
        EXPECT_LT(w.turnStep, 0.0f);
    }
}

// Each tick takes an eighth of what is left, which alone would never arrive, so a remainder below
// 0.01 snaps to the target.
TEST_F(HudTest, WheelTurnSettlesBelowOneHundredthOfARadian) {
    zavHudWeaponWheel w;
    w.Init(4);
    w.Prepare(0, 4, AllOwned(4, true), 0, 0);
    w.PrepareTurn(1);
    w.Prepare(1, 4, AllOwned(4, true), 0, 0);
    int ticks = 0;
    do {
        // What is left is noted before the tick, as the tick that settles is the one that finds it
        // already below the limit.
        const float remaining = w.anglePerSlot - w.currentAngle;
        w.Turn();
        ticks++;
        if (w.currentAngle == w.targetAngle) {
            EXPECT_LT(std::fabs(w.remainingTurn), 0.01f);
            EXPECT_LT(std::fabs(remaining), 0.01f);
        } else {
            EXPECT_GE(std::fabs(w.remainingTurn), 0.01f);
        }
    } while (w.currentAngle != w.targetAngle && ticks < 200);
    // (pi/2) * (7/8)^n < 0.01
    EXPECT_EQ(ticks, static_cast<int>(std::ceil(std::log(0.01 / (PI / 2.0)) / std::log(7.0 / 8.0))) + 1);
    EXPECT_EQ(w.currentPosition, 1);
}

// With no owned weapon there is no position to turn to, and with no slots there is no angle
// between them either. Turn must still return with the wheel at its target, and Draw must add no
// quads.
TEST_F(HudTest, WheelWithNothingOwnedNeitherHangsNorDraws) {
    zavHudWeaponWheel w;
    w.Init(4);
    w.Prepare(0, 4, AllOwned(4, false), 0, 0);
    w.selectedPosition = 2;  // as if a stale choice were left
    w.Turn();
    EXPECT_EQ(w.currentAngle, w.targetAngle);
    w.Draw(0);
    EXPECT_TRUE(rhi.draws.empty());
    zavHudWeaponWheel empty;
    empty.Init(0);
    empty.Turn();
    empty.Draw(0);
    EXPECT_TRUE(rhi.draws.empty());
}

TEST_F(HudTest, WheelFrontIconIsFullAndTheBackOneFaint) {
    ParseWeapons(
        "weapon0 0 { icon \"gfx/weapons/w0.tga\" }\nweapon1 1 { icon \"gfx/weapons/w1.tga\" }\n"
        "weapon2 2 { icon \"gfx/weapons/w2.tga\" }\nweapon3 3 { icon \"gfx/weapons/w3.tga\" }\n");
    hud->InitWithWeapons(4);
    Own({true, true, true, true});
    PlayerFields().currentWeapon = 1;
    session.m_ticks = 0;
    hud->WheelSlide().Show();
    // Drawing is what hands the player's choice to the wheel, so one frame is needed before the
    // ticks can turn it.
    DrawFrame();  // the choice: position 1
    // The turn takes 39 ticks at most for a quarter and the slide comes in within 20 and holds for
    // 120, so after 60 both stand still.
    for (int i = 0; i < 60; i++) {
        hud->Tick();  // the wheel turns there; the slide holds at x 64
    }
    ASSERT_EQ(hud->WeaponWheel().currentPosition, 1);
    DrawFrame();
    std::vector<Quad> icons;
    for (const Quad &q : Quads()) {
        for (const char *n : {"gfx/weapons/w0.tga", "gfx/weapons/w1.tga", "gfx/weapons/w2.tga", "gfx/weapons/w3.tga"}) {
            if (q.tex == Tex(n)) {
                icons.push_back(q);
            }
        }
    }
    ASSERT_EQ(icons.size(), 4u);  // the one at pi/2 has depth 128, at 3pi/2 too
    // i = 0 (a = pi, back): position 1 - 2 = 3 (w3) at alpha 1, scale 0.2.
    EXPECT_EQ(icons[0].tex, Tex("gfx/weapons/w3.tga"));
    EXPECT_EQ(icons[0].a, 1);
    // The icon's 64 units are drawn at three quarters, 48, and the farthest one at a fifth of
    // that, 9.6.
    EXPECT_NEAR(icons[0].w, 64.0f * 0.75f * 0.2f, 1e-3f);
    EXPECT_EQ(icons[0].r, 0);  // depth 1 halved
    // i = 2 (a = 2 pi, front): the current weapon, full size, alpha 255, pulse 255.
    EXPECT_EQ(icons[2].tex, Tex("gfx/weapons/w1.tga"));
    EXPECT_EQ(icons[2].a, 255);
    EXPECT_NEAR(icons[2].w, 48.0f, 1e-3f);
    EXPECT_EQ(icons[2].r, 255);
    // The front icon stands at the slide's x of 64 plus the wheel's horizontal radius of 8, level
    // with the slide's y.
    EXPECT_NEAR(icons[2].x, 64.0f + 8.0f, 1e-3f);
    EXPECT_NEAR(icons[2].y, 224.0f, 1e-3f);
    // The pulse at its low point.
    session.m_ticks = 13;
    DrawFrame();
    bool seen = false;
    for (const Quad &q : Quads()) {
        if (q.tex == Tex("gfx/weapons/w1.tga")) {
            EXPECT_EQ(q.r, 129);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

// Two owned weapons fill four places by repeating, so each is drawn twice. A weapon without an
// icon keeps its place and takes the default texture instead of leaving a gap.
TEST_F(HudTest, WheelRepeatsFewerOwnedIconsAndUsesTheDefaultForMissingOnes) {
    ParseWeapons("weapon0 0 { icon \"gfx/weapons/w0.tga\" }\n");
    hud->InitWithWeapons(4);
    Own({true, false, true, false});  // weapon 2 has no icon
    PlayerFields().currentWeapon = 0;
    hud->WheelSlide().Show();
    DrawFrame();
    int w0 = 0, fallback = 0;
    for (const Quad &q : Quads()) {
        w0 += q.tex == Tex("gfx/weapons/w0.tga") ? 1 : 0;
        fallback += q.tex == renderResources.defaultTexture->RHITexture() ? 1 : 0;
    }
    EXPECT_EQ(w0, 2);
    EXPECT_EQ(fallback, 2);
}

TEST_F(HudTest, WheelHasOneImagePerWeaponAndNoneForANegativeCount) {
    hud->InitWithWeapons(3);
    EXPECT_EQ(hud->WeaponWheel().images.Length(), 3u);
    // A negative count is taken as none and must not reach the array as a huge unsigned length.
    hud->InitWithWeapons(-2);
    EXPECT_EQ(hud->WeaponWheel().images.Length(), 0u);
}

// What the HUD shows is the player object's: its armour, life force, lives,
// lock, the weapon being chosen and the weapons it owns (none past its list).
TEST_F(HudTest, TheHudReadsThePlayerObject) {
    // The player's list ends after three weapons while the HUD is set up for four, so the fourth
    // slot tests the reading past the end of that list.
    Arm("shells { }", "gun 0 { ammo \"shells\" }\nb 1 { }\nc 2 { }\nd 3 { }\n", 3);
    hud->InitWithWeapons(4);
    gameDefs.FindAmmo("shells")->amount = 9;
    PlayerFields().armor = 12;
    PlayerFields().coins = 42;
    PlayerFields().lives = 5;
    PlayerFields().currentWeapon = 2;
    PlayerFields().pendingWeapon = 1;
    gamePlayer.Lock();
    PlayerFields().weaponOwned[0] = 1;
    PlayerFields().weaponOwned[1] = 0;
    PlayerFields().weaponOwned[2] = 1;
    hud->ShowLivesSlide();
    hud->ShowLifeForceSlide();
    hud->SetDamageFlash(100);
    hud->Tick();  // a weapon is being chosen: the wheel shows
    ASSERT_TRUE(hud->WheelSlide().active);
    DrawFrame();
    std::vector<std::string> shown;
    for (const hudNumber_s &n : hud->DrawnNumbers()) {
        shown.push_back(n.text.c_str());
    }
    // Armour 12 shows as 4; weapon 2 has no ammunition record.
    EXPECT_EQ(shown, (std::vector<std::string>{"4", "42", "5"}));
    for (const Quad &q : Quads()) {
        EXPECT_NE(q.tex, renderResources.whiteTexture->RHITexture()) << "a tint over a locked player";
    }
    // Weapons 0 and 2 owned, 3 past the player's list.
    EXPECT_EQ(PositionMap(hud->WeaponWheel().positionMap), (std::vector<int32_t>{0, 2, -1, -1}));
    EXPECT_EQ(hud->WeaponWheel().selectedPosition, 0);  // weapon 1, being chosen, is not owned
    // The same player state is then changed without telling the HUD, which must pick it up on the
    // next frame: weapon 0 has a pool, so its 9 rounds appear.
    PlayerFields().currentWeapon = 0;
    gamePlayer.Unlock();
    DrawFrame();
    ASSERT_NE(NumberAt(222, 420), nullptr);
    EXPECT_STREQ(NumberAt(222, 420)->text.c_str(), "9");
    PlayerFields().currentWeapon = -1;  // no weapon in hand: no record
    DrawFrame();
    EXPECT_EQ(NumberAt(222, 420), nullptr);
}

}  // namespace
