// The built program on the generated package with a mod whose hub script
// floods the engine with what scripts may make, under an X server of its own.
// Past each cap the game refuses with one warning naming it, keeps stepping
// at its usual rate (the script counts its ticks: a flood that slowed the
// steps to seconds never reaches the count within the hang guard), and a quit
// signal ends it cleanly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "sound/soundFile.h"
#include "sound/vorbisSetupWriter.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

class ScriptFloods : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program); }

    // The game's package and a mod whose hub script runs setup, then flood
    // every `every` ticks, printing "flood ticks N" every 60 ticks; the mod
    // holds `files` besides. "" when ready.
    std::string Prepare(const std::string &flood, int every, const std::string &setup = "",
                        std::vector<zipItem> files = {}) {
        const std::string script =
            "$script 0 {\n"
            "    zPuppet @p = Player.Actor();\n" +
            setup +
            "    int n = 0;\n"
            "    while (true) {\n"
            "        if (n % " +
            std::to_string(every) + " == 0) {\n" + flood +
            "        }\n"
            "        delay(0.0);\n"
            "        n++;\n"
            "        if (n % 60 == 0) { Sys.Print(\"flood ticks \" + n); }\n"
            "    }\n"
            "}\n";
        files.push_back({"maps/hub.txt", script});
        const std::string why = zavTest::PrepareModRun(m_program, m_scratch, "zavfloods", "flood.zpf", files);
        m_dir = m_scratch != nullptr ? m_scratch->Path() : "";
        return why;
    }
    bool Start() {
        return m_program.Start(
            m_dir + "/run", m_dir + "/base",
            {"-skipintromovies", "-window", "-width", "320", "-height", "200", "-runmap", "maps/hub.map"});
    }
    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt") + ReadAll(m_dir + "/run/stderr.txt"); }
    int LinesWith(const std::string &text) const {
        const std::string log = ReadAll(m_dir + "/run/stdout.txt");
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            n++;
        }
        return n;
    }
    bool WaitForLine(const std::string &text) {
        return zavTest::WaitUntil([&] { return LinesWith(text) > 0; }, [this] { return m_program.Running(); },
                                  "\"" + text + "\" in the log");
    }
    void TerminateAndExpectACleanQuit() {
        ASSERT_TRUE(m_program.Running()) << "the program ended before SIGTERM";
        m_program.Signal(SIGTERM);
        const int status = m_program.WaitForExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << Log();
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/base/CRASHLOG.TXT")) << ReadAll(m_dir + "/base/CRASHLOG.TXT");
    }

    zavTest::ProgramWindow m_program;
    std::unique_ptr<zavScratchDir> m_scratch;
    std::string m_dir;
};

}  // namespace

// 8,300 effects through Game.SpawnFx and as many through zPuppet.SpawnFx, of
// one definition, and 5,000 projectiles, every half second: each cap refuses
// the surplus with its warning, and the game counts 600 ticks.
TEST_F(ScriptFloods, EffectsAndProjectilesPastTheirCapsLeaveTheGameStepping) {
    const std::string why = Prepare(
        "for (int i = 0; i < 8300; i++) { Game.SpawnFx(\"fx/flesh_hit.zfx\", p.Origin(), p.SectorIndex()); }\n"
        "for (int i = 0; i < 8300; i++) { p.SpawnFx(\"fx/flesh_hit.zfx\", zVec3(0, 0, 50)); }\n"
        "for (int i = 0; i < 5000; i++) {\n"
        "    p.SpawnProjectile(\"fx/spitter_glob.zfx\", zVec3(0, 0, 50), p.Origin() + zVec3(0, 1000, 50), 1.0);\n"
        "}\n",
        30);
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLine("flood ticks 600")) << Log();
    EXPECT_GE(LinesWith("SpawnFx: at most 200 effects of one definition"), 1) << Log();
    EXPECT_GE(LinesWith("zavFxManager::Spawn: at most 256 projectiles and bullets alive"), 1) << Log();
    TerminateAndExpectACleanQuit();
}

