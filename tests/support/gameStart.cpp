// What the game object's Init registers at start-up, for the tests of the
// game's rooms that do not run it: the play loop as the level flow.
#include <gtest/gtest.h>

#include "game/flowEvents.h"
#include "game/playLoop.h"

namespace {

class GameStart : public ::testing::Environment {
public:
    void SetUp() override { Game_RegisterLevelFlow(&playLoop); }
};

[[maybe_unused]] ::testing::Environment *const s_gameStart = ::testing::AddGlobalTestEnvironment(new GameStart);

}  // namespace
