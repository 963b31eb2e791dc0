// The modding guide's timings checked against the game as it plays them: the
// rate of fire of a weapon a mod defines (its script's fire animation speed
// turned into ticks from one shot to the next) and the lengths of a script's
// camera shot, its fades, a second start and a map change under it, and
// what testcinematic does. The figures are the
// guide's (docs/modding.md, "Weapons" and "Cinematics"); the game is the
// package's training room with its player, ticked as the session ticks it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/dataTestSupport.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "support/gamePak.h"
#include "trainingRoomFixture.h"

namespace {

// The pistol of a mod: its script fires the demo's fire animation at the
// speed the game variable probe_speed holds. The shots: a map script
// started by the test.
const char PROBES[] = R"(
class ProbeGun : ScriptObjectWeapon {
    zWeapon @self;
    ProbeGun(zWeapon @w) { @self = w; }
    void OnBeginFire() {
        float speed = 1;
        GameVariables.GetFloat("probe_speed", speed, 1);
        DemoFire(self, "fx/pistol_bullet.zfx", "sounds/shaders/pistol_fire.zsnd", speed, 6, 24, -8);
    }
    void OnFire() {}
    void OnEndFire() {}
    void OnLower() {}
    void OnRaise() {}
    void OnHoldster() {}
}
void probeshot() { Camera.StartCinematic(CMF_LOCK_PLAYER | CMF_UNLOCK_PLAYER_ON_FINISH); }
void probestop() { Camera.StopCinematic(); }
)";

// The guide's key frames of the demo's fire animation.
constexpr int FIRE_KEY_FRAMES = 8;

// The package's weapons with the pistol's script class the mod's; "" when
// the package names no DemoPistol. Read before the mod is mounted over them.
const std::string &PistolAsProbe() {
    static const std::string s_weapons = [] {
        std::string weapons = ReadPakEntry("defs/weaponInfo.txt");
        const size_t at = weapons.find("\"DemoPistol\"");
        return at == std::string::npos ? std::string() : weapons.replace(at, 12, "\"ProbeGun\"");
    }();
    return s_weapons;
}

class GuideTimings : public TrainingRoomFixture {
protected:
    static void SetUpTestSuite() {
        TrainingRoomFixture::SetUpTestSuite();
        MountOver({{"scripts/main.txt", std::string("#include \"scripts/actors.txt\"\n#include "
                                                    "\"scripts/world.txt\"\nvoid main(void) {}\n") +
                                            PROBES},
                   {"defs/weaponInfo.txt", PistolAsProbe()}});
    }
    void SetUp() override { StartTrainingRoom(); }

    void Tick() {
        GameTick();
        m_tick++;
    }
    // The ticks at which the pistol's pool fell, fire held for ticks.
    std::vector<int> ShotTicks(float speed, int ticks) {
        zavDict &vars = runState.GameVariables();
        if (vars.Find("probe_speed") == nullptr) {
            vars.Add("probe_speed", "1");
        }
        vars.SetValue("probe_speed", std::to_string(speed).c_str());
        ammoInfo_s *ammo = gameDefs.FindAmmo("pistolRounds");
        EXPECT_NE(ammo, nullptr) << "the pistol's rounds are not defined";
        std::vector<int> shots;
        if (ammo == nullptr) {
            return shots;
        }
        ammo->amount = 999;
        HoldAction("attack", true);
        for (int t = 0; t < ticks; t++) {
            const int was = ammo->amount;
            Tick();
            if (ammo->amount < was) {
                shots.push_back(m_tick);
            }
        }
        HoldAction("attack", false);
        // The last shot plays out.
        for (int t = 0; t < 120; t++) {
            Tick();
        }
        return shots;
    }
    // Runs ticks until the camera's state differs from state; the ticks taken.
    int TicksIn(int state, int limit = 600) {
        int n = 0;
        while (camera.CinematicState() == state && n < limit) {
            Tick();
            n++;
        }
        return n;
    }

    int m_tick = 0;
};

