#include "framework/zpf.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/array.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/keyedHash.h"
#include "framework/lumpFile.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zipFixture.h"
#include "support/collidingNames.h"
#include "support/fatalCapture.h"
#include "support/scratchBasePath.h"

namespace {

class PakFile : public ::testing::Test {
protected:
    void SetUp() override {
        Cvar_Set("zf_basepath", dir.Path().c_str());
        Cvar_Set("developer", 0);
        SetArgs({"zav"});
    }
    void TearDown() override {
        zavPakFile::Shutdown();
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
        SetArgs({"zav"});
    }
    void SetArgs(std::vector<std::string> args) {
        m_args = std::move(args);
        m_argv.clear();
        for (std::string &a : m_args) {
            m_argv.push_back(&a[0]);
        }
        sys->SetCommandLine(static_cast<int>(m_argv.size()), m_argv.data());
    }
    std::string Open(const char *name, int *sizeOut = nullptr) {
        uint8_t *data = nullptr;
        const int size = zavPakFile::OpenFile(name, &data, &g_heapStatic);
        if (sizeOut) {
            *sizeOut = size;
        }
        if (size < 0) {
            EXPECT_EQ(data, nullptr);
            return "<missing>";
        }
        EXPECT_EQ(data[size], 0) << "no zero byte after " << name;
        std::string s(reinterpret_cast<char *>(data), static_cast<size_t>(size));
        zavFree(data);
        return s;
    }
    static std::vector<std::string> Names(const zavArray<zavStr> &list) {
        std::vector<std::string> out;
        for (unsigned i = 0; i < list.Length(); i++) {
            out.emplace_back(list[i].c_str());
        }
        return out;
    }

    zavScratchDir dir;
    std::vector<std::string> m_args;
    std::vector<char *> m_argv;
};

// A path in a message reads as this system writes it: slashes, one between
// two parts, also when the base path was given with a separator at its end.
TEST_F(PakFile, MessagesNameFilesAsTheSystemWritesThem) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/only.txt", "only in game"}}));
    for (const std::string &base : {dir.Path(), dir.Path() + "/", dir.Path() + "//"}) {
        SCOPED_TRACE(base);
        zavPakFile::Shutdown();
        Cvar_Set("zf_basepath", base.c_str());
        zavPrintCapture prints;
        zavPakFile::LoadZipFile("game.zpf", true);
        const std::string wanted = "zavPakFile::LoadZipFile: Loading " + (dir / "game.zpf") + "\n";
        EXPECT_TRUE(prints.Contains(wanted)) << "wanted: " << wanted << "printed:\n" << zavPrintCapture::Text();
    }
}

TEST_F(PakFile, LaterPackagesHideEarlierOnes) {
    ASSERT_TRUE(
        WriteZip(dir / "game.zpf", {{"defs/mapInfo.txt", "base map info"}, {"defs/only.txt", "only in game", false}}));
    ASSERT_TRUE(WriteZip(dir / "mods/a/mod.zpf", {{"defs/mapInfo.txt", "modded map info"}}));
    WriteAll(dir / "mods/readme.txt", "not a package");
    zavPrintCapture prints;
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    EXPECT_EQ(zavPakFile::NumPackages(), 2);
    // The message names the file as this system writes it.
    EXPECT_TRUE(prints.Contains("zavPakFile::LoadZipFile: Loading " + (dir / "mods/a/mod.zpf") + "\n"))
        << zavPrintCapture::Text();
    EXPECT_EQ(Open("defs/mapInfo.txt"), "modded map info");
    EXPECT_EQ(Open("defs/only.txt"), "only in game");
    // Lookups compare the exact bytes.
    EXPECT_EQ(Open("defs/MapInfo.txt"), "<missing>");
    EXPECT_EQ(Open("defs\\mapInfo.txt"), "<missing>");
    EXPECT_EQ(Open("defs/none.txt"), "<missing>");
    EXPECT_TRUE(zavPakFile::FileExists("defs/only.txt"));
    EXPECT_FALSE(zavPakFile::FileExists("defs/none.txt"));
}

// Messages about what an entry holds name its package: the one whose entry
// OpenFile reads, never one it hides.
TEST_F(PakFile, PackageOfNamesThePackageAnEntryIsReadFrom) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"music/a.ogg", "game a"}, {"music/b.ogg", "game b"}}));
    ASSERT_TRUE(WriteZip(dir / "mod.zpf", {{"music/a.ogg", "mod a"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadZipFile("mod.zpf", true);
    const struct {
        const char *name;
        const char *package;  // null: none
    } cases[] = {
        {"music/a.ogg", "mod.zpf"},  {"music/b.ogg", "game.zpf"}, {"music/c.ogg", nullptr},
        {"../music/a.ogg", nullptr}, {nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const char *package = zavPakFile::PackageOf(c.name);
        if (!c.package) {
            EXPECT_EQ(package, nullptr);
            continue;
        }
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package, EngineForm(dir / c.package));
        EXPECT_EQ(Open(c.name), std::string(c.package) == "mod.zpf" ? "mod a" : "game b");
    }
}

// Enough names to grow the lookup several times over, shared between
// packages and repeated within one: each name opens from the newest package
// that holds it, and within a package from its first record of that name.
TEST_F(PakFile, EachNameFromTheNewestPackageThatHoldsIt) {
    const int NAMES = 700;
    const auto name = [](int i) { return "n/" + std::to_string(i) + ".txt"; };
    std::vector<zipItem> oldest, middle, newest;
    for (int i = 0; i < NAMES; i++) {
        oldest.push_back({name(i), "oldest " + std::to_string(i)});
        if (i % 2 == 0) {
            middle.push_back({name(i), "middle " + std::to_string(i)});
        }
        if (i % 3 == 0) {
            newest.push_back({name(i), "newest " + std::to_string(i), false});
        }
    }
    middle.push_back({name(1), "middle first 1"});
    middle.push_back({name(1), "middle second 1"});
    middle.push_back({name(0), "middle second 0"});
    ASSERT_TRUE(WriteZip(dir / "oldest.zpf", oldest));
    ASSERT_TRUE(WriteZip(dir / "middle.zpf", middle));
    ASSERT_TRUE(WriteZip(dir / "newest.zpf", newest));
    zavPakFile::LoadZipFile("oldest.zpf", true);
    zavPakFile::LoadZipFile("middle.zpf", true);
    zavPakFile::LoadZipFile("newest.zpf", true);
    for (int i = 0; i < NAMES; i++) {
        std::string want = (i % 3 == 0 ? "newest " : i % 2 == 0 ? "middle " : "oldest ") + std::to_string(i);
        if (i == 1) {
            want = "middle first 1";
        }
        EXPECT_EQ(Open(name(i).c_str()), want) << name(i);
    }
    EXPECT_EQ(Open("n/700.txt"), "<missing>");

    // A fresh start forgets every earlier name.
    zavPakFile::Shutdown();
    EXPECT_FALSE(zavPakFile::FileExists(name(0).c_str()));
    zavPakFile::LoadZipFile("newest.zpf", true);
    EXPECT_EQ(Open(name(3).c_str()), "newest 3");
    EXPECT_EQ(Open(name(2).c_str()), "<missing>");
    EXPECT_TRUE(zavPakFile::FileExists(name(699).c_str()));
    EXPECT_FALSE(zavPakFile::FileExists(name(698).c_str()));
}

TEST_F(PakFile, LooseFilesWinOnlyInDeveloperMode) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/mapInfo.txt", "packed"}}));
    WriteAll(dir / "defs/mapInfo.txt", "loose");
    std::filesystem::create_directories(dir / "defs/folder");
    zavPakFile::LoadZipFile("game.zpf", true);
    EXPECT_EQ(Open("defs/mapInfo.txt"), "packed");
    EXPECT_FALSE(zavPakFile::FileExists("defs/folder"));
    Cvar_Set("developer", 1);
    EXPECT_EQ(Open("defs/mapInfo.txt"), "loose");
    EXPECT_TRUE(zavPakFile::FileExists("defs/folder"));  // a folder counts
    uint8_t *data = nullptr;
    ASSERT_EQ(zavPakFile::ReadLooseFile("defs/mapInfo.txt", &data), 5);
    EXPECT_EQ(zavHeap::GetBlock(data, __FILE__, __LINE__)->heap, &g_heapFile);
    EXPECT_EQ(data[5], 0);
    zavFree(data);
    // A folder is not a file to read.
    EXPECT_EQ(zavPakFile::ReadLooseFile("defs/folder", &data), -1);
}

// A developer trying files loose sees which ones the game took over a
// package's copy: each such file once, however often it is read, in each
// kind the game reads (a script, a definition, a texture, a sound); a loose
// file that hides nothing, and a packaged file read outside developer mode,
// are not named.
TEST_F(PakFile, EachLooseFileThatWinsOverAPackageIsNamedOnce) {
    const std::vector<std::string> kinds = {"scripts/main.txt", "defs/actors/enemies.txt", "textures/demo/wall.png",
                                            "sounds/world/warp.wav"};
    std::vector<zipItem> packaged;
    for (const std::string &name : kinds) {
        packaged.push_back({name, "packed"});
        WriteAll(dir / name, "loose");
    }
    packaged.push_back({"defs/mapInfo.txt", "packed"});
    ASSERT_TRUE(WriteZip(dir / "game.zpf", packaged));
    ASSERT_TRUE(WriteZip(dir / "mymod.zpf", {{"scripts/main.txt", "mod"}}));
    WriteAll(dir / "defs/new.txt", "loose");
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadZipFile("mymod.zpf", true);
    zavPrintCapture prints;
    EXPECT_EQ(Open("scripts/main.txt"), "mod");
    EXPECT_EQ(zavPrintCapture::Text(), "") << "outside developer mode the packages are read, silently";
    Cvar_Set("developer", 1);
    for (int round = 0; round < 2; round++) {
        for (const std::string &name : kinds) {
            EXPECT_EQ(Open(name.c_str()), "loose") << name;
        }
    }
    EXPECT_EQ(Open("defs/new.txt"), "loose");
    EXPECT_EQ(Open("defs/mapInfo.txt"), "packed");
    std::string expected;
    for (const std::string &name : kinds) {
        // The copy it hides is the newest package's.
        const std::string pak = name == "scripts/main.txt" ? "mymod.zpf" : "game.zpf";
        expected += "zavPakFile: " + name + " is read from a loose file under the base path, over its copy in " +
                    (dir / pak) + "\n";
    }
    EXPECT_EQ(zavPrintCapture::Text(), expected);
}

TEST_F(PakFile, EveryHolderOwnsItsBlock) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"a.txt", std::string(1000, 'a')}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    const int64_t inflated = zavPakFile::InflateCount();
    uint8_t *first = nullptr;
    uint8_t *second = nullptr;
    ASSERT_EQ(zavPakFile::OpenFile("a.txt", &first, &g_heapStatic), 1000);
    ASSERT_EQ(zavPakFile::OpenFile("a.txt", &second, &g_heapAuto), 1000);
    EXPECT_EQ(zavPakFile::InflateCount(), inflated + 1);  // the second came from the cache
    EXPECT_NE(first, second);
    EXPECT_EQ(zavHeap::GetBlock(second, __FILE__, __LINE__)->heap, &g_heapAuto);
    zavFree(first);
    // The second holder's bytes are its own and still valid.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(second), 1000), std::string(1000, 'a'));
    zavFree(second);
    EXPECT_EQ(Open("a.txt").size(), 1000u);
    EXPECT_EQ(zavPakFile::InflateCount(), inflated + 2);  // freed, so read again
    // A block still held at shutdown may be freed afterwards.
    ASSERT_EQ(zavPakFile::OpenFile("a.txt", &first, &g_heapStatic), 1000);
    zavPakFile::Shutdown();
    zavFree(first);
}

