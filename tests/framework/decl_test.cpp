#include "framework/declManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "support/fatalCapture.h"

namespace {

class Decl : public ::testing::Test {
protected:
    void SetUp() override { Cvar_Set("zf_basepath", dir.Path().c_str()); }
    void TearDown() override {
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
        plain.Clear();
        indexed.Clear();
        zavPakFile::Shutdown();
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
    }
    void Parse(zavDefManager &m, const std::string &text, const char *name = "defs/t.txt") {
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.data(), text.size() + 1);
        zavLexer *lex = zavParser::OpenBuffer(name, buf, static_cast<int>(text.size()));
        m.Parse(lex);
        zavParser::Close();
    }
    static std::string Value(zavDict *d, const char *key) {
        zavStr out("<none>");
        if (d) {
            d->GetString(key, out);
        }
        return out.c_str();
    }
    static std::vector<std::string> Names(const zavDefManager &m) {
        std::vector<std::string> out;
        for (unsigned i = 0; i < m.GetNames().Length(); i++) {
            out.emplace_back(m.GetNames()[i].c_str());
        }
        return out;
    }
    zavScratchDir dir;
    zavDefManager plain;
    zavIndexDefManager indexed;
};

TEST_F(Decl, PlainBlocksAreReadByNameSkippingStrayTokens) {
    Parse(plain,
          "pistol { damage 10 sound \"gun/pistol\" }\n"
          "42 ; // a number between blocks is skipped\n"
          "\"quoted name\" { origin \"1 2 3\" }\n"
          "a { x 1 } a { x 2 }\n"
          "short { a 1 b }");
    zavDict *pistol = plain.Find("pistol");
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(Value(pistol, "damage"), "10");
    EXPECT_EQ(Value(pistol, "sound"), "gun/pistol");
    EXPECT_EQ(Value(plain.Find("quoted name"), "origin"), "1 2 3");
    EXPECT_EQ(Value(plain.Find("a"), "x"), "2");  // the later block wins
    EXPECT_EQ(Value(plain.Find("short"), "a"), "1");
    EXPECT_FALSE(plain.Find("short")->HasKey("b"));
    EXPECT_EQ(plain.Find("Pistol"), nullptr);
    EXPECT_EQ(Names(plain), (std::vector<std::string>{"pistol", "quoted name", "a", "a", "short"}));
}

TEST_F(Decl, IndexedBlocksAreFoundByNameAndIndexTheLaterWinning) {
    Parse(indexed, "weapon 3 { ammo 25 }\n\"skipped name\" { \"x\" \"1\" }\nother 5000 { y 2 }\nweapon2 3 { ammo 7 }");
    EXPECT_EQ(Value(indexed.Find("weapon"), "ammo"), "25");
    EXPECT_EQ(Value(indexed.GetEntry(3), "ammo"), "7");  // the later index 3 wins
    EXPECT_EQ(Value(indexed.Find("weapon2"), "ammo"), "7");
    EXPECT_EQ(Value(indexed.GetEntry(5000), "y"), "2");
    EXPECT_EQ(indexed.GetEntry(904), nullptr);
    EXPECT_EQ(indexed.GetEntry(-1), nullptr);
    EXPECT_EQ(indexed.Find("skipped name"), nullptr);
    EXPECT_EQ(indexed.GetEntries().GetIndex("other"), 5000);
    EXPECT_EQ(Names(indexed), (std::vector<std::string>{"weapon", "other", "weapon2"}));
}

TEST_F(Decl, SyntaxErrorsAreFatal) {
    struct Case {
        bool indexed;
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {false, "a b", "defs/t.txt : Expected {, but found: b (18 : 11)"},
        {false, "a { x 1", "defs/t.txt : Expected }, but found:  (0 : 12)"},
        {false, "a { x", "defs/t.txt : Expected }, but found:  (0 : 12)"},
        {false, "a { x \"open", "defs/t.txt : string is not terminated"},
        {true, "w x { }", "defs/t.txt : x is not a number"},
        {true, "w 1 x", "defs/t.txt : Expected {, but found: x (18 : 11)"},
        {true, "w 1 { a 1", "defs/t.txt : Expected }, but found:  (0 : 12)"},
    };
    for (const Case &c : cases) {
        zavDefManager &m = c.indexed ? static_cast<zavDefManager &>(indexed) : plain;
        const std::string msg = zavCatchFatal([&] { Parse(m, c.text); });
        EXPECT_EQ(msg.rfind(c.message, 0), 0u) << c.text << " gave " << msg;
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
    }
}

