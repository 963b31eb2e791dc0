// The assembled program: the wiring main calls installs the program's own
// objects, never leaving a slot empty.
#include <gtest/gtest.h>

#include "framework/session.h"
#include "game/cmodel.h"
#include "game/gameLinks.h"
#include "game/gameLocal.h"
#include "program/wiring.h"
#include "system/sound.h"

TEST(ProgramWiring, SessionGetsTheGameAndTheEngineHost) {
    zavSessionHost *const before = session->GetHost();
    Program_Wire();
    EXPECT_EQ(session->GetGame(), &zavGame::cLocal);
    ASSERT_NE(session->GetHost(), nullptr);
    EXPECT_NE(session->GetHost(), before);
}

TEST(ProgramWiring, TheGameWorldsLinksAreTheGamesOwn) {
    Program_Wire();
    EXPECT_EQ(CModelLink(), &Game_CModelLink());
    EXPECT_EQ(soundSystem->PlayerSource(), &Game_SoundPlayer());
}