// ReadFile reads a packaged entry into the caller's buffer: inflated, or
// copied from a block another holder keeps; nothing that does not fit, is
// refused or is only a loose file.
TEST_F(PakFile, ReadFileFillsTheCallersBuffer) {
    const std::string big(5000, 'b');
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"a.txt", "alpha"}, {"big.txt", big}}));
    WriteAll(dir.Path() + "/loose.txt", "loose");
    zavPakFile::LoadZipFile("game.zpf", true);
    uint8_t *held = nullptr;
    ASSERT_EQ(zavPakFile::OpenFile("big.txt", &held, &g_heapStatic), 5000);  // cached while held
    struct Case {
        const char *name;
        int capacity;
        int size;
        std::string bytes;
    };
    const Case cases[] = {
        {"a.txt", 5, 5, "alpha"},      // exactly fits: no 0 byte is written after it
        {"a.txt", 4, -1, ""},          // does not fit
        {"big.txt", 6000, 5000, big},  // the held block's copy
        {"none.txt", 100, -1, ""},    {"../a.txt", 100, -1, ""},
        {"loose.txt", 100, -1, ""},  // loose files are not read, even in developer mode
    };
    Cvar_Set("developer", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::string(" into ") + std::to_string(c.capacity));
        std::vector<uint8_t> buffer(static_cast<size_t>(c.capacity) + 1, 0xEE);
        EXPECT_EQ(zavPakFile::ReadFile(c.name, buffer.data(), c.capacity), c.size);
        if (c.size >= 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer.data()), static_cast<size_t>(c.size)), c.bytes);
            EXPECT_EQ(buffer[static_cast<size_t>(c.size)], 0xEE);
        }
    }
    zavFree(held);
}

// A base path is any folder named in UTF-8, accented or holding a quote, and
// names resolve below it; one that cannot be used stops the start with a
// message naming it and why, before anything is read or written.
TEST_F(PakFile, InitTakesAnyUtf8FolderAndStopsOnAnUnusableOne) {
    WriteAll(dir / "file", "x");
    for (const std::string &name :
         {std::string("jos\xc3\xa9 \xc3\xbc"), std::string("say \"hi\""), std::string("\xe6\x97\xa5\xe6\x9c\xac")}) {
        SCOPED_TRACE(name);
        const std::string base = dir / name;
        std::filesystem::create_directories(base);
        SetArgs({"zav", "-basepath", base});
        Cvar_Set("zf_basepath", "");
        EXPECT_EQ(zavCatchFatal([] { zavPakFile::Init(); }), "<no fatal error>");
        EXPECT_EQ(std::string(zf_basepath.GetString()), base);
        zavStr path;
        ASSERT_TRUE(zavResolveName("saves/save_01.sav", "test", &path));
        EXPECT_EQ(std::string(zavHostPath(path.c_str()).c_str()), base + "/saves/save_01.sav");
        zavPakFile::Shutdown();
    }
    const struct {
        std::string base;
        const char *why;
    } unusable[] = {
        {"", "it is empty"},
        {dir / "missing", "no such folder"},
        {dir / "file", "not a folder"},
        {dir / "latin\xe9", "it is not UTF-8 text"},
    };
    for (const auto &c : unusable) {
        SCOPED_TRACE(c.base);
        std::filesystem::create_directories(c.base.find("latin") != std::string::npos ? c.base : dir.Path());
        SetArgs({"zav", "-basepath", c.base});
        Cvar_Set("zf_basepath", "");
        EXPECT_FATAL(zavPakFile::Init(), "zavPakFile::Init: the base path \"" + c.base + "\" cannot be used: " + c.why);
        zavPakFile::Shutdown();
    }
}

// A newest copy too large for the caller's buffer gives way to the older copy
// it hides, with a warning naming the file and the package; with no older
// copy that fits nothing is read.
TEST_F(PakFile, ReadFileFallsBackToAnOlderCopyThatFits) {
    const std::string big(3000, 'n');
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"a.txt", "alpha"}, {"b.txt", std::string(200, 'g')}}));
    ASSERT_TRUE(WriteZip(dir / "mods/new.zpf", {{"a.txt", big}, {"b.txt", big}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    ASSERT_EQ(zavPakFile::NumPackages(), 2);
    zavPrintCapture prints;
    std::vector<uint8_t> buffer(100, 0xEE);
    EXPECT_EQ(zavPakFile::ReadFile("a.txt", buffer.data(), 100), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer.data()), 5), "alpha");
    const std::string newer = "zavPakFile::ReadFile: a.txt in " + HostForm(dir / "mods/new.zpf") + " needs 3000 bytes";
    EXPECT_TRUE(prints.Contains(newer)) << zavPrintCapture::Text();
    EXPECT_EQ(zavPakFile::ReadFile("b.txt", buffer.data(), 100), -1);  // neither copy fits
    EXPECT_TRUE(prints.Contains("zavPakFile::ReadFile: b.txt in " + HostForm(dir / "game.zpf") + " needs 200"));
    // With room enough the newest copy is read, as before.
    std::vector<uint8_t> large(4000);
    EXPECT_EQ(zavPakFile::ReadFile("a.txt", large.data(), 4000), 3000);
    EXPECT_EQ(large[0], 'n');
}

// An entry whose name holds a zero byte would be indexed under the name before
// it, standing in for a file it is not: it is refused, naming the package and
// the entry, and the package's other entries stay readable.
TEST_F(PakFile, EntryNamesWithAZeroByteAreRefused) {
    ASSERT_TRUE(WriteZip(dir / "mods/odd.zpf", {{"a.txt#evil", "evil"}, {"ok.txt", "ok"}}));
    std::string zip = ReadAll(dir / "mods/odd.zpf");
    for (size_t at = zip.find("a.txt#"); at != std::string::npos; at = zip.find("a.txt#", at)) {
        zip[at + 5] = '\0';  // in the local header and in the directory
    }
    WriteAll(dir / "mods/odd.zpf", zip);
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"a.txt", "alpha"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPrintCapture prints;
    zavPakFile::LoadPaks();
    EXPECT_TRUE(prints.Contains("zavPakFile::LoadZipFile: " + HostForm(dir / "mods/odd.zpf") +
                                ": the entry a.txt\\0... holds a zero byte in its name; skipped"))
        << zavPrintCapture::Text();
    EXPECT_EQ(Open("a.txt"), "alpha");
    EXPECT_EQ(Open("ok.txt"), "ok");
}

// An entry whose name leads out of the game's folders could never be asked
// for: it is left out at mounting, with a warning naming the package and the
// entry, and the package's other entries stay readable.
TEST_F(PakFile, EntryNamesLeadingOutAreLeftOutNamingThem) {
    const std::vector<std::string> outside = {"../evil.txt", "/etc/evil.txt", "defs/../../evil.txt", "\\evil.txt",
                                              "defs\\..\\..\\evil.txt"};
    std::vector<zipItem> items = {{"ok.txt", "ok"}};
    for (const std::string &name : outside) {
        items.push_back({name, "evil"});
    }
    ASSERT_TRUE(WriteZip(dir / "mods/odd.zpf", items));
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"a.txt", "alpha"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPrintCapture prints;
    zavPakFile::LoadPaks();
    for (const std::string &name : outside) {
        EXPECT_TRUE(prints.Contains("zavPakFile::LoadZipFile: " + name + " in " + HostForm(dir / "mods/odd.zpf") +
                                    ": its name leads out of the game's folders; skipped"))
            << name << "\n"
            << zavPrintCapture::Text();
    }
    EXPECT_EQ(Open("ok.txt"), "ok");
    EXPECT_EQ(Open("a.txt"), "alpha");
}

