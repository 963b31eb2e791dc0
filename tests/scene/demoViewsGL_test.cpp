// The demo's own maps drawn by the real scene renderer on a real OpenGL
// context, from the generated package: the sky seen through the hub's
// courtyard door and from the arena's entry is the sky seen under it, the
// cloud layers stay off the ceilings of the rooms that look out, and the
// heads-up display's messages stay over the view weapon; and the graphics and
// saturation pages' settings, chosen through their widgets, change a fixed
// view of the hub as each effect means. Skipped without the package or a
// context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/cvar.h"
#include "framework/session.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/gameText.h"
#include "game/base/levelPawn.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/pageSetting.h"
#include "game/player/player.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "renderer/font.h"
#include "renderer/glContext.h"
#include "renderer/image.h"
#include "renderer/materialManager.h"
#include "renderer/modelManager.h"
#include "renderer/renderResources.h"
#include "scene/postProcess.h"
#include "scene/renderScene.h"
#include "scene/sceneArea.h"
#include "scene/sceneFakes.h"
#include "scene/sceneSky.h"
#include "support/gamePak.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/worldFakes.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

constexpr int W = 256, H = 144;
constexpr float EYE_HEIGHT = 71.68f;  // the player definition's view height
constexpr float TILE = 128.0f;        // the map builder's tile
constexpr float NORTH = 0.0f, EAST = 1.5707964f;
constexpr float UP = -1.4f;  // pitch looking nearly straight up

bool UnderCI() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// A point of a map drawn as tile rows (column, row from the top), on the floor.
zavVec3 Tile(int rows, float column, float row) { return zavVec3(column * TILE, (rows - row) * TILE, 0.0f); }
zavVec3 Hub(float column, float row) { return Tile(13, column, row); }
zavVec3 Arena(float column, float row) { return Tile(13, column, row); }
// On the floor of the hub's pool, 128 below the courtyard and 104 under its water.
zavVec3 PoolFloor(float column, float row) { return Hub(column, row) + zavVec3(0.0f, 0.0f, -127.0f); }

using Image = std::vector<uint8_t>;

struct colour {
    double r = 0.0, g = 0.0, b = 0.0;
    double DistanceTo(const colour &o) const { return std::fabs(r - o.r) + std::fabs(g - o.g) + std::fabs(b - o.b); }
};

// The mean colour of a region given in fractions of the window, y from the top.
colour Mean(const Image &img, double left, double top, double right, double bottom) {
    colour c;
    int n = 0;
    for (int y = static_cast<int>(top * H); y < static_cast<int>(bottom * H); y++) {
        for (int x = static_cast<int>(left * W); x < static_cast<int>(right * W); x++) {
            const size_t at = (static_cast<size_t>(y) * W + x) * 4;
            c.r += img[at];
            c.g += img[at + 1];
            c.b += img[at + 2];
            n++;
        }
    }
    c.r /= n;
    c.g /= n;
    c.b /= n;
    return c;
}

// Per pixel: does it differ between the two frames by more than a step?
std::vector<bool> Changed(const Image &a, const Image &b) {
    std::vector<bool> out(static_cast<size_t>(W) * H);
    for (size_t i = 0; i < out.size(); i++) {
        int d = 0;
        for (int k = 0; k < 3; k++) {
            d += std::abs(static_cast<int>(a[i * 4 + k]) - static_cast<int>(b[i * 4 + k]));
        }
        out[i] = d > 24;
    }
    return out;
}

int Count(const std::vector<bool> &mask) {
    int n = 0;
    for (bool b : mask) {
        n += b ? 1 : 0;
    }
    return n;
}

std::vector<bool> Both(const std::vector<bool> &a, const std::vector<bool> &b) {
    std::vector<bool> out(a.size());
    for (size_t i = 0; i < a.size(); i++) {
        out[i] = a[i] && b[i];
    }
    return out;
}

// The scene's game: the player whose sector is the view's, and its weapon.
class ViewGame : public FakeSceneGame {
public:
    zavWorldObject *Player() override { return player; }
    bool IsPlayerWeapon(zavActor *actor) override { return actor != nullptr && actor == weapon; }
    zavWorldObject *player = nullptr;
    zavActor *weapon = nullptr;
};

class DemoViewsGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_present = MountGamePak(ZAV_GAME_PAK); }
    // Packages outlive a run: the next suites start without this one.
    static void TearDownTestSuite() { zavPakFile::Shutdown(); }
    void SetUp() override {
        if (!s_present) {
            if (UnderCI()) {
                FAIL() << "no generated package at '" << ZAV_GAME_PAK << "'";
            }
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        gl = std::make_unique<GLWindow>(W, H);
        if (!gl->ok) {
            if (UnderCI()) {
                FAIL() << "no OpenGL context: " << gl->why;
            }
            ZAV_SKIP() << "no OpenGL context: " << gl->why;
        }
        renderResources.Init();
        materialManager.Init();
        m_fakes.Install();
        scene.SetRecordSource(&game);
        scene.SetWorld(&world);
        // Each frame is the first after a set-up: no query results of
        // another view may cull it.
        m_savedQueries = Cvar_Find("r_useocclusionquery")->GetString();
        Cvar_Set("r_useocclusionquery", "0");
    }
    void TearDown() override {
        if (gl == nullptr || !gl->ok) {
            return;
        }
        Cvar_Set("r_useocclusionquery", m_savedQueries.c_str());
        Unload();
        scene.SetRecordSource(nullptr);
        zavWorldFakes::Uninstall();
        // The effects' targets and programs a case turned on go with this
        // context, as at the renderer's shutdown: the next suite starts without.
        renderPostProcess->Shutdown();
        materialManager.Release();
        renderResources.Release();
    }

    // The map in place of the one loaded, with a player to stand in it.
    void Load(const char *map) {
        Unload();
        ASSERT_TRUE(world.LoadMap(map)) << map;
        game.player = NewActor();
    }

    void Unload() {
        if (m_bSetUp) {
            scene.ShutdownScene();
            m_bSetUp = false;
        }
        for (zavActor *a : m_actors) {
            objectManager.ReleaseObject(a);
        }
        m_actors.clear();
        game.player = nullptr;
        game.weapon = nullptr;
        world.UnloadMap();
        zavModelManager::PurgeUnused();
    }

    zavActor *NewActor() {
        auto *a = static_cast<zavActor *>(objectManager.ConstructObject("zavActor"));
        m_actors.push_back(a);
        return a;
    }

    // The player's view from a point on the floor: the scene set up there
    // (so the fog and the sky start as that area's), one frame drawn.
    // rise: how far above the feet the sector holding them is looked for (a
    // floor raised under the eye).
    Image Frame(const zavVec3 &feet, float yaw, float pitch, const std::function<void()> &after = nullptr,
                float rise = 1.0f) {
        zavSector *sector = world.FindSector(nullptr, feet + zavVec3(0.0f, 0.0f, rise));
        EXPECT_NE(sector, nullptr) << feet.x << " " << feet.y;
        if (sector == nullptr) {
            return Image(static_cast<size_t>(W) * H * 4);
        }
        game.player->SetOrigin(feet);
        game.player->SetSector(static_cast<uint32_t>(world.SectorIndex(sector)));

        zavRenderView v;
        v.origin = feet + zavVec3(0.0f, 0.0f, EYE_HEIGHT);
        v.yaw = yaw;
        v.pitch = pitch;
        v.roll = 0.0f;
        v.fov = 74.0f;
        v.zNear = 0.1f;
        v.zFar = SceneArea_Fog(*sector->area, false).farDist;
        v.width = static_cast<float>(W);
        v.height = static_cast<float>(H);
        v.aspect = static_cast<float>(W) / static_cast<float>(H);
        // As the player turns its view: pitch, then yaw.
        const float p = -pitch * 0.5f;
        const float y = (yaw + zavMath::pi) * 0.5f;
        v.rotation = zavQuat(0.0f, 0.0f, std::sin(y), std::cos(y)) * zavQuat(std::sin(p), 0.0f, 0.0f, std::cos(p));
        zavRenderView::SetupMatrices(v);
        zavRenderView::MakeClipPlanes(v);
        scene.SetupView(v, zavQuat());
        if (m_bSetUp) {
            scene.ShutdownScene();
        }
        scene.SetupScene(v);
        m_bSetUp = true;
        rhiState->Clear(RHI_CLEAR_ALL);  // as the session begins a frame
        scene.DrawScene(v);
        if (after) {
            after();
        }
        return gl->Read();
    }

    static inline bool s_present = false;
    std::unique_ptr<GLWindow> gl;
    zavRenderScene &scene = renderScene;
    ViewGame game;
    zavWorldFakes m_fakes;

private:
    std::vector<zavActor *> m_actors;
    std::string m_savedQueries;
    bool m_bSetUp = false;
};

