// No command writes through a link: for each name a command writes (the
// screenshot, the bug report, the tools' output, the settings) a link to the
// player's save waits there, or a link to the saves folder on the way; the
// command warns, and the save keeps its bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/binFile.h"
#include "framework/cmd.h"
#include "framework/config.h"
#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/session.h"
#include "framework/zipFixture.h"
#include "game/animation/animation.h"
#include "renderer/fakeRHI.h"
#include "renderer/image.h"
#include "renderer/materialManager.h"
#include "renderer/modelManager.h"
#include "renderer/renderResources.h"
#include "renderer/sprite.h"
#include "support/fakeToolProgress.h"
#include "support/frameworkFakes.h"
#include "support/linkTrap.h"
#include "support/pngBytes.h"
#include "support/scratchDir.h"
#include "tools/objConvert.h"
#include "tools/toolCommands.h"
#include "writers/modelWriter.h"

namespace {

// Runs a table of commands against a scratch folder and checks that links planted there are
// refused. The fixture points the global cvars, session and renderer at that folder and at fakes,
// and undoes this after the test. The test writes small valid inputs once, then for each case
// plants links, runs the command under a print capture, checks the linked data and the warning,
// and removes the links. The cases share one folder, so what a case leaves behind is there for the
// next.
class ScreenHost : public zavFakeSessionHost {
public:
    // Three known bytes stand for a picture, so the last check of the test can tell that this host
    // wrote the file.
    bool WriteScreenPNG(FILE *f) override { return std::fputs("PNG", f) >= 0; }
};

class BugGame : public zavFakeSessionGame {
public:
    void PrintInfo(FILE *f) override { std::fputs("bugitgo 0 0 0\n", f); }
};

// Encodes the smallest animation the test needs: one key with a unit quaternion, copied into the
// base pose. The EXPECTs record a failure but do not stop the function, so bytes are returned
// either way.
std::string AnimationBytes() {
    zavAnimation a;
    EXPECT_TRUE(a.Allocate(1, 1, 0));
    a.Track(0)[0].rotation = zavQuat(0, 0, 0, 1);
    a.basePose[0] = a.Track(0)[0];
    zavArray<uint8_t> bytes;
    EXPECT_TRUE(zavAnimManager::EncodeBinary(&a, 1, bytes));
    return std::string(bytes.begin(), bytes.end());
}

class WriteLinks : public ::testing::Test {
protected:
    void SetUp() override {
        Cvar_Set("zf_basepath", dir.Path().c_str());
        Cvar_Set("developer", 1);
        zavTools_LinkCommands();
        renderResources.Init();
        zavSprite::Init();
        sessionHost.Install(&screen);
        // Taken before Install replaces it, so TearDown can put the same game back.
        m_oldGame = sessionGame.Held();
        sessionGame.Install(&game);
        session.WritePendingScreenShot();  // nothing left over from another test
    }
    // The globals point at members of this fixture, so the fakes must be uninstalled here, before
    // the fixture is destroyed.
    void TearDown() override {
        sessionGame.Install(m_oldGame);
        sessionHost.Install(nullptr);
        zavSprite::Shutdown();
        renderResources.Release();
        zavModelManager::PurgeUnused();
        materialManager.Release();
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
    }