// An entry opened once skips its checks later, but only one whose name was
// found safe: a package's "../" entry stays refused however often it is asked for.
TEST_F(PakFile, UnsafeEntryNamesStayRefusedOnEveryOpen) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"a.txt", "alpha"}, {"../evil.txt", "evil"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    for (int attempt = 0; attempt < 3; attempt++) {
        SCOPED_TRACE(attempt);
        zavPrintCapture prints;
        EXPECT_EQ(Open("a.txt"), "alpha");
        EXPECT_EQ(Open("../evil.txt"), "<missing>");
        uint8_t buffer[16];
        EXPECT_EQ(zavPakFile::ReadFile("../evil.txt", buffer, sizeof(buffer)), -1);
        EXPECT_TRUE(prints.Contains("zavPakFile::OpenFile: refusing ../evil.txt"));
    }
}

TEST_F(PakFile, EmptyArchiveAndEmptyEntry) {
    ASSERT_TRUE(WriteZip(dir / "empty.zpf", {}));
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"zero.txt", ""}}));
    zavPakFile::LoadZipFile("empty.zpf", true);
    EXPECT_EQ(Open("anything"), "<missing>");
    zavPakFile::LoadZipFile("game.zpf", true);
    int size = -2;
    EXPECT_EQ(Open("zero.txt", &size), "");
    EXPECT_EQ(size, 0);
}

// A name in the game's package, in one given with -file and in one under
// "mods/": the mod's wins, and the -file package's wins over the game's.
TEST_F(PakFile, ModsWinOverCommandLinePackagesWhichWinOverTheGame) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/x.txt", "game"}, {"defs/y.txt", "game"}, {"defs/z.txt", "game"}}));
    ASSERT_TRUE(WriteZip(dir / "extra.zpf", {{"defs/x.txt", "file"}, {"defs/y.txt", "file"}}));
    ASSERT_TRUE(WriteZip(dir / "mods/mod.zpf", {{"defs/x.txt", "mod"}}));
    SetArgs({"zav", "-file", "extra.zpf"});
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    EXPECT_EQ(zavPakFile::NumPackages(), 3);
    EXPECT_EQ(Open("defs/x.txt"), "mod");
    EXPECT_EQ(Open("defs/y.txt"), "file");
    EXPECT_EQ(Open("defs/z.txt"), "game");
}

TEST_F(PakFile, CommandLinePackages) {
    ASSERT_TRUE(WriteZip(dir / "one.zpf", {{"1.txt", "1"}}));
    ASSERT_TRUE(WriteZip(dir / "two.zpf", {{"2.txt", "2"}}));
    ASSERT_TRUE(WriteZip(dir / "three.zpf", {{"3.txt", "3"}}));
    SetArgs({"zav", "-file", "one.zpf", "two.zpf", "-window", "three.zpf"});
    zavPakFile::LoadPaks();
    EXPECT_EQ(zavPakFile::NumPackages(), 2);
    EXPECT_EQ(Open("2.txt"), "2");
    EXPECT_EQ(Open("3.txt"), "<missing>");
    zavPakFile::Shutdown();

    ASSERT_TRUE(WriteZip(dir / "UPPER.ZPF", {{"u.txt", "u"}}));
    ASSERT_TRUE(WriteZip(dir / "mixed.Zpf", {{"m.txt", "m"}}));
    const std::string upper = dir / "UPPER.ZPF";
    const std::string mixed = dir / "mixed.Zpf";
    SetArgs({"zav", upper, mixed});
    zavPakFile::LoadPaks();
    EXPECT_EQ(zavPakFile::NumPackages(), 1);
    EXPECT_EQ(Open("u.txt"), "u");

    SetArgs({"zav", "-file", "missing.zpf"});
    EXPECT_FATAL(zavPakFile::LoadPaks(), "zavPakFile::LoadZipFile: Unable to find ");
}

TEST_F(PakFile, InitTakesTheBasePathOption) {
    SetArgs({"zav", "-BasePath", dir.Path()});
    Cvar_Set("zf_basepath", "");
    zavPrintCapture prints;
    zavPakFile::Init();
    EXPECT_STREQ(zf_basepath.GetString(), dir.Path().c_str());
    EXPECT_TRUE(prints.Contains("File System Initialized\n"));
    // Decided once: neither a configuration line nor a command moves it while the file system runs.
    const std::string cfg = "seta zf_basepath \"/tmp\"\nzf_basepath /tmp";
    Cmd_ExecuteConfig("default.cfg", cfg.data(), static_cast<int>(cfg.size()));
    Cmd_Execute("seta zf_basepath /tmp");
    EXPECT_FALSE(Cvar_Set("zf_basepath", "/tmp"));
    EXPECT_STREQ(zf_basepath.GetString(), dir.Path().c_str());
    for (const char *who : {"default.cfg, line 1: ", "default.cfg, line 2: ", "seta: "}) {
        EXPECT_TRUE(prints.Contains(std::string(who) + "zf_basepath is read-only while the game runs; not changed\n"))
            << who;
    }
    zavStr path;
    ASSERT_TRUE(zavResolveName("config.cfg", "test", &path));
    EXPECT_EQ(std::string(zavHostPath(path.c_str()).c_str()), dir.Path() + "/config.cfg");
    // Once the file system has stopped, a new start may take another.
    zavPakFile::Shutdown();
    EXPECT_TRUE(Cvar_Set("zf_basepath", "/tmp"));
}

// A loose file is read whole only within the size its kind may have.
TEST_F(PakFile, LooseFilesAreReadWithinTheirKindsSize) {
    Cvar_Set("developer", 1);
    const struct {
        const char *name;
        off_t size;
        bool read;
    } cases[] = {
        {"small.txt", 1000, true},
        {"big.txt", 17 << 20, false},
        {"big.ogg", 65 << 20, false},
        {"fits.ogg", 1 << 20, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir / c.name, "x");
        ASSERT_EQ(truncate((dir / c.name).c_str(), c.size), 0);  // sparse
        zavPrintCapture prints;
        uint8_t *data = nullptr;
        const int size = zavPakFile::ReadLooseFile(c.name, &data);
        EXPECT_EQ(size, c.read ? static_cast<int>(c.size) : -1);
        EXPECT_EQ(prints.Contains(std::string("zavPakFile::ReadLooseFile: ") + c.name + " is too large"), !c.read)
            << prints.Text();
        zavFree(data);
    }
}