// Above the far wall, seen through the opening: the sky of the open area,
// as it looks from under it, whether the eye is out there, in the doorway or
// in the room behind it.
TEST_F(DemoViewsGL, TheSkyThroughAnOpeningIsTheSkyUnderIt) {
    struct view {
        const char *name;
        zavVec3 feet;
    };
    // Each view is turned up to an elevation where, from every point, the sky
    // shows between the opening's lintel and the top of the far wall (about
    // 27 to 40 degrees in the hub, 37 to 44 in the arena).
    const struct {
        const char *map;
        float yaw, pitch;
        double left, top, right, bottom;
        view under;  // out under the sky
        std::vector<view> inside;
    } cases[] = {
        {"maps/hub.map",
         EAST,
         -0.583f,
         0.42,
         0.47,
         0.58,
         0.53,
         {"courtyard", Hub(10.1f, 3.5f)},
         {{"doorway", Hub(8.4f, 3.5f)}, {"hall", Hub(7.3f, 3.5f)}}},
        {"maps/arena.map",
         NORTH,
         -0.705f,
         0.35,
         0.47,
         0.65,
         0.53,
         {"square", Arena(7.5f, 8.9f)},
         {{"entry", Arena(7.5f, 10.5f)}, {"entry event", Arena(7.5f, 9.5f)}}},
    };
    for (const auto &c : cases) {
        Load(c.map);
        const colour sky = Mean(Frame(c.under.feet, c.yaw, c.pitch), c.left, c.top, c.right, c.bottom);
        // A sky, not the dark of a room's fog.
        EXPECT_GT(sky.r + sky.g + sky.b, 300.0) << c.map << " " << c.under.name;
        for (const view &v : c.inside) {
            const colour seen = Mean(Frame(v.feet, c.yaw, c.pitch), c.left, c.top, c.right, c.bottom);
            EXPECT_LT(seen.DistanceTo(sky), 45.0)
                << c.map << ", from the " << v.name << ": " << seen.r << " " << seen.g << " " << seen.b
                << ", under the sky " << sky.r << " " << sky.g << " " << sky.b;
        }
    }
}

// Looking up in a room that shows the sky through its opening: the cloud
// layers stay behind its ceiling and walls. Only the background (the fog
// colour where nothing is drawn) may change with the sky pass.
TEST_F(DemoViewsGL, TheCloudsStayAboveTheCeilingsOfRoomsThatLookOut) {
    // (Looking from the doorway toward the courtyard would show the cloud
    // layers over the upper courtyard walls, which are higher than them.)
    const struct {
        const char *map;
        const char *name;
        zavVec3 feet;
        float yaw;
    } cases[] = {
        {"maps/hub.map", "hall", Hub(4.0f, 4.5f), NORTH},
        {"maps/hub.map", "hall exit", Hub(3.5f, 8.5f), NORTH},
        {"maps/hub.map", "doorway", Hub(8.5f, 3.5f), -EAST},
        {"maps/arena.map", "entry", Arena(7.5f, 10.5f), NORTH},
        {"maps/arena.map", "gate", Arena(7.5f, 2.5f), NORTH},
        {"maps/arena.map", "save alcove", Arena(5.5f, 10.5f), NORTH},
    };
    const zavScenePasses passes = scene.Passes();
    zavScenePasses noSky = passes;
    noSky.sky = nullptr;
    std::string loaded;
    for (const auto &c : cases) {
        if (loaded != c.map) {
            Load(c.map);
            loaded = c.map;
        }
        const zavArea &area = *world.FindSector(nullptr, c.feet)->area;
        ASSERT_NE(area.flags & AAF_DRAWSKY, 0u) << c.name << " draws the sky";
        const Image with = Frame(c.feet, c.yaw, UP);
        scene.SetPasses(noSky);
        const Image without = Frame(c.feet, c.yaw, UP);
        scene.SetPasses(passes);
        const sceneFogSet_s fog = SceneArea_Fog(area, false);
        std::vector<bool> drawn(static_cast<size_t>(W) * H);
        for (size_t i = 0; i < drawn.size(); i++) {
            drawn[i] =
                without[i * 4] != fog.rgb[0] || without[i * 4 + 1] != fog.rgb[1] || without[i * 4 + 2] != fog.rgb[2];
        }
        ASSERT_GT(Count(drawn), W * H / 4) << c.name << ": the room is in view";
        EXPECT_EQ(Count(Both(drawn, Changed(with, without))), 0)
            << c.map << ", " << c.name << ": pixels of the room the sky pass drew over";
    }
}

