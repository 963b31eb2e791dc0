#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/config.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/startup.h"
#include "framework/zpf.h"
#include "platform/sdl/systemSDL.h"
#include "support/commandLine.h"
#include "support/scratchBasePath.h"
#include "support/scratchDir.h"
#include "support/textFile.h"

ZAV_CVAR(cfgtest_saved, "cfgtest_saved", "10", CVF_INT | CVF_ARCHIVE, "saved");
ZAV_CVAR(cfgtest_hidden, "cfgtest_hidden", "secret", CVF_STRING | CVF_ARCHIVE | CVF_HIDDEN, "hidden");
ZAV_CVAR(cfgtest_plain, "cfgtest_plain", "1", CVF_INT, "not saved");

namespace {

// What config.cfg held each time the probe ran; a setting command, so that a
// configuration file may run it between its lines too.
std::string g_probedPath;
std::vector<std::string> g_probes;
void Probe_f() { g_probes.push_back(ReadAll(g_probedPath)); }
ZAV_SETTING_COMMAND(s_cfgProbe, "t_cfgprobe", Probe_f, "test");

std::vector<std::string> g_warnings;
void CaptureConsole(uint32_t colour, const char *text) {
    if (colour == ZAV_COLOUR_YELLOW) {
        g_warnings.push_back(text);
    }
}

zavSystemSDL *System() { return static_cast<zavSystemSDL *>(sys); }

class ConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty()) << "no scratch folder for the base path";
        m_log = std::tmpfile();
        System()->SetLogStream(m_log);
        m_oldHook = zavSetConsoleCapture(CaptureConsole);
        g_warnings.clear();
        Key_UnbindAll();
        Cvar_Init();
        // As the program starts with it: what an earlier case wrote in its
        // own folder is not on this one's disk.
        configFile = zavConfigFile();
        g_probedPath = ConfigPath();
        g_probes.clear();
    }
    void TearDown() override {
        configFile.SetSavingChanges(false);
        Key_UnbindAll();
        zavSetConsoleCapture(m_oldHook);
        System()->SetLogStream(nullptr);
        std::fclose(m_log);
        cfgtest_saved.Set("10");
        cfgtest_plain.Set("1");
        configFile.m_bPartlyRead = false;
    }
    std::string ConfigPath() const { return m_dir + "/config.cfg"; }
    void WriteConfig(const std::string &bytes) const { std::ofstream(ConfigPath(), std::ios::binary) << bytes; }
    bool Warned(const std::string &text) const {
        return std::find(g_warnings.begin(), g_warnings.end(), text) != g_warnings.end();
    }

    zavScratchBasePath m_base{"zavcfg"};
    const std::string &m_dir = m_base.dir;
    FILE *m_log = nullptr;
    zavConsoleCapture m_oldHook = nullptr;
};

