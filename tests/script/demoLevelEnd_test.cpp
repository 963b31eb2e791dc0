// A mod's level script whose global object, as the level ends, asks for a
// map script with the player's body (its destructor runs as the level's
// module is discarded), played on the generated package from the training
// room to the hub: no thread starts, so the hub runs none of its scripts for
// the old body (whose map the change freed) and the body is freed with its
// level; a warning names the script and the call. Under the sanitizers a
// use of the freed map or a leaked body fails the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../renderer/rendererFixtures.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/translation.h"
#include "game/hud/hud.h"
#include "support/fakeSystem.h"
#include "trainingRoomFixture.h"

namespace {

const char MAIN[] = R"(#include "scripts/actors.txt"
#include "scripts/world.txt"
void main(void) {}
)";

// The mod's training room: script 0 as the package's greets, and a global
// whose destructor asks for map script ID with the player's body.
std::string ModTrainingScript(int id) {
    return "class Asker {\n"
           "    ~Asker() { Game.CallDelayedMapScript(" +
           std::to_string(id) +
           ", Player.Actor().CastToActor(), 3.0); }\n"
           "}\n"
           "Asker asker;\n"
           "$script 0 {\n"
           "    Game.PrintLine(\"$str_206\", 0, 300);\n"
           "}\n";
}

// Shows each "$str_N" key as it is, so the HUD tells which script printed.
class KeyTranslation : public zavTranslation {
public:
    void Init() override {}
    const char *GetString(int) override { return nullptr; }
    const char *Translate(const char *text) override { return text; }
};

class DemoLevelEnd : public TrainingRoomFixture, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite() {
        TrainingRoomFixture::SetUpTestSuite();
        MountOver({{"scripts/main.txt", MAIN}});
    }
    void TearDown() override {
        sys = m_previousSys;
        TrainingRoomFixture::TearDown();
    }
    // Warnings kept, HUD lines as their keys (the fixture puts its own back).
    void Watch() {
        m_previousSys = sys;
        sys = &m_sys;
        translation = &m_keys;
    }
    // A HUD line shows this text.
    static bool Showing(const char *text) {
        for (int i = 0; i < zavHud::NUM_LINES; i++) {
            if (GameHud().Line(i).text.Compare(text) == 0) {
                return true;
            }
        }
        return false;
    }

    zavRecordingSystem m_sys;
    KeyTranslation m_keys;
    std::unique_ptr<MountedPak> m_mod;

private:
    zavSystem *m_previousSys = sys;
};

// 3: the hub's pool event, which turns its area's event off through the
// instigator and shows "$str_199"; 9: a script the hub lacks.
TEST_P(DemoLevelEnd, AMapScriptAskedForAsTheLevelEndsIsRefused) {
    const int id = GetParam();
    m_mod = std::make_unique<MountedPak>(std::vector<zipItem>{{"maps/training.txt", ModTrainingScript(id)}});
    ASSERT_TRUE(m_mod->ok);
    StartTrainingRoom();
    if (!Started()) {
        return;
    }
    ASSERT_NE(scriptManager.LevelModule(), nullptr) << "the mod's level script was refused";
    ASSERT_NE(scriptManager.LevelModule()->GetGlobalVarIndexByName("asker"), asNO_GLOBAL_VAR);
    ASSERT_NE(Pawn(), nullptr);

    Watch();
    hubTable.ChangeMap("maps/hub.map");
    game.Tick();  // the training room ends, the hub loads
    game.Tick();  // the hub starts
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    ASSERT_NE(Pawn(), nullptr);

    // Past the 3 seconds asked for, and past what the script would show.
    bool shown = false;
    for (int t = 0; t < 360; t++) {
        PlayTick();
        shown = shown || Showing("$str_199");
        ASSERT_EQ(runState.GameState(), GS_LEVEL) << "tick " << t;
        ASSERT_NE(Pawn(), nullptr) << "tick " << t;
    }
    EXPECT_FALSE(shown) << "the hub's pool script ran for the training room's body";
    const std::string refused = "map script mapscript_" + std::to_string(id) + "_root not started";
    bool named = false;
    for (const std::string &w : m_sys.warnings) {
        named = named || (w.find(refused) != std::string::npos && w.find("maps/training.txt") != std::string::npos &&
                          w.find("~Asker") != std::string::npos);
    }
    EXPECT_TRUE(named) << "no warning holds \"" << refused << "\", the file and the destructor";
}

INSTANTIATE_TEST_SUITE_P(Scripts, DemoLevelEnd, ::testing::Values(3, 9), [](const ::testing::TestParamInfo<int> &info) {
    return info.param == 3 ? "OneTheHubHas" : "OneTheHubLacks";
});

}  // namespace