// The sky pass leaves the sky out only where none of it would show: drawn
// in full (DrawSkyAlways), it changes no pixel of a view the scene says
// cannot see it; and it is left out where the eye is in a room that looks
// out but faces away from the opening and from the rooms whose ceilings
// reach the clouds.
TEST_F(DemoViewsGL, TheSkyIsLeftOutOnlyWhereItCannotShow) {
    const struct {
        const char *name;
        zavVec3 feet;
        float yaw, pitch;
        bool hidden;  // left out
    } cases[] = {
        {"hall, west", Hub(2.5f, 6.5f), -EAST, 0.0f, true},
        {"hall exit, west", Hub(3.5f, 8.5f), -EAST, 0.0f, true},
        {"hall, to the door", Hub(7.3f, 3.5f), EAST, -0.3f, false},
        {"hall, north", Hub(4.0f, 4.5f), NORTH, 0.0f, false},
        {"hall, south", Hub(2.5f, 6.5f), 2.0f * EAST, 0.0f, false},
        {"doorway, to the hall", Hub(8.5f, 3.5f), -EAST, 0.1f, false},
        {"courtyard, up", Hub(10.1f, 3.5f), EAST, -0.583f, false},
        {"courtyard, down", Hub(15.5f, 7.3f), NORTH, 1.2f, false},
    };
    Load("maps/hub.map");
    const zavScenePasses passes = scene.Passes();
    zavScenePasses always = passes, none = passes;
    // The sky in full, and what the scene says of it for the frame's view.
    static bool s_canShow = false;
    always.sky = [](zavRenderScene &sc, const zavRenderView &view) {
        s_canShow = zavSceneSky::SkyCanShow(sc, view);
        zavSceneSky::DrawSkyAlways(sc, view);
    };
    none.sky = nullptr;
    for (const auto &c : cases) {
        scene.SetPasses(always);
        s_canShow = true;
        const Image with = Frame(c.feet, c.yaw, c.pitch);
        const bool canShow = s_canShow;
        scene.SetPasses(none);
        const Image without = Frame(c.feet, c.yaw, c.pitch);
        scene.SetPasses(passes);
        int changed = 0;
        for (size_t i = 0; i < with.size(); i++) {
            changed += with[i] != without[i] ? 1 : 0;
        }
        if (!canShow) {
            EXPECT_EQ(changed, 0) << c.name << ": the sky is left out, yet drawn it changes " << changed << " bytes";
        }
        EXPECT_EQ(!canShow, c.hidden) << c.name
                                      << (c.hidden ? ": the sky is drawn where it cannot show"
                                                   : ": the sky is left out");
        if (c.hidden) {
            EXPECT_EQ(changed, 0) << c.name << ": the case's sky shows (" << changed << " bytes)";
        }
    }
}

// Message lines over the view weapon: the scene leaves the weapon's depths
// behind it, the display draws over them.
TEST_F(DemoViewsGL, MessagesDrawOverTheViewWeapon) {
    Load("maps/hub.map");
    zavActor *pistol = NewActor();
    pistol->SetModel(zavStr("models/weapons/pistol.bin"), zavStr(""));
    ASSERT_NE(pistol->RenderModel(), nullptr);
    pistol->SetOrigin(zavVec3(10.0f, 48.0f, -15.0f));  // held low right, as in play
    pistol->zavGameObject::Spawn();
    game.weapon = pistol;

    gameText.SetFonts(zavFont::Load("halvosmfont"), zavFont::Load("halvofont"));
    // A display without its pictures, over a player object with no pawn and
    // no weapons: only the messages draw.
    zavPuppet *const pawn = levelPawn.Puppet();
    levelPawn.Set(nullptr);
    ASSERT_EQ(gamePlayer.NumWeapons(), 0);
    zavHud hud;
    const char *const LINES[] = {"Guards wake in the courtyard", "The courtyard lies under the open sky"};

    const zavVec3 feet = Hub(10.1f, 3.5f);
    const Image plain = Frame(feet, EAST, 0.0f, [&] { hud.Draw(); });
    pistol->RaiseFlags(AF_HIDDEN);
    const Image noWeapon = Frame(feet, EAST, 0.0f, [&] { hud.Draw(); });
    for (const char *line : LINES) {
        hud.AddMessage(line, 600);
    }
    for (int i = 0; i < 10; i++) {
        hud.Tick();  // popped in and held
    }
    const Image textOnly = Frame(feet, EAST, 0.0f, [&] { hud.Draw(); });
    pistol->ClearFlags(AF_HIDDEN);
    const Image both = Frame(feet, EAST, 0.0f, [&] { hud.Draw(); });
    gameText.SetFonts(nullptr, nullptr);
    levelPawn.Set(pawn);

    const std::vector<bool> weapon = Changed(plain, noWeapon);
    const std::vector<bool> crossing = Both(weapon, Changed(textOnly, noWeapon));
    ASSERT_GT(Count(weapon), 200) << "the pistol is drawn";
    ASSERT_GT(Count(crossing), 20) << "the lines cross the pistol";
    // Where the lines cross the pistol, the frame with both shows them.
    const int shown = Count(Both(crossing, Changed(both, plain)));
    EXPECT_GT(shown, Count(crossing) / 2)
        << shown << " of " << Count(crossing) << " pixels of the lines over the pistol show";
}

