// The demo's level scripts and world script classes, played by the real
// script system on the generated package: the hub's beacon greets a player
// who stands at it and nobody farther off; `puke N` runs every area's map
// script of every demo map with no instigator and no script raises an
// exception; a level whose script is nested too deep loads without it.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "demoScriptFixture.h"
#include "framework/cmd.h"
#include "framework/zpf.h"
#include "game/actors/puppet.h"
#include "game/base/levelPawn.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "script/scriptObject.h"

namespace {

// A level runs, for `puke`; everything else is the game's own answer.
class LevelRunning : public zavScriptGameHooks {
public:
    const zavDict *AnimActionDef(int actionId) override { return m_game.AnimActionDef(actionId); }
    int GameState() override { return 2; }
    void EnableCheats() override {}

private:
    zavScriptObjectGameLocal m_game;
};

class DemoMapScripts : public DemoScriptTest {
protected:
    void TearDown() override {
        // The arena's exit script starts the credits' cinematic.
        camera.Reset();
        builtinCinematic = zavCinematic{};
        camera.LockGame(false);
        scriptManager.SetGameHooks(nullptr);
        DemoScriptTest::TearDown();
    }
    // The player's body as the game's pawn (what Player.Actor() gives).
    zavActor *PlacePawn(const zavVec3 &at) {
        zavActor *pawn = SpawnPlayer(at, 10000);
        if (pawn != nullptr) {
            levelPawn.Set(static_cast<zavPuppet *>(pawn));
        }
        return pawn;
    }
    // A point on the floor of the map's first sector.
    static zavVec3 InFirstSector() {
        const zavSector *s = world.GetSector(0);
        zavVec3 p(0, 0, 0);
        for (const zavMapVertex *v : s->vertex) {
            p += zavVec3(v->x, v->y, v->floorZ) * (1.0f / 3.0f);
        }
        return p;
    }
    // Lines shown whose text is this.
    int Shown(const std::string &text) const {
        int n = 0;
        for (const HudLineWatch::line &l : hudLines.lines) {
            n += l.text == text ? 1 : 0;
        }
        return n;
    }
    // Warnings that tell of a script exception.
    std::vector<std::string> Exceptions() const {
        std::vector<std::string> out;
        for (const std::string &w : rec.warnings) {
            if (w.find("xception") != std::string::npos) {
                out.push_back(w);
            }
        }
        return out;
    }
};

// The beacon's greeting ("$str_201") comes once the player stands within 320
// units of its centre, and not while he stands 520 units off.
TEST_F(DemoMapScripts, TheBeaconGreetsAPlayerWhoStandsAtIt) {
    LoadDemoMap("maps/hub.map", {"demoBeacon"});
    zavActor *beacon = nullptr;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        if (zavActor *a = AsActor(o);
            a != nullptr && a->ActorType() == gameDefs.ActorDefs().GetEntries().GetIndex("demoBeacon")) {
            beacon = a;
        }
    }
    ASSERT_NE(beacon, nullptr) << "the hub places the beacon";
    const zavVec3 at = beacon->Origin();
    zavActor *pawn = PlacePawn(zavVec3(at.x - 520, at.y, at.z));
    ASSERT_NE(pawn, nullptr);
    for (int t = 0; t < 60; t++) {
        Tick();
    }
    EXPECT_EQ(Shown("$str_201"), 0) << "520 units off";
    pawn->SetPosition(zavVec3(at.x - 200, at.y, at.z));
    for (int t = 0; t < 60; t++) {
        Tick();
    }
    EXPECT_EQ(Shown("$str_201"), 1) << "200 units from the beacon";
    EXPECT_TRUE(Exceptions().empty());
}

// `puke N` runs map script N with no instigator (ScriptSystem_Puke). Every number an
// area event of a demo map names, the maps and level scripts read from the
// package's hubs (defs/mapInfo.txt), runs without a script exception, and
// so does what it starts later.
TEST_F(DemoMapScripts, PukeRunsEveryAreaScriptOfEveryDemoMapWithoutAnException) {
    LevelRunning hooks;
    scriptManager.SetGameHooks(&hooks);
    std::vector<uint8_t> bytes(1 << 16);
    const int size = zavPakFile::ReadFile("defs/mapInfo.txt", bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_GT(size, 0);
    const std::string mapInfo(reinterpret_cast<const char *>(bytes.data()), static_cast<size_t>(size));
    // map_N "file" ... script_N "file" of one hub entry N.
    std::vector<std::pair<std::string, std::string>> maps;
    const std::regex entry("map_(\\d+)\\s+\"([^\"]+)\"[\\s\\S]*?script_\\1\\s+\"([^\"]+)\"");
    for (std::sregex_iterator i(mapInfo.begin(), mapInfo.end(), entry), end; i != end; ++i) {
        maps.push_back({(*i)[2], (*i)[3]});
    }
    ASSERT_GE(maps.size(), 3u) << mapInfo;
    int ran = 0;
    for (const auto &[map, levelScript] : maps) {
        SCOPED_TRACE(map);
        LoadDemoMap(map.c_str(), {"demoGrunt", "demoSpitter", "warpDestination"}, levelScript.c_str());
        std::set<int> scripts;
        for (uint32_t i = 0; i < world.NumAreas(); i++) {
            if ((world.GetAreaFlags(static_cast<int>(i)) & AAF_EVENT) != 0) {
                scripts.insert(world.GetAreaArg(static_cast<int>(i), 3));
            }
        }
        EXPECT_FALSE(scripts.empty()) << "the map has area events";
        ASSERT_NE(PlacePawn(InFirstSector()), nullptr);
        for (int n : scripts) {
            SCOPED_TRACE(n);
            rec.warnings.clear();
            Cmd_Execute(("puke " + std::to_string(n)).c_str());
            // What the script started (a delayed script, a guard's wake) runs too.
            for (int t = 0; t < 300; t++) {
                Tick();
            }
            EXPECT_EQ(Exceptions(), std::vector<std::string>{});
            ran++;
        }
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
    }
    EXPECT_GE(ran, 7);
}

// A level script nested deeper than the compiler takes is refused with a
// warning naming it; the map is there and plays on without it.
TEST_F(DemoMapScripts, ALevelWhoseScriptIsTooDeepLoadsWithoutIt) {
    const std::string deep =
        "$script 0 {\n    int x = " + std::string(4000, '(') + "1" + std::string(4000, ')') + ";\n}\n";
    Mount({{"maps/deep.txt", deep}});
    LoadDemoMap("maps/hub.map", {"demoBeacon"});
    rec.warnings.clear();
    EXPECT_FALSE(scriptManager.LoadLevelScript("maps/deep.txt"));
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0].rfind("Level script maps/deep.txt refused: maps/deep.txt (2, ", 0), 0u)
        << rec.warnings[0];
    EXPECT_EQ(scriptManager.LevelModule(), nullptr);
    zavActor *pawn = PlacePawn(InFirstSector());
    ASSERT_NE(pawn, nullptr);
    scriptManager.CallDelayedMapScript(0, pawn, 0.0f);
    for (int t = 0; t < 10; t++) {
        Tick();
    }
    EXPECT_GT(world.NumAreas(), 0u);
    EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
}

}  // namespace