// Names that outside data, scripts or the console may hand over: each is
// refused by every reader and lister before anything is opened, with a
// warning naming it. A file of the same name waits outside the base path and
// inside a folder beside it, so that a lookup that slipped through would find it.
TEST_F(PakFile, HostileNamesAreRefusedByEveryEntryPoint) {
    const std::string base = dir / "game";
    std::filesystem::create_directories(base + "/a");
    WriteAll(dir / "x", "outside");
    WriteAll(dir / "x.ogg", "outside");
    ASSERT_TRUE(WriteZip(base + "/game.zpf", {{"inside.txt", "inside"}}));
    Cvar_Set("zf_basepath", base.c_str());
    Cvar_Set("developer", 1);
    zavPakFile::LoadZipFile("game.zpf", true);
    const std::string longName = std::string(600, 'a') + "/x";
    const struct {
        std::string name;
        const char *why;
    } cases[] = {
        {"../x", "leads out of the game's folders"},
        {"../x.ogg", "leads out of the game's folders"},
        {dir.Path() + "/x", "leads out of the game's folders"},
        {"/etc/passwd", "leads out of the game's folders"},
        {"a/../../x", "leads out of the game's folders"},
        {"..\\x", "leads out of the game's folders"},
        {"a\\..\\..\\x", "leads out of the game's folders"},
        {"\\etc\\passwd", "leads out of the game's folders"},
        {"..", "leads out of the game's folders"},
        {std::string("inside.txt\0../x", 15), "holds a zero byte"},
        {longName, "is too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = c.name.substr(0, std::min(c.name.find('\0'), size_t{64}));
        const std::string warning = ": refusing " + shown;
        zavPrintCapture prints;
        zavStr path;
        EXPECT_FALSE(zavResolveName(c.name, "resolver", &path));
        EXPECT_TRUE(prints.Contains(std::string("resolver") + warning)) << prints.Text();
        EXPECT_TRUE(prints.Contains(c.why)) << prints.Text();
        if (c.name.find('\0') != std::string::npos) {
            continue;  // the C-string readers never see past the zero byte
        }
        const char *name = c.name.c_str();
        EXPECT_EQ(Open(name), "<missing>");
        uint8_t buffer[64];
        EXPECT_EQ(zavPakFile::ReadFile(name, buffer, sizeof(buffer)), -1);
        uint8_t *data = nullptr;
        EXPECT_EQ(zavPakFile::ReadLooseFile(name, &data), -1);
        EXPECT_EQ(data, nullptr);
        EXPECT_FALSE(zavPakFile::FileExists(name));
        zavArray<zavStr> list;
        zavPakFile::ScanDirectory(list, name);
        zavPakFile::GetMatchingFiles(list, name);
        EXPECT_EQ(list.Length(), 0u);
        for (const char *asker : {"zavPakFile::OpenFile", "zavPakFile::ReadLooseFile", "zavPakFile::FileExists",
                                  "zavPakFile::ScanDirectory"}) {
            EXPECT_TRUE(prints.Contains(asker + warning)) << asker << "\n" << prints.Text();
        }
    }
    // What stays inside resolves under the base path, in the engine's form.
    zavStr path;
    ASSERT_TRUE(zavResolveName("a/b..c/d.ogg", "resolver", &path));
    EXPECT_EQ(std::string(zavHostPath(path.c_str()).c_str()), base + "/a/b..c/d.ogg");
    EXPECT_EQ(Open("inside.txt"), "inside");
}

TEST_F(PakFile, MatchingFilesListEachPackageEntryOnceAndLooseFilesInDeveloperMode) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/actors/", ""},
                                            {"defs/actors/imp.txt", "imp"},
                                            {"defs/actors/boss/big.txt", "big"},
                                            {"defs/actors/noext", ""},
                                            {"defs/other.txt", "x"}}));
    ASSERT_TRUE(WriteZip(dir / "mod.zpf", {{"defs/actors/imp.txt", "imp2"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadZipFile("mod.zpf", true);
    zavArray<zavStr> list;
    zavPakFile::GetMatchingFiles(list, "defs/actors/");
    // Oldest source first, each name once where its newest copy is.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"defs/actors/boss/big.txt", "defs/actors/imp.txt"}));

    WriteAll(dir / "defs/actors/disk.txt", "d");
    WriteAll(dir / "defs/actors/imp.txt", "d");
    Cvar_Set("developer", 1);
    zavArray<zavStr> dev;
    zavPakFile::GetMatchingFiles(dev, "defs/actors/");
    EXPECT_EQ(Names(dev),
              (std::vector<std::string>{"defs/actors/boss/big.txt", "defs/actors/disk.txt", "defs/actors/imp.txt"}));
}

TEST_F(PakFile, NamesThatLeaveTheBasePathAreMissing) {
    WriteAll(dir.Path() + "/inside.txt", "in");
    Cvar_Set("zf_basepath", (dir / "sub").c_str());
    std::filesystem::create_directories(dir / "sub");
    Cvar_Set("developer", 1);
    zavPrintCapture prints;
    for (const char *name : {"../inside.txt", "..\\inside.txt", "/etc/passwd", "\\etc\\passwd", "a/../../inside.txt"}) {
        EXPECT_EQ(Open(name), "<missing>") << name;
        EXPECT_FALSE(zavPakFile::FileExists(name)) << name;
    }
    zavArray<zavStr> list;
    zavPakFile::ScanDirectory(list, "../");
    EXPECT_EQ(list.Length(), 0u);
    EXPECT_TRUE(prints.Contains("zavPakFile::OpenFile: refusing ../inside.txt"));
    EXPECT_TRUE(prints.Contains("zavPakFile::ScanDirectory: refusing ../"));
    EXPECT_TRUE(zavPakFile::IsSafeName("a/b..c/d.txt"));
}

// Offsets of the records of a small archive, for crafting bad ones.
size_t FindSig(const std::string &zip, uint32_t sig, size_t from = 0) {
    for (size_t i = from; i + 4 <= zip.size(); i++) {
        uint32_t v;
        std::memcpy(&v, zip.data() + i, 4);
        if (v == sig) {
            return i;
        }
    }
    return std::string::npos;
}

void Put32(std::string &zip, size_t at, uint32_t v) { std::memcpy(&zip[at], &v, 4); }
void Put16(std::string &zip, size_t at, uint16_t v) { std::memcpy(&zip[at], &v, 2); }
uint32_t Get32(const std::string &zip, size_t at) {
    uint32_t v;
    std::memcpy(&v, zip.data() + at, 4);
    return v;
}
uint16_t Get16(const std::string &zip, size_t at) {
    uint16_t v;
    std::memcpy(&v, zip.data() + at, 2);
    return v;
}

TEST_F(PakFile, DamagedEntriesFailWithAWarning) {
    const std::string text = "stored text that will be damaged";
    ASSERT_TRUE(WriteZip(dir / "good.zpf", {{"s.txt", text, false}, {"d.dat", std::string(5000, 'z')}}));
    const std::string good = ReadAll(dir / "good.zpf");
    const size_t cd = FindSig(good, 0x02014b50);
    const size_t cd2 = FindSig(good, 0x02014b50, cd + 4);
    ASSERT_NE(cd2, std::string::npos);
    // d.dat's local header and its deflated bytes.
    const size_t local2 = Get32(good, cd2 + 42);
    const size_t data2 = local2 + 30 + Get16(good, local2 + 26) + Get16(good, local2 + 28);
    const uint32_t packed2 = Get32(good, cd2 + 20);
    ASSERT_GT(packed2, 4u);
    // A field both headers hold (the CRC at 14 and 16, the compressed size at
    // 18 and 20), changed in both so the headers still agree.
    const auto both = [&](std::string &z, size_t localAt, uint32_t v) {
        Put32(z, local2 + localAt, v);
        Put32(z, cd2 + localAt + 2, v);
    };

    struct Case {
        const char *what;
        const char *entry;
        std::function<void(std::string &)> damage;
        const char *warning;
    };
    const Case cases[] = {
        {"crc", "s.txt", [&](std::string &z) { z[z.find(text) + 3] ^= 1; }, "CRC mismatch"},
        {"local header", "s.txt", [&](std::string &z) { z[0] = 'X'; }, "bad local header"},
        {"huge size", "d.dat", [&](std::string &z) { Put32(z, cd2 + 24, 0xF0000000u); }, "too large"},
        {"ratio", "d.dat", [&](std::string &z) { Put32(z, cd2 + 24, 0x00FFFFFFu); }, "bad deflated size"},
        {"stored size", "s.txt", [&](std::string &z) { Put32(z, cd + 24, 1000); }, "bad stored size"},
        {"method", "d.dat", [&](std::string &z) { Put16(z, cd2 + 10, 12); }, "unsupported compression method"},
        {"inflate", "d.dat", [&](std::string &z) { Put32(z, cd2 + 24, 6000); }, "d.dat in"},
        // The deflated entry's own CRC is checked, not only the stored one's.
        {"deflated crc", "d.dat", [&](std::string &z) { both(z, 14, Get32(z, cd2 + 16) ^ 1); }, "CRC mismatch"},
        {"deflate cut short", "d.dat", [&](std::string &z) { both(z, 18, packed2 / 2); }, "data ends early"},
        // A final block of the reserved type 3.
        {"bad deflate block", "d.dat", [&](std::string &z) { z[data2] = 0x07; },
         "d.dat in bad deflate block: inflate error"},
    };
    for (const Case &c : cases) {
        std::string bad = good;
        c.damage(bad);
        zavPrintCapture prints;
        ASSERT_TRUE(zavPakFile::LoadZipBuffer(c.what, bad.data(), static_cast<int>(bad.size()))) << c.what;
        EXPECT_EQ(Open(c.entry), "<missing>") << c.what;
        EXPECT_TRUE(prints.Contains(c.warning)) << c.what << ": " << zavPrintCapture::Text();
        zavPakFile::Shutdown();
    }
}

// Entries larger than a read and than the pieces their CRC is computed over,
// stored and deflated, from a host file and from memory: read whole, and a
// byte damaged far into one is still found.
TEST_F(PakFile, LargeEntriesAreReadAndCheckedWhole) {
    // Letters of a 16-letter alphabet: deflates to about half, so the
    // deflated entry too spans several reads.
    std::string noise(1500000, '\0');
    uint32_t seed = 12345;
    for (char &c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (seed >> 28));
    }
    const std::string stored = noise.substr(0, 900000);
    ASSERT_TRUE(WriteZip(dir / "mods/big.zpf", {{"big/stored.dat", stored, false}, {"big/deflated.dat", noise}}));
    const std::string zip = ReadAll(dir / "mods/big.zpf");
    ASSERT_GT(zip.size(), 1200000u);
    std::string damaged = zip;
    damaged[damaged.find(stored) + 800000] ^= 0x20;

    struct Case {
        const char *what;
        std::function<bool()> load;
        bool sound;
    };
    const Case cases[] = {
        {"file",
         [] {
             zavPakFile::LoadPaks();
             return zavPakFile::NumPackages() == 1;
         },
         true},
        {"memory", [&] { return zavPakFile::LoadZipBuffer("mem", zip.data(), static_cast<int>(zip.size())); }, true},
        {"damaged", [&] { return zavPakFile::LoadZipBuffer("bad", damaged.data(), static_cast<int>(damaged.size())); },
         false},
    };
    std::vector<uint8_t> buffer(noise.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavPrintCapture prints;
        ASSERT_TRUE(c.load()) << zavPrintCapture::Text();
        // Compared as booleans: a failure must not print megabytes.
        EXPECT_TRUE(Open("big/deflated.dat") == noise);
        EXPECT_EQ(Open("big/stored.dat") == stored, c.sound);
        EXPECT_EQ(zavPakFile::ReadFile("big/stored.dat", buffer.data(), static_cast<int>(buffer.size())),
                  c.sound ? static_cast<int>(stored.size()) : -1);
        EXPECT_EQ(prints.Contains("big/stored.dat in bad: CRC mismatch"), !c.sound) << zavPrintCapture::Text();
        ASSERT_EQ(zavPakFile::ReadFile("big/deflated.dat", buffer.data(), static_cast<int>(buffer.size())),
                  static_cast<int>(noise.size()));
        EXPECT_TRUE(std::memcmp(buffer.data(), noise.data(), noise.size()) == 0);
        zavPakFile::Shutdown();
    }
}

TEST_F(PakFile, DamagedDirectoriesSkipBadEntriesWithTheReason) {
    ASSERT_TRUE(WriteZip(dir / "good.zpf", {{"a.txt", "a"}, {std::string(600, 'n') + ".txt", "long"}}));
    std::string zip = ReadAll(dir / "good.zpf");
    zavPrintCapture prints;
    ASSERT_TRUE(zavPakFile::LoadZipBuffer("long", zip.data(), static_cast<int>(zip.size())));
    EXPECT_EQ(Open("a.txt"), "a");
    EXPECT_EQ(Open((std::string(600, 'n') + ".txt").c_str()), "<missing>");
    EXPECT_EQ(Open((std::string(511, 'n')).c_str()), "<missing>");
    EXPECT_TRUE(prints.Contains("names of 512 bytes or more skipped"));

    // An entry count no archive of this size can hold.
    const size_t eocd = FindSig(zip, 0x06054b50);
    Put16(zip, eocd + 8, 60000);
    Put16(zip, eocd + 10, 60000);
    EXPECT_FALSE(zavPakFile::LoadZipBuffer("count", zip.data(), static_cast<int>(zip.size())));
    EXPECT_TRUE(prints.Contains("more than it can hold"));
    EXPECT_FALSE(zavPakFile::LoadZipBuffer("junk", "not a zip at all", 16));
    EXPECT_FALSE(zavPakFile::LoadZipBuffer("nothing", "", 0));

    // Our own package may still end the start, but with the true reason.
    WriteAll(dir / "junk.zpf", "not a zip");
    EXPECT_FATAL(zavPakFile::LoadZipFile("junk.zpf", true),
                 "zavPakFile::LoadZipFile: " + (dir / "junk.zpf") + " is not a usable package");
    EXPECT_FATAL(zavPakFile::LoadZipFile("none.zpf", true), "zavPakFile::LoadZipFile: Unable to find ");
}

// A damaged package among the player's is skipped with its name and the
// reason; the game starts with the others.
TEST_F(PakFile, DamagedPlayerPackagesAreSkipped) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/a.txt", "base"}, {"defs/b.txt", "base b"}}));
    ASSERT_TRUE(WriteZip(dir / "mods/good.zpf", {{"defs/a.txt", "modded"}}));
    const std::string whole = ReadAll(dir / "mods/good.zpf");
    ASSERT_TRUE(WriteZip(dir / "mods/later.zpf", {{"defs/b.txt", "later b"}}));
    struct Case {
        const char *file;
        std::function<void(const std::string &)> make;
        const char *why;
    };
    const Case cases[] = {
        {"mods/notzip.zpf", [](const std::string &p) { WriteAll(p, "this is a text file, not a zip"); },
         "not a zip archive"},
        {"mods/empty.zpf", [](const std::string &p) { WriteAll(p, ""); }, "the file is empty"},
        {"mods/cut.zpf", [&](const std::string &p) { WriteAll(p, whole.substr(0, whole.size() / 2)); },
         "truncated or damaged"},
        {"mods/x.zpf", [](const std::string &p) { std::filesystem::create_directories(p); }, "it is a folder"},
        {"cmdline.zpf", [](const std::string &p) { WriteAll(p, "junk junk junk"); }, "not a zip archive"},
    };
    for (const Case &c : cases) {
        c.make(dir / c.file);
    }
    SetArgs({"zav", "-file", "cmdline.zpf"});
    zavPrintCapture prints;
    zavPakFile::LoadZipFile("game.zpf", true);
    EXPECT_EQ(zavCatchFatal([] { zavPakFile::LoadPaks(); }), "<no fatal error>");
    for (const Case &c : cases) {
        const std::string path = dir / c.file;  // as this system writes it
        EXPECT_TRUE(prints.Contains("zavPakFile::LoadZipFile: " + path + " is not a usable package: " + c.why))
            << c.file << ":\n"
            << zavPrintCapture::Text();
        EXPECT_TRUE(prints.Contains("zavPakFile::LoadPaks: skipping " + path)) << c.file;
    }
    EXPECT_EQ(zavPakFile::NumPackages(), 3);
    EXPECT_EQ(Open("defs/a.txt"), "modded");
    EXPECT_EQ(Open("defs/b.txt"), "later b");
}

TEST_F(PakFile, Zip64ArchivesAreRead) {
    const std::string big(70000, 'q');
    const std::string zip = Zip64Archive({{"defs/stored.txt", "stored in zip64", false},
                                          {"defs/deflated.txt", big, true},
                                          {"defs/empty.txt", "", false}});
    WriteAll(dir / "mods/z64.zpf", zip);
    zavPrintCapture prints;
    zavPakFile::LoadPaks();
    ASSERT_EQ(zavPakFile::NumPackages(), 1) << zavPrintCapture::Text();
    EXPECT_EQ(Open("defs/stored.txt"), "stored in zip64") << zavPrintCapture::Text();
    EXPECT_TRUE(Open("defs/deflated.txt") == big);
    EXPECT_EQ(Open("defs/empty.txt"), "");

    // The CRC is still checked, though minizip skips it for such entries.
    std::string bad = zip;
    bad[bad.find("stored in zip64") + 2] ^= 1;
    zavPakFile::Shutdown();
    ASSERT_TRUE(zavPakFile::LoadZipBuffer("bad64", bad.data(), static_cast<int>(bad.size())));
    EXPECT_EQ(Open("defs/stored.txt"), "<missing>");
    EXPECT_TRUE(prints.Contains("defs/stored.txt in bad64: CRC mismatch")) << zavPrintCapture::Text();
}

// An entry larger than any file of its kind could need (a zip bomb under a
// definition's name) is refused at mounting, before a byte is inflated;
// music gets a larger bound.
TEST_F(PakFile, EntriesLargerThanTheirKindAreRefused) {
    const std::string huge(17 << 20, '\0');
    ASSERT_TRUE(WriteZip(dir / "mods/bomb.zpf", {{"defs/weaponInfo.txt", huge},
                                                 {"sounds/shaders/a.zsnd", huge},
                                                 {"defs/small.txt", "small"},
                                                 {"music/long.ogg", huge}}));
    zavPrintCapture prints;
    const int64_t inflated = zavPakFile::InflateCount();
    zavPakFile::LoadPaks();
    // Compared as booleans: a failure must not print megabytes.
    EXPECT_TRUE(Open("defs/weaponInfo.txt") == "<missing>");
    EXPECT_TRUE(Open("sounds/shaders/a.zsnd") == "<missing>");
    EXPECT_EQ(zavPakFile::InflateCount(), inflated);
    EXPECT_TRUE(prints.Contains("zavPakFile::LoadZipFile: defs/weaponInfo.txt in " + HostForm(dir / "mods/bomb.zpf") +
                                ": 17825792 bytes, more than any .txt file needs (16777216); skipped"))
        << zavPrintCapture::Text();
    EXPECT_TRUE(prints.Contains("sounds/shaders/a.zsnd in")) << zavPrintCapture::Text();
    EXPECT_EQ(Open("defs/small.txt"), "small");
    EXPECT_TRUE(Open("music/long.ogg") == huge);
}

}  // namespace