// Warnings a script makes the engine write, a hundred a tick (a map script
// called by a name that is no function's; a missing file would be named only
// once): the log keeps its first lines, takes no more than
// its budget (half a MiB at once, 64 KiB a second of the time the test saw
// pass, an upper bound of the program's), and says in one line what it
// dropped, while the game counts its ticks (told once the flood is over).
TEST_F(ScriptFloods, AWarningFloodStaysWithinTheLogsBudget) {
    // Four seconds of flood, then quiet: the log stays silent until its
    // budget has refilled whole, some eight seconds on, then says what it
    // dropped, and the tick counts get through again.
    const std::string why = Prepare(
        "if (n < 240) { for (int i = 0; i < 100; i++) { Game.CallDelayedMapScript(\"no name \" + i, null, 0); } "
        "}\n",
        1);
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    const std::string note = " dropped: the log takes 512 KiB at once, 64 KiB a second and 64 MiB a run";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(zavTest::WaitUntil(
        [&] {
            const std::string log = ReadAll(m_dir + "/run/stdout.txt");
            const size_t at = log.find(note);
            return at != std::string::npos && log.find("flood ticks ", at) != std::string::npos;
        },
        [this] { return m_program.Running(); }, "a tick count after the log's note of what it dropped"))
        << Log().substr(0, 4000);
    EXPECT_GE(LinesWith(" lines ("), 1) << Log().substr(0, 4000);
    TerminateAndExpectACleanQuit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string log = ReadAll(m_dir + "/run/stdout.txt");
    EXPECT_LE(static_cast<double>(log.size()), 512.0 * 1024 + 64.0 * 1024 * seconds + 4096);
    EXPECT_NE(log.find("\"no name 0\" is not a function name"), std::string::npos) << "the first warning kept";
    EXPECT_NE(log.find(note), std::string::npos);
}

// The 3 KB Ogg Vorbis file whose 256 codebooks of 131,072 entries each, every
// one within the decoding stack, held the main thread for seconds as an
// effect and as music, played by a script every ten ticks through
// Game.PlaySound and Game.PlayMusic: refused with a warning naming it, while
// the game counts 600 ticks, and SIGTERM ends it cleanly.
TEST_F(ScriptFloods, AnOggWhoseSetupAsksForSecondsOfWorkIsRefusedAndTheGameStepsOn) {
    const std::vector<uint8_t> hostile = MakeVorbisWithBooks(std::vector<VorbisBook>(256, {131072}), 0);
    ASSERT_LT(hostile.size(), 4096u) << "a small file";
    const std::string ogg(hostile.begin(), hostile.end());
    const std::string why = Prepare(
        "Game.PlaySound(\"sounds/shaders/hostile.zsnd\");\n"
        "Game.PlayMusic(\"music/hostile.ogg\", true);\n",
        10, "",
        {{"sounds/hostile.ogg", ogg},
         {"music/hostile.ogg", ogg},
         {"sounds/shaders/hostile.zsnd", "sounds [1] = {\n    { wavefile = \"sounds/hostile.ogg\" }\n}\n"}});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLine("flood ticks 600")) << Log();
    const std::string said = " has a setup that builds " + std::to_string(256 * 131072) +
                             " codebook entries, over the " + std::to_string(SOUND_VORBIS_LINK_WORK.entries) +
                             " allowed";
    // As an effect and as music, each line naming the file.
    int effect = 0, music = 0;
    std::istringstream log(ReadAll(m_dir + "/run/stdout.txt"));
    for (std::string line; std::getline(log, line);) {
        if (line.find(said) != std::string::npos) {
            effect += line.find("zavWavFile::Allocate: sounds/hostile.ogg has") != std::string::npos ? 1 : 0;
            // Music from a package: its entry and the package.
            music += line.find("zavOggFile::OpenFile: music/hostile.ogg in ") != std::string::npos ? 1 : 0;
        }
    }
    EXPECT_GE(effect, 1) << Log();
    EXPECT_GE(music, 1) << Log();
    TerminateAndExpectACleanQuit();
}

