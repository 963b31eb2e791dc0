// The texts of the generated data package: all five language files load with
// the same number of strings, and every text key the game shows (the title and
// pause menus' rows, the confirm boxes, the messages) has a text in each one.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "framework/cvar.h"
#include "framework/zpf.h"
#include "game/menu/menu.h"
#include "game/menu/menuFixture.h"
#include "game/translationLocal.h"
#include "support/fatal_capture.h"
#include "support/skip.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

// Every key the game's code shows, grouped by where it appears.
const char *const kUsedKeys[] = {
    // key status lines of the play loop
    "$str_000", "$str_001", "$str_002", "$str_003", "$str_004", "$str_005",
    // title footer, quit and restart questions
    "$str_008", "$str_009", "$str_010", "$str_011", "$str_012",
    // cheat code page
    "$str_013", "$str_014", "$str_015", "$str_016",
    // graphics and saturation pages
    "$str_017", "$str_018", "$str_019", "$str_020", "$str_021", "$str_022", "$str_023", "$str_024", "$str_025",
    "$str_026", "$str_027", "$str_028", "$str_029", "$str_030", "$str_031", "$str_032",
    // input, bindings, mouse and joystick pages
    "$str_033", "$str_034", "$str_035", "$str_036", "$str_037", "$str_038", "$str_039", "$str_040", "$str_041",
    "$str_042", "$str_043", "$str_044", "$str_045", "$str_046", "$str_047", "$str_048", "$str_049", "$str_050",
    "$str_051",
    // options hub, audio, gameplay and HUD pages
    "$str_052", "$str_053", "$str_054", "$str_055", "$str_056", "$str_057", "$str_058", "$str_059", "$str_060",
    "$str_061", "$str_062", "$str_063", "$str_064", "$str_065", "$str_066", "$str_067", "$str_068", "$str_069",
    "$str_070", "$str_071", "$str_072", "$str_077", "$str_182", "$str_183", "$str_184", "$str_185", "$str_187",
    // video page
    "$str_078", "$str_079", "$str_080", "$str_081", "$str_082",
    // save and load pages
    "$str_083", "$str_084", "$str_085", "$str_086", "$str_087", "$str_088", "$str_089", "$str_090", "$str_091",
    "$str_092", "$str_093", "$str_094",
    // title, pause and key overview menus, confirm and message boxes, language
    "$str_096", "$str_097", "$str_098", "$str_099", "$str_100", "$str_101", "$str_102", "$str_103", "$str_104",
    "$str_105", "$str_106",
    // level messages: save area, checkpoint, secret, extra life
    "$str_107", "$str_108", "$str_109", "$str_110", "$str_186",
    // the box over the title after a level could not be started
    "$str_150", "$str_151",
};

class DemoTexts : public MenuFixture {
protected:
    static void SetUpTestSuite() {
        struct stat st;
        s_present = stat(ZAV_GAME_PAK, &st) == 0;
        if (s_present) {
            // The menus' rows are made before the package is mounted: its
            // pictures would need a render context, and only the texts count here.
            InitMenus();
            zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
            s_initFailure = zavCatchFatal([] { translationLocal.Init(); });
        }
    }
    static void TearDownTestSuite() {
        zavPakFile::Shutdown();
        // Later suites start from empty tables.
        translationLocal.Init();
    }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        MenuFixture::SetUp();
        ASSERT_EQ(s_initFailure, "<no fatal error>");
    }
    void TearDown() override {
        if (s_present) {
            MenuFixture::TearDown();
        }
    }
    // The key's text in every language must be there and not empty.
    static void ExpectTextEverywhere(const char *key) {
        for (int language = 0; language < NUM_LANGUAGES; language++) {
            SCOPED_TRACE(zavTranslationLocal::FileName(language));
            g_language.Set(language);
            const char *text = translation->Translate(key);
            ASSERT_NE(text, nullptr) << key;
            EXPECT_STRNE(text, "") << key;
        }
        g_language.Set(0);
    }
    // Every row of the menu shows a translated text.
    static void ExpectRowsTranslated(int menuId, int rows) {
        zavMenu *menu = zavMenu::Get(menuId);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->NumWidgets(), rows);
        for (int i = 0; i < rows; i++) {
            const zavStr &label = menu->Widget(i)->label;
            SCOPED_TRACE(label.c_str());
            ASSERT_EQ(std::string(label.c_str()).rfind("$str_", 0), 0u);
            ExpectTextEverywhere(label.c_str());
        }
    }

    static bool s_present;
    static std::string s_initFailure;
};

bool DemoTexts::s_present = false;
std::string DemoTexts::s_initFailure;

TEST_F(DemoTexts, EveryLanguageHoldsTheSameNumberOfStrings) {
    const int english = translationLocal.NumStrings(LNG_ENGLISH);
    EXPECT_GT(english, 187);  // up to the highest key in use
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        SCOPED_TRACE(zavTranslationLocal::FileName(language));
        EXPECT_EQ(translationLocal.NumStrings(language), english);
    }
}

TEST_F(DemoTexts, TitleAndPauseMenuRowsHaveTexts) {
    struct Case {
        int menu;
        int rows;
    };
    const Case cases[] = {
        {MENU_MAIN, 5},        // new game, training, load, options, quit
        {MENU_PAUSE, 6},       // resume, load, options, key overview, restart, quit
        {MENU_CONFIRM, 2},     // yes, no
        {MENU_MESSAGEBOX, 1},  // ok
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        ExpectRowsTranslated(c.menu, c.rows);
    }
}

TEST_F(DemoTexts, EveryKeyInUseHasATextInEveryLanguage) {
    for (const char *key : kUsedKeys) {
        ExpectTextEverywhere(key);
    }
}

TEST_F(DemoTexts, TheTitleRowsReadInEnglish) {
    const struct {
        const char *key;
        const char *text;
    } cases[] = {
        {"$str_096", "New game"}, {"$str_097", "Training"}, {"$str_089", "Load game"},
        {"$str_098", "Options"},  {"$str_099", "Quit"},     {"$str_010", "Quit the game?"},
        {"$str_103", "Yes"},      {"$str_104", "No"},
    };
    g_language.Set(LNG_ENGLISH);
    for (const auto &c : cases) {
        EXPECT_STREQ(translation->Translate(c.key), c.text) << c.key;
    }
}

}  // namespace