size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// A mod's copy of a name that cannot be read gives way to the older copy, with
// one warning naming the mod and the entry: told at mounting where the
// directory record shows it, else at the first read, which is not tried again.
TEST_F(PakFile, UnreadableCopiesGiveWayToTheOlderOne) {
    const std::string good = "bind w +forward";
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"default.cfg", good}}));
    const std::string modded = "bind mod " + std::string(5000, 'x');
    const std::string modPath = dir / "mods/m.zpf";
    struct Case {
        const char *what;
        bool deflate;
        // The zip, the offsets of the copy's local header, directory record and data.
        std::function<void(std::string &, size_t, size_t, size_t)> damage;
        const char *from;  // where the warning comes from; null: the copy is sound
        std::string why;
    };
    const auto both16 = [](std::string &z, size_t local, size_t cd, size_t localAt, uint16_t v) {
        Put16(z, local + localAt, v);
        Put16(z, cd + localAt + 2, v);
    };
    const auto both32 = [](std::string &z, size_t local, size_t cd, size_t localAt, uint32_t v) {
        Put32(z, local + localAt, v);
        Put32(z, cd + localAt + 2, v);
    };
    const uint32_t prefixCrc = crc32(0, reinterpret_cast<const Bytef *>(modded.data()), 100);
    const Case cases[] = {
        {"sound stored copy", false, [](std::string &, size_t, size_t, size_t) {}, nullptr, ""},
        {"sound deflated copy", true, [](std::string &, size_t, size_t, size_t) {}, nullptr, ""},
        {"bzip2", true, [&](std::string &z, size_t l, size_t c, size_t) { both16(z, l, c, 8, 12); }, "LoadZipFile",
         "unsupported compression method"},
        {"encrypted", true,
         [&](std::string &z, size_t l, size_t c, size_t) { both16(z, l, c, 6, Get16(z, l + 6) | 1); }, "LoadZipFile",
         "encrypted"},
        {"stored size", false, [](std::string &z, size_t, size_t c, size_t) { Put32(z, c + 24, 6000); }, "LoadZipFile",
         "bad stored size"},
        {"over the kind's cap", true,
         [](std::string &z, size_t, size_t c, size_t) { Put32(z, c + 24, (16u << 20) + 1); }, "LoadZipFile",
         "16777217 bytes, more than any .cfg file needs (16777216)"},
        {"local header", false, [](std::string &z, size_t l, size_t, size_t) { z[l] = 'X'; }, "OpenFile",
         "bad local header or method"},
        {"stored data", false, [](std::string &z, size_t, size_t, size_t d) { z[d + 3] ^= 1; }, "OpenFile",
         "CRC mismatch"},
        {"deflate block", true, [](std::string &z, size_t, size_t, size_t d) { z[d] = 0x07; }, "OpenFile",
         "inflate error"},
        // The record claims the first 100 bytes, with their CRC; the stream goes on.
        {"stream longer than its record", true,
         [&](std::string &z, size_t l, size_t c, size_t) {
             both32(z, l, c, 14, prefixCrc);
             both32(z, l, c, 22, 100);
         },
         "OpenFile", "data runs past its size"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteZip(modPath, {{"default.cfg", modded, c.deflate}, {"mod.txt", "mod"}}));
        std::string zip = ReadAll(modPath);
        const size_t cd = FindSig(zip, 0x02014b50);
        ASSERT_EQ(Get32(zip, cd + 42), 0u);
        const size_t data = 30 + Get16(zip, 26) + Get16(zip, 28);
        c.damage(zip, 0, cd, data);
        WriteAll(modPath, zip);

        zavPrintCapture prints;
        zavPakFile::LoadZipFile("game.zpf", true);
        zavPakFile::LoadPaks();
        ASSERT_EQ(zavPakFile::NumPackages(), 2);
        const std::string expected = c.from ? good : modded;
        std::vector<uint8_t> buffer(8192);
        const int n = zavPakFile::ReadFile("default.cfg", buffer.data(), static_cast<int>(buffer.size()));
        // Compared as booleans: a failure must not print the long copy.
        EXPECT_TRUE(n >= 0 && std::string(buffer.begin(), buffer.begin() + n) == expected) << "ReadFile gave " << n;
        EXPECT_TRUE(Open("default.cfg") == expected);
        EXPECT_TRUE(Open("default.cfg") == expected);
        EXPECT_TRUE(zavPakFile::FileExists("default.cfg"));
        EXPECT_EQ(Open("mod.txt"), "mod");
        if (c.from) {
            const std::string warning = std::string("zavPakFile::") + c.from + ": default.cfg in " + HostForm(modPath) +
                                        ": " + c.why + "; skipped, the copy in " + HostForm(dir / "game.zpf") +
                                        " is read instead";
            EXPECT_TRUE(prints.Contains(warning)) << warning << "\n" << zavPrintCapture::Text();
        }
        EXPECT_EQ(Count(zavPrintCapture::Text(), "default.cfg in"), c.from ? 1u : 0u) << zavPrintCapture::Text();
        zavPakFile::Shutdown();
    }
}

