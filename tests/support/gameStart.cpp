// What the game object's Init registers at start-up, for the tests of the
// game's rooms that do not run it: the game's classes and menu table and
// the actor factory as the spawner of the maps' actors.
#include <gtest/gtest.h>

#include "game/actors/actorFactory.h"
#include "game/gameClasses.h"
#include "game/world/world.h"

namespace {

class GameStart : public ::testing::Environment {
public:
    void SetUp() override {
        Game_RegisterClasses();
        zavWorld::SetDefaultActorSpawner(&actorFactory);
    }
};

[[maybe_unused]] ::testing::Environment *const s_gameStart = ::testing::AddGlobalTestEnvironment(new GameStart);

}  // namespace
