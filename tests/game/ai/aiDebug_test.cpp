// The AI's debugging aids: "debugai" picks the AI under the player's view,
// "cleardebugai" drops it, and the inspector's rows and their end.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "aiAccess.h"
#include "framework/cmd.h"
#include "framework/dict.h"
#include "game/ai/ai.h"
#include "game/base/runState.h"
#include "game/playLoopFixture.h"
#include "game/world/objectManager.h"

namespace {

// Stands in for the drawn inspector. Rows and gaps go into one list in call order, so a test can
// look a value up by its label and also check how many entries were written.
class RecordingInspector : public zavAIInspectorOutput {
public:
    void Row(const char *label, const char *value) override { rows.emplace_back(label, value); }
    void Gap() override { rows.emplace_back("--", ""); }
    std::string Value(const std::string &label) const {
        for (const auto &r : rows) {
            if (r.first == label)
                return r.second;
        }
        return "<none>";
    }
    std::vector<std::pair<std::string, std::string>> rows;
};

// The game in a level of the sample map: "debugai" acts only there.
class AIDebugTest : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        EnterLevel();
    }
    void TearDown() override {
        // The inspected AI is global and would outlast the test, so it is dropped before the
        // fixture tears the game down.
        AI_SetInspectedAI(nullptr);
        PlayFixture::TearDown();
    }
    // The definition and the origin go in before CallSpawn(), so the spawn already finds them.
    zavAI *Spawn(zavDict *def = nullptr, const zavVec3 &origin = zavVec3()) {
        auto *ai = new zavAI;
        ai->UseDefinition(def);
        ai->SetOrigin(origin);
        ai->CallSpawn();
        return ai;
    }
    // A pawn at origin; its spawn makes it the game's player.
    zavPuppet *SpawnPlayer(const zavVec3 &origin) {
        auto *p = new zavPuppet;
        p->CallSpawn();
        p->SetOrigin(origin);
        return p;
    }
    // An AI with a 32-unit box standing at origin.
    zavAI *Boxed(const zavVec3 &origin) {
        zavAI *ai = Spawn(nullptr, origin);
        ai->SetBBox(zavBBox(zavVec3(-16, -16, 0), zavVec3(16, 16, 64)));
        return ai;
    }
};

TEST_F(AIDebugTest, DebugAIPicksTheNearestAIAhead) {
    SpawnPlayer(zavVec3(0, 0, 0));  // facing +y
    // The farther AI is spawned first, so taking the first hit in spawn order would fail. The one
    // at (300, 100) is nearer along y, but its box spans x 284 to 316 and misses the ray along x =
    // 0.
    Boxed(zavVec3(0, 400, 0));
    zavAI *near = Boxed(zavVec3(0, 200, 0));
    Boxed(zavVec3(300, 100, 0));  // off the ray
    Cmd_Execute("debugai");
    EXPECT_EQ(AI_InspectedAI(), near);
    Cmd_Execute("cleardebugai");
    EXPECT_EQ(AI_InspectedAI(), nullptr);
}

TEST_F(AIDebugTest, DebugAITable) {
    struct Case {
        const char *name;
        zavVec3 at;
        bool stale;
        bool picked;
    } cases[] = {
        {"ahead", zavVec3(0, 200, 0), false, true},
        {"behind", zavVec3(0, -200, 0), false, false},
        {"stale", zavVec3(0, 200, 0), true, false},
    };
    for (const Case &c : cases) {
        SpawnPlayer(zavVec3(0, 0, 0));
        zavAI *ai = Boxed(c.at);
        // The stale AI stands exactly where the "ahead" one does, so only its removal can explain
        // the different result.
        if (c.stale)
            ai->Remove();
        // Inspected beforehand and far off the ray: a null afterwards proves that the command
        // cleared the old choice, not that there was none to begin with.
        zavAI *previous = Boxed(zavVec3(5000, 0, 0));
        AI_SetInspectedAI(previous);
        Cmd_Execute("debugai");
        EXPECT_EQ(AI_InspectedAI() == ai, c.picked) << c.name;
        if (!c.picked) {
            EXPECT_EQ(AI_InspectedAI(), nullptr) << c.name;  // none in view: none inspected
        }
        objectManager.RemoveAllObjects();
    }
}