TEST_F(ConfigFiles, RoundTripWithBindingsFirst) {
    EXPECT_FALSE(configFile.Exists());
    Cmd_Execute("bind f1 \"say hello\"\nbind w forward\nseta cfgtest_saved 42\ncfgtest_plain 7");
    ASSERT_TRUE(configFile.Write());
    EXPECT_TRUE(configFile.Exists());

    const std::string text = ReadAll(ConfigPath());
    const size_t firstSeta = text.find("seta ");
    ASSERT_NE(firstSeta, std::string::npos);
    EXPECT_EQ(text.rfind("bind ", std::string::npos) < firstSeta, true) << text;
    EXPECT_NE(text.find("bind f1 \"say hello\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bind w \"forward\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("seta cfgtest_saved \"42\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("cfgtest_hidden"), std::string::npos) << text;
    EXPECT_EQ(text.find("cfgtest_plain"), std::string::npos) << text;
    // Nothing left beside it.
    EXPECT_NE(access((ConfigPath() + ".tmp").c_str(), F_OK), 0);

    Key_UnbindAll();
    cfgtest_saved.Set("0");
    ASSERT_TRUE(configFile.Read("config.cfg"));
    EXPECT_EQ(cfgtest_saved.GetInt(), 42);
    EXPECT_TRUE(Key_IsBoundTo(Key_GetCode("f1"), "say hello"));
    EXPECT_TRUE(Key_IsBoundTo('w', "forward"));
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(ConfigFiles, FailedWriteWarnsAndKeepsTheOldFile) {
    Cmd_Execute("seta cfgtest_saved 5");
    ASSERT_TRUE(configFile.Write());
    const std::string before = ReadAll(ConfigPath());
    // The file beside it cannot be made: a folder holds its name.
    ASSERT_EQ(mkdir((ConfigPath() + ".tmp").c_str(), 0755), 0);
    Cmd_Execute("seta cfgtest_saved 6");
    EXPECT_FALSE(configFile.Write());
    EXPECT_EQ(ReadAll(ConfigPath()), before);
    ASSERT_FALSE(g_warnings.empty());
    EXPECT_NE(g_warnings.back().find("config.cfg"), std::string::npos) << g_warnings.back();
}

TEST_F(ConfigFiles, MissingAndEmptyFiles) {
    EXPECT_FALSE(configFile.Read("nothing.cfg"));
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], "Warning: nothing.cfg not found\n");

    // An empty loose file is a configuration that sets nothing.
    std::ofstream(m_dir + "/empty.cfg").close();
    g_warnings.clear();
    EXPECT_TRUE(configFile.Read("empty.cfg"));
    EXPECT_TRUE(g_warnings.empty());

    // A folder is no configuration.
    ASSERT_EQ(mkdir((m_dir + "/folder.cfg").c_str(), 0755), 0);
    EXPECT_FALSE(configFile.Read("folder.cfg"));
}

// One bad line of the player's file (an open quote, a line too long, a zero
// byte) is skipped with a warning naming its line; the lines after it are
// read. That file is then never written over: the settings go beside it.
TEST_F(ConfigFiles, ABadLineIsSkippedAndThePlayersFileIsKept) {
    const struct {
        const char *name;
        std::string line;
        const char *warning;
    } cases[] = {
        {"open quote", "bind c \"jump", "config.cfg, line 2: line skipped\n"},
        {"line too long", "bind c \"" + std::string(1100, 'j') + "\"", "config.cfg, line 2: line skipped\n"},
        {"zero byte", std::string("bind c \"ju\0mp\"", 15), "config.cfg, line 2: holds a zero byte; line skipped\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Key_UnbindAll();
        cfgtest_saved.Set("10");
        configFile.m_bPartlyRead = false;
        g_warnings.clear();
        std::remove((ConfigPath() + ".new").c_str());
        const std::string players = "bind a \"forward\"\n" + c.line + "\nbind b \"jump\"\nseta cfgtest_saved \"42\"\n";
        WriteConfig(players);

        ASSERT_TRUE(configFile.Read("config.cfg"));
        EXPECT_TRUE(Key_IsBoundTo('a', "forward"));
        EXPECT_TRUE(Key_IsBoundTo('b', "jump"));
        EXPECT_EQ(cfgtest_saved.GetInt(), 42);
        EXPECT_TRUE(Warned(c.warning));

        g_warnings.clear();
        ASSERT_TRUE(configFile.Write());
        EXPECT_EQ(ReadAll(ConfigPath()), players) << "the player's file as it was";
        const std::string beside = ReadAll(ConfigPath() + ".new");
        EXPECT_NE(beside.find("bind a \"forward\"\n"), std::string::npos) << beside;
        EXPECT_NE(beside.find("seta cfgtest_saved \"42\"\n"), std::string::npos) << beside;
        EXPECT_TRUE(
            Warned("config.cfg had lines that could not be read: it is kept as it is, and the settings are "
                   "written to " +
                   ConfigPath() + ".new\n"));
    }

    // A file read whole is written over as before; so is a default.cfg with a
    // bad line, which is not the player's.
    configFile.m_bPartlyRead = false;
    std::ofstream(m_dir + "/default.cfg") << "bind \"d\nseta cfgtest_saved \"7\"\n";
    ASSERT_TRUE(configFile.Read("default.cfg"));
    EXPECT_EQ(cfgtest_saved.GetInt(), 7);
    ASSERT_TRUE(configFile.Write());
    EXPECT_NE(ReadAll(ConfigPath()).find("seta cfgtest_saved \"7\""), std::string::npos);
}

// A config.cfg that is there but cannot be read is not replaced by the
// defaults at exit either.
TEST_F(ConfigFiles, AnUnreadablePlayersFileIsNotWrittenOver) {
    ASSERT_EQ(mkdir(ConfigPath().c_str(), 0755), 0);
    EXPECT_FALSE(configFile.Read("config.cfg"));
    EXPECT_TRUE(Warned("config.cfg could not be read\n"));
    Cmd_Execute("seta cfgtest_saved 9");
    ASSERT_TRUE(configFile.Write());
    EXPECT_NE(ReadAll(ConfigPath() + ".new").find("seta cfgtest_saved \"9\""), std::string::npos);
}

// A player's configuration is read while the program starts, before the
// renderer exists: a command there that is no setting (quit, which would
// shut the renderer down; listings, for a console not there yet) is skipped, by its line, and the rest is read. It is
// no setting, so the file is not taken as read in part: it is written over at exit, with every setting in it. Run in a
// child, since a quit that went through would end the process (with code 0).
TEST_F(ConfigFiles, CommandsThatAreNoSettingsAreSkipped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteConfig("bind a \"forward\"\nquit\nlistbinds; listcmds\nseta cfgtest_saved \"42\"\n");
    EXPECT_EXIT(
        {
            configFile.Read("config.cfg");
            bool skipped = true;
            for (const char *line : {"config.cfg, line 2: quit skipped", "config.cfg, line 3: listbinds skipped",
                                     "config.cfg, line 3: listcmds skipped"}) {
                skipped =
                    skipped && Warned(std::string(line) + ": a configuration file only sets variables and bindings\n");
            }
            const bool read = Key_IsBoundTo('a', "forward") && cfgtest_saved.GetInt() == 42;
            const bool whole = !configFile.m_bPartlyRead && configFile.Write() &&
                               ReadAll(ConfigPath()).find("seta cfgtest_saved \"42\"") != std::string::npos &&
                               ReadAll(ConfigPath()).find("bind a \"forward\"") != std::string::npos &&
                               access((ConfigPath() + ".new").c_str(), F_OK) != 0;
            const int code = skipped ? (read ? (whole ? 7 : 10) : 9) : 8;
            // The child made a folder of its own, and _Exit runs no exit handler.
            zavScratchDir::Remove(m_dir);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(7), "");
}

// While the game runs each change of a saved setting is on disk before the
// next command runs: a hold or a forced end right after it loses nothing.
TEST_F(ConfigFiles, WhileSavingEachCommandsChangeIsOnDiskBeforeTheNext) {
    configFile.SetSavingChanges(true);
    Cmd_Execute("seta cfgtest_saved 5;t_cfgprobe;bind f2 jump;t_cfgprobe");
    ASSERT_EQ(g_probes.size(), 2u);
    EXPECT_NE(g_probes[0].find("seta cfgtest_saved \"5\""), std::string::npos) << g_probes[0];
    EXPECT_EQ(g_probes[0].find("bind f2"), std::string::npos) << g_probes[0];
    EXPECT_NE(g_probes[1].find("bind f2 \"jump\""), std::string::npos) << g_probes[1];
}

// Only a change of what config.cfg holds writes it, only while saving, and not
// when the text comes out as it is on disk. The file is taken away after each
// write, so that a needless write shows as a file come back.
TEST_F(ConfigFiles, SaveChangesWritesOnlyANewTextWhileSaving) {
    const struct {
        const char *step;
        std::function<void()> act;
        const char *expectLine;  // null: no write
        const char *absentText = nullptr;
    } steps[] = {
        {"a change before saving begins", [] { cfgtest_saved.Set("5"); }, nullptr},
        {"saving begins with that change pending", [] { configFile.SetSavingChanges(true); },
         "seta cfgtest_saved \"5\""},
        {"nothing changed", [] {}, nullptr},
        {"a variable that is not saved", [] { cfgtest_plain.Set("7"); }, nullptr},
        {"the same value again", [] { cfgtest_saved.Set("5"); }, nullptr},
        {"changed and changed back",
         [] {
             cfgtest_saved.Set("6");
             cfgtest_saved.Set("5");
         },
         nullptr},
        {"a new value", [] { cfgtest_saved.Set("6"); }, "seta cfgtest_saved \"6\""},
        {"a binding", [] { Key_Bind(Key_GetCode("f3"), "jump"); }, "bind f3 \"jump\""},
        {"a binding removed", [] { Key_Unbind(Key_GetCode("f3"), "jump"); }, "seta cfgtest_saved \"6\"", "f3"},
        {"saving ends",
         [] {
             configFile.SetSavingChanges(false);
             cfgtest_saved.Set("8");
         },
         nullptr},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        const bool wrote = configFile.SaveChanges();
        const std::string text = ReadAll(ConfigPath());
        if (s.expectLine == nullptr) {
            EXPECT_FALSE(wrote);
            EXPECT_FALSE(configFile.Exists()) << text;
        } else {
            EXPECT_TRUE(wrote);
            EXPECT_NE(text.find(s.expectLine), std::string::npos) << text;
            if (s.absentText != nullptr) {
                EXPECT_EQ(text.find(s.absentText), std::string::npos) << text;
            }
            ASSERT_EQ(std::remove(ConfigPath().c_str()), 0);
        }
    }
    EXPECT_TRUE(g_warnings.empty());
}

// A configuration file read while the game runs (a graphics preset) writes
// config.cfg once after it, not once per line.
TEST_F(ConfigFiles, AConfigurationFilesLinesAreSavedTogetherAfterIt) {
    configFile.SetSavingChanges(true);
    Cmd_Execute("seta cfgtest_saved 5");
    ASSERT_NE(ReadAll(ConfigPath()).find("seta cfgtest_saved \"5\""), std::string::npos);
    std::ofstream(m_dir + "/preset.cfg") << "seta cfgtest_saved 11\nt_cfgprobe\nbind f4 jump\n";
    ASSERT_TRUE(configFile.Read("preset.cfg"));
    ASSERT_EQ(g_probes.size(), 1u);
    EXPECT_NE(g_probes[0].find("seta cfgtest_saved \"5\""), std::string::npos) << g_probes[0];
    EXPECT_TRUE(configFile.SaveChanges());
    const std::string text = ReadAll(ConfigPath());
    EXPECT_NE(text.find("seta cfgtest_saved \"11\""), std::string::npos) << text;
    EXPECT_NE(text.find("bind f4 \"jump\""), std::string::npos) << text;
}

// A write that fails warns once for the change, not at every step after it,
// and the next change is tried again.
TEST_F(ConfigFiles, AFailedSaveWarnsOnceAndTheNextChangeTriesAgain) {
    configFile.SetSavingChanges(true);
    ASSERT_EQ(mkdir((ConfigPath() + ".tmp").c_str(), 0755), 0);
    cfgtest_saved.Set("5");
    EXPECT_FALSE(configFile.SaveChanges());
    const size_t warned = g_warnings.size();
    EXPECT_GE(warned, 1u);
    for (int step = 0; step < 3; step++) {
        EXPECT_FALSE(configFile.SaveChanges());
    }
    EXPECT_EQ(g_warnings.size(), warned);
    ASSERT_EQ(rmdir((ConfigPath() + ".tmp").c_str()), 0);
    cfgtest_saved.Set("6");
    EXPECT_TRUE(configFile.SaveChanges());
    EXPECT_NE(ReadAll(ConfigPath()).find("seta cfgtest_saved \"6\""), std::string::npos);
}

class CommandLine : public ::testing::Test {
protected:
    zavTestCommandLine m_line;
};

TEST_F(CommandLine, CheckParamTable) {
    m_line.Use({"zav", "-window", "-WIDTH", "800", "-basepath"});
    struct Row {
        const char *option;
        int index;
    } rows[] = {{"-window", 1}, {"-WINDOW", 1}, {"-width", 2}, {"-basepath", 4},
                {"-height", 0}, {"zav", 0},     {"800", 3}};
    for (const Row &r : rows) {
        EXPECT_EQ(sys->CheckParam(r.option), r.index) << r.option;
    }
    m_line.Use({"zav"});
    EXPECT_EQ(sys->CheckParam("zav"), 0);
}

TEST_F(CommandLine, SetvarPairsWinOverTheConfiguration) {
    struct Row {
        std::vector<std::string> args;
        const char *saved;
        const char *plain;
    } rows[] = {
        {{"zav", "-setvar", "cfgtest_saved", "99", "cfgtest_plain", "3"}, "99", "3"},
        {{"zav", "-SETVAR", "cfgtest_saved", "98", "-window", "cfgtest_plain", "4"}, "98", "1"},
        {{"zav", "-setvar", "cfgtest_saved"}, "42", "1"},        // a name without value
        {{"zav", "-window", "cfgtest_saved", "97"}, "42", "1"},  // no -setvar
    };
    for (const Row &r : rows) {
        cfgtest_saved.Set("10");
        cfgtest_plain.Set("1");
        m_line.Use(r.args);
        // The configuration is read after the command line was first applied.
        Cmd_Execute("seta cfgtest_saved 42");
        Cvar_ApplySetvarArguments();
        EXPECT_STREQ(cfgtest_saved.GetString(), r.saved) << r.args.size();
        EXPECT_STREQ(cfgtest_plain.GetString(), r.plain) << r.args.size();
    }
    cfgtest_saved.Set("10");
    cfgtest_plain.Set("1");
}

// A first run takes the desktop's mode, but a window size or display given on
// the command line stays.
TEST_F(CommandLine, SetvarPairsWinOverTheFirstRunsVideoMode) {
    zavCvar *monitor = Cvar_Find("v_displaymonitor");
    ASSERT_NE(monitor, nullptr);
    m_line.Use({"zav", "-setvar", "v_displaymonitor", "1"});
    Session_SetupFirstTimeResolution();
    EXPECT_STREQ(monitor->GetString(), "1");
    m_line.Use({"zav"});
    Session_SetupFirstTimeResolution();
    EXPECT_STREQ(monitor->GetString(), "0");
}

}  // namespace