// A table of speeds: the ticks from one shot to the next are the guide's,
// and follow its formula, the first whole number of ticks above (key frames
// - 1) x speed; where 1 / speed is not exact in binary and (key frames - 1) x
// speed is whole, a tick sooner or not, and the guide's table says which.
TEST_F(GuideTimings, HeldFireComesAtTheGuidesTicksForEachSpeed) {
    if (!Started()) {
        return;
    }
    ASSERT_FALSE(PistolAsProbe().empty()) << "the package's weapons name no DemoPistol";
    const struct {
        float speed;
        int ticks;   // the guide's
        bool exact;  // 1 / speed exact in binary
    } speeds[] = {
        {0.25f, 2, true},  {0.5f, 4, true},   {0.75f, 6, false}, {1.0f, 8, true},
        {1.5f, 11, false}, {2.0f, 15, true},  {2.5f, 18, false}, {3.0f, 21, false},
        {4.0f, 29, true},  {6.0f, 43, false}, {8.0f, 57, true},  {10.0f, 70, false},
    };
    const int slot = 1;
    gamePlayer.GiveWeapon(slot, 0);
    for (int press = 0; press < 8 && gamePlayer.CurrentWeapon() != slot; press++) {
        PressAction("+weapnext");
        for (int t = 0; t < 60; t++) {
            Tick();
        }
    }
    ASSERT_EQ(gamePlayer.CurrentWeapon(), slot) << "the pistol is not in hand";
    for (const auto &s : speeds) {
        SCOPED_TRACE("speed " + std::to_string(s.speed));
        const double frames = (FIRE_KEY_FRAMES - 1) * static_cast<double>(s.speed);
        const int formula = static_cast<int>(std::floor(frames)) + 1;
        if (s.exact || frames != std::floor(frames)) {
            EXPECT_EQ(s.ticks, formula) << "the guide's table disagrees with its formula";
        } else {
            EXPECT_TRUE(s.ticks == formula || s.ticks == formula - 1) << "the guide's table is off its formula";
        }
        const std::vector<int> shots = ShotTicks(s.speed, 5 * s.ticks + 1);
        ASSERT_GE(shots.size(), 5u) << "fire held for five shots' time gave shots at ticks "
                                    << ::testing::PrintToString(shots);
        for (size_t i = 1; i < shots.size(); i++) {
            EXPECT_EQ(shots[i] - shots[i - 1], s.ticks)
                << "shot " << i + 1 << " came " << shots[i] - shots[i - 1] << " ticks after the one before (shots at "
                << ::testing::PrintToString(shots) << ")";
        }
    }
}

