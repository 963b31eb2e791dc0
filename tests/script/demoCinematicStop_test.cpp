// A script's camera shot stopped by the script: the real game ticked on the
// generated package's training room, the script system running a core
// function as a map script or the console's `call` runs one. However the
// shot was started and whenever it is stopped, also with the objects held by
// `freezeobjects` (which holds a running shot), the stop fades to black and
// back and gives the view and the HUD back to the player.
#include <gtest/gtest.h>

#include <string>

#include "../renderer/rendererFixtures.h"
#include "game/base/runState.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "script/scriptSystem.h"
#include "trainingRoomFixture.h"

namespace {

// One fade, 1 / CINEMATIC_FADE_STEP ticks, and a tick more for each end.
constexpr int FADE_TICKS = 26;

class DemoCinematicStop : public TrainingRoomFixture {
protected:
    static void SetUpTestSuite() {
        TrainingRoomFixture::SetUpTestSuite();
        // Only the package's includes, and the shots the cases start.
        MountOver(
            {{"scripts/main.txt",
              "#include \"scripts/actors.txt\"\n#include \"scripts/world.txt\"\nvoid main(void) {}\n"
              "void startBlack(void) { Camera.StartCinematic(CMF_NO_INITIAL_FADEOUT); }\n"
              "void startDefault(void) { Camera.StartCinematic(); }\n"
              "void startLetterboxFree(void) { Camera.StartCinematic(CMF_NO_INITIAL_FADEOUT | CMF_NO_LETTERBOX); }\n"
              "void stop(void) { Camera.StopCinematic(); }\n"}});
    }
    void SetUp() override {
        StartTrainingRoom();
        // The level's own fade back from black first.
        for (int t = 0; t < 3 * FADE_TICKS && camera.CinematicState() != CINSTATE_IDLE; t++) {
            GameTick();
        }
    }
    void TearDown() override {
        runState.FreezeObjects(false);
        camera.Reset();
        TrainingRoomFixture::TearDown();
    }
    static void Call(const std::string &function) {
        scriptManager.CallFunction(("void " + function + "(void)").c_str());
    }
    // Ticks until the camera is idle and has let go of the view; the ticks
    // taken, or the limit.
    int TicksToPlay(int limit) {
        int t = 0;
        for (; t < limit && (camera.CinematicState() != CINSTATE_IDLE || camera.Active()); t++) {
            GameTick();
        }
        return t;
    }
};

TEST_F(DemoCinematicStop, AStopAlwaysGivesTheViewBack) {
    if (!Started()) {
        return;
    }
    ASSERT_EQ(camera.CinematicState(), CINSTATE_IDLE) << "the level's start did not hand the view over";
    const struct {
        const char *start;
        int ticksBeforeStop;
        int stops;
        bool frozen;  // the objects held by freezeobjects, the shot started and stopped by `call`
    } cases[] = {
        {"startBlack", 0, 1, false},   // the stop right after the start, in the same call
        {"startBlack", 1, 1, false},   // the next tick
        {"startBlack", 0, 2, false},   // stopped twice
        {"startBlack", 40, 1, false},  // running
        {"startLetterboxFree", 0, 1, false}, {"startDefault", 0, 1, false},  // while the game fades out
        {"startDefault", 30, 1, false},                                      // while the shot fades in
        {"startDefault", 80, 1, false},                                      // running
        {"startBlack", 0, 1, true},          {"startBlack", 0, 2, true},    {"startDefault", 10, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + ", stopped " + std::to_string(c.stops) + "x after " +
                     std::to_string(c.ticksBeforeStop) + " ticks" + (c.frozen ? ", objects frozen" : ""));
        runState.FreezeObjects(c.frozen);
        Call(c.start);
        ASSERT_NE(camera.CinematicState(), CINSTATE_IDLE);
        for (int t = 0; t < c.ticksBeforeStop; t++) {
            GameTick();
        }
        for (int s = 0; s < c.stops; s++) {
            Call("stop");
        }
        const int limit = 4 * FADE_TICKS;
        const int ticks = TicksToPlay(limit);
        EXPECT_LT(ticks, limit) << "stopped, the shot still holds the view: state " << camera.CinematicState()
                                << ", active " << camera.Active() << ", fade " << camera.Fade();
        EXPECT_FALSE(camera.Active());
        EXPECT_EQ(camera.CinematicState(), CINSTATE_IDLE);
        runState.FreezeObjects(false);
        // Back to the game: the player moves again.
        EXPECT_FALSE(gamePlayer.Locked());
    }
}

}  // namespace
