// The modding guide's recipes, each built as a modder builds it from the
// game's own files (read out of the generated package) and tried in the built
// program on the hub, under an X server of its own: what the guide says a mod
// does is checked against what the game prints, writes (a bug report) or
// plays. Two mods that each bring scripts/main.txt clash as the guide says:
// the later one's wins and the other's actors go on without their class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "support/gamePak.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

// The text with `from` replaced by `to` (once); "" without `from`.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
}

// The game's own copy of a file, with `from` replaced by `to` (once).
std::string Edited(const char *name, const std::string &from, const std::string &to) {
    return Replaced(ReadPakEntry(name), from, to);
}

// A mod's scripts/main.txt: the game's with one more include, as the guide
// says to keep a mod's classes in a file of its own.
std::string MainIncluding(const std::string &file) {
    return Edited("scripts/main.txt", "#include \"scripts/world.txt\"\n",
                  "#include \"scripts/world.txt\"\n#include \"" + file + "\"\n");
}

// The texts of a language file as the guide counts them: its quoted
// strings, outside comments.
int TextCount(const std::string &file) {
    int count = 0;
    for (size_t i = 0; i < file.size(); i++) {
        if (file.compare(i, 2, "/*") == 0) {
            const size_t end = file.find("*/", i + 2);
            i = end == std::string::npos ? file.size() : end + 1;
        } else if (file.compare(i, 2, "//") == 0) {
            const size_t end = file.find('\n', i);
            i = end == std::string::npos ? file.size() : end;
        } else if (file[i] == '"') {
            for (i++; i < file.size() && file[i] != '"'; i++) {
                i += file[i] == '\\' ? 1 : 0;
            }
            count++;
        }
    }
    return count;
}

// A class an actor definition names, and a function spawning each mod's actor.
std::string ThingScript(const std::string &cls) {
    return "class " + cls + " : ScriptObject {\n    zActor @self;\n    " + cls + "(zActor @a) { @self = a; }\n" +
           "    void OnSpawn() {}\n    void OnTick() {}\n}\n";
}

