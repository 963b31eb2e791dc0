// The gameplay console variables and commands: what is registered, once
// each and in the console's order. What the commands do is in
// gameCommands_test.cpp.
#include "game/gameCvars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "game/gameCommands.h"
#include "game/sound/soundShaderPlay.h"
#include "game/translation.h"

namespace {

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Registration

struct CvarCase {
    // Address of the global object itself, so the test can check that a lookup by name gives back
    // this very record and not just one with equal contents.
    zavCvar *record;
    const char *name;
    // Default as text and compared as text, so the spelling counts: a default of "0.50" would not
    // match the "0.5" expected here.
    const char *value;
    // Compared as a whole word, so an extra bit fails the test just as a missing one does.
    uint32_t flags;
    // Kept as float so that a bound such as 0.1f equals the record's bound bit for bit; a double
    // 0.1 would compare unequal to it.
    float min;
    float max;
    const char *description;  // null: not checked (the record still lives elsewhere)
};

// Each row is checked in two ways: through the record's own getters, and through the console's
// lookup and list, which shows that the record is reachable by name and not merely constructed.
TEST(GameCvars, EveryVariableIsRegisteredOnceWithItsDefaults) {
    const CvarCase cases[] = {
        {&g_showintromovie, "g_showintromovie", "1", 0x11, 0, 1, "Play intro movies on startup"},
        {&g_showgameintros, "g_showgameintros", "1", 0x11, 0, 1, "Play game intro cinematic on startup"},
        {&g_showplayerdeath, "g_showplayerdeath", "1", 0x11, 0, 1, "Show player death cinematics"},
        {&g_autoswitchnewweapon, "g_autoswitchnewweapon", "1", 0x11, 0, 1,
         "Automatically switch to the weapon that was picked up"},
        {&g_environmentsounds, "g_environmentsounds", "1", 0x11, 0, 1, "Play random environment sfx throughout level"},
        {&g_perpolyparticlecollision, "g_perpolyparticlecollision", "0", 0x11, 0, 1,
         "Allow certain projectile particles to perform per-polygon collision detection"},
        {&g_extendeddrawdistance, "g_extendeddrawdistance", "0", 0x11, 0, 1,
         "Extends the world draw distance by amount defined by the world's map definition"},
        {&g_headbob, "g_headbob", "1", 0x11, 0, 1, "Enables head bobbing"},
        {&g_turnbob, "g_turnbob", "1", 0x11, 0, 1, "Enables bobbing while turning"},
        {&g_viewgroundtrack, "g_viewgroundtrack", "1", 0x11, 0, 1, "Align view pitch to ground slopes"},
        {&g_underwaterbob, "g_underwaterbob", "1", 0x11, 0, 1, "Enables underwater head bobbing"},
        {&g_violencelevel, "g_violencelevel", "0", 0x12, 0, 2, "Violence level for blood effects and deaths"},
        {&hud_opacity, "hud_opacity", "255", 0x12, 0, 255, "Controls HUD translucency"},
        {&g_language, "g_language", "0", 0x12, 0, 4, "Language Localization"},
        {&cl_msensitivityx, "cl_msensitivityx", "5", 0x14, 1, 10, "Mouse-X sensitivity"},
        {&cl_msensitivityy, "cl_msensitivityy", "5", 0x14, 1, 10, "Mouse-Y sensitivity"},
        {&cl_mlookinvert, "cl_mlookinvert", "0", 0x11, 0, 1, "Invert mouse-look"},
        {&cvarJoyInvertLook, "cvarJoyInvertLook", "0", 0x11, 0, 1, "Invert joystick look"},
        {&cl_mousesmooth, "cl_mousesmooth", "4", 0x12, 1, 4, "Set smooth mouse threshold"},
        {&cl_joylooksensitivity_x, "cl_joylooksensitivity_x", "0.5", 0x14, 0.1f, 1,
         "Joystick Look sensitivity (x-axis)"},
        {&cl_joylooksensitivity_y, "cl_joylooksensitivity_y", "0.25", 0x14, 0.1f, 1,
         "Joystick Look sensitivity (y-axis)"},
        {&cl_joymovesensitivity, "cl_joymovesensitivity", "1", 0x14, 0.1f, 5, "Joystick Move sensitivity"},
        {&cl_joystickthreshold, "cl_joystickthreshold", "4000", 0x14, 500, 10000, " "},
        {&g_showcrosshair, "g_showcrosshair", "0", 0x11, 0, 1, "Displays crosshair"},
        {&g_drawhud, "g_drawhud", "1", 0x11, 0, 1, "Displays game hud"},
        {&g_weaponbobbing, "g_weaponbobbing", "0", 0x11, 0, 1,
         "Enable weapon bobbing instead of walking/running animations"},
        {&r_zfarextent, "r_zfarextent", "0", 0x04, 0, 1, "Extends z-far clipping in render view"},
    };
    // Counts the rows of the table above, so the number has to change with every row added or
    // removed. The assertion ends the test before any row is looked at.
    ASSERT_EQ(std::size(cases), 27u);
    for (const CvarCase &c : cases) {
        // Puts the variable's name into each failure message of this pass; without it a failed
        // flag or bound would not tell which row it belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.record->GetName(), c.name);
        EXPECT_EQ(Cvar_Find(c.name), c.record);
        EXPECT_STREQ(c.record->GetDefault(), c.value);
        EXPECT_EQ(c.record->GetFlags(), c.flags);
        EXPECT_EQ(c.record->GetMin(), c.min);  // single-precision bounds, exactly
        EXPECT_EQ(c.record->GetMax(), c.max);
        if (c.description != nullptr) {
            EXPECT_STREQ(c.record->GetDescription(), c.description);
        }
        int records = 0;
        // A lookup returns a single record and cannot reveal a second one of the same name, so the
        // whole list is walked and the matches are counted: 0 means not listed, 2 means registered
        // twice.
        for (zavCvar *cv = Cvar_First(); cv != nullptr; cv = cv->Next()) {
            records += std::strcmp(cv->GetName(), c.name) == 0 ? 1 : 0;
        }
        EXPECT_EQ(records, 1);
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
    // Read row by row, left to right: this is the order in which the walk below must meet the
    // names.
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
    // Commands outside the table are passed over, so others may stand between the game's own; only
    // the relative order of the expected names matters.
    for (zavCmd *cmd = Cmd_First(); cmd != nullptr; cmd = cmd->Next()) {
        const std::string name = cmd->GetName();
        // These two are counted apart from the table, so their place in the list is left open.
        localised += name == "dumplocalizedtext" ? 1 : 0;
        soundShader += name == "testsoundshader" ? 1 : 0;
        // A name stands once in the table, so one command adds at most one entry. A command
        // registered twice is added twice, which makes the list 45 long against 44 and fails the
        // comparison.
        for (const std::string &e : expected) {
            if (e == name) {
                listed.push_back(name);
            }
        }
    }
    EXPECT_EQ(listed, expected);  // each once, in order
    EXPECT_EQ(localised, 1);
    EXPECT_EQ(soundShader, 1);
    // The 44 names of the table plus the two commands counted separately; adding a command to the
    // table means raising this total.
    EXPECT_EQ(expected.size() + 2, 46u);
}

}  // namespace
