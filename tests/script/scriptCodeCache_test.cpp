// The game's own core scripts kept compiled across starts: used for the exact
// text alone, read from the base path alone (never from a package), never a
// mod's text; any file that does not hold them (stale, corrupt, truncated,
// too large, refused by the library) is passed over with a warning naming
// it, the scripts are compiled and the file is written again. Only a file
// this install sealed with its own secret reaches the script library's
// reader, and a file the reader stopped the game on is read once: forgeries,
// a secret that cannot be used and the marker a crash leaves are each a
// warning, a compile, and kept code again at the start after.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/sha256.h"
#include "script/scriptCodeCache.h"
#include "scriptFixtures.h"
#include "support/folderWatch.h"
#include "support/scratchBasePath.h"

namespace keptCoreTest {

int s_builds = 0;
void CountBuild() { s_builds++; }

const char *MAIN =
    "int started = 0;\nenum Level { LOW = 3, HIGH = 7 }\nint Twice(int v) { return v * 2; }\n"
    "void main(void) { started = Twice(HIGH) + LOW; }\n";
const int STARTED = 17;
// The file's layout: magic, key, code length, code, seal.
const size_t HEADER = 8 + 32 + 4;
const size_t SEAL = 32;
const char *NOT_SEALED = "it was not sealed by this install (made elsewhere, changed or corrupt)";

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The last SEAL bytes made the seal of everything before them.
void Reseal(std::vector<uint8_t> &bytes, const zavSha256::digest_t &seal) {
    std::copy(seal.begin(), seal.end(), bytes.end() - SEAL);
}
zavSha256::digest_t HmacOf(const std::vector<uint8_t> &key, const std::vector<uint8_t> &bytes, size_t from = 0) {
    return zavSha256::Hmac(key.data(), key.size(), bytes.data() + from, bytes.size() - SEAL - from);
}

class KeptCoreScripts : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_FALSE(m_base.dir.empty());
        m_file = m_base.dir + "/" + zavScriptCodeCache::FILE_NAME;
        m_secret = m_base.dir + "/" + zavScriptCodeCache::SECRET_NAME;
        m_marker = m_base.dir + "/" + zavScriptCodeCache::READING_NAME;
        zavScriptManager::SetBuildHook(CountBuild);
    }
    void TearDown() override {
        zavScriptManager::SetBuildHook(nullptr);
        zavScriptCodeCache::SetBuildStamp(nullptr, nullptr);
        ScriptTest::TearDown();
    }
    // A start of the scripts after a shut-down; the builds it ran. The core
    // must be up, main must have run, and no marker of a read may be left.
    int Start() {
        scriptManager.Shutdown();
        rec.warnings.clear();
        rec.prints.clear();
        const int before = s_builds;
        EXPECT_EQ(Init(), "<no fatal error>");
        EXPECT_NE(scriptManager.CoreModule(), nullptr);
        if (scriptManager.CoreModule() != nullptr) {
            EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "started"), STARTED);
        }
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_marker)))
            << "the marker of a read was left after a start";
        return s_builds - before;
    }
    std::string Warnings() const { return Joined(rec.warnings); }
    std::string Prints() const { return Joined(rec.prints); }
    static std::string Joined(const std::vector<std::string> &lines) {
        std::string all;
        for (const std::string &w : lines) {
            all += w;
        }
        return all;
    }
    bool Warned(const std::string &why) const {
        return Warnings().find("Kept scripts " + m_file + " passed over, the scripts are compiled: " + why) !=
               std::string::npos;
    }
    // The seal this install puts on what it keeps: HMAC-SHA256 keyed with
    // the secret's bytes followed by its file's inode and device (64 bits
    // each, in the machine's order).
    std::vector<uint8_t> SealKey() const {
        std::vector<uint8_t> key = ReadBytes(m_secret);
        struct stat st {};
        EXPECT_EQ(stat(m_secret.c_str(), &st), 0);
        const uint64_t identity[2] = {static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev)};
        const auto *p = reinterpret_cast<const uint8_t *>(identity);
        key.insert(key.end(), p, p + sizeof(identity));
        return key;
    }

    zavScratchBasePath m_base{"zavkept"};
    std::string m_file, m_secret, m_marker;
};