// The hub's views against pictures drawn before the scene's work was cut down
// for software rasterizers (tests/scene/golden, made with
// ZAV_WRITE_GOLDEN=1): the fog background, the rooms, the sky through the
// courtyard door, an actor with its shadow and the view weapon look as they
// did, and so do views along the frame benchmark's path, where the sky is in
// sight or hidden; each is also the frame drawn with the sky over the whole
// window, to the byte; and under the pool's water, its surface seen from
// below. Against the pictures a pixel may move by a
// few steps (a surface's order changes which of two equal depths wins), no
// more than a few pixels by more.
// A script raising a floor (World.ChangeSectorHeight) raises what is drawn
// there with it: the hall's floor seen from the start comes up toward the
// eye, goes back when the floor is set back, and the next load of the map
// draws it where the map has it (the models are shared between loads).
TEST_F(DemoViewsGL, AFloorThatMovesMovesOnScreen) {
    Load("maps/hub.map");
    const zavVec3 feet(320.0f, 832.0f, 0.0f);
    const zavVec3 ahead(576.0f, 832.0f, 1.0f);
    zavSector *sector = world.FindSector(nullptr, ahead);
    ASSERT_NE(sector, nullptr);
    const int index = world.SectorIndex(sector);
    const float floor = sector->FloorHeight(ahead);
    const Image before = Frame(feet, EAST, 0.5f);
    world.ChangeSectorHeight(index, floor + 48.0f);
    ASSERT_FLOAT_EQ(world.GetSector(index)->FloorHeight(ahead), floor + 48.0f) << "the floor one walks on";
    // The hall rises under the eye, which stays where it was.
    const Image raised = Frame(feet, EAST, 0.5f, nullptr, 49.0f);
    const int moved = Count(Changed(before, raised));
    EXPECT_GT(moved, W * H / 10) << "pixels changed by raising the floor 48 units";
    world.ChangeSectorHeight(index, floor);
    const Image back = Frame(feet, EAST, 0.5f);
    EXPECT_LT(Count(Changed(before, back)), W * H / 200) << "pixels still changed after the floor went back";
    world.ChangeSectorHeight(index, floor + 48.0f);
    Load("maps/hub.map");
    const Image reloaded = Frame(feet, EAST, 0.5f);
    EXPECT_LT(Count(Changed(before, reloaded)), W * H / 200) << "pixels changed in the map loaded again";
}

