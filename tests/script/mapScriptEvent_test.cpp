// An area event runs its map script at once: the world's event goes through
// the play loop's link and the game's script hooks to the script manager,
// which runs the level module's function before the event returns.
#include <cstring>

#include "game/base/gameScripts.h"
#include "game/gameLocal.h"
#include "game/world/objectManager.h"
#include "game/world/worldEventsFixture.h"
#include "script/scriptSystem.h"
#include "scriptFixtures.h"

namespace {

std::vector<int> s_recorded;
void Record(int value) { s_recorded.push_back(value); }

class MapScriptEvent : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        s_recorded.clear();
        Mount({{"maps/level.txt", "$script 7 { record(7); }\n$script 8 { record(8); }\n"}});
        ASSERT_EQ(Init(), "<no fatal error>");
        Engine()->RegisterObjectType("zActor", 0, asOBJ_REF | asOBJ_NOCOUNT);
        Engine()->RegisterGlobalFunction("void record(int)", asFUNCTION(Record), asCALL_CDECL);
        ASSERT_TRUE(scriptManager.LoadLevelScript("maps/level.txt"));
        // The program's link: the script manager, which the world's area events call.
        gameScripts.Install(&scriptManager);
    }
    void TearDown() override {
        objectManager.RemoveAllObjects();
        world.UnloadMap();
        gameScripts.Install(nullptr);
        scriptManager.ClearLevelScript();
        ScriptTest::TearDown();
    }
};

TEST_F(MapScriptEvent, AnAreaEventRunsItsMapScriptBeforeItReturns) {
    writtenMap_s m = GridMap(1, 1, 512, 1, [](int) { return 0; });
    m.areas[0].flags = AAF_EVENT;
    m.areas[0].args[3] = 7;
    const std::string bytes = WriteMap(m);
    ASSERT_TRUE(world.LoadMapBuffer("test.map", bytes.data(), static_cast<int>(bytes.size())));
    auto *player = new zavActor;
    player->CallSpawn();
    player->SetPosition(zavVec3(300, 100, 0));
    ASSERT_NE(player->Sector(), nullptr);

    world.TriggerArea(player);
    EXPECT_EQ(s_recorded, std::vector<int>{7}) << "run in the event, not by the next thread update";
    world.TriggerArea(player);
    EXPECT_EQ(s_recorded, (std::vector<int>{7, 7}));
    // Nothing was left waiting for the threads' update.
    scriptManager.UpdateScriptThreads();
    EXPECT_EQ(s_recorded, (std::vector<int>{7, 7}));
}

}  // namespace