TEST_F(KeptCoreScripts, KeptForTheExactTextAndUsedOnTheNextStart) {
    MountOwn({{"scripts/main.txt", MAIN}});
    EXPECT_EQ(Start(), 1);
    EXPECT_NE(Prints().find("Core scripts: compiled (kept in " + m_file + ")\n"), std::string::npos) << Prints();
    ASSERT_TRUE(std::filesystem::exists(m_file)) << "the build was not kept";
    const std::vector<uint8_t> kept = ReadBytes(m_file);
    // The secret: random bytes the owner alone may read.
    const std::vector<uint8_t> secret = ReadBytes(m_secret);
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_NE(secret, std::vector<uint8_t>(32, 0));
    struct stat st {};
    ASSERT_EQ(lstat(m_secret.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The marker stands while the code is read, and goes.
    zavTest::FolderWatch watch;
    ASSERT_TRUE(watch.Add(m_base.dir + "/cache", {}));
    EXPECT_EQ(Start(), 0) << Warnings();
    EXPECT_EQ(Warnings(), "");
    EXPECT_NE(Prints().find("Core scripts: loaded the kept code from " + m_file + "\n"), std::string::npos) << Prints();
    std::vector<std::string> marker;
    for (const std::string &event : watch.Seen()) {
        // Opens left out: fanotify's name for the temporary file is the marker's, once renamed.
        if (event.find(": corescripts.reading ") != std::string::npos && event.find(" opened") == std::string::npos) {
            marker.push_back(event);
        }
    }
    const std::string cache = m_base.dir + "/cache: corescripts.reading";
    EXPECT_EQ(marker, (std::vector<std::string>{cache + " written", cache + " removed"}));
    EXPECT_EQ(Prints().find("Core scripts: compiled"), std::string::npos) << Prints();
    EXPECT_EQ(ReadBytes(m_file), kept) << "a start from kept code wrote it again";
    EXPECT_EQ(ReadBytes(m_secret), secret) << "the secret was made again";

    // One character more is other text: compiled, and kept in its place.
    MountOwn({{"scripts/main.txt", std::string(MAIN) + " "}});
    EXPECT_EQ(Start(), 1);
    EXPECT_TRUE(Warned("it was built from other scripts")) << Warnings();
    EXPECT_EQ(Start(), 0) << Warnings();
}

// What the key holds besides the text: the program's build and the script
// library's version. Another of either passes the kept file over, each time.
TEST_F(KeptCoreScripts, KeptCodeOfAnotherBuildOrScriptLibraryIsPassedOver) {
    MountOwn({{"scripts/main.txt", MAIN}});
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Start(), 0);
    const struct {
        const char *what;
        const char *program;
        const char *library;
    } cases[] = {
        {"another build of the game", "id 0123456789abcdef", nullptr},
        {"another version of the script library", nullptr, "2.99.0 2.99.0 WIP"},
        {"both", "id 0123456789abcdef", "2.99.0 2.99.0 WIP"},
        {"this build and library again", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        zavScriptCodeCache::SetBuildStamp(c.program, c.library);
        EXPECT_EQ(Start(), 1) << c.what;
        EXPECT_TRUE(Warned("it was built from other scripts or by another build of the game"))
            << c.what << ": " << Warnings();
        EXPECT_EQ(Start(), 0) << c.what << ": " << Warnings();
    }
}

TEST_F(KeptCoreScripts, AFileThatDoesNotHoldTheScriptsIsPassedOverAndWrittenAgain) {
    MountOwn({{"scripts/main.txt", MAIN}});
    EXPECT_EQ(Start(), 1);
    const std::vector<uint8_t> good = ReadBytes(m_file);
    ASSERT_GT(good.size(), HEADER + SEAL);
    // The seals made below are this install's only if the game's own is.
    const zavSha256::digest_t own = HmacOf(SealKey(), good);
    ASSERT_TRUE(std::equal(own.begin(), own.end(), good.end() - SEAL)) << "the test's seal key is not the game's";
    // A byte of the code changed, as a forger would to make the reader fail.
    const auto changed = [&] {
        std::vector<uint8_t> b = good;
        b[HEADER + (b.size() - HEADER - SEAL) / 2] ^= 0x40;
        return b;
    };
    struct Case {
        const char *what;
        std::function<std::vector<uint8_t>()> make;
        const char *why;
    };
    const Case cases[] = {
        {"a byte of the code changed", changed, NOT_SEALED},
        {"the seal changed",
         [&] {
             std::vector<uint8_t> b = good;
             b.back() ^= 1;
             return b;
         },
         NOT_SEALED},
        {"a code byte changed, sealed as before: SHA-256 of all before the seal",
         [&] {
             std::vector<uint8_t> b = changed();
             Reseal(b, zavSha256::Of(b.data(), b.size() - SEAL));
             return b;
         },
         NOT_SEALED},
        {"a code byte changed, sealed with a plain SHA-256 of the code",
         [&] {
             std::vector<uint8_t> b = changed();
             Reseal(b, zavSha256::Of(b.data() + HEADER, b.size() - HEADER - SEAL));
             return b;
         },
         NOT_SEALED},
        {"a code byte changed, sealed with the secret file's bytes alone",
         [&] {
             std::vector<uint8_t> b = changed();
             Reseal(b, HmacOf(ReadBytes(m_secret), b));
             return b;
         },
         NOT_SEALED},
        {"a code byte changed, sealed under another secret",
         [&] {
             std::vector<uint8_t> b = changed();
             std::vector<uint8_t> other = SealKey();
             other[0] ^= 1;
             Reseal(b, HmacOf(other, b));
             return b;
         },
         NOT_SEALED},
        {"sealed by this install over the code alone",
         [&] {
             std::vector<uint8_t> b = changed();
             Reseal(b, HmacOf(SealKey(), b, HEADER));
             return b;
         },
         NOT_SEALED},
        {"truncated", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 7); }, "it is truncated or padded"},
        {"cut inside the header", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 20); },
         "it is not a file of kept scripts"},
        {"empty", [] { return std::vector<uint8_t>(); }, "it is not a file of kept scripts"},
        {"too large", [] { return std::vector<uint8_t>(zavScriptCodeCache::MAX_BYTES + 1, 0); }, "it is too large"},
        // Past the seal only through this install's own secret: the library
        // itself refuses, and says why.
        {"sealed by this install, code the library refuses",
         [&] {
             std::vector<uint8_t> b = good;
             for (size_t i = HEADER; i < b.size() - SEAL; i++) {
                 b[i] = static_cast<uint8_t>(0xA5 ^ i);
             }
             Reseal(b, HmacOf(SealKey(), b));
             return b;
         },
         ""},
    };
    for (const Case &c : cases) {
        WriteBytes(m_file, c.make());
        EXPECT_EQ(Start(), 1) << c.what;
        EXPECT_TRUE(Warned(c.why)) << c.what << ": " << Warnings();
        if (c.why[0] == '\0') {
            EXPECT_FALSE(Warned(NOT_SEALED)) << c.what << ": " << Warnings();
        }
        EXPECT_EQ(ReadBytes(m_file), good) << c.what << ": not written again";
        EXPECT_EQ(Start(), 0) << c.what << ": " << Warnings();
    }
}

