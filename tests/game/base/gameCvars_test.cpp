// The gameplay console variables and commands: what is registered, once
// each, the variables as the console reference documents them and the
// commands in the console's order. What the commands do is in
// gameCommands_test.cpp.
#include "game/base/gameCvars.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "game/base/translation.h"
#include "game/flow/gameCommands.h"
#include "game/sound/soundShaderPlay.h"
#include "support/textFile.h"

namespace {

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Registration

// A variable as docs/console.md documents it: the reviewed list players and
// modders read.
struct DocumentedCvar {
    std::string value;
    uint32_t flags = 0;
    std::string description;
};

std::map<std::string, DocumentedCvar> ConsoleReferenceVariables() {
    const std::map<std::string, uint32_t> flagWords = {
        {"bool", CVF_BOOL},       {"int", CVF_INT},       {"float", CVF_FLOAT},       {"text", CVF_STRING},
        {"archive", CVF_ARCHIVE}, {"hidden", CVF_HIDDEN}, {"read-only", CVF_READONLY}};
    std::map<std::string, DocumentedCvar> out;
    bool variables = false;
    for (const std::string &line : Lines(ReadAll(std::string(ZAV_SOURCE_DIR) + "/docs/console.md"))) {
        if (line.rfind("## ", 0) == 0) {
            variables = line == "## Variables";
            continue;
        }
        if (!variables || line.rfind("| `", 0) != 0) {
            continue;
        }
        // | `name` | `default` | flag, flag | description |
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1, line.size() - 2));
        for (std::string cell; std::getline(row, cell, '|');) {
            cells.push_back(cell.size() >= 2 ? cell.substr(1, cell.size() - 2) : cell);
        }
        if (cells.size() < 4) {
            ADD_FAILURE() << "docs/console.md: a variable row of fewer than four cells: " << line;
            continue;
        }
        DocumentedCvar d;
        d.value = cells[1].substr(1, cells[1].size() - 2);
        std::stringstream words(cells[2]);
        for (std::string word; std::getline(words >> std::ws, word, ',');) {
            auto it = flagWords.find(word);
            EXPECT_NE(it, flagWords.end()) << "docs/console.md: flag " << word << " of " << cells[0];
            d.flags |= it != flagWords.end() ? it->second : 0;
        }
        d.description = cells[3];
        for (size_t i = 4; i < cells.size(); i++) {
            d.description += "|" + cells[i];
        }
        out[cells[0].substr(1, cells[0].size() - 2)] = d;
    }
    return out;
}

// The names the game's variable file declares.
std::vector<std::string> DeclaredGameCvars() {
    const std::string text = ReadAll(std::string(ZAV_SOURCE_DIR) + "/src/game/base/gameCvars.cpp");
    const std::regex declared(R"re(ZAV_CVAR\(\s*\w+\s*,\s*"([^"]+)")re");
    std::vector<std::string> names;
    for (std::sregex_iterator m(text.begin(), text.end(), declared), end; m != end; ++m) {
        names.push_back((*m)[1].str());
    }
    return names;
}

// Each variable the game declares is registered once, as the console
// reference documents it (default, type, archiving, description), with a
// range that holds its default: a switch from 0 to 1.
TEST(GameCvars, EveryVariableIsRegisteredOnceAsTheConsoleReferenceDocumentsIt) {
    const std::map<std::string, DocumentedCvar> documented = ConsoleReferenceVariables();
    ASSERT_GT(documented.size(), 50u) << "docs/console.md lists too few variables";
    const std::vector<std::string> declared = DeclaredGameCvars();
    ASSERT_GE(declared.size(), 26u) << "src/game/base/gameCvars.cpp declares too few variables";
    for (const std::string &name : declared) {
        SCOPED_TRACE(name);
        int records = 0;
        for (zavCvar *cv = Cvar_First(); cv != nullptr; cv = cv->Next()) {
            records += name == cv->GetName() ? 1 : 0;
        }
        EXPECT_EQ(records, 1);
        zavCvar *cv = Cvar_Find(name.c_str());
        ASSERT_NE(cv, nullptr);
        auto doc = documented.find(name);
        ASSERT_NE(doc, documented.end()) << name << " is not in docs/console.md";
        EXPECT_EQ(cv->GetDefault(), doc->second.value);
        EXPECT_EQ(cv->GetFlags(), doc->second.flags);
        EXPECT_EQ(cv->GetDescription(), doc->second.description);
        const float value = std::stof(cv->GetDefault());
        EXPECT_LT(cv->GetMin(), cv->GetMax());
        EXPECT_GE(value, cv->GetMin());
        EXPECT_LE(value, cv->GetMax());
        if (cv->GetFlags() & CVF_BOOL) {
            EXPECT_EQ(cv->GetMin(), 0.0f);
            EXPECT_EQ(cv->GetMax(), 1.0f);
        }
    }
}

TEST(GameCvars, NamesAreFoundIgnoringCase) {
    EXPECT_EQ(Cvar_Find("HUD_OPACITY"), &hud_opacity);
    // The joystick invert switch keeps its odd name: no "cl_" prefix.
    EXPECT_EQ(Cvar_Find("cl_joyinvertlook"), nullptr);
    EXPECT_EQ(Cvar_Find("CVARJOYINVERTLOOK"), &cvarJoyInvertLook);
}

TEST(GameCommandsRegistration, AllCommandsOnceInTableOrder) {
    // The game's commands register themselves: a use of their file links them in,
    // and the localisation's and the sound shaders' commands too.
    gameCommandFlags = zavGameCommandFlags{};
    (void)translation;
    (void)&SoundShader_PlayShader;
    const Strings expected = {
        "statsound",     "statobject",    "freezeobjects", "listammodefs",  "listweapondefs",
        "listactordefs", "listgamevars",  "bugitgo",       "map",           "noclip",
        "god",           "fly",           "giveweapons",   "giveammo",      "gamespeed",
        "weapon",        "bigheads",      "tinyenemies",   "infiniteammo",  "purdycolors",
        "spiritmode",    "invincibility", "discomode",     "infinitelives", "showenemies",
        "warpcheat",     "warpboss",      "showcredits",   "allkeys",       "mapall",
        "automap",       "pausegame",     "savegame",      "loadgame",      "showmenu",
        "menu_up",       "menu_right",    "menu_down",     "menu_left",     "menu_select",
        "menu_cancel",   "menu_back",     "menu_activate", "statplayloop",
    };
    Strings listed;
    int localised = 0;
    int soundShader = 0;
    for (zavCmd *cmd = Cmd_First(); cmd != nullptr; cmd = cmd->Next()) {
        const std::string name = cmd->GetName();
        localised += name == "dumplocalizedtext" ? 1 : 0;
        soundShader += name == "testsoundshader" ? 1 : 0;
        for (const std::string &e : expected) {
            if (e == name) {
                listed.push_back(name);
            }
        }
    }
    EXPECT_EQ(listed, expected);  // each once, in order
    EXPECT_EQ(localised, 1);
    EXPECT_EQ(soundShader, 1);
    EXPECT_EQ(expected.size() + 2, 46u);
}

}  // namespace
