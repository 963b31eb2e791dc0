// The assembled program: the wiring main calls installs the program's own
// objects, never leaving a slot empty.
#include <gtest/gtest.h>

#include "framework/session.h"
#include "game/gameLocal.h"
#include "program/wiring.h"

TEST(ProgramWiring, SessionGetsTheGameAndTheEngineHost) {
    zavSessionHost *const before = session->GetHost();
    Program_Wire();
    EXPECT_EQ(session->GetGame(), &zavGame::cLocal);
    ASSERT_NE(session->GetHost(), nullptr);
    EXPECT_NE(session->GetHost(), before);
}