// A level script that sorts 400,000 ints and finds a text of 2^22 + 1
// characters in one of 2^23 that ends with it (a near match at every start
// before it), every ten ticks: both end with the right results, the game
// counts its ticks, and a quit signal ends it cleanly.
TEST_F(ScriptFloods, HugeSortsAndSearchesLeaveTheGameStepping) {
    const std::string why = Prepare(
        "int[] a; a.resize(400000); uint s = 1;\n"
        "for (uint i = 0; i < a.length(); i++) { s = s * 1664525 + 1013904223; a[i] = int(s >> 1); }\n"
        "a.sortAsc();\n"
        "int bad = 0; for (uint i = 1; i < a.length(); i++) { if (a[i - 1] > a[i]) bad++; }\n"
        "zStr piece = \"a\"; zStr head = \"\";\n"
        "for (int i = 0; i < 22; i++) { head += piece; piece += piece; }\n"
        "zStr pattern = piece + \"b\"; zStr text = head + pattern;\n"
        "Sys.Print(\"flood sorted \" + bad + \" out of order, found at \" + text.IndexOf(pattern));\n",
        10);
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLine("flood ticks 300")) << Log();
    // 2^22 - 1 characters come before the pattern.
    EXPECT_GE(LinesWith("flood sorted 0 out of order, found at 4194303"), 20) << Log();
    TerminateAndExpectACleanQuit();
}

// What a modder makes by the guide's own routes, past every cap at once: a
// pistol of the mod's (its class in the mod's core module, bound by its
// weaponInfo entry, in hand from the start) whose tick fires 2,000
// projectiles every 30 ticks, an effect of 5,000 instances spawned by
// Game.SpawnFx and 12,000 AddTrailEffect calls on an actor every 30 ticks.
// Each is refused past its cap with its warning, the pistol and the map
// script both count 600 ticks, and SIGTERM ends the game cleanly (the unload
// of a pool's worth of effects and trails once took half a minute).
TEST_F(ScriptFloods, AModPistolAnEffectOfManyInstancesAndTrailsMeetTheirCaps) {
    const std::string pistol = R"(
#include "scripts/actors.txt"
#include "scripts/world.txt"
class FloodPistol : ScriptObjectWeapon {
    zWeapon @self;
    int n = 0;
    FloodPistol(zWeapon @w) { @self = w; }
    void OnTick() {
        if (n % 30 == 0) {
            for (int i = 0; i < 2000; i++) { self.FireProjectile("fx/flood_shot.zfx", 6, 24, -8); }
        }
        n++;
        if (n % 60 == 0) { Sys.Print("pistol ticks " + n); }
    }
    void OnBeginFire() {}
    void OnFire() {}
    void OnEndFire() {}
    void OnLower() {}
    void OnRaise() {}
    void OnHoldster() {}
}
void main(void) { Game.ShowMainMenu(); }
void newgame(void) { GameVariables.SetValue("g_startmap", "maps/hub.map"); }
)";
    const std::string weapons =
        "hands 0 { owned 1 offset \"0 0 0\" scale \"1 1 1\" }\n"
        "pistol 1 { scriptClass \"FloodPistol\" owned 1 defaultWeapon 1 offset \"9 44 -13\" "
        "scale \"1 1 1\" model \"models/weapons/pistol.bin\" anim \"anims/weapons/pistol.bin\" }\n";
    const std::string shot =
        "fx [1] = {\n{ sprite = \"glow\" scale = 4 lifeTime = 100 instances = 1 bProjectile = 1 "
        "forwardSpeed = 10 translation = { 0 1 0 } }\n}\n";
    const std::string crowd = "fx [1] = {\n{ sprite = \"glow\" scale = 4 lifeTime = 100 instances = 5000 }\n}\n";
    const std::string why = Prepare(
        "Game.SpawnFx(\"fx/flood_crowd.zfx\", p.Origin(), p.SectorIndex());\n"
        "for (int i = 0; i < 12000; i++) { b.RenderModel().AddTrailEffect(\"shellTrail\", 0); }\n",
        30,
        "    zActor @b = ActorFactory.Spawn(\"demoBeacon\", p.Origin().x, p.Origin().y + 200, "
        "p.Origin().z, 0);\n",
        {{"scripts/main.txt", pistol},
         {"defs/weaponInfo.txt", weapons},
         {"fx/flood_shot.zfx", shot},
         {"fx/flood_crowd.zfx", crowd}});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLine("flood ticks 600")) << Log();
    ASSERT_TRUE(WaitForLine("pistol ticks 600")) << Log();
    // The caps of the guide's limits table, each named once per crossing.
    EXPECT_GE(LinesWith("zavFxManager::Spawn: at most 256 projectiles and bullets alive"), 1) << Log();
    EXPECT_GE(LinesWith("SpawnFx: at most 200 effects of one definition"), 1) << Log();
    EXPECT_GE(LinesWith("AddTrailEffect, an effect's trail: at most 2048 trails alive"), 1) << Log();
    TerminateAndExpectACleanQuit();
}