// Copies that fail one after another, newest first, down to the game's; and a
// second copy in one package stands behind the first.
TEST_F(PakFile, EveryUnreadableLayerGivesWay) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"scripts/main.txt", "void main() { menu(); }"}, {"dup.txt", "game"}}));
    const auto damaged = [&](const std::string &file, const std::vector<zipItem> &items, uint16_t method,
                             size_t flipAt) {
        ASSERT_TRUE(WriteZip(dir / file, items));
        std::string zip = ReadAll(dir / file);
        if (method) {
            const size_t cd = FindSig(zip, 0x02014b50);
            Put16(zip, 8, method);
            Put16(zip, cd + 10, method);
        }
        if (flipAt) {
            zip[flipAt] ^= 1;
        }
        WriteAll(dir / file, zip);
    };
    const size_t firstData = 30 + std::strlen("scripts/main.txt") + 2;
    damaged("mods/a.zpf", {{"scripts/main.txt", "a's script", false}}, 0, firstData);
    damaged("mods/b.zpf", {{"scripts/main.txt", "b's script"}}, 12, 0);
    damaged("mods/c.zpf", {{"scripts/main.txt", "c's script", false}}, 0, 1);
    damaged("mods/d.zpf", {{"dup.txt", "first", false}, {"dup.txt", "second", false}}, 0, 30 + 7 + 1);
    zavPrintCapture prints;
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    EXPECT_EQ(Open("scripts/main.txt"), "void main() { menu(); }") << zavPrintCapture::Text();
    EXPECT_EQ(Open("dup.txt"), "second") << zavPrintCapture::Text();
    const std::string game = HostForm(dir / "game.zpf");
    for (const std::string &warning : {
             "LoadZipFile: scripts/main.txt in " + HostForm(dir / "mods/b.zpf") +
                 ": unsupported compression method; skipped, the copy in " + HostForm(dir / "mods/a.zpf"),
             "OpenFile: scripts/main.txt in " + HostForm(dir / "mods/c.zpf") +
                 ": bad local header or method; skipped, the copy in " + HostForm(dir / "mods/a.zpf"),
             "OpenFile: scripts/main.txt in " + HostForm(dir / "mods/a.zpf") + ": CRC mismatch; skipped, the copy in " +
                 game,
             "OpenFile: dup.txt in " + HostForm(dir / "mods/d.zpf") + ": CRC mismatch; skipped, the copy in " +
                 HostForm(dir / "mods/d.zpf"),
         }) {
        EXPECT_TRUE(prints.Contains(warning)) << warning << "\n" << zavPrintCapture::Text();
    }
    // Listings name each file once, where the copy that is read comes from:
    // the script from the game, dup.txt from the mod after it.
    zavArray<zavStr> list;
    zavPakFile::GetMatchingFiles(list, "");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"scripts/main.txt", "dup.txt"}));
}

// Every kind of file the game reads has a size cap by its extension, and
// names of no known kind a small one: a record claiming one byte more is left
// out at mounting (the older copy is read), one claiming the cap passes that
// check (and fails the next: its few deflated bytes cannot hold it).
TEST_F(PakFile, EveryKindHasASizeCap) {
    const int64_t MiB = 1 << 20;
    struct Case {
        const char *ext;
        int64_t cap;
        const char *kind;  // as the warning names it; null: no known kind
    };
    const Case cases[] = {
        {".txt", 16 * MiB, ".txt"},   {".cfg", 16 * MiB, ".cfg"},     {".zsnd", 16 * MiB, ".zsnd"},
        {".zfx", 16 * MiB, ".zfx"},   {".zafx", 16 * MiB, ".zafx"},   {".zlf", 16 * MiB, ".zlf"},
        {".zmat", 16 * MiB, ".zmat"}, {".zfont", 16 * MiB, ".zfont"}, {".vert", 16 * MiB, ".vert"},
        {".frag", 16 * MiB, ".frag"}, {".as", 16 * MiB, ".as"},       {".mtl", 16 * MiB, ".mtl"},
        {".obj", 32 * MiB, ".obj"},   {".png", 257 * MiB, ".png"},    {".tga", 257 * MiB, ".tga"},
        {".bmp", 257 * MiB, ".bmp"},  {".bin", 256 * MiB, ".bin"},    {".map", 256 * MiB, ".map"},
        {".wav", 256 * MiB, ".wav"},  {".ogg", 64 * MiB, ".ogg"},     {".dat", 16 * MiB, nullptr},
        {"", 16 * MiB, nullptr},      {".ogg.x", 16 * MiB, nullptr},
    };
    // A package of two records for each kind, so every warning names its entry.
    std::vector<zipItem> older;
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::string ext = cases[i].ext;
        older.push_back({"over/x" + ext, "good" + ext});
        const std::string path = dir / ("mods/bombs" + std::to_string(i) + ".zpf");
        ASSERT_TRUE(WriteZip(path, {{"over/x" + ext, "tiny"}, {"at/x" + ext, "tiny"}}));
        // The records claim one byte more than the cap, and the cap.
        std::string zip = ReadAll(path);
        const size_t cd = FindSig(zip, 0x02014b50);
        const size_t cd2 = FindSig(zip, 0x02014b50, cd + 4);
        ASSERT_NE(cd2, std::string::npos);
        Put32(zip, cd + 24, static_cast<uint32_t>(cases[i].cap + 1));
        Put32(zip, cd2 + 24, static_cast<uint32_t>(cases[i].cap));
        WriteAll(path, zip);
    }
    ASSERT_TRUE(WriteZip(dir / "game.zpf", older));
    zavPrintCapture prints;
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string("extension ") + c.ext);
        const std::string mod = HostForm(dir / ("mods/bombs" + std::to_string(i) + ".zpf"));
        const std::string claim = std::to_string(c.cap + 1) + " bytes, more than ";
        const std::string bound = "(" + std::to_string(c.cap) + "); skipped";
        const std::string said = c.kind ? claim + "any " + c.kind + " file needs " + bound
                                        : "too large: " + claim + "a file of no known kind may have " + bound;
        EXPECT_TRUE(prints.Contains("over/x" + std::string(c.ext) + " in " + mod + ": " + said))
            << said << "\n"
            << zavPrintCapture::Text();
        EXPECT_EQ(Open(("over/x" + std::string(c.ext)).c_str()), "good" + std::string(c.ext));
        EXPECT_TRUE(prints.Contains("at/x" + std::string(c.ext) + " in " + mod + ": bad deflated size"))
            << zavPrintCapture::Text();
    }
}

// However a record lies about its size, no byte past it is written: a stream
// that goes on is stopped at the first byte beyond, and the older copy read.
TEST_F(PakFile, InflatingStopsAtTheClaimedSize) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"music/theme.ogg", "good music"}}));
    const std::string stream(8 << 20, 'm');
    ASSERT_TRUE(WriteZip(dir / "mods/lie.zpf", {{"music/theme.ogg", stream}}));
    std::string zip = ReadAll(dir / "mods/lie.zpf");
    const size_t cd = FindSig(zip, 0x02014b50);
    const uint32_t claimed = 4096;
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef *>(stream.data()), claimed);
    for (size_t at : {size_t(14), cd + 16}) {
        Put32(zip, at, crc);
    }
    for (size_t at : {size_t(22), cd + 24}) {
        Put32(zip, at, claimed);
    }
    WriteAll(dir / "mods/lie.zpf", zip);
    zavPrintCapture prints;
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    std::vector<uint8_t> buffer(stream.size(), 0xAB);
    ASSERT_EQ(zavPakFile::ReadFile("music/theme.ogg", buffer.data(), static_cast<int>(buffer.size())), 10);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 10), "good music");
    EXPECT_EQ(std::count(buffer.begin() + claimed, buffer.end(), 0xAB), static_cast<long>(buffer.size() - claimed));
    EXPECT_TRUE(prints.Contains("music/theme.ogg in " + HostForm(dir / "mods/lie.zpf") + ": data runs past its size"))
        << zavPrintCapture::Text();
}