TEST_F(Decl, FilesAndDirectories) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/ammoInfo.txt", "shells { max 50 }"},
                                            {"defs/actors/imp.txt", "imp 1 { health 60 }"},
                                            {"defs/actors/deep/boss.txt.bak", "boss 2 { health 900 }"},
                                            {"defs/actors/notes.md", "notes 3 { x 1 }"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    plain.LoadFile("defs/ammoInfo.txt");
    plain.LoadFile("defs/missing.txt");
    EXPECT_EQ(Value(plain.Find("shells"), "max"), "50");
    indexed.LoadDirectory("defs/actors/");
    EXPECT_EQ(Value(indexed.GetEntry(1), "health"), "60");
    EXPECT_EQ(Value(indexed.GetEntry(2), "health"), "900");  // ".txt" anywhere in the name
    EXPECT_EQ(indexed.GetEntry(3), nullptr);
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

// A mod changes a game actor either by replacing its file or by a file of its
// own that defines the same name or number: both times the mod's block holds,
// and a replaced file's blocks are read once.
TEST_F(Decl, ANewerPackagesDefinitionReplacesTheGames) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/actors/imp.txt", "imp 1 { health 60 }"},
                                            {"defs/actors/boss.txt", "boss 2 { health 900 }"}}));
    ASSERT_TRUE(WriteZip(dir / "mods/a.zpf", {{"defs/actors/zzz.txt", "imp 1 { health 5 }"},
                                              {"defs/actors/boss.txt", "boss 2 { health 1 }"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    indexed.LoadDirectory("defs/actors/");
    EXPECT_EQ(Value(indexed.GetEntry(1), "health"), "5");
    EXPECT_EQ(Value(indexed.Find("imp"), "health"), "5");
    EXPECT_EQ(Value(indexed.GetEntry(2), "health"), "1");
}

// A damaged file, as a mod could ship it: the blocks read whole before the
// error stay, the half block and the rest are refused with a warning naming
// the file, and the next file of a folder is still read.
TEST_F(Decl, DamagedFilesKeepTheBlocksBeforeTheError) {
    ASSERT_TRUE(WriteZip(dir / "mods/m.zpf", {{"defs/weaponInfo.txt", "w1 1 { ammo 1 }\nw2 2 { ammo 2 }\nw3 3 { ammo"},
                                              {"defs/ammoInfo.txt", "shells { max 50 } cells { max \"60"},
                                              {"defs/actors/a.txt", "imp 1 { health 60 } bad x { }"},
                                              {"defs/actors/b.txt", "boss 2 { health 900 }"}}));
    zavPakFile::LoadPaks();
    zavPrintCapture prints;
    EXPECT_EQ(zavCatchFatal([&] { indexed.LoadFile("defs/weaponInfo.txt"); }), "<no fatal error>");
    EXPECT_EQ(Value(indexed.GetEntry(1), "ammo"), "1");
    EXPECT_EQ(Value(indexed.GetEntry(2), "ammo"), "2");
    EXPECT_EQ(indexed.GetEntry(3), nullptr);
    EXPECT_EQ(indexed.Find("w3"), nullptr);
    EXPECT_EQ(Names(indexed), (std::vector<std::string>{"w1", "w2"}));
    EXPECT_TRUE(prints.Contains("defs/weaponInfo.txt : Expected }, but found:  (0 : 12) (line = 3"))
        << zavPrintCapture::Text();
    EXPECT_TRUE(prints.Contains("zavDefManager: defs/weaponInfo.txt (from " + HostForm(dir / "mods/m.zpf") +
                                ") is damaged: 2 definitions read, the rest refused"))
        << zavPrintCapture::Text();

    EXPECT_EQ(zavCatchFatal([&] { plain.LoadFile("defs/ammoInfo.txt"); }), "<no fatal error>");
    EXPECT_EQ(Value(plain.Find("shells"), "max"), "50");
    EXPECT_EQ(plain.Find("cells"), nullptr);
    EXPECT_TRUE(prints.Contains("defs/ammoInfo.txt : string is not terminated"));

    indexed.Clear();
    EXPECT_EQ(zavCatchFatal([&] { indexed.LoadDirectory("defs/actors/"); }), "<no fatal error>");
    EXPECT_EQ(Value(indexed.GetEntry(1), "health"), "60");
    EXPECT_EQ(Value(indexed.GetEntry(2), "health"), "900");
    EXPECT_TRUE(prints.Contains("defs/actors/a.txt : x is not a number"));
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

// Of the packages that hold a damaged file, the warning names the one whose
// copy was read: a mod's over the game's, a loose file in developer mode, and
// the game's own package for a fall-back read of its own copy.
TEST_F(Decl, DamagedFilesNameThePackageTheyCameFrom) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/actors/a.txt", "imp 1 { health 60 }"},
                                            {"defs/weaponInfo.txt", "w1 1 { ammo 1 }\nw2 2 { ammo"}}));
    ASSERT_TRUE(WriteZip(dir / "mods/a.zpf", {{"defs/actors/a.txt", "imp 1 { health 60 } bad x { }"}}));
    ASSERT_TRUE(WriteZip(dir / "mods/b.zpf", {{"defs/actors/b.txt", "boss 2 { health 900 }"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    const std::string game = HostForm(dir / "game.zpf"), modA = HostForm(dir / "mods/a.zpf");
    {
        zavPrintCapture prints;
        indexed.LoadDirectory("defs/actors/");
        EXPECT_TRUE(prints.Contains("zavDefManager: defs/actors/a.txt (from " + modA + ") is damaged"))
            << zavPrintCapture::Text();
        EXPECT_FALSE(prints.Contains("b.txt")) << zavPrintCapture::Text();
    }
    {
        zavPrintCapture prints;
        indexed.Clear();
        indexed.LoadOwnFile("defs/weaponInfo.txt");
        EXPECT_TRUE(prints.Contains("zavDefManager: defs/weaponInfo.txt (from " + game + ") is damaged"))
            << zavPrintCapture::Text();
    }
    {
        std::filesystem::create_directories(dir / "defs/actors");
        std::ofstream(dir / "defs/actors/a.txt") << "imp 1 { health 60 } {";
        Cvar_Set("developer", 1);
        zavPrintCapture prints;
        indexed.Clear();
        indexed.LoadFile("defs/actors/a.txt");
        EXPECT_TRUE(
            prints.Contains("zavDefManager: defs/actors/a.txt (from a loose file under the base path) is "
                            "damaged"))
            << zavPrintCapture::Text();
    }
}

// A brace where a name, key or value belongs (a block left open, or closed
// twice) is a syntax error naming the file and line, as a mod's typo in the
// game's environment or animation action list would be: the blocks before
// it stay, the rest of the file is refused. Braces of a block named by a
// string, which the indexed files pass over, are no error.
TEST_F(Decl, ALoneBraceIsASyntaxErrorNamingTheFileAndLine) {
    const struct {
        const char *file;
        const char *text;
        const char *error;
        std::vector<std::string> kept;
    } cases[] = {
        {"defs/environmentInfo.txt",
         "hall 0 { reverbType 3 }\n{\noutdoor 1 { reverbType 1 }\n",
         "defs/environmentInfo.txt : a lone '{' between blocks (line = 2",
         {"hall"}},
        {"defs/environmentInfo.txt",
         "hall 0 { reverbType 3\n{\noutdoor 1 { reverbType 1 }\n",
         "defs/environmentInfo.txt : a lone '{' inside a block (line = 2",
         {}},
        {"defs/environmentInfo.txt",
         "hall 0 { reverbType {\n}\n",
         "defs/environmentInfo.txt : a lone '{' inside a block (line = 1",
         {}},
        {"defs/animActions.txt",
         "DemoMelee 1001 { decl \"DemoMelee\" }\n}\nDemoSpit 1002 { decl \"DemoSpit\" }\n",
         "defs/animActions.txt : a lone '}' between blocks (line = 2",
         {"DemoMelee"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(WriteZip(dir / "mods/m.zpf", {{c.file, c.text}}));
        zavPakFile::LoadPaks();
        zavPrintCapture prints;
        indexed.Clear();
        EXPECT_EQ(zavCatchFatal([&] { indexed.LoadFile(c.file); }), "<no fatal error>");
        EXPECT_TRUE(prints.Contains(c.error)) << zavPrintCapture::Text();
        EXPECT_TRUE(prints.Contains(std::string("zavDefManager: ") + c.file + " (from " + HostForm(dir / "mods/m.zpf") +
                                    ") is damaged"))
            << zavPrintCapture::Text();
        EXPECT_EQ(Names(indexed), c.kept);
        zavPakFile::Shutdown();
    }
    // A block named by a string is passed over whole, braces and all.
    Parse(indexed, "\"skipped\" { a { b } c }\nw 1 { x 2 }");
    EXPECT_EQ(Value(indexed.GetEntry(1), "x"), "2");
}

// What a mod's files may count is capped: a block keeps its first keys, a file
// its first blocks, a manager its first blocks in all; each cap warns once,
// naming the file, and the file's next block or the folder's next file after a
// dropped key is still read.
TEST_F(Decl, CapsKeepTheFirstAndWarnNamingTheFile) {
    const unsigned keys = zavDefManager::MAX_KEYS_PER_BLOCK;
    const unsigned perFile = zavDefManager::MAX_BLOCKS_PER_FILE;
    const unsigned total = zavDefManager::MAX_BLOCKS;
    ASSERT_LT(perFile, total);
    // Blocks named b<file>_<i>, each with one key n holding i.
    auto blocks = [](unsigned file, unsigned first, unsigned count) {
        std::string text;
        for (unsigned i = first; i < first + count; i++) {
            text += "b" + std::to_string(file) + "_" + std::to_string(i) + " { n " + std::to_string(i) + " }\n";
        }
        return text;
    };
    std::string big = "big {\n";
    for (unsigned i = 0; i < keys + 3; i++) {
        big += "k" + std::to_string(i) + " " + std::to_string(i) + "\n";
    }
    big += "}\nafter { n 1 }\n";
    std::vector<zipItem> files = {{"defs/keys.txt", big}, {"defs/blocks.txt", blocks(0, 0, perFile + 2)}};
    // Files of 17 blocks of a full key count: the cap of keys in all is reached
    // in the fourth file, and the fifth is not read.
    const unsigned keysInAll = zavDefManager::MAX_KEYS;
    ASSERT_EQ(keysInAll, 64 * keys);
    std::string fullBlocks;
    for (unsigned b = 0; b < 17; b++) {
        fullBlocks += "full" + std::to_string(b) + " {\n";
        for (unsigned i = 0; i < keys; i++) {
            fullBlocks += "k" + std::to_string(i) + " 1\n";
        }
        fullBlocks += "}\n";
    }
    // Behind a first file of one block of 100 keys, so that the cap falls
    // inside the 13th block of the fourth full file, full12.
    std::string small = "small {\n";
    for (unsigned i = 0; i < 100; i++) {
        small += "k" + std::to_string(i) + " 1\n";
    }
    files.push_back({"defs/keysInAll/f0.txt", small + "}\n"});
    for (unsigned f = 1; f <= 5; f++) {
        files.push_back({"defs/keysInAll/f" + std::to_string(f) + ".txt", fullBlocks});
    }
    // Files just under the per-file cap: the cap in all falls inside the fifth,
    // and the sixth is not read.
    const unsigned folderFiles = 6;
    ASSERT_EQ(total / (perFile - 1), 4u);
    for (unsigned f = 1; f <= folderFiles; f++) {
        files.push_back({"defs/many/f" + std::to_string(f) + ".txt", blocks(f, 0, perFile - 1)});
    }
    ASSERT_TRUE(WriteZip(dir / "game.zpf", files));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPrintCapture prints;

    plain.LoadFile("defs/keys.txt");
    const zavDict *d = plain.Find("big");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Value(plain.Find("big"), ("k" + std::to_string(keys - 1)).c_str()), std::to_string(keys - 1));
    EXPECT_EQ(Value(plain.Find("big"), ("k" + std::to_string(keys)).c_str()), "<none>");
    EXPECT_EQ(Value(plain.Find("after"), "n"), "1") << "the block after the capped one";
    EXPECT_TRUE(prints.Contains("zavDefManager: defs/keys.txt: definition big: more than " + std::to_string(keys) +
                                " keys in one definition: the rest of its keys are dropped"))
        << zavPrintCapture::Text();

    plain.Clear();
    plain.LoadFile("defs/blocks.txt");
    EXPECT_EQ(plain.GetNames().Length(), perFile);
    EXPECT_EQ(Value(plain.Find(("b0_" + std::to_string(perFile - 1)).c_str()), "n"), std::to_string(perFile - 1));
    EXPECT_EQ(plain.Find(("b0_" + std::to_string(perFile)).c_str()), nullptr);
    EXPECT_TRUE(prints.Contains("zavDefManager: defs/blocks.txt: more than " + std::to_string(perFile) +
                                " definitions in one file: the rest of the file is dropped"))
        << zavPrintCapture::Text();

    // A folder past a cap in all: the file that reaches it keeps what came
    // before, the next file is not read.
    const struct {
        std::string dir;
        unsigned kept;
        std::string reached, notRead, cap;
    } folders[] = {
        {"defs/many/", total, "f5.txt", "f6.txt", "more than " + std::to_string(total) + " definitions in all"},
        {"defs/keysInAll/", 1 + 3 * 17 + 13, "f4.txt", "f5.txt",
         "more than " + std::to_string(keysInAll) + " keys in all"},
    };
    for (const auto &c : folders) {
        SCOPED_TRACE(c.dir);
        plain.Clear();
        plain.LoadDirectory(c.dir.c_str());
        EXPECT_EQ(plain.GetNames().Length(), c.kept);
        for (const std::string &said :
             {c.dir + c.reached + ": " + c.cap + ": the rest of the file is dropped",
              c.dir + ": " + c.cap + ": " + c.dir + c.notRead + " and the files after it are dropped"}) {
            EXPECT_TRUE(prints.Contains("zavDefManager: " + said)) << said;
        }
    }
    // The cap in all reached inside a block (the folder just read): the block
    // keeps its first keys and the warning names the file, the block and the cap.
    const zavDict *cut = plain.Find("full12");
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->HasKey(("k" + std::to_string(keys - 101)).c_str()));
    EXPECT_FALSE(cut->HasKey(("k" + std::to_string(keys - 100)).c_str()));
    EXPECT_STREQ(plain.GetNames()[plain.GetNames().Length() - 1].c_str(), "full12");
    EXPECT_TRUE(prints.Contains("zavDefManager: defs/keysInAll/f4.txt: definition full12: more than " +
                                std::to_string(keysInAll) + " keys in all: the rest of its keys are dropped"))
        << zavPrintCapture::Text().substr(0, 2000);
    plain.Clear();
    plain.LoadDirectory("defs/many/");
    EXPECT_NE(plain.Find(("b5_" + std::to_string(total - 4 * (perFile - 1) - 1)).c_str()), nullptr);
    EXPECT_EQ(plain.Find(("b5_" + std::to_string(total - 4 * (perFile - 1))).c_str()), nullptr);
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

}  // namespace