// Kept files made by another install: on their own, and with that install's
// secret copied in beside them, as a mod's readme could have the player do.
TEST_F(KeptCoreScripts, AFileFromAnotherInstallIsPassedOver) {
    MountOwn({{"scripts/main.txt", MAIN}});
    std::vector<uint8_t> theirs, theirSecret;
    // Their secret stays open to the test's end: its file number is not free
    // to be given to the copy, which would then pass for theirs.
    int theirSecretFile = -1;
    {
        zavScratchBasePath other("zavkeptother");
        ASSERT_FALSE(other.dir.empty());
        EXPECT_EQ(Start(), 1);
        theirs = ReadBytes(other.dir + "/" + zavScriptCodeCache::FILE_NAME);
        theirSecret = ReadBytes(other.dir + "/" + zavScriptCodeCache::SECRET_NAME);
        theirSecretFile = open((other.dir + "/" + zavScriptCodeCache::SECRET_NAME).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(theirSecretFile, 0);
        ASSERT_GT(theirs.size(), HEADER + SEAL);
        ASSERT_EQ(theirSecret.size(), 32u);
    }
    EXPECT_EQ(Start(), 1);
    const std::vector<uint8_t> ours = ReadBytes(m_file);
    EXPECT_NE(ours, theirs) << "two installs sealed alike";
    const struct {
        const char *what;
        bool withSecret;
    } cases[] = {{"their kept file", false}, {"their kept file and their secret", true}};
    for (const auto &c : cases) {
        WriteBytes(m_file, theirs);
        if (c.withSecret) {
            std::filesystem::remove(m_secret);
            WriteBytes(m_secret, theirSecret);
        }
        EXPECT_EQ(Start(), 1) << c.what;
        EXPECT_TRUE(Warned(NOT_SEALED)) << c.what << ": " << Warnings();
        EXPECT_NE(ReadBytes(m_file), theirs) << c.what << ": not written again";
        EXPECT_EQ(Start(), 0) << c.what << ": " << Warnings();
        EXPECT_EQ(Warnings(), "") << c.what;
    }
    close(theirSecretFile);
}

// A secret that cannot be used makes a new one where the writer may write
// (and the kept file is then passed over once); where it may not (a link, a
// folder), nothing is kept and every start compiles, with a warning naming it.
TEST_F(KeptCoreScripts, ASecretThatCannotBeUsedIsMadeAnewOrNothingIsKept) {
    MountOwn({{"scripts/main.txt", MAIN}});
    zavScratchDir outside("zavkeptoutside");
    ASSERT_TRUE(outside.Made());
    const std::string secretName = zavScriptCodeCache::SECRET_NAME;
    const std::string madeAnew = "Kept scripts' secret " + m_secret + " is made anew: ";
    struct Case {
        const char *what;
        std::function<void()> damage;
        std::vector<std::string> warnings;
        bool remade;
    };
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove(m_secret); }, {}, true},
        {"empty", [&] { WriteBytes(m_secret, {}); }, {madeAnew + "it is empty"}, true},
        {"truncated",
         [&] { WriteBytes(m_secret, std::vector<uint8_t>(16, 7)); },
         {madeAnew + "it is too short (16 bytes)"},
         true},
        {"a byte too many",
         [&] { WriteBytes(m_secret, std::vector<uint8_t>(33, 7)); },
         {madeAnew + "it is too large (33 bytes, at most 32)"},
         true},
        {"oversized",
         [&] { WriteBytes(m_secret, std::vector<uint8_t>(64 << 20, 7)); },
         {madeAnew + "it is too large (67108864 bytes, at most 32)"},
         true},
        {"a link inside the game's folders",
         [&] {
             std::filesystem::rename(m_secret, m_base.dir + "/elsewhere.key");
             ASSERT_EQ(symlink("../elsewhere.key", m_secret.c_str()), 0);
         },
         {madeAnew + "it is a link", "zavScriptCodeCache::MakeSecret: refusing " + secretName +
                                         ": it is a link: files are not written through links"},
         false},
        {"a link leading out",
         [&] {
             WriteBytes(outside / "secret.key", ReadBytes(m_secret));
             std::filesystem::remove(m_secret);
             ASSERT_EQ(symlink((outside / "secret.key").c_str(), m_secret.c_str()), 0);
         },
         {"zavScriptCodeCache::Secret: refusing " + secretName + ": the link " + secretName +
          " leads out of the game's folders"},
         false},
        {"a folder",
         [&] {
             std::filesystem::remove(m_secret);
             std::filesystem::create_directories(m_secret + "/inside");
         },
         {madeAnew + "it is a folder", "Couldn't write " + m_secret + ": Is a directory"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_secret);
        Start();
        ASSERT_EQ(Start(), 0) << Warnings();
        const std::vector<uint8_t> secret = ReadBytes(m_secret);
        c.damage();
        const std::vector<uint8_t> outsideBytes = ReadBytes(outside / "secret.key");
        EXPECT_EQ(Start(), 1);
        for (const std::string &w : c.warnings) {
            EXPECT_NE(Warnings().find(w), std::string::npos) << w << "\n" << Warnings();
        }
        if (c.remade) {
            EXPECT_TRUE(Warned(NOT_SEALED)) << Warnings();
            struct stat st {};
            ASSERT_EQ(lstat(m_secret.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(ReadBytes(m_secret).size(), 32u);
            EXPECT_NE(ReadBytes(m_secret), secret);
            EXPECT_EQ(Start(), 0) << Warnings();
            EXPECT_EQ(Warnings(), "");
        } else {
            EXPECT_EQ(Start(), 1) << "kept code was used without a secret";
            EXPECT_EQ(ReadBytes(outside / "secret.key"), outsideBytes) << "written through the link";
        }
    }
}

// The reader stopped the game on the kept file (the marker it leaves): the
// next start passes the file over, compiles and keeps the code again; the
// start after that uses it. A marker without a kept file is taken away.
TEST_F(KeptCoreScripts, AFileTheReaderStoppedTheGameOnIsReadOnce) {
    MountOwn({{"scripts/main.txt", MAIN}});
    EXPECT_EQ(Start(), 1);
    const std::vector<uint8_t> good = ReadBytes(m_file);
    WriteBytes(m_marker, {'x'});
    EXPECT_EQ(Start(), 1);
    EXPECT_TRUE(Warned("the game stopped while it was read at an earlier start")) << Warnings();
    EXPECT_NE(Prints().find("Core scripts: compiled (kept in " + m_file + ")\n"), std::string::npos) << Prints();
    EXPECT_EQ(ReadBytes(m_file), good);
    EXPECT_EQ(Start(), 0) << Warnings();
    EXPECT_EQ(Warnings(), "");

    std::filesystem::remove(m_file);
    WriteBytes(m_marker, {'x'});
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Warnings(), "");
    EXPECT_EQ(Start(), 0) << Warnings();
}

