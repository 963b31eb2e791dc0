// The game's one list of run-time classes, against what the source and the
// demo package say: every class the engine's sources declare is registered
// once the list ran, every classname the package's definitions use makes an
// actor, and no source of the engine registers a class before main.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "framework/object.h"
#include "game/actors/actor.h"
#include "game/gameClasses.h"
#include "support/textFile.h"

namespace {

struct SourceLine {
    std::string file;  // relative to the source tree
    int line;
    std::string text;
};

// The lines of code (not comments) of the engine's sources under src/.
std::vector<SourceLine> CodeLines() {
    std::vector<SourceLine> out;
    const std::filesystem::path root(ZAV_SOURCE_DIR);
    for (const auto &f : std::filesystem::recursive_directory_iterator(root / "src")) {
        const std::string ext = f.path().extension().string();
        if (!f.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
            continue;
        }
        const std::string rel = std::filesystem::relative(f.path(), root).string();
        int number = 0;
        for (const std::string &text : Lines(ReadAll(f.path().string()))) {
            number++;
            const size_t first = text.find_first_not_of(" \t");
            if (first != std::string::npos && text.compare(first, 2, "//") != 0) {
                out.push_back({rel, number, text});
            }
        }
    }
    return out;
}

TEST(GameClasses, EveryClassTheSourcesDeclareIsRegisteredByTheList) {
    Game_RegisterClasses();
    const std::regex prototype(R"(ZAV_CLASS_PROTOTYPE\((zav\w+)\))");
    std::set<std::string> declared;
    for (const SourceLine &l : CodeLines()) {
        std::smatch m;
        if (l.text.find("ZAV_CLASS_PROTOTYPE") != std::string::npos && std::regex_search(l.text, m, prototype)) {
            declared.insert(m[1]);
        }
    }
    // The actors, effects, trails, render models, menu pages and widgets.
    ASSERT_GE(declared.size(), 50u) << "the sources' class declarations were not found";
    for (const std::string &name : declared) {
        EXPECT_NE(zavRTTI::Get(name.c_str()), nullptr)
            << name << " is declared but the game's list does not register it";
    }
}

TEST(GameClasses, NoSourceRegistersAClassBeforeMain) {
    // The root's own record, in the run-time classes' file, is the one exception.
    const std::regex linked(R"(ZAV_CLASS_DECLARATION\(|ZAV_ABSTRACT_DECLARATION\(|zavRTTILink\b)");
    int found = 0;
    for (const SourceLine &l : CodeLines()) {
        if (l.file == "src/framework/object.h" || l.file == "src/framework/object.cpp") {
            continue;
        }
        const bool named =
            l.text.find("DECLARATION") != std::string::npos || l.text.find("zavRTTILink") != std::string::npos;
        if (named && std::regex_search(l.text, linked)) {
            ADD_FAILURE() << l.file << ":" << l.line << " registers a class before main: " << l.text;
            found++;
        }
    }
    EXPECT_EQ(found, 0);
}

TEST(GameClasses, EveryClassnameOfTheDemoDefinitionsMakesAnActor) {
    Game_RegisterClasses();
    const std::regex classname(R"re(^\s*classname\s+"([^"]*)")re");
    std::set<std::string> names;
    const std::filesystem::path defs = std::filesystem::path(ZAV_SOURCE_DIR) / "tools/mkpak/pak/defs";
    for (const auto &f : std::filesystem::recursive_directory_iterator(defs)) {
        if (!f.is_regular_file()) {
            continue;
        }
        for (const std::string &text : Lines(ReadAll(f.path().string()))) {
            std::smatch m;
            if (std::regex_search(text, m, classname)) {
                names.insert(m[1]);
            }
        }
    }
    // The pawn, the enemies, the pickups and plain actors at least.
    ASSERT_GE(names.size(), 5u) << "no classname found under " << defs;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        zavObject *made = zavRTTI::CreateObject(name.c_str());
        ASSERT_NE(made, nullptr) << "the definitions' class is not registered";
        EXPECT_TRUE(made->InstanceOf(&zavActor::Type));
        delete made;
    }
}

}  // namespace