// A package that holds nothing mounts with a warning naming it, whatever
// makes it empty; one that is no archive at all is skipped.
TEST_F(PakFile, EmptyPackagesAreNamed) {
    const std::string endRecord = Le(0x06054b50, 4) + std::string(18, '\0');
    ASSERT_TRUE(WriteZip(dir / "mods/1empty.zpf", {}));
    WriteAll(dir / "mods/2prefixed.zpf", "stub" + endRecord);  // minizip opens this one
    WriteAll(dir / "mods/3zero.zpf", "");
    ASSERT_TRUE(WriteZip(dir / "mods/4unreadable.zpf", {{"a.txt", "a"}}));
    std::string zip = ReadAll(dir / "mods/4unreadable.zpf");
    Put16(zip, FindSig(zip, 0x02014b50) + 10, 12);
    WriteAll(dir / "mods/4unreadable.zpf", zip);
    zavPrintCapture prints;
    zavPakFile::LoadPaks();
    for (const std::string &said : {
             (dir / "mods/1empty.zpf") + " holds no entries",
             (dir / "mods/2prefixed.zpf") + " holds no entries",
             (dir / "mods/3zero.zpf") + " is not a usable package: the file is empty",
             (dir / "mods/4unreadable.zpf") + " holds no readable entries",
         }) {
        EXPECT_TRUE(prints.Contains("zavPakFile::LoadZipFile: " + said)) << said << "\n" << zavPrintCapture::Text();
    }
    EXPECT_EQ(zavPakFile::NumPackages(), 3);
    EXPECT_FALSE(zavPakFile::LoadZipBuffer("nothing", "", 0));
    EXPECT_TRUE(zavPakFile::LoadZipBuffer("empty in memory", endRecord.data(), static_cast<int>(endRecord.size())));
    EXPECT_TRUE(prints.Contains("zavPakFile::LoadZipFile: empty in memory holds no entries"));
}

// A package of more entries than the cap: the first ones are read, in the
// directory's order, the rest dropped with a warning naming the package.
TEST_F(PakFile, EntriesPastTheCapAreDropped) {
    const int cap = zavPakFile::MAX_PACKAGE_ENTRIES;
    // Zip64: a plain directory counts 65535 entries at most.
    std::vector<zip64Item> items;
    for (int i = 0; i < cap + 2; i++) {
        items.push_back({"e/" + std::to_string(i) + ".txt", "", false});
    }
    WriteAll(dir / "mods/many.zpf", Zip64Archive(items));
    zavPrintCapture prints;
    zavPakFile::LoadPaks();
    EXPECT_TRUE(prints.Contains("zavPakFile::LoadZipFile: " + (dir / "mods/many.zpf") + " holds " +
                                std::to_string(cap + 2) + " entries: only the first " + std::to_string(cap) +
                                " are used"))
        << zavPrintCapture::Text();
    EXPECT_TRUE(zavPakFile::FileExists("e/0.txt"));
    EXPECT_TRUE(zavPakFile::FileExists(("e/" + std::to_string(cap - 1) + ".txt").c_str()));
    EXPECT_FALSE(zavPakFile::FileExists(("e/" + std::to_string(cap) + ".txt").c_str()));
    zavArray<zavStr> list;
    zavPakFile::GetMatchingFiles(list, "e/");
    EXPECT_EQ(list.Length(), static_cast<unsigned>(cap));
}

// A package of names picked to share one value of the engine's old hash
// mounts and answers lookups with a few probes per name, as ordinary names
// do; names the package lacks are refused as quickly.
TEST_F(PakFile, NamesPickedToCollideCostWhatOrdinaryNamesCost) {
    const unsigned count = 2048;
    struct Case {
        const char *what;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"colliding", zavColliding::Names(count, "maps/", ".map")},
        {"random", zavColliding::RandomNames(count, "maps/", ".map")},
    };
    ASSERT_EQ(zavColliding::OldHash(cases[0].names.front()), zavColliding::OldHash(cases[0].names.back()));
    const std::vector<std::string> absent = zavColliding::Names(count, "maps/", ".txt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<zip64Item> items;
        for (const std::string &name : c.names) {
            items.push_back({name, "", false});
        }
        WriteAll(dir / "mods/many.zpf", Zip64Archive(items));
        const int64_t beforeMount = zavPakFile::IndexProbes();
        zavPakFile::LoadPaks();
        ASSERT_EQ(zavPakFile::NumPackages(), 1);
        // Each name placed once, and again at each doubling of the table and
        // at each new key (a name landing too far from its slot), a table up to
        // three quarters full taking some probes each time.
        EXPECT_LE(zavPakFile::IndexProbes() - beforeMount, 32 * int64_t(count));
        const int64_t beforeFind = zavPakFile::IndexProbes();
        for (const std::string &name : c.names) {
            ASSERT_EQ(zavPakFile::PackageOf(name.c_str()), EngineForm(dir / "mods/many.zpf")) << name;
        }
        EXPECT_LE(zavPakFile::IndexProbes() - beforeFind, 4 * int64_t(count));
        const int64_t beforeMissing = zavPakFile::IndexProbes();
        for (const std::string &name : absent) {
            ASSERT_FALSE(zavPakFile::FileExists(name.c_str())) << name;
        }
        EXPECT_LE(zavPakFile::IndexProbes() - beforeMissing, 8 * int64_t(count));
        zavPakFile::Shutdown();
    }
}

// Names of one index hash and one length are told apart by their bytes. The
// pairs were found by search under a fixed key and differ in one byte only,
// at each place the comparison reads: a name under a word, a single word,
// the first word, a word's middle, a tail shorter than a word, the last byte.
// Each name is looked up past its twin (filed first, in its home slot) and
// must read its own bytes; with its twin alone mounted it is missing.
TEST_F(PakFile, NamesOfOneHashAndLengthAreToldApartByEveryByte) {
    const zavKeyedHash key(0x5a1d0c0ffee15badull, 0x0ddba11cafef00d5ull);
    struct Twins {
        const char *a, *b, *where;
    };
    const Twins twins[] = {
        {"mcwnsl", "mcwns4", "6 bytes, the last"},
        {"gNnNxzkq", "gNnNxzk5", "8 bytes, the last"},
        {"Drsib4ftZxPhDWnS", "DrsVb4ftZxPhDWnS", "16 bytes, the first word's 4th"},
        {"1XN1LirXhCJm2C5imBP5z", "1XN1LirXhCJ12C5imBP5z", "21 bytes, the second word's 4th"},
        {"2SaZmOgb90k7hTmnWPGVJ", "2SaZmOgb90k7hTmnWPVVJ", "21 bytes, the 5-byte tail's 3rd"},
        {"QMyK4qLiEuNzg2xjOtgDh", "QMyK4qLiEuNzg2xjOtgDI", "21 bytes, the last"},
        {"GfykBdzCVXate1JR0f4Jkcsm", "GfykBdzCVXat01JR0f4Jkcsm", "24 bytes, the second word's 5th"},
    };
    for (const Twins &t : twins) {
        SCOPED_TRACE(t.where);
        const size_t length = std::strlen(t.a);
        ASSERT_EQ(std::strlen(t.b), length);
        ASSERT_EQ(static_cast<uint32_t>(key.Bytes(t.a, length)), static_cast<uint32_t>(key.Bytes(t.b, length)))
            << t.a << " and " << t.b << " no longer share the index's hash";
        for (const auto &[first, second] : {std::pair(t.a, t.b), std::pair(t.b, t.a)}) {
            WriteAll(dir / "mods/twins.zpf", Zip64Archive({{first, first, false}, {second, second, false}}));
            zavPakFile::SetIndexKey(key);
            zavPakFile::LoadPaks();
            EXPECT_EQ(Open(second), second) << "looked up past " << first;
            EXPECT_EQ(Open(first), first);
            // The twin's slot comes first on the way: the comparison was reached.
            const int64_t before = zavPakFile::IndexProbes();
            zavPakFile::FileExists(second);
            EXPECT_EQ(zavPakFile::IndexProbes() - before, 2) << "the lookup of " << second << " did not pass " << first;
            zavPakFile::Shutdown();

            WriteAll(dir / "mods/twins.zpf", Zip64Archive({{first, first, false}}));
            zavPakFile::SetIndexKey(key);
            zavPakFile::LoadPaks();
            EXPECT_FALSE(zavPakFile::FileExists(second)) << second << " found as " << first;
            EXPECT_EQ(Open(second), "<missing>");
            zavPakFile::Shutdown();
        }
    }
}