// A script's shot as the guide times it: the fade to black, then the fade in
// to the shot, each as a script polling CinematicState() sees it; the shot
// holds until stopped, fades out and back; a map change under the shot
// (`map` at the console) fades to black with the player locked, then the new
// level begins unlocked with the player's view.
TEST_F(GuideTimings, AShotsFadesAndAMapChangeUnderItLastTheGuidesTicks) {
    if (!Started()) {
        return;
    }
    // The level's own fade back from black first.
    for (int t = 0; t < 120 && camera.CinematicState() != CINSTATE_IDLE; t++) {
        Tick();
    }
    ASSERT_EQ(camera.CinematicState(), CINSTATE_IDLE);
    Cmd_Execute("call probeshot");
    ASSERT_EQ(camera.CinematicState(), CINSTATE_FADEOUT_GAME);
    // Started between ticks (the console), the first fade has the camera's
    // 25 steps; a map script starts it after the camera's step of its tick.
    EXPECT_EQ(TicksIn(CINSTATE_FADEOUT_GAME), 25) << "the first fade, to black";
    EXPECT_EQ(TicksIn(CINSTATE_FADEIN_SHOT), 25) << "the fade in to the shot";
    EXPECT_EQ(camera.CinematicState(), CINSTATE_RUNNING);
    EXPECT_EQ(TicksIn(CINSTATE_RUNNING, 300), 300) << "the shot holds until stopped";
    // A second start begins the shot again, from its fade to black.
    Cmd_Execute("call probeshot");
    EXPECT_EQ(camera.CinematicState(), CINSTATE_FADEOUT_GAME);
    EXPECT_EQ(TicksIn(CINSTATE_FADEOUT_GAME), 25) << "the second start's fade to black";
    EXPECT_EQ(TicksIn(CINSTATE_FADEIN_SHOT), 25);
    Cmd_Execute("call probestop");
    EXPECT_EQ(TicksIn(CINSTATE_FADEOUT_SHOT), 25) << "the shot's fade to black";
    EXPECT_EQ(TicksIn(CINSTATE_FADEIN_GAME), 25) << "the fade back to the game";
    EXPECT_EQ(TicksIn(CINSTATE_DONE), 1);
    EXPECT_EQ(camera.CinematicState(), CINSTATE_IDLE);
    EXPECT_FALSE(camera.GameLocked());

    // A map change under a running shot.
    Cmd_Execute("call probeshot");
    TicksIn(CINSTATE_FADEOUT_GAME);
    TicksIn(CINSTATE_FADEIN_SHOT);
    ASSERT_EQ(camera.CinematicState(), CINSTATE_RUNNING);
    // The new level has a pawn of its own.
    const zavPuppet *before = Pawn();
    Cmd_Execute("map maps/training.map");
    EXPECT_EQ(camera.CinematicState(), CINSTATE_FADEOUT_SHOT) << "the shot fades to black first";
    int locked = 0, ticks = 0;
    while (Pawn() == before && ticks < 600) {
        locked += camera.GameLocked() ? 1 : 0;
        Tick();
        ticks++;
    }
    // 24 steps to black, the 25th passes it and asks for the map, loaded
    // at the next tick.
    EXPECT_EQ(ticks, 26) << "ticks from `map` to the new level";
    EXPECT_EQ(locked, ticks) << "the player was free during the fade";
    EXPECT_FALSE(camera.GameLocked()) << "the new level begins locked";
    EXPECT_FALSE(camera.Active()) << "the new level begins with the camera's view";
}

// `testcinematic N` as the console guide tells it: modes 0 to 5, another is
// refused with the range; the death shot (0) ends as a death does, a life
// lost and the level begun again (a new pawn), the others hand the same
// level back.
TEST_F(GuideTimings, TestCinematicsDeathShotsRestartTheLevel) {
    if (!Started()) {
        return;
    }
    const auto settle = [this] {
        for (int t = 0; t < 1200 && camera.CinematicState() != CINSTATE_IDLE; t++) {
            Tick();
        }
    };
    settle();
    {
        zavPrintCapture prints;
        Cmd_Execute("testcinematic 6");
        EXPECT_TRUE(prints.Contains("testcinematic <mode (0 - 5)>")) << prints.Text();
        EXPECT_EQ(camera.CinematicState(), CINSTATE_IDLE);
    }
    const struct {
        int mode;
        bool restarts;
    } modes[] = {{3, false}, {4, false}, {5, false}, {0, true}};
    for (const auto &m : modes) {
        SCOPED_TRACE("testcinematic " + std::to_string(m.mode));
        settle();  // a level begun again plays the reborn player's shot
        const zavPuppet *before = Pawn();
        const int lives = gamePlayer.Lives();
        Cmd_Execute(("testcinematic " + std::to_string(m.mode)).c_str());
        ASSERT_NE(camera.CinematicState(), CINSTATE_IDLE);
        int t = 0;
        for (; t < 1800 && Pawn() == before && camera.CinematicState() != CINSTATE_IDLE; t++) {
            Tick();
        }
        ASSERT_LT(t, 1800) << "the shot never ended";
        EXPECT_EQ(Pawn() != before, m.restarts) << "the level began again: " << (Pawn() != before);
        EXPECT_EQ(gamePlayer.Lives(), lives - (m.restarts ? 1 : 0));
    }
}

}  // namespace