TEST_F(AIDebugTest, DebugAIActsOnlyInALevel) {
    // The pending state is taken up by the tick, and the assertion makes sure the level was really
    // left before the command runs.
    runState.SetPendingState(GS_NONE);  // out of the level
    game.Tick();
    ASSERT_NE(runState.GameState(), GS_LEVEL);
    SpawnPlayer(zavVec3(0, 0, 0));
    zavAI *kept = Boxed(zavVec3(5000, 0, 0));
    Boxed(zavVec3(0, 200, 0));
    AI_SetInspectedAI(kept);
    Cmd_Execute("debugai");
    EXPECT_EQ(AI_InspectedAI(), kept);  // nothing changes outside a level
}

TEST_F(AIDebugTest, InspectorListsTheEnemysStateRowByRow) {
    zavAI *ai = Boxed(zavVec3(1, 2, 3));
    ai->SetHealth(42);
    zavAITestAccess::Fields(ai).aiFlags = AIF_SEETARGET | AIF_DAMAGEPANIC;
    TuneAI(ai, [](aiTuning_s &t) {
        // The tuning keeps the range squared, while the row shows its root: 81.92 comes back as
        // 81.919998, the nearest float.
        t.meleeRange = 81.92f * 81.92f;
        t.canTeleport = true;
    });
    AI_SetInspectedAI(ai);
    RecordingInspector out;
    AI_DrawInspector(&out);
    EXPECT_EQ(out.Value("Health"), "42");
    EXPECT_EQ(out.Value("Anim"), "-1");
    EXPECT_EQ(out.Value("Sector"), "-1");
    EXPECT_EQ(out.Value("Flag: See Target"), "1");
    EXPECT_EQ(out.Value("Flag: Damage Panic"), "1");
    EXPECT_EQ(out.Value("Flag: Attacking"), "0");
    EXPECT_EQ(out.Value("Melee Range"), "81.919998");
    EXPECT_EQ(out.Value("Can Teleport"), "1");
    EXPECT_EQ(out.Value("Origin"), zavVec3(1, 2, 3).ToString().c_str());
    size_t gaps = 0;
    for (const auto &r : out.rows)
        gaps += r.first == "--";
    EXPECT_EQ(gaps, 5u);
    // 56 entries in all. Gap() stores an entry too, so the last 5 of the sum are the gaps counted
    // above.
    EXPECT_EQ(out.rows.size(), 9u + 11u + 19u + 6u + 6u + 5u);
}

TEST_F(AIDebugTest, RemovedAIEndsTheInspectionWithoutDrawing) {
    zavAI *ai = Boxed(zavVec3());
    AI_SetInspectedAI(ai);
    ai->Remove();
    RecordingInspector out;
    AI_DrawInspector(&out);
    EXPECT_TRUE(out.rows.empty());
    EXPECT_EQ(AI_InspectedAI(), nullptr);
    // Freed before the next frame: never followed.
    zavAI *gone = Boxed(zavVec3());
    AI_SetInspectedAI(gone);
    objectManager.RemoveAllObjects();
    // The recorder is reused: its list was still empty after the first half, so any entry now
    // would come from this draw.
    AI_DrawInspector(&out);
    EXPECT_TRUE(out.rows.empty());
    EXPECT_EQ(AI_InspectedAI(), nullptr);
}

TEST_F(AIDebugTest, PrintInfoPrintsSquaredRanges) {
    zavDict def;
    // The definition gives the plain range and the print shows the stored square: 81.92 x 81.92 =
    // 6710.8864, which as a float prints as 6710.886230.
    def.Add("ai.meleeRange", "81.92");
    zavAI *ai = Spawn(&def);
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ai->PrintInfo(f);
    // The same stream is written and then read, so it has to be repositioned in between.
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), f))
        text += buf;
    std::fclose(f);
    EXPECT_NE(text.find("------------AI Info-------------\n"), std::string::npos);
    EXPECT_NE(text.find("meleeRange = 6710.886230\n"), std::string::npos);
}

}  // namespace