// Links under mods/ that lead back to a folder already listed are not
// followed, and a package reached through a second name is mounted once.
TEST_F(PakFile, LinkedFoldersAndFilesAreMountedOnce) {
    zavScratchBasePath base;
    ASSERT_FALSE(base.dir.empty());
    const std::string mods = base.dir + "/mods/";
    ASSERT_TRUE(WriteZip(mods + "a.zpf", {{"a.txt", "a"}}));
    ASSERT_TRUE(WriteZip(mods + "sub/b.zpf", {{"b.txt", "b"}}));
    struct Case {
        const char *link;  // under mods/
        std::string target;
        std::string warning;
        std::vector<std::string> listed;
    };
    const std::string loop = "zavPakFile::ScanDirectory: mods/";
    const std::string notFollowed = "/ leads to a folder already listed; not followed";
    const std::vector<std::string> both = {"mods/a.zpf", "mods/sub/b.zpf"};
    const Case cases[] = {
        {"loop", ".", loop + "loop" + notFollowed, both},
        {"sub/up", "..", loop + "sub/up" + notFollowed, both},
        {"sub/whole", mods, loop + "sub/whole" + notFollowed, both},
        {"z.zpf",
         "a.zpf",
         "zavPakFile::LoadPaks: " + (mods + "z.zpf") + " is " + (mods + "a.zpf") + ", already mounted; skipped",
         {"mods/a.zpf", "mods/sub/b.zpf", "mods/z.zpf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(symlink(c.target.c_str(), (mods + c.link).c_str()), 0);
        zavPrintCapture prints;
        zavPakFile::LoadPaks();
        EXPECT_EQ(zavPakFile::NumPackages(), 2);
        EXPECT_EQ(Open("a.txt"), "a");
        EXPECT_EQ(Open("b.txt"), "b");
        EXPECT_TRUE(prints.Contains(c.warning)) << c.warning << "\n" << zavPrintCapture::Text();
        zavArray<zavStr> list;
        zavPakFile::ScanDirectory(list, "mods/");
        EXPECT_EQ(Names(list), c.listed);
        zavPakFile::Shutdown();
        ASSERT_EQ(unlink((mods + c.link).c_str()), 0);
    }
}

namespace {

// Every open, read, write or creation in a folder (the folder itself or a
// file in it), seen by inotify from the watch's start.
class zavFolderWatch {
public:
    explicit zavFolderWatch(const std::string &folder) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_bOk = m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(),
                                               IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                                   IN_ATTRIB) >= 0;
    }
    ~zavFolderWatch() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool Ok() const { return m_bOk; }
    // What happened since the watch began, as "event name" lines.
    std::string Events() const {
        std::string seen;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(m_fd, buf, sizeof(buf))) > 0;) {
            for (char *p = buf; p < buf + n;) {
                const inotify_event *e = reinterpret_cast<const inotify_event *>(p);
                seen += "mask " + std::to_string(e->mask) + " " + (e->len ? e->name : "(the folder)") + "\n";
                p += sizeof(inotify_event) + e->len;
            }
        }
        return seen;
    }

private:
    int m_fd = -1;
    bool m_bOk = false;
};

}  // namespace

// Links under the game's folders that lead outside them are not followed:
// not by the folder scan, nor the mounting of mods, nor a developer's loose
// file, nor a write (a save through a linked saves/ folder, a temporary file
// left as a link). Each is refused with a warning naming the link, and the
// outside folder (fresh, read by nothing else) sees no open and no change.
// Links that stay inside keep working.
TEST_F(PakFile, LinksLeadingOutsideAreNotFollowed) {
    zavScratchDir outside;
    ASSERT_TRUE(WriteZip(outside / "real.zpf", {{"ext.txt", "outside package"}, {"a.txt", "outside"}}));
    WriteAll(outside / "secret.txt", "outside secret");
    WriteAll(outside / "victim.cfg", "untouched");
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"a.txt", "alpha"}, {"secret.txt", "packaged"}}));
    WriteAll(dir / "real.txt", "inside loose");
    std::filesystem::create_directories(dir / "mods");
    const std::string up = "../../" + std::filesystem::path(outside.Path()).filename().string();
    ASSERT_EQ(symlink((up + "/real.zpf").c_str(), (dir / "mods/ext.zpf").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "mods/out").c_str()), 0);
    ASSERT_EQ(symlink(("../" + std::filesystem::path(outside.Path()).filename().string() + "/secret.txt").c_str(),
                      (dir / "secret.txt").c_str()),
              0);
    ASSERT_EQ(symlink("real.txt", (dir / "alias.txt").c_str()), 0);  // stays inside
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "saves").c_str()), 0);
    ASSERT_EQ(symlink((outside / "victim.cfg").c_str(), (dir / "own.cfg.tmp").c_str()), 0);
    zavFolderWatch watch(outside.Path());
    ASSERT_TRUE(watch.Ok());

    Cvar_Set("developer", 1);
    zavPrintCapture prints;
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    EXPECT_EQ(zavPakFile::NumPackages(), 1);
    EXPECT_EQ(Open("ext.txt"), "<missing>");
    EXPECT_EQ(Open("a.txt"), "alpha");
    EXPECT_EQ(Open("secret.txt"), "packaged");  // the loose link is passed over for the package's copy
    EXPECT_EQ(Open("alias.txt"), "inside loose");
    EXPECT_TRUE(zavPakFile::FileExists("alias.txt"));
    zavArray<zavStr> listed;
    zavPakFile::ScanDirectory(listed, "mods/");
    EXPECT_EQ(Names(listed), std::vector<std::string>{"mods/ext.zpf"});
    zavLumpFile save;
    save.Create();
    EXPECT_FALSE(save.WriteFile("saves/save_01.sav"));
    EXPECT_TRUE(zavWriteFile("own.cfg", "test", "written", 7));
    EXPECT_EQ(ReadAll(dir / "own.cfg"), "written");

    const std::string out = " leads out of the game's folders";
    for (const std::string &warning : {
             "zavPakFile::LoadPaks: refusing mods/ext.zpf: the link mods/ext.zpf" + out,
             "zavPakFile::ScanDirectory: refusing mods/out/: the link mods/out" + out,
             "zavPakFile::ReadLooseFile: refusing secret.txt: the link secret.txt" + out,
             "zavLumpFile::WriteFile: refusing saves/save_01.sav: the link saves" + out,
         }) {
        EXPECT_TRUE(prints.Contains(warning)) << warning << "\n" << zavPrintCapture::Text();
    }
    EXPECT_EQ(watch.Events(), "");
    EXPECT_EQ(ReadAll(outside / "victim.cfg"), "untouched");
    EXPECT_EQ(ReadAll(outside / "secret.txt"), "outside secret");
    EXPECT_FALSE(std::filesystem::exists(outside / "save_01.sav"));
}

// Removing a file takes the name itself, checked as every name is: a link
// there goes, never what it leads to; a folder stays; a name leading out, or
// through a link that does, is refused. A name with nothing there is no failure.
TEST_F(PakFile, RemovingAFileTakesTheNameNeverWhatItLeadsTo) {
    zavScratchDir outside;
    WriteAll(outside / "victim.cfg", "untouched");
    WriteAll(dir / "plain.txt", "plain");
    WriteAll(dir / "real.cfg", "kept");
    ASSERT_EQ(symlink("real.cfg", (dir / "link.cfg").c_str()), 0);
    ASSERT_EQ(symlink((outside / "victim.cfg").c_str(), (dir / "outlink.cfg").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "out").c_str()), 0);
    std::filesystem::create_directories(dir / "folder");
    zavPrintCapture prints;

    EXPECT_TRUE(zavRemoveFile("plain.txt", "test"));
    EXPECT_FALSE(std::filesystem::exists(dir / "plain.txt"));
    EXPECT_TRUE(zavRemoveFile("plain.txt", "test")) << "nothing there is a failure";
    EXPECT_TRUE(zavRemoveFile("link.cfg", "test"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "link.cfg")));
    EXPECT_EQ(ReadAll(dir / "real.cfg"), "kept");
    EXPECT_FALSE(zavRemoveFile("folder", "test"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_FALSE(zavRemoveFile("outlink.cfg", "test"));
    EXPECT_FALSE(zavRemoveFile("out/victim.cfg", "test"));
    EXPECT_FALSE(zavRemoveFile("../victim.cfg", "test"));
    EXPECT_EQ(ReadAll(outside / "victim.cfg"), "untouched");

    const std::string out = " leads out of the game's folders";
    for (const std::string &warning : {
             "Couldn't remove " + dir / "folder" + ": Is a directory",
             "test: refusing outlink.cfg: the link outlink.cfg" + out,
             "test: refusing out/victim.cfg: the link out" + out,
             "test: refusing ../victim.cfg: the name" + out,
         }) {
        EXPECT_TRUE(prints.Contains(warning)) << warning << "\n" << zavPrintCapture::Text();
    }
    EXPECT_FALSE(prints.Contains("plain.txt")) << zavPrintCapture::Text();
}

// A link to the root under mods/ is not listed: the scan would otherwise walk
// the whole file system (and every process's folders under /proc).
TEST_F(PakFile, ALinkToTheRootIsNotScanned) {
    ASSERT_TRUE(WriteZip(dir / "mods/a.zpf", {{"a.txt", "a"}}));
    ASSERT_EQ(symlink("/", (dir / "mods/root").c_str()), 0);
    zavPrintCapture prints;
    zavArray<zavStr> listed;
    zavPakFile::ScanDirectory(listed, "mods/");
    EXPECT_EQ(Names(listed), std::vector<std::string>{"mods/a.zpf"});
    EXPECT_TRUE(prints.Contains(
        "zavPakFile::ScanDirectory: refusing mods/root/: the link mods/root leads out of the game's folders"))
        << zavPrintCapture::Text();
    zavPakFile::LoadPaks();
    EXPECT_EQ(zavPakFile::NumPackages(), 1);
}

// With no base path a name would be joined onto the root: the resolver
// refuses every name instead, naming why.
TEST_F(PakFile, TheResolverRefusesEveryNameWithoutABasePath) {
    Cvar_Set("zf_basepath", "");
    for (const char *name : {"config.cfg", "saves/save_01.sav", "", "game.zpf"}) {
        SCOPED_TRACE(name);
        zavPrintCapture prints;
        zavStr path("unchanged");
        EXPECT_FALSE(zavResolveName(name, "resolver", &path));
        EXPECT_EQ(std::string(path.c_str()), "unchanged");
        EXPECT_TRUE(prints.Contains(std::string("resolver: refusing ") + name + ": there is no base path"))
            << zavPrintCapture::Text();
    }
}