TEST_F(KeptCoreScripts, NeverTakenFromAPackageNorKeptForAModsText) {
    MountOwn({{"scripts/main.txt", MAIN}});
    EXPECT_EQ(Start(), 1);
    const std::vector<uint8_t> good = ReadBytes(m_file);
    std::filesystem::remove(m_file);
    const std::string kept(good.begin(), good.end());

    // The right bytes in the game's package and in a mod's: not read.
    MountOwn({{"scripts/main.txt", MAIN}, {zavScriptCodeCache::FILE_NAME, kept}});
    Mount({{zavScriptCodeCache::FILE_NAME, kept}});
    EXPECT_EQ(Start(), 1) << "kept code was taken from a package";
    EXPECT_EQ(ReadBytes(m_file), good);

    // A mod's core scripts, the same text as the game's kept build: built
    // (apart first, then in the game), and nothing kept for them.
    MountOwn({{"scripts/main.txt", "int started = 0;\nvoid main(void) { started = 1; }\n"}});
    Mount({{"scripts/main.txt", MAIN}});
    std::filesystem::remove(m_file);
    EXPECT_EQ(Start(), 1);
    EXPECT_NE(Prints().find("Core scripts: compiled\n"), std::string::npos) << Prints();
    EXPECT_FALSE(std::filesystem::exists(m_file)) << "a mod's text was kept as code";
    WriteBytes(m_file, good);
    EXPECT_EQ(Start(), 1) << "a mod's text was loaded from kept code";
}

}  // namespace keptCoreTest