// The probes of mod b, whose scripts/main.txt wins.
const char PROBES[] = R"(
void spawnthings() {
    zPuppet @pawn = Player.Actor();
    zVec3 at = pawn.Origin() + zVec3(0, 64, 0);
    zActor @a = ActorFactory.Spawn("aThing", at.x, at.y, at.z, 0, pawn.GetSectorIndexAtLocation(at));
    zActor @b = ActorFactory.Spawn("bThing", at.x, at.y, at.z, 0, pawn.GetSectorIndexAtLocation(at));
    Sys.Print("probe things: a scripted " + (a.ScriptObject() !is null) + ", b scripted " + (b.ScriptObject() !is null));
}
void probeselect() {
    zSelectionListInt list;
    list.AddItem(3, 1);
    list.AddItem(4, 3);
    int fours = 0;
    for (int i = 0; i < 4000; i++) {
        if (list.Select() == 4) {
            fours++;
        }
    }
    Sys.Print("probe select: " + fours + " fours");
}
class ProbeBall : ScriptObject {
    zActor @self;
    bool told = false;
    ProbeBall(zActor @a) { @self = a; }
    void OnSpawn() {}
    void OnTick() {}
    void OnCollide(zCModel @cm) {
        if (told) {
            return;
        }
        told = true;
        Sys.Print("probe collide: fraction " + cm.Fraction() + " intercept z " + cm.InterceptVector().z + " floor " +
                  self.GetFloorHeight() + " end");
    }
}
void probeball() {
    zPuppet @pawn = Player.Actor();
    zVec3 at = pawn.Origin() + zVec3(0, 64, 100);
    ActorFactory.Spawn("probeBall", at.x, at.y, at.z, 0, pawn.GetSectorIndexAtLocation(at));
}
void probegrunts() {
    zPuppet @pawn = Player.Actor();
    zVec3 at = pawn.Origin() + zVec3(0, 400, 0);
    zActor @dull = ActorFactory.Spawn("probeGrunt", at.x, at.y, at.z, 0, pawn.GetSectorIndexAtLocation(at));
    zActor @full = ActorFactory.Spawn("demoGrunt", at.x + 80, at.y, at.z, 0, pawn.GetSectorIndexAtLocation(at));
    Sys.Print("probe grunts: solid " + ((dull.Flags() & AF_SOLID) != 0) + " " + ((full.Flags() & AF_SOLID) != 0));
}
// The player's sector for a point 1,280 units west of him, behind the hall's
// west wall, and for one just inside the wall on the same line: the move
// toward the far point ends there.
void probesector() {
    zPuppet @pawn = Player.Actor();
    zVec3 far = pawn.Origin() + zVec3(-1280, 0, 0);
    zVec3 wall = zVec3(160, pawn.Origin().y, pawn.Origin().z);
    Sys.Print("probe sector: outside " + pawn.GetSectorIndexAtLocation(far) + " wallsector " +
              pawn.GetSectorIndexAtLocation(wall) + " here " + pawn.SectorIndex() + " clear " +
              pawn.CheckPosition(far) + " " + pawn.CheckPosition(pawn.Origin() + zVec3(0, 64, 0)) + " end");
}
void probeheight() {
    World.ChangeSectorHeight(Player.Actor().SectorIndex(), 48);
}
void probestand() {
    Sys.Print("probe stand: pawn z " + Player.Actor().Origin().z + " floor " + Player.Actor().GetFloorHeight() + " end");
}
void probetext() {
    Sys.Print("probe text: " + Game.GetLocalizedText("$str_NEW") + " end");
}
class ProbeWeapon : ScriptObjectWeapon {
    zWeapon @self;
    zStr name;
    float speed;
    ProbeWeapon(zWeapon @w, const zStr &in n, const float s) { @self = w; name = n; speed = s; }
    void OnBeginFire() {
        Sys.Print("probe fire " + name + " at tick " + self.GameTicks() + " end");
        DemoFire(self, "fx/pistol_bullet.zfx", "sounds/shaders/pistol_fire.zsnd", speed, 6, 24, -8);
    }
    void OnFire() {}
    void OnEndFire() {}
    void OnLower() {}
    void OnRaise() {}
    void OnHoldster() {}
}
// The pistol's speed halved from the game's 2.0, the launcher's at the pistol's.
class ProbePistol : ProbeWeapon {
    ProbePistol(zWeapon @w) { super(w, "pistol", 1.0f); }
}
class ProbeLauncher : ProbeWeapon {
    ProbeLauncher(zWeapon @w) { super(w, "launcher", 2.0f); }
}
)";

// Definitions of mod b: a falling ball, and a grunt tuned as the guide says.
const char PROBE_ACTORS[] = R"(
probeBall 9100 {
    classname              "zavActor"
    scriptClass            "ProbeBall"
    radius                 8
    wallRadius             8
    height                 8
    gravity                1
    clipFlag.collideFloors 1
    clipFlag.collideHeight 1
}
probeGrunt 9101 {
    classname      "zavAI"
    scriptClass    "DemoGrunt"
    radius         24
    wallRadius     24
    height         88
    health         30
    ai.sightRange  300
    initialModel   "models/actors/grunt.bin"
    initialAnim    "anims/grunt.bin"
}
)";

// The numbers on the log's lines holding `text`, each after `text` up to " end".
std::vector<double> NumbersAfter(const std::string &log, const std::string &text) {
    std::vector<double> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(text);
        if (at != std::string::npos) {
            out.push_back(std::atof(line.c_str() + at + text.size()));
        }
    }
    return out;
}

