// The game's own core scripts kept compiled across starts: used for the exact
// text alone, read from the base path alone (never from a package), never a
// mod's text; any file that does not hold them (stale, corrupt, truncated,
// too large, refused by the library) is passed over with a warning naming
// it, the scripts are compiled and the file is written again.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/sha256.h"
#include "script/scriptCodeCache.h"
#include "scriptFixtures.h"
#include "support/scratchBasePath.h"

namespace keptCoreTest {

int s_builds = 0;
void CountBuild() { s_builds++; }

const char *MAIN =
    "int started = 0;\nenum Level { LOW = 3, HIGH = 7 }\nint Twice(int v) { return v * 2; }\n"
    "void main(void) { started = Twice(HIGH) + LOW; }\n";
const int STARTED = 17;

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The file's digest over everything before it, made right again after a change.
void Reseal(std::vector<uint8_t> &bytes) {
    const zavSha256::digest_t sum = zavSha256::Of(bytes.data(), bytes.size() - 32);
    std::copy(sum.begin(), sum.end(), bytes.end() - 32);
}

class KeptCoreScripts : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_FALSE(m_base.dir.empty());
        m_file = m_base.dir + "/" + zavScriptCodeCache::FILE_NAME;
        zavScriptManager::SetBuildHook(CountBuild);
    }
    void TearDown() override {
        zavScriptManager::SetBuildHook(nullptr);
        ScriptTest::TearDown();
    }
    // A start of the scripts after a shut-down; the builds it ran. The core
    // must be up and main must have run.
    int Start() {
        scriptManager.Shutdown();
        rec.warnings.clear();
        const int before = s_builds;
        EXPECT_EQ(Init(), "<no fatal error>");
        EXPECT_NE(scriptManager.CoreModule(), nullptr);
        if (scriptManager.CoreModule() != nullptr) {
            EXPECT_EQ(Global<int>(scriptManager.CoreModule(), "started"), STARTED);
        }
        return s_builds - before;
    }
    std::string Warnings() const {
        std::string all;
        for (const std::string &w : rec.warnings) {
            all += w;
        }
        return all;
    }

    zavScratchBasePath m_base{"zavkept"};
    std::string m_file;
};

TEST_F(KeptCoreScripts, KeptForTheExactTextAndUsedOnTheNextStart) {
    MountOwn({{"scripts/main.txt", MAIN}});
    EXPECT_EQ(Start(), 1);
    ASSERT_TRUE(std::filesystem::exists(m_file)) << "the build was not kept";
    const std::vector<uint8_t> kept = ReadBytes(m_file);
    EXPECT_EQ(Start(), 0) << Warnings();
    EXPECT_EQ(Warnings(), "");
    EXPECT_EQ(ReadBytes(m_file), kept) << "a start from kept code wrote it again";

    // One character more is other text: compiled, and kept in its place.
    MountOwn({{"scripts/main.txt", std::string(MAIN) + " "}});
    EXPECT_EQ(Start(), 1);
    EXPECT_NE(Warnings().find("Kept scripts " + m_file +
                              " passed over, the scripts are compiled: it was built from "
                              "other scripts"),
              std::string::npos)
        << Warnings();
    EXPECT_EQ(Start(), 0) << Warnings();
}

TEST_F(KeptCoreScripts, AFileThatDoesNotHoldTheScriptsIsPassedOverAndWrittenAgain) {
    MountOwn({{"scripts/main.txt", MAIN}});
    EXPECT_EQ(Start(), 1);
    const std::vector<uint8_t> good = ReadBytes(m_file);
    ASSERT_GT(good.size(), 8u + 32u + 4u + 32u);
    struct Case {
        const char *what;
        std::function<std::vector<uint8_t>()> make;
        const char *why;
    };
    const Case cases[] = {
        {"stale: another key, sealed",
         [&] {
             std::vector<uint8_t> b = good;
             b[8] ^= 1;
             Reseal(b);
             return b;
         },
         "it was built from other scripts or by another build of the game"},
        {"a byte of the code changed",
         [&] {
             std::vector<uint8_t> b = good;
             b[b.size() / 2] ^= 0x40;
             return b;
         },
         "it is corrupt"},
        {"truncated", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 7); }, "it is truncated or padded"},
        {"cut inside the header", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 20); },
         "it is not a file of kept scripts"},
        {"empty", [] { return std::vector<uint8_t>(); }, "it is not a file of kept scripts"},
        {"too large", [] { return std::vector<uint8_t>(zavScriptCodeCache::MAX_BYTES + 1, 0); }, "it is too large"},
        {"sealed code the library refuses",
         [&] {
             std::vector<uint8_t> b = good;
             for (size_t i = 8 + 32 + 4; i < b.size() - 32; i++) {
                 b[i] = static_cast<uint8_t>(0xA5 ^ i);
             }
             Reseal(b);
             return b;
         },
         ""},
    };
    for (const Case &c : cases) {
        WriteBytes(m_file, c.make());
        EXPECT_EQ(Start(), 1) << c.what;
        EXPECT_NE(Warnings().find("Kept scripts " + m_file + " passed over, the scripts are compiled: " + c.why),
                  std::string::npos)
            << c.what << ": " << Warnings();
        EXPECT_EQ(ReadBytes(m_file), good) << c.what << ": not written again";
        EXPECT_EQ(Start(), 0) << c.what << ": " << Warnings();
    }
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
    EXPECT_FALSE(std::filesystem::exists(m_file)) << "a mod's text was kept as code";
    WriteBytes(m_file, good);
    EXPECT_EQ(Start(), 1) << "a mod's text was loaded from kept code";
}

}  // namespace keptCoreTest
