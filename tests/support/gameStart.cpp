// What the game object's Init registers at start-up, for the tests of the
// game's rooms that do not run it: the game's classes and menu table and
// the actor factory as the spawner of the maps' actors.
//
// And the run every test case plays in: a fresh game run and a level in it
// (gameRun.h) begin before each case's fixture is made and end after it is
// gone, so that no case sees the state of another, in whatever order they
// run. What the run's end finds left over (an object not dropped, one made outside the run)
// fails that case, naming the object; so does a case that leaves another
// sound system, input or translation installed than it found (a stand-in of
// its fixture, gone with it, would serve the cases after it).
#include <gtest/gtest.h>

#include "game/actors/actorFactory.h"
#include "game/base/gameRun.h"
#include "game/base/translation.h"
#include "game/gameClasses.h"
#include "game/world/world.h"
#include "platform/input.h"
#include "sound/sound.h"

namespace {

class GameStart : public ::testing::Environment {
public:
    void SetUp() override {
        Game_RegisterClasses();
        zavWorld::SetDefaultActorSpawner(&actorFactory);
    }
};

class GameRunPerCase : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override {
        m_sound = soundSystem;
        m_input = inputSys;
        m_translation = translation;
        zavStr stale = gameRun.Begin();
        stale += gameLevel.Begin();
        if (!stale.IsEmpty()) {
            ADD_FAILURE() << "The run's begin found run or level state left over:\n" << stale.c_str();
        }
    }
    // Listeners hear a case's end before it is final: a failure here is the case's.
    void OnTestEnd(const ::testing::TestInfo &) override {
        EXPECT_EQ(soundSystem, m_sound) << "the case left another sound system installed than it found";
        EXPECT_EQ(inputSys, m_input) << "the case left another input installed than it found";
        EXPECT_EQ(translation, m_translation) << "the case left another translation installed than it found";
        // The next cases start from what this one found, whatever it left;
        // so does the level's end, which stops its objects' sounds.
        soundSystem = m_sound;
        inputSys = m_input;
        translation = m_translation;
        const zavStr left = gameRun.End();
        if (!left.IsEmpty()) {
            ADD_FAILURE() << "The run's end found run or level state left over:\n" << left.c_str();
        }
    }

private:
    zavSound *m_sound = nullptr;
    zavInput *m_input = nullptr;
    zavTranslation *m_translation = nullptr;
};

[[maybe_unused]] ::testing::Environment *const s_gameStart = ::testing::AddGlobalTestEnvironment(new GameStart);

// Owned by Google Test once appended.
[[maybe_unused]] const bool s_runPerCase = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new GameRunPerCase);
    return true;
}();

}  // namespace
