#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/zpf.h"
#include "game/gameLocal.h"

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class GameStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/zavgameXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_oldBase = zf_basepath.GetString();
        zf_basepath.Set(m_dir.c_str());
        Key_UnbindAll();
        // Init mounts game.zpf, and a missing package is fatal: an empty zip
        // (its end-of-directory record alone) will do.
        std::ofstream(m_dir + "/game.zpf", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    }
    void TearDown() override {
        Key_UnbindAll();
        zf_basepath.Set(m_oldBase.c_str());
        EXPECT_EQ(std::system(("rm -rf '" + m_dir + "'").c_str()), 0);
    }
    void Write(const char *name, const char *text) { std::ofstream(m_dir + "/" + name) << text; }

    std::string m_dir;
    std::string m_oldBase;
    zavGameLocal &m_game = zavGame::cLocal;
};

TEST_F(GameStandIn, InitAddsActionsThenReadsTheConfiguration) {
    // Only default.cfg: it is read, and its binding finds its action.
    Write("default.cfg", "bind w forward\n");
    m_game.Init();
    ASSERT_EQ(Action_Count(), 10);
    EXPECT_EQ(Action_Find("attack"), 0);
    EXPECT_EQ(Action_Find("+weapnext"), 6);
    EXPECT_EQ(Action_Find("mapzoomout"), 9);
    EXPECT_TRUE(Key_IsBoundTo('w', "forward"));

    // config.cfg wins over default.cfg; a second Init adds no actions.
    Key_UnbindAll();
    Write("config.cfg", "bind s backward\n");
    m_game.Init();
    EXPECT_EQ(Action_Count(), 10);
    EXPECT_TRUE(Key_IsBoundTo('s', "backward"));
    EXPECT_FALSE(Key_IsBoundTo('w', "forward"));
}

TEST_F(GameStandIn, TicksEventsAndStop) {
    m_game.Init();
    const int before = m_game.TickCount();
    m_game.Tick();
    m_game.Tick();
    EXPECT_EQ(m_game.TickCount(), before + 2);

    Cmd_Execute("bind w forward");
    gameEvent down = {ev_keydown, 'w', 0, 0, 0};
    gameEvent up = {ev_keyup, 'w', 0, 0, 0};
    gameEvent motion = {ev_mouse, 3, 4, 5, 6};
    EXPECT_TRUE(m_game.ProcessInput(&down));
    EXPECT_EQ(Action_PeekState(Action_Find("forward")), 1);
    EXPECT_TRUE(m_game.ProcessInput(&up));
    EXPECT_EQ(Action_PeekState(Action_Find("forward")), 0);
    EXPECT_FALSE(m_game.ProcessInput(&motion));

    m_game.Stop();
    EXPECT_NE(ReadAll(m_dir + "/config.cfg").find("bind w \"forward\"\n"), std::string::npos);
}

}  // namespace