class ModRecipes : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program); }

    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt"); }
    bool LogHasLine(size_t from, const std::vector<std::string> &texts) const {
        return zavTest::LogHasLine(m_dir + "/run/stdout.txt", from, texts);
    }
    bool WaitForLine(size_t from, const std::vector<std::string> &texts) {
        return zavTest::WaitUntil([&] { return LogHasLine(from, texts); }, [this] { return m_program.Running(); },
                                  "\"" + texts[0] + "\" in the log");
    }
    void Type(const std::string &text) {
        for (const char c : text) {
            m_program.keyboard.Type(c);
        }
        m_program.keyboard.Tap(0xFF0D);  // Return
    }
    // Types a line and waits for a line of the log after it holding texts.
    bool Run(const std::string &command, const std::vector<std::string> &texts) {
        const size_t from = Log().size();
        Type(command);
        return WaitForLine(from, texts);
    }

    zavTest::ProgramWindow m_program;
    std::unique_ptr<zavScratchDir> m_scratch;
    std::string m_dir;
};

}  // namespace

TEST_F(ModRecipes, TheGuidesRecipesDoWhatItSays) {
    const std::string why = m_program.Prepare();
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(MountGamePak(m_program.pak.c_str()));
    m_scratch = std::make_unique<zavScratchDir>("zavmodrecipes");
    ASSERT_TRUE(m_scratch->Made());
    m_dir = m_scratch->Path();
    const std::string base = m_dir + "/base";
    for (const std::string &d : {base + "/mods", m_dir + "/run"}) {
        ASSERT_TRUE(std::filesystem::create_directories(d)) << d;
    }
    WriteAll(base + "/game.zpf", ReadAll(m_program.pak));

    // The mod's new text comes right after the game's own.
    const int newText = TextCount(ReadPakEntry("localization/loc_english.txt"));
    ASSERT_GT(newText, 0);
    // Two mods, each adding a script file and an actor through its own main.txt.
    std::vector<zipItem> a = {
        {"scripts/main.txt", MainIncluding("scripts/a.txt")},
        {"scripts/a.txt", ThingScript("AThing")},
        {"defs/actors/a.txt", "aThing 9110 {\n    classname \"zavActor\"\n    scriptClass \"AThing\"\n}\n"}};
    std::vector<zipItem> b = {
        {"scripts/main.txt", MainIncluding("scripts/b.txt")},
        {"scripts/b.txt", ThingScript("BThing") + Replaced(PROBES, "$str_NEW", "$str_" + std::to_string(newText))},
        {"defs/actors/b.txt",
         std::string("bThing 9111 {\n    classname \"zavActor\"\n    scriptClass \"BThing\"\n}\n") + PROBE_ACTORS}};
    // The weapons' rate of fire is their scripts' animation speed.
    std::string weapons = Edited("defs/weaponInfo.txt", "\"DemoPistol\"", "\"ProbePistol\"");
    const size_t launcher = weapons.find("\"DemoLauncher\"");
    ASSERT_NE(launcher, std::string::npos);
    weapons.replace(launcher, 14, "\"ProbeLauncher\"");
    b.push_back({"defs/weaponInfo.txt", weapons});
    // A new text at the end of all five language files.
    const char *languages[] = {"english", "french", "german", "italian", "spanish"};
    for (const char *l : languages) {
        const std::string name = std::string("localization/loc_") + l + ".txt";
        const std::string text = ReadPakEntry(name.c_str());
        ASSERT_FALSE(text.empty()) << name;
        b.push_back({name, text + "\n\"new text in " + l + "\"\n"});
    }
    // A ';' outside quotes in a .cfg line ends the bind.
    const std::string defaults = ReadPakEntry("default.cfg");
    ASSERT_FALSE(defaults.empty());
    b.push_back({"default.cfg", defaults + "bind f5 bugit a; bugit b\n"});
    // One kind of actor re-skinned: the grunt's model names a material of the
    // same length, the material its own texture.
    const std::string model = ReadPakEntry("models/actors/grunt.bin");
    std::string skinned = model;
    for (size_t at; (at = skinned.find("materials/actors/palette")) != std::string::npos;) {
        skinned.replace(at, 24, "materials/grunt2/palette");
    }
    ASSERT_NE(skinned, model) << "the grunt's model does not name the actors' palette material";
    const std::string material =
        Edited("materials/actors.zmat", "textures/actors/palette.png", "textures/grunt2/palette.png");
    ASSERT_FALSE(material.empty());
    const std::vector<zipItem> skin = {{"models/actors/grunt.bin", skinned},
                                       {"materials/grunt2.zmat", material},
                                       {"textures/grunt2/palette.png", ReadPakEntry("textures/actors/palette.png")}};
    ASSERT_TRUE(WriteZip(base + "/mods/a.zpf", a));
    ASSERT_TRUE(WriteZip(base + "/mods/b.zpf", b));
    ASSERT_TRUE(WriteZip(base + "/mods/skin.zpf", skin));

    // A small window: the recipes are read from the log, and llvmpipe's full
    // screen at 60 frames a second was two thirds of the case's processor time.
    ASSERT_TRUE(m_program.Start(
        m_dir + "/run", base,
        {"-window", "-width", "320", "-height", "200", "-runmap", "maps/hub.map", "-setvar", "g_language", "2"}));
    ASSERT_TRUE(WaitForLine(0, {"Running game session"})) << Log();
    ASSERT_TRUE(m_program.WaitForWindow());
    EXPECT_TRUE(LogHasLine(0, {"default.cfg, line", "bugit skipped"})) << Log();
    EXPECT_FALSE(LogHasLine(0, {"zavTranslation:"})) << "the five language files disagree:\n" << Log();
    m_program.keyboard.Tap('`');
    // The hub is running once a probe finds the player in it; each try is
    // answered by the command after it.
    ASSERT_TRUE(zavTest::WaitUntil(
        [&] {
            const size_t from = Log().size();
            Type("call probestand");
            return Run("zzready", {"Unknown command: zzready"}) && LogHasLine(from, {"probe stand:"});
        },
        [this] { return m_program.Running(); }, "the hub to start"))
        << Log();

    // Each recipe: the lines typed and a line it prints. A recipe that prints
    // nothing of its own is followed by a command no program has.
    const struct {
        std::vector<std::string> commands;
        std::vector<std::string> answer;
    } recipes[] = {
        {{"listbinds"}, {"f5 : \"bugit a\""}},
        {{"call probetext"}, {"probe text: new text in german end"}},
        {{"call spawnthings"}, {"probe things:", "b scripted true"}},
        {{"call probeball"}, {"probe collide:"}},
        {{"god", "zzgod"}, {"Unknown command: zzgod"}},
        {{"call probegrunts"}, {"probe grunts: solid false true"}},
        {{"call probeselect"}, {"probe select:"}},
        // CheckPosition into the wall head-on: the trial slides to a stop, and answers true.
        {{"call probesector"}, {"probe sector:", "clear true true"}},
        {{"call probeheight", "zzheight"}, {"Unknown command: zzheight"}},
        {{"giveweapons", "giveammo", "zzweapons"}, {"Unknown command: zzweapons"}},
    };
    for (const auto &r : recipes) {
        const size_t from = Log().size();
        for (const std::string &c : r.commands) {
            Type(c);
        }
        EXPECT_TRUE(WaitForLine(from, r.answer)) << "typed \"" << r.commands[0] << "\"; the log after it:\n"
                                                 << Log().substr(from);
    }
    const std::string log = Log();
    // A point outside the level answers the sector the way toward it ends
    // in, the one by the wall: never -1.
    {
        const std::vector<double> outside = NumbersAfter(log, "probe sector: outside ");
        const std::vector<double> wall = NumbersAfter(log, " wallsector ");
        ASSERT_EQ(outside.size(), 1u) << log;
        ASSERT_FALSE(wall.empty()) << log;
        EXPECT_GE(outside[0], 0.0) << log;
        EXPECT_EQ(outside[0], wall[0]) << log;
    }
    // Another mod's main.txt won: a's class is missing, a warning names it.
    EXPECT_TRUE(LogHasLine(0, {"the core scripts hold no class AThing"})) << log;
    // Weights are chances: 4 three times in four (3000 of 4000, well within 200).
    const std::vector<double> fours = NumbersAfter(log, "probe select: ");
    ASSERT_EQ(fours.size(), 1u);
    EXPECT_NEAR(fours[0], 3000.0, 200.0);
    // A fall onto the floor meets it there.
    const std::vector<double> fraction = NumbersAfter(log, "probe collide: fraction ");
    const std::vector<double> interceptZ = NumbersAfter(log, "intercept z ");
    const std::vector<double> ballFloor = NumbersAfter(log, " floor ");
    ASSERT_EQ(interceptZ.size(), 1u);
    EXPECT_LE(fraction[0], 1.0);
    EXPECT_NEAR(interceptZ[0], ballFloor[0], 1.0) << log;
    // The floor moved, with the player on it, and drawn vertices followed.
    {
        const size_t from = Log().size();
        ASSERT_TRUE(Run("call probestand", {"probe stand:"}));
        const std::string after = Log().substr(from);
        const std::vector<double> z = NumbersAfter(after, "pawn z ");
        ASSERT_EQ(z.size(), 1u);
        EXPECT_EQ(z[0], 48.0) << after;
        EXPECT_FALSE(LogHasLine(0, {"ChangeSectorHeight"})) << log;
    }
    // The tuned grunt's sight as the bug report lists it (squared): 300.
    ASSERT_TRUE(Run("bugit probe", {"Wrote", "probe.txt"}));
    const std::string report = ReadAll(base + "/probe.txt");
    EXPECT_NE(report.find("sightRange = 90000.000000"), std::string::npos) << report;
    EXPECT_NE(report.find("spawnFlags1 = 4726793"), std::string::npos) << report;
    // Each weapon held firing (the right Ctrl key is bound to attack) for
    // four shots after the first: the shots come one fire animation apart.
    m_program.keyboard.Tap('`');
    std::map<std::string, std::vector<double>> shots;
    for (const auto &[key, name] : std::vector<std::pair<char, std::string>>{{'2', "pistol"}, {'3', "launcher"}}) {
        m_program.keyboard.Tap(key);
        const std::string line = "probe fire " + name + " at tick ";
        const size_t from = Log().size();
        m_program.keyboard.Press(0xFFE4);  // Control_R
        const bool fired = zavTest::WaitUntil([&] { return NumbersAfter(Log().substr(from), line).size() >= 5; },
                                              [this] { return m_program.Running(); }, "five shots of the " + name);
        m_program.keyboard.Release(0xFFE4);
        ASSERT_TRUE(fired) << Log().substr(from);
        shots[name] = NumbersAfter(Log().substr(from), line);
    }
    // The pistol's animation at 1.0 tick a key frame, the launcher's at 2.0:
    // the demo's fire animation has 8 key frames, and the guide's rate is
    // the first whole number of ticks above (key frames - 1) x speed.
    for (const auto &[name, ticks] : shots) {
        const double speed = name == "pistol" ? 1.0 : 2.0;
        for (size_t i = 1; i < ticks.size(); i++) {
            EXPECT_EQ(ticks[i] - ticks[i - 1], std::floor((8 - 1) * speed) + 1)
                << name << " shots at " << ::testing::PrintToString(ticks);
        }
    }
    // The re-skinned grunt drew its own material and texture without a warning.
    EXPECT_FALSE(LogHasLine(0, {"grunt2"})) << log;
    EXPECT_FALSE(LogHasLine(0, {"models/actors/grunt.bin"})) << log;
}