TEST_F(DemoViewsGL, TheHubLooksAsItDid) {
    Load("maps/hub.map");
    zavActor *pistol = NewActor();
    pistol->SetModel(zavStr("models/weapons/pistol.bin"), zavStr(""));
    ASSERT_NE(pistol->RenderModel(), nullptr);
    pistol->SetOrigin(zavVec3(10.0f, 48.0f, -15.0f));
    pistol->zavGameObject::Spawn();
    game.weapon = pistol;
    // A grunt ahead in the hall, up in the air: its shadow on the floor shows
    // only where its marking box covers it, which the stencil decides.
    zavActor *grunt = NewActor();
    grunt->SetModel(zavStr("models/actors/grunt.bin"), zavStr(""));
    ASSERT_NE(grunt->RenderModel(), nullptr);
    grunt->SetOrigin(Hub(4.2f, 3.3f) + zavVec3(0.0f, 0.0f, 80.0f));
    grunt->SetFloorHeight(0.0f);
    grunt->SetRadius(24.0f);
    grunt->SetBBox(zavBBox(zavVec3(-24.0f, -24.0f, 0.0f), zavVec3(24.0f, 24.0f, 80.0f)));
    grunt->RaiseFlags(AF_CASTSHADOW);
    grunt->zavGameObject::Spawn();

    const struct {
        const char *name;
        zavVec3 feet;
        float yaw, pitch;
    } views[] = {
        {"hall_north", Hub(4.0f, 4.5f), NORTH, 0.0f},
        {"hall_to_courtyard", Hub(7.3f, 3.5f), EAST, -0.3f},
        {"doorway_to_hall", Hub(8.5f, 3.5f), -EAST, 0.1f},
        {"courtyard_up", Hub(10.1f, 3.5f), EAST, -0.583f},
        {"hall_exit_up", Hub(3.5f, 8.5f), NORTH, UP},
        // Along the frame benchmark's camera path: its turn in the hall, its
        // walk through the courtyard door, its turn in the courtyard.
        {"path_hall_north", Hub(2.5f, 6.5f), NORTH, 0.0f},
        {"path_hall_east", Hub(2.5f, 6.5f), EAST, 0.0f},
        {"path_hall_south", Hub(2.5f, 6.5f), 2.0f * EAST, 0.0f},
        {"path_hall_west", Hub(2.5f, 6.5f), -EAST, 0.0f},
        {"path_hall_door", Hub(7.3f, 3.5f), EAST, 0.0f},
        {"path_doorway", Hub(8.5f, 3.5f), EAST, -0.15f},
        {"path_courtyard_west", Hub(9.6f, 7.3f), 2.0f * EAST, -0.3f},
        {"path_courtyard_north", Hub(15.5f, 7.4f), NORTH, -0.5f},
        {"path_courtyard_east", Hub(15.5f, 7.4f), EAST, -0.5f},
        {"path_courtyard_south", Hub(15.5f, 7.4f), 2.0f * EAST, -0.5f},
        {"path_courtyard_west_up", Hub(15.5f, 7.4f), -EAST, -0.5f},
        // On the pool's floor, under the water: its surface seen from below
        // is water, not the clouds above it (the pictures were drawn while the
        // water still wrote depth, which kept the sky off it).
        {"pool_under_up", PoolFloor(12.5f, 4.5f), EAST, -0.7f},
        {"pool_under_east", PoolFloor(12.5f, 4.5f), EAST, -0.2f},
        {"pool_under_north", PoolFloor(12.5f, 4.5f), NORTH, -0.4f},
    };
    const bool write = std::getenv("ZAV_WRITE_GOLDEN") != nullptr;
    zavScratchDir failedFrames("zavviews");
    ASSERT_TRUE(failedFrames.Made());
    const zavScenePasses passes = scene.Passes();
    zavScenePasses fullSky = passes;
    fullSky.sky = zavSceneSky::DrawSkyAlways;
    // The colour and stencil as another pass may leave them: the scene
    // clears what it reads.
    auto frame = [&](const auto &v) {
        rhiState->SetStencilMask(0xFF);
        rhiState->SetClearStencil(1);
        rhiState->Clear(RHI_CLEAR_STENCIL);
        rhiState->SetStencilMask(0);
        rhiState->SetClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        return Frame(v.feet, v.yaw, v.pitch);
    };
    for (const auto &v : views) {
        // The sky drawn over the whole window, neither left out nor cut to
        // where the scene says it can show: the same frame to the byte.
        scene.SetPasses(fullSky);
        const Image full = frame(v);
        scene.SetPasses(passes);
        const Image seen = frame(v);
        int cut = 0;
        for (size_t i = 0; i < seen.size(); i += 4) {
            cut += std::equal(&seen[i], &seen[i] + 3, &full[i]) ? 0 : 1;
        }
        EXPECT_EQ(cut, 0) << v.name << ": " << cut << " pixels differ from the frame with the sky drawn in full";
        const std::string golden = std::string(ZAV_SOURCE_DIR) + "/tests/scene/golden/hub_" + v.name + ".png";
        zavImage shot;
        shot.Alloc(W, H);
        std::copy(seen.begin(), seen.end(), shot.pixels);
        shot.FlipVertical();  // the PNG writer takes the bottom row first
        if (write) {
            FILE *f = std::fopen(golden.c_str(), "wb");
            ASSERT_NE(f, nullptr) << golden;
            EXPECT_TRUE(shot.WritePNG(f));
            std::fclose(f);
            continue;
        }
        FILE *f = std::fopen(golden.c_str(), "rb");
        ASSERT_NE(f, nullptr) << "no picture " << golden << " (ZAV_WRITE_GOLDEN=1 makes it)";
        std::vector<uint8_t> bytes(1 << 20);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        zavImage want;
        want.LoadFromBuffer("golden.png", bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_NE(want.pixels, nullptr) << golden;
        ASSERT_EQ(want.origWidth, W);
        ASSERT_EQ(want.origHeight, H);
        const int bpp = want.BytesPerPixel();
        int moved = 0, far = 0, worst = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                const uint8_t *a = &seen[(static_cast<size_t>(y) * W + x) * 4];
                const uint8_t *b = &want.pixels[(static_cast<size_t>(y) * want.width + x) * bpp];
                int d = 0;
                for (int k = 0; k < 3; k++) {
                    d = std::max(d, std::abs(static_cast<int>(a[k]) - static_cast<int>(b[k])));
                }
                worst = std::max(worst, d);
                moved += d > 2 ? 1 : 0;
                far += d > 24 ? 1 : 0;
            }
        }
        const bool same = moved <= W * H / 200 && far <= W * H / 1000;
        if (!same) {
            // Kept past the test, to be looked at.
            failedFrames.Keep();
            const std::string out = failedFrames / ("hub_" + std::string(v.name) + ".png");
            if (FILE *o = std::fopen(out.c_str(), "wb")) {
                shot.WritePNG(o);
                std::fclose(o);
            }
            ADD_FAILURE() << v.name << ": " << moved << " pixels differ by more than 2 steps, " << far
                          << " by more than 24 (at most " << W * H / 200 << " and " << W * H / 1000
                          << "), the largest difference " << worst << "; this frame is " << out;
        }
    }
}

// ---------------------------------------------------------------------------
// The graphics and saturation pages' settings on the hub: each is chosen
// through its page's widget, a fixed view drawn at two settings, and the
// pictures compared in the way the effect means.

// Measures of a picture, over its whole window.
// The mean spread between a pixel's strongest and weakest channel: its saturation.
double Saturation(const Image &img) {
    double sum = 0.0;
    for (size_t i = 0; i < img.size(); i += 4) {
        sum += std::max({img[i], img[i + 1], img[i + 2]}) - std::min({img[i], img[i + 1], img[i + 2]});
    }
    return sum / static_cast<double>(W * H);
}
// How far one channel stands above the mean of the other two.
double ChannelLead(const Image &img, int k) {
    double sum = 0.0;
    for (size_t i = 0; i < img.size(); i += 4) {
        sum += img[i + k] - (img[i + (k + 1) % 3] + img[i + (k + 2) % 3]) / 2.0;
    }
    return sum / static_cast<double>(W * H);
}
double RedLead(const Image &img) { return ChannelLead(img, 0); }
double GreenLead(const Image &img) { return ChannelLead(img, 1); }
double BlueLead(const Image &img) { return ChannelLead(img, 2); }
double Brightness(const Image &img) {
    const colour c = Mean(img, 0.0, 0.0, 1.0, 1.0);
    return (c.r + c.g + c.b) / 3.0;
}
// Of the hall's view: the floor round the feet of the grunt standing ahead.
double FloorByTheGrunt(const Image &img) {
    const colour c = Mean(img, 0.42, 0.52, 0.58, 0.64);
    return (c.r + c.g + c.b) / 3.0;
}
// The mean step between neighbouring pixels: the sharpness of the edges.
double EdgeStep(const Image &img) {
    double sum = 0.0;
    for (int y = 0; y + 1 < H; y++) {
        for (int x = 0; x + 1 < W; x++) {
            const size_t at = (static_cast<size_t>(y) * W + x) * 4;
            for (int k = 0; k < 3; k++) {
                sum += std::abs(img[at + k] - img[at + 4 + k]) + std::abs(img[at + k] - img[at + W * 4 + k]);
            }
        }
    }
    return sum / static_cast<double>(W * H);
}

