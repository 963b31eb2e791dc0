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
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

class ScriptFloods : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program); }

    // The game's package and a mod whose hub script runs flood every
    // `every` ticks, printing "flood ticks N" every 60 ticks; "" when ready.
    std::string Prepare(const std::string &flood, int every) {
        const std::string script =
            "$script 0 {\n"
            "    zPuppet @p = Player.Actor();\n"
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
        const std::string why =
            zavTest::PrepareModRun(m_program, m_scratch, "zavfloods", "flood.zpf", {{"maps/hub.txt", script}});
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
    EXPECT_GE(LinesWith("SpawnFx, SpawnProjectile, FireProjectile: at most 256 projectiles and bullets"), 1) << Log();
    TerminateAndExpectACleanQuit();
}

// Warnings a script makes the engine write, a hundred a tick (music of a
// name no package holds): the log keeps its first lines, takes no more than
// its budget (half a MiB at once, 64 KiB a second of the time the test saw
// pass, an upper bound of the program's), and says in one line what it
// dropped, while the game counts its ticks (told once the flood is over).
TEST_F(ScriptFloods, AWarningFloodStaysWithinTheLogsBudget) {
    // Four seconds of flood, then quiet: the tick counts get through once
    // the budget has refilled.
    const std::string why =
        Prepare("if (n < 240) { for (int i = 0; i < 100; i++) { Game.PlayMusic(\"music/none\" + i, true); } }\n", 1);
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLine("flood ticks 3")) << Log().substr(0, 4000);
    EXPECT_GE(LinesWith(" lines ("), 1) << Log().substr(0, 4000);
    TerminateAndExpectACleanQuit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string log = ReadAll(m_dir + "/run/stdout.txt");
    EXPECT_LE(static_cast<double>(log.size()), 512.0 * 1024 + 64.0 * 1024 * seconds + 4096);
    EXPECT_NE(log.find("music/none0"), std::string::npos) << "the first warning kept";
    EXPECT_NE(log.find(" dropped: the log takes 512 KiB at once, 64 KiB a second and 64 MiB a run"), std::string::npos);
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