    // Built before SetUp and destroyed after TearDown, so it outlives both the renderer's Init and
    // its Release.
    FakeRHI rhi;
    zavScratchDir dir{"zavlinks"};
    ScreenHost screen;
    BugGame game;
    zavSessionGame *m_oldGame = nullptr;
};

TEST_F(WriteLinks, NoCommandWritesThroughALinkAtItsName) {
    // The inputs the commands read.
    writtenModel_s m;
    // A single node is enough: its index 0 gives the name crate_node00.obj that the exportobj case
    // links.
    m.nodes.resize(1);
    m.nodes[0].objects.push_back({{TriangleSurface("models/t/wood")}});
    WriteAll(dir / "models/crate.bin", WriteModel(m));
    WriteAll(dir / "anims/crate_anim.bin", AnimationBytes());
    WriteAll(dir / "art/a.png", PngBytes(4, 4, {0, 0, 0, 255}));
    // One triangle; OBJ indices count from 1, and the three corners share the one texture
    // coordinate and normal.
    WriteAll(dir / "models/box.obj",
             "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nusemtl wood\n"
             "f 1/1/1 2/1/1 3/1/1\n");
    WriteAll(dir / "models/box.mtl", "newmtl wood\n");
    // The links sprites/art.png and sprites/art_sprite.txt need a real folder to stand in. The
    // folder out is not made, because there the folder itself is the link.
    std::filesystem::create_directories(dir / "sprites");

    zavFakeToolProgress progress;
    // The folder name is part of the text, so a case using this tail must link a folder called
    // out.
    const std::string linkOnTheWay = ": the folder out is a link: files are not written through links";
    const std::string isALink = ": it is a link: files are not written through links";
    // Names are relative to the scratch folder. The warning need only occur somewhere in the
    // captured prints.
    const struct {
        const char *label;
        std::vector<std::string> files;    // links to the save
        std::vector<std::string> folders;  // links to the saves folder
        std::function<void()> run;
        std::string warning;
    } cases[] = {
        {"screenshot",
         {"shot000.png"},
         {},
         [] {
             Cmd_Execute("screenshot");
             // Called inside the case so that its prints fall within the capture.
             session.WritePendingScreenShot();
         },
         "zavSession::ScreenShot: passing over shot000.png" + isALink},
        {"bugit, picture",
         {"rep.png"},
         {},
         [] { Cmd_Execute("bugit rep"); },
         "zavSession::BugReport: refusing rep.png" + isALink},
        {"bugit, text",
         {"rep.txt"},
         {},
         [] { Cmd_Execute("bugit rep"); },
         "zavSession::BugReport: refusing rep.txt" + isALink},
        {"exportobj",
         {"crate_node00.obj"},
         {},
         [] { Cmd_Execute("exportobj models/crate.bin"); },
         "zavObjExport: refusing crate_node00.obj" + isALink},
        {"exportobj, library",
         {"crate.mtl"},
         {},
         [] { Cmd_Execute("exportobj models/crate.bin"); },
         "zavObjExport: refusing crate.mtl" + isALink},
        {"exportanimobj",
         {"crate.obj"},
         {},
         [] { Cmd_Execute("exportanimobj models/crate.bin"); },
         "zavObjExport: refusing crate.obj" + isALink},
        {"makesprite, sheet",
         {"sprites/art.png"},
         {},
         [] { Cmd_Execute("makesprite art sprites/art"); },
         "zavSpriteMake::GenerateSprite: refusing sprites/art.png" + isALink},
        {"makesprite, text",
         {"sprites/art_sprite.txt"},
         {},
         [] { Cmd_Execute("makesprite art sprites/art"); },
         "zavSpriteMake::GenerateSprite: refusing sprites/art_sprite.txt" + isALink},
        {"makesprite into a linked folder",
         {},
         {"out"},
         [] { Cmd_Execute("makesprite art out/art"); },
         "zavSpriteMake::GenerateSprite: refusing out/art.png" + linkOnTheWay},
        {"convertobj",
         {"models/box.bin"},
         {},
         [&progress] { zavObjConverter::Convert("models/box.obj", progress); },
         "zavObjConverter::Convert: refusing models/box.bin" + isALink},
        {"config",
         {"config.cfg"},
         {},
         [] { configFile.Write(); },
         "zavConfigFile::Write: refusing config.cfg" + isALink},
        {"binary file",
         {},
         {"out"},
         [] {
             zavBinFile f;
             // Create is expected to fail here, which skips the write. If it opened the file, the
             // value would land in the linked folder and trap.Untouched() would catch it.
             if (f.Create("out/data.bin")) {
                 f.Write32(1);
             }
         },
         "zavBinFile::Create: refusing out/data.bin" + linkOnTheWay},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        zavLinkTrap trap(dir.Path());
        for (const std::string &name : c.files) {
            trap.LinkFile(name);
        }
        for (const std::string &name : c.folders) {
            trap.LinkFolder(name);
        }
        // A new capture for each case, so a warning printed by an earlier command cannot satisfy
        // this one.
        zavPrintCapture prints;
        c.run();
        // EXPECT rather than ASSERT: after a failure the loop still reaches the removal below, and
        // the later cases still run.
        EXPECT_TRUE(trap.Untouched());
        EXPECT_TRUE(prints.Contains(c.warning)) << prints.Text();
        for (const std::string &name : c.files) {
            // symlink_status looks at the name itself without following it, so even a dangling
            // link at rep.png.tmp would count as a leftover.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / (name + ".tmp"))));
            // Removes the link, not the save it points to. Left in place, crate_node00.obj would
            // still be a link when the next exportobj case runs.
            std::filesystem::remove(dir / name);
        }
        for (const std::string &name : c.folders) {
            std::filesystem::remove(dir / name);
        }
    }
    // The screenshot went to the next free name.
    EXPECT_EQ(ReadAll(dir / "shot001.png"), "PNG");
}

}  // namespace