// Of the pool's view: the water below the far wall (left, top, right, bottom),
// and the wall above it.
constexpr double WATER[4] = {0.45, 0.45, 0.95, 0.62};
colour PoolWater(const Image &img) { return Mean(img, WATER[0], WATER[1], WATER[2], WATER[3]); }
colour FarWall(const Image &img) { return Mean(img, 0.35, 0.0, 0.65, 0.3); }
// How far the water's colour is from the far wall's: a reflection brings the
// wall into the water.
double WaterFromWall(const Image &img) { return PoolWater(img).DistanceTo(FarWall(img)); }
// Between two pictures of the pool: the share of the water's pixels that
// moved, none when the water's colour changed (a tint, not a ripple).
double WaterRippled(const Image &a, const Image &b) {
    if (PoolWater(a).DistanceTo(PoolWater(b)) > 6.0) {
        return 0.0;
    }
    int moved = 0, all = 0;
    for (int y = static_cast<int>(WATER[1] * H); y < static_cast<int>(WATER[3] * H); y++) {
        for (int x = static_cast<int>(WATER[0] * W); x < static_cast<int>(WATER[2] * W); x++) {
            const size_t at = (static_cast<size_t>(y) * W + x) * 4;
            int d = 0;
            for (int k = 0; k < 3; k++) {
                d += std::abs(static_cast<int>(a[at + k]) - static_cast<int>(b[at + k]));
            }
            moved += d > 3 ? 1 : 0;
            all++;
        }
    }
    return static_cast<double>(moved) / all;
}

// The fixed views the pictures are taken from.
struct PictureView {
    zavVec3 feet;
    float yaw, pitch;
};
// Over the courtyard's pool to its far wall; the wall and the sky above it;
// up toward the sun (north-east, the map's light direction); the hall, with
// a grunt standing ahead.
const PictureView POOL = {Hub(10.1f, 4.5f), EAST, 0.25f};
const PictureView WALL_AND_SKY = {Hub(10.1f, 4.5f), EAST, -0.3f};
const PictureView SUN = {Hub(9.6f, 7.3f), 0.6435f, -0.95f};
const PictureView HALL = {Hub(4.2f, 4.2f), NORTH, 0.45f};

struct PictureCase {
    const char *name;
    int page;          // the page that offers it
    const char *cvar;  // what its widget writes
    const char *first, *second;
    const char *needs, *needsValue;  // another setting of the page it works under, or null
    const PictureView *view;
    double (*measure)(const Image &);
    double change;  // second less first: at least this much when positive, at most when negative
    const char *what;
    // Judges the two pictures together instead: at least change.
    double (*between)(const Image &, const Image &) = nullptr;
};

void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }

const PictureCase PICTURES[] = {
    {"Saturation", MENU_SATURATION, "r_saturation", "0", "1", nullptr, nullptr, &POOL, Saturation, 5.0,
     "the colours' saturation"},
    {"SaturationPower", MENU_SATURATION, "r_saturationpower", "1", "4", "r_saturation", "1", &POOL, Saturation, 5.0,
     "the colours' saturation"},
    {"SaturationRed", MENU_SATURATION, "r_saturation_r", "0.03", "0.5", "r_saturation", "1", &POOL, RedLead, 10.0,
     "how far red stands above green and blue"},
    {"SaturationGreen", MENU_SATURATION, "r_saturation_g", "0", "0.5", "r_saturation", "1", &POOL, GreenLead, 10.0,
     "how far green stands above red and blue"},
    {"SaturationBlue", MENU_SATURATION, "r_saturation_b", "0", "0.5", "r_saturation", "1", &POOL, BlueLead, 10.0,
     "how far blue stands above red and green"},
    // At the game's threshold only the brightest clouds pass the bright pass:
    // about three quarters of a grey level over the whole picture.
    {"Bloom", MENU_GRAPHICS, "r_bloom", "0", "1", nullptr, nullptr, &WALL_AND_SKY, Brightness, 0.5, "the brightness"},
    {"FXAA", MENU_GRAPHICS, "r_fxaa", "0", "1", nullptr, nullptr, &POOL, EdgeStep, -1.0,
     "the step between neighbouring pixels"},
    {"LightScatter", MENU_GRAPHICS, "r_lightscatter", "0", "1", nullptr, nullptr, &SUN, Brightness, 2.0,
     "the brightness"},
    {"ActorShadows", MENU_GRAPHICS, "r_simpleactorshadows", "0", "1", nullptr, nullptr, &HALL, FloorByTheGrunt, -1.5,
     "the brightness of the floor round the grunt's feet"},
    {"WaterReflection", MENU_GRAPHICS, "r_water_reflection", "0", "1", nullptr, nullptr, &POOL, WaterFromWall, -20.0,
     "how far the pool's colour is from the far wall's"},
    {"WaterRefraction", MENU_GRAPHICS, "r_water_refraction", "0", "1", nullptr, nullptr, &POOL, nullptr, 0.05,
     "the share of the pool's pixels moved", WaterRippled},
};

