// The demo hub's opening shot, run from the generated package's level script
// by the real script manager and camera, ticked as the play loop ticks a
// level: the start's fade back from black, then each tick the camera and the
// script threads. The shot holds the player and shows the hub from inside
// its walls, and hands the view and the player back within its length.
#include <cmath>
#include <string>
#include <vector>

#include "game/flow/playLoop.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/world.h"
#include "renderer/fakeRHI.h"
#include "renderer/modelManager.h"
#include "scriptFixtures.h"
#include "support/gamePak.h"
#include "support/skip.h"
#include "support/translationFakes.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

constexpr int HUB_FADE_TICKS = 24;  // one fade, 1 / CINEMATIC_FADE_STEP

class DemoHubShot : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        if (!MountGamePak(ZAV_GAME_PAK)) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        m_savedTranslation = translation;
        translation = &m_translation;
        hudLines.Start();
        // The package's own main script wants the whole game; the level's
        // needs only the bindings.
        MountMain("void main() {}");
        ASSERT_EQ(Init(), "<no fatal error>");
        ASSERT_TRUE(world.LoadMap("maps/hub.map"));
        ASSERT_TRUE(scriptManager.LoadLevelScript("maps/hub.txt"));
        camera.Reset();
    }
    void TearDown() override {
        camera.Reset();
        builtinCinematic = zavCinematic{};
        camera.LockGame(false);
        scriptManager.ClearLevelScript();
        world.UnloadMap();
        zavModelManager::PurgeUnused();
        if (m_savedTranslation != nullptr) {
            translation = m_savedTranslation;
        }
        ScriptTest::TearDown();
    }

    // The level starts as the play loop starts it: the fade back from black,
    // then map script 0, run at once.
    void StartLevel() {
        camera.StartCinematic(CINF_FADEBACKONLY);
        scriptManager.CallDelayedMapScript(0, nullptr, 0.0f);
    }
    // One tick of the play loop's world step.
    void Tick() {
        m_tick++;
        camera.Tick();
        scriptManager.UpdateScriptThreads();
        hudLines.Watch(m_tick);
    }
    static bool Locked() { return camera.GameLocked(); }
    bool Playing() const { return camera.CinematicState() == CINSTATE_IDLE && !Locked() && !camera.Active(); }

    FakeRHI rhi;
    HudLineWatch hudLines;
    int m_tick = 0;

private:
    zavUntranslated m_translation;
    zavTranslation *m_savedTranslation = nullptr;
};

// From the level's start the shot holds the player, looks from the camera
// (letterboxed, so the HUD is hidden) and moves its eye through the hub;
// it gives the view and the player back after its track has played and
// within the track and its three fades, and only then greets the player.
TEST_F(DemoHubShot, StartsWithTheLevelAndHandsControlBackWithinItsLength) {
    StartLevel();
    ASSERT_TRUE(camera.Active()) << "no shot on the camera at the level's start (state " << camera.CinematicState()
                                 << ")";
    EXPECT_TRUE(Locked()) << "the player is not held while the shot runs";
    EXPECT_EQ(camera.CinematicFlags() & CINF_NOBARS, 0u) << "letterboxed";
    ASSERT_NE(camera.CurrentView(), nullptr) << "a shot without a view looks from the map's corner";
    const float seconds = camera.CurrentView()->speed;
    const int trackTicks = static_cast<int>(std::lround(seconds * 60.0f));
    EXPECT_GE(seconds, 2.0f) << "a shot, not a flash";
    EXPECT_LE(seconds, 8.0f) << "a short shot";
    const int limit = trackTicks + 3 * HUB_FADE_TICKS + 2;

    zavVec3 last = camera.GetEyeView();
    float travelled = 0.0f;
    std::string outside;
    int free = 0;
    int released = -1;
    while (released < 0 && m_tick <= limit + 600) {
        // The view the scene is drawn from while the camera has it.
        const zavVec3 eye = camera.GetEyeView();
        if (camera.Active() && outside.empty() && world.FindSector(nullptr, eye) == nullptr) {
            outside = "tick " + std::to_string(m_tick) + ": eye at " + std::to_string(eye.x) + " " +
                      std::to_string(eye.y) + " " + std::to_string(eye.z);
        }
        travelled += (eye - last).Unit();
        last = eye;
        // Held the whole time the camera has the view.
        free += camera.Active() && !Locked() ? 1 : 0;
        Tick();
        released = Playing() ? m_tick : -1;
    }
    ASSERT_GE(released, 0) << "the shot never handed control back (state " << camera.CinematicState() << ", locked "
                           << Locked() << ", camera view " << camera.Active() << ")";
    EXPECT_GE(released, trackTicks) << "handed back before the track had played";
    EXPECT_LE(released, limit) << "handed back " << released - limit << " ticks late";
    EXPECT_GT(travelled, 512.0f) << "the eye hardly moved";
    EXPECT_EQ(outside, "") << "the view left the hub";
    EXPECT_EQ(free, 0) << "ticks the camera had the view and the player could move";

    // The welcome line waits for the HUD, and comes once.
    for (int t = 0; t < 120; t++) {
        Tick();
    }
    ASSERT_EQ(hudLines.lines.size(), 1u);
    EXPECT_EQ(hudLines.lines[0].text, "$str_197");
    EXPECT_GE(hudLines.lines[0].tick, released);
    EXPECT_TRUE(Playing()) << "a second shot";
}

// A reborn player's own shot is already on the camera when the level starts:
// the hub's is not laid over it, and the greeting waits for it to end (it
// was printed over the shot).
TEST_F(DemoHubShot, LeavesARebornPlayersShotAlone) {
    camera.PlayCinematic(CINEMATIC_PLAYLOOP, CINF_BEGINBLACK | CINF_LOCKGAME | CINF_UNLOCKATEND);
    scriptManager.CallDelayedMapScript(0, nullptr, 0.0f);
    const zavViewTrack before = camera.TrackAt(0);
    Tick();
    EXPECT_EQ(camera.TrackAt(0).eyeStart, before.eyeStart) << "the hub's track replaced the reborn shot's";
    int ended = -1;
    while (m_tick < 3600 && ended < 0) {
        EXPECT_TRUE(hudLines.lines.empty())
            << "greeted at tick " << m_tick << " while the reborn shot runs (state " << camera.CinematicState() << ")";
        if (!hudLines.lines.empty()) {
            break;
        }
        Tick();
        ended = camera.CinematicState() == CINSTATE_IDLE ? m_tick : -1;
    }
    ASSERT_GE(ended, 0) << "the reborn shot never ended";
    Tick();
    ASSERT_EQ(hudLines.lines.size(), 1u);
    EXPECT_EQ(hudLines.lines[0].text, "$str_197");
    EXPECT_GE(hudLines.lines[0].tick, ended);
}

}  // namespace
