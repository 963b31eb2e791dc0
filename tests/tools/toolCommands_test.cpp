// The developer tools' console commands: registered one after another in
// their fixed order, each answering a wrong argument count with its usage line,
// and each that does nothing saying why, naming the file it looked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/zipFixture.h"
#include "renderer/fakeRHI.h"
#include "renderer/modelManager.h"
#include "tools/toolCommands.h"
#include "writers/modelWriter.h"

namespace {

// Finds the first of the five and then walks the list by Next, so a command registered between two
// of them fails the test just as a wrong order does. Linking must come first, or the search finds
// nothing.
TEST(ToolCommands, TheFiveFollowEachOtherInTheCommandList) {
    zavTools_LinkCommands();
    const char *const order[] = {"convertobj", "exportobj", "exportanimobj", "makesprite", "buildvis"};
    const zavCmd *first = nullptr;
    for (const zavCmd *c = Cmd_First(); c != nullptr; c = c->Next()) {
        if (std::strcmp(c->GetName(), order[0]) == 0) {
            first = c;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    const zavCmd *c = first;
    for (const char *name : order) {
        // Stops here when the list ends early, because the lines below read through the pointer.
        ASSERT_NE(c, nullptr) << name;
        EXPECT_STREQ(c->GetName(), name);
        EXPECT_NE(c->GetHandler(), nullptr) << name;
        EXPECT_FALSE(c->IsAllocated()) << name;
        c = c->Next();
    }
}

// Paths are relative to dir and sorted, since the directory iterator promises no order. Folders
// are left out, so an empty folder made by a command would not show.
std::vector<std::string> FilesUnder(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) {
            names.push_back(std::filesystem::relative(e.path(), dir).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The smallest model the commands can use: one node with one object of one surface.
std::string OneTriangleModel() {
    writtenModel_s m;
    m.nodes.resize(1);
    m.nodes[0].objects.push_back({{TriangleSurface("models/t/wood")}});
    return WriteModel(m);
}

// What a modder meets: a name typed wrong, a loose file without developer
// mode, a model whose animation file is named otherwise, a folder without
// pictures. Each writes nothing and says why in one line naming the file and
// where it was looked for.
TEST(ToolCommands, EachCommandThatDoesNothingSaysWhyNamingTheFile) {
    zavTools_LinkCommands();
    FakeRHI rhi;  // the model loader makes its buffers here
    const std::string model = OneTriangleModel();
    // The length is given because the bytes include zeros; built from the plain literal, the
    // string would end after its first byte.
    const std::string noAnimations("\1\0\0\0\0\0\0\0", 8);
    // Two endings for the same failure: this one is expected with developer 0, where loose files
    // are not read, the next one with developer 1, where both places were searched.
    const char *const notInPackages =
        " was not found in the packages (loose files under the base path are read only "
        "with developer 1)\n";
    const char *const notAnywhere = " was not found in the packages or under the base path\n";
    // Each case writes its files into a fresh folder, sets developer, runs the line and looks for
    // the reason in what was printed.
    const struct {
        int developer;
        std::vector<std::pair<std::string, std::string>> files;
        const char *line;
        std::string reason;
    } cases[] = {
        {0,
         {},
         "convertobj models/none.obj",
         std::string("convertobj: nothing written: the OBJ models/none.obj") + notInPackages},
        {0,
         {{"models/loose.obj", "v 0 0 0\n"}},
         "convertobj models/loose.obj",
         "convertobj: nothing written: the OBJ models/loose.obj is a loose file under the base path, read only with "
         "developer 1\n"},
        {1,
         {},
         "convertobj models/none.obj",
         std::string("convertobj: nothing written: the OBJ models/none.obj") + notAnywhere},
        {1,
         {},
         "exportobj models/none.bin",
         std::string("exportobj: nothing written: the model models/none.bin") + notAnywhere},
        {1,
         {{"models/junk.bin", "no model"}},
         "exportobj models/junk.bin",
         "exportobj: nothing written: the model models/junk.bin could not be used\n"},
        {1, {}, "exportobj ../outside.bin", "exportobj: nothing written: the model ../outside.bin was refused\n"},
        {0,
         {},
         "exportanimobj models/gone.bin",
         std::string("exportanimobj: nothing written: the model models/gone.bin") + notInPackages},
        // The demo's naming: the grunt's animation is anims/grunt.bin.
        {1,
         {{"models/actors/grunt.bin", model}, {"anims/grunt.bin", noAnimations}},
         "exportanimobj models/actors/grunt.bin",
         std::string("exportanimobj: nothing written: the animation anims/grunt_anim.bin") + notAnywhere},
        {1,
         {{"models/empty.bin", model}, {"anims/empty_anim.bin", noAnimations}},
         "exportanimobj models/empty.bin",
         "exportanimobj: nothing written: the animation anims/empty_anim.bin holds no animation\n"},
        {0, {}, "makesprite", "makesprite <folder> <name> [width] [height]\n"},
        {0,
         {{"art/a.png", "loose, so not listed"}},
         "makesprite art sprites/art",
         "makesprite: nothing written: no TGA or PNG image under art/ in the packages (loose files are read only with "
         "developer 1)\n"},
        {1,
         {{"bad/a.png", "not a picture"}},
         "makesprite bad sprites/bad",
         "makesprite: nothing written: none of the 1 images under bad/ could be read\n"},
        {0,
         {},
         "buildvis maps/none.map",
         "buildvis: nothing written: the map maps/none.map was not found under the base path (it is read as a loose "
         "file, never from the packages)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // A new folder for each case, so that files from the one before can neither be found nor
        // counted.
        zavScratchDir dir;
        Cvar_Set("zf_basepath", dir.Path().c_str());
        Cvar_Set("developer", c.developer);
        std::vector<std::string> before;
        for (const auto &file : c.files) {
            WriteAll(dir / file.first, file.second);
            // Notes what the case itself put there. After the command the folder must hold exactly
            // these names, which shows that nothing was written, not even under an unexpected
            // name.
            before.push_back(std::filesystem::path(file.first).string());
        }
        std::sort(before.begin(), before.end());
        zavPrintCapture prints;
        Cmd_Execute(c.line);
        EXPECT_NE(prints.Text().find(c.reason), std::string::npos) << prints.Text();
        EXPECT_EQ(FilesUnder(dir.Path()), before);
        // Drops the loaded models while the fake render interface still exists, and keeps a model
        // of one case from answering for a file in the next.
        zavModelManager::PurgeUnused();
    }
    // The cvars are global and the last scratch folder is gone by now.
    Cvar_Set("developer", 0);
    Cvar_Set("zf_basepath", "");
}

}  // namespace