// The picture settings the cases start from: all off.
const char *const PICTURE_OFF[][2] = {
    {"r_fxaa", "0"},
    {"r_bloom", "0"},
    {"r_lightscatter", "0"},
    {"r_water_reflection", "0"},
    {"r_water_refraction", "0"},
    {"r_simpleactorshadows", "0"},
    {"r_saturation", "0"},
    {"r_saturationpower", "1.5"},
    {"r_saturation_r", "0.03"},
    {"r_saturation_g", "0"},
    {"r_saturation_b", "0"},
};

class DemoPictureOptions : public DemoViewsGL, public ::testing::WithParamInterface<PictureCase> {
protected:
    void SetUp() override {
        DemoViewsGL::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The run's pages, whose settings the cases choose.
        zavMenu::InitAll();
        for (const auto &s : PICTURE_OFF) {
            m_saved.emplace_back(s[0], Cvar_Find(s[0])->GetString());
            Cvar_Set(s[0], s[1]);
        }
        // Frames 60 a second, as the session times them.
        session.m_deltaTime = 1.0f / 60.0f;
    }
    void TearDown() override {
        session.m_deltaTime = 0.0f;
        for (const auto &s : m_saved) {
            Cvar_Set(s.first.c_str(), s.second.c_str());
        }
        DemoViewsGL::TearDown();
    }
    // A grunt standing on the hall's floor ahead of the hall's view.
    void GruntInTheHall() {
        zavActor *grunt = NewActor();
        grunt->SetModel(zavStr("models/actors/grunt.bin"), zavStr(""));
        ASSERT_NE(grunt->RenderModel(), nullptr);
        grunt->SetOrigin(Hub(4.2f, 3.3f));
        grunt->SetFloorHeight(0.0f);
        grunt->SetRadius(24.0f);
        grunt->SetBBox(zavBBox(zavVec3(-24.0f, -24.0f, 0.0f), zavVec3(24.0f, 24.0f, 80.0f)));
        grunt->RaiseFlags(AF_CASTSHADOW);
        grunt->zavGameObject::Spawn();
    }

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_P(DemoPictureOptions, ChangesThePictureAsTheEffectMeans) {
    const PictureCase &c = GetParam();
    Load("maps/hub.map");
    GruntInTheHall();
    if (c.needs != nullptr) {
        ASSERT_TRUE(SetThroughPage(c.page, c.needs, c.needsValue));
    }
    Image pictures[2];
    const char *const values[2] = {c.first, c.second};
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(SetThroughPage(c.page, c.cvar, values[i]));
        // A quarter of a second at 60 frames a second: what eases in (the
        // sun's light scatter) is well under way.
        for (int f = 0; f < 14; f++) {
            Frame(c.view->feet, c.view->yaw, c.view->pitch);
        }
        pictures[i] = Frame(c.view->feet, c.view->yaw, c.view->pitch);
    }
    if (c.between != nullptr) {
        const double seen = c.between(pictures[0], pictures[1]);
        EXPECT_GE(seen, c.change) << c.cvar << " " << c.first << " then " << c.second << " gave " << c.what << " "
                                  << seen << ": expected at least " << c.change;
        return;
    }
    const double got[2] = {c.measure(pictures[0]), c.measure(pictures[1])};
    const double change = got[1] - got[0];
    EXPECT_TRUE(c.change > 0.0 ? change >= c.change : change <= c.change)
        << c.cvar << " " << c.first << " gave " << c.what << " " << got[0] << ", " << c.second << " gave " << got[1]
        << ": expected it " << (c.change > 0.0 ? "up" : "down") << " by at least " << std::fabs(c.change);
}

INSTANTIATE_TEST_SUITE_P(EverySetting, DemoPictureOptions, ::testing::ValuesIn(PICTURES),
                         [](const ::testing::TestParamInfo<PictureCase> &info) { return info.param.name; });

}  // namespace
