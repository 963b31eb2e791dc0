// The texts of the generated data package: all five language files load with
// the same number of strings, every text key the game shows (the title and
// pause menus' rows, the confirm boxes, the messages) has a text in each one,
// each language has its own words, the fonts draw every letter they use, and
// every menu page, walked in every language, shows only texts of that
// language's table (or the few the menus draw as they stand).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/zpf.h"
#include "game/base/gameDefs.h"
#include "game/base/runState.h"
#include "game/base/translationLocal.h"
#include "game/flow/playLoop.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuBinding.h"
#include "game/menu/menuCheats.h"
#include "game/menu/menuFixture.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuTitle.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "renderer/image.h"
#include "saveWriter.h"
#include "support/fatalCapture.h"
#include "support/gamePak.h"
#include "support/scratchBasePath.h"
#include "support/skip.h"
#include "support/translationFakes.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

// Every key the game's code shows, grouped by where it appears.
const char *const USED_KEYS[] = {
    // key status lines of the play loop
    "$str_000",
    "$str_001",
    "$str_002",
    "$str_003",
    "$str_004",
    "$str_005",
    // title footer, quit and restart questions
    "$str_008",
    "$str_009",
    "$str_010",
    "$str_011",
    "$str_012",
    // cheat code page
    "$str_013",
    "$str_014",
    "$str_015",
    "$str_016",
    // graphics and saturation pages
    "$str_017",
    "$str_018",
    "$str_019",
    "$str_020",
    "$str_021",
    "$str_022",
    "$str_023",
    "$str_024",
    "$str_025",
    "$str_026",
    "$str_027",
    "$str_028",
    "$str_029",
    "$str_030",
    "$str_031",
    "$str_032",
    // input, bindings, mouse and joystick pages
    "$str_033",
    "$str_034",
    "$str_035",
    "$str_036",
    "$str_037",
    "$str_038",
    "$str_039",
    "$str_040",
    "$str_041",
    "$str_042",
    "$str_043",
    "$str_044",
    "$str_045",
    "$str_046",
    "$str_047",
    "$str_048",
    "$str_049",
    "$str_050",
    "$str_051",
    "$str_210",
    // options hub, audio, gameplay and HUD pages
    "$str_052",
    "$str_053",
    "$str_054",
    "$str_055",
    "$str_056",
    "$str_057",
    "$str_058",
    "$str_059",
    "$str_060",
    "$str_061",
    "$str_062",
    "$str_063",
    "$str_064",
    "$str_065",
    "$str_066",
    "$str_067",
    "$str_068",
    "$str_069",
    "$str_070",
    "$str_071",
    "$str_072",
    "$str_077",
    "$str_182",
    "$str_183",
    "$str_184",
    "$str_185",
    "$str_187",
    // video page
    "$str_078",
    "$str_079",
    "$str_080",
    "$str_081",
    "$str_082",
    // save and load pages
    "$str_083",
    "$str_084",
    "$str_085",
    "$str_086",
    "$str_087",
    "$str_088",
    "$str_089",
    "$str_090",
    "$str_091",
    "$str_092",
    "$str_093",
    "$str_094",
    "$str_095",
    // title, pause and key overview menus, confirm and message boxes, language
    "$str_096",
    "$str_097",
    "$str_098",
    "$str_099",
    "$str_100",
    "$str_101",
    "$str_102",
    "$str_103",
    "$str_104",
    "$str_105",
    "$str_106",
    // level messages: save area, checkpoint, secret, extra life
    "$str_107",
    "$str_108",
    "$str_109",
    "$str_110",
    "$str_186",
    // the box over the title after a level could not be started
    "$str_150",
    "$str_151",
};

class DemoTexts : public MenuFixture {
protected:
    static void SetUpTestSuite() {
        struct stat st;
        s_present = stat(ZAV_GAME_PAK, &st) == 0;
        if (s_present) {
            // Once for every suite: the definitions outlive a run.
            static bool s_weaponsRead = false;
            if (!s_weaponsRead) {
                // The weapon bindings page lists the game's weapons, read
                // (as the game does) before the menus are made.
                zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
                gameDefs.WeaponDefs().LoadFile(WEAPON_DEFINITIONS);
                zavPakFile::Shutdown();
                s_weaponsRead = true;
            }
            zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
            s_initFailure = zavCatchFatal([] { ProgramTranslation().Init(); });
        }
    }
    static void TearDownTestSuite() {
        zavPakFile::Shutdown();
        // Later suites start from empty tables.
        ProgramTranslation().Init();
    }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        // The run's menus' rows are made with the package out: its pictures
        // would need a render context, and only the texts count here.
        zavPakFile::Shutdown();
        InitMenus();
        zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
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
    const int english = ProgramTranslation().NumStrings(LNG_ENGLISH);
    EXPECT_GT(english, 187);  // up to the highest key in use
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        SCOPED_TRACE(zavTranslationLocal::FileName(language));
        EXPECT_EQ(ProgramTranslation().NumStrings(language), english);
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
    for (const char *key : USED_KEYS) {
        ExpectTextEverywhere(key);
    }
}

TEST_F(DemoTexts, TheTitleRowsReadInEnglish) {
    const struct {
        const char *key;
        const char *text;
    } cases[] = {
        {"$str_096", "New game"}, {"$str_097", "Training"},       {"$str_089", "Load game"}, {"$str_098", "Options"},
        {"$str_099", "Quit"},     {"$str_010", "Quit the game?"}, {"$str_103", "Yes"},       {"$str_104", "No"},
    };
    g_language.Set(LNG_ENGLISH);
    for (const auto &c : cases) {
        EXPECT_STREQ(translation->Translate(c.key), c.text) << c.key;
    }
}

// ---------------------------------------------------------------------------
// Each language's own words and letters

const char *const LANGUAGE_NAMES[NUM_LANGUAGES] = {"English", "French", "German", "Italian", "Spanish"};

// A stored text (one Latin-1 byte a letter) as UTF-8, for messages.
std::string Utf8(const std::string &latin1) {
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Every string of every language as the game stores it.
std::vector<std::string> LanguageTable(int language) {
    std::vector<std::string> table;
    g_language.Set(language);
    for (int i = 0; i < ProgramTranslation().NumStrings(language); i++) {
        const char *text = translation->GetString(i);
        table.push_back(text != nullptr ? text : "");
    }
    g_language.Set(0);
    return table;
}

// Texts that read the same in English and that language (string numbers).
const std::map<int, std::set<int>> SAME_WORDS = {
    {LNG_FRENCH, {28, 36, 39, 57, 98, 105, 182}},  // Saturation, Actions, Menus, Codes, Options, OK, Violence
    {LNG_GERMAN, {35, 57, 58, 97, 105}},           // Joystick, Codes, Extras, Training, OK
    {LNG_ITALIAN, {34, 35, 104, 105}},             // Mouse, Joystick, No, OK
    {LNG_SPANISH, {58, 104}},                      // Extras, No
};

bool SameWordAllowed(int language, int index) {
    auto it = SAME_WORDS.find(language);
    return it != SAME_WORDS.end() && it->second.count(index) != 0;
}

TEST_F(DemoTexts, EveryLanguageTranslatesEveryText) {
    const std::vector<std::string> english = LanguageTable(LNG_ENGLISH);
    for (int language = LNG_FRENCH; language < NUM_LANGUAGES; language++) {
        const std::vector<std::string> table = LanguageTable(language);
        ASSERT_EQ(table.size(), english.size());
        for (size_t i = 0; i < english.size(); i++) {
            if (english[i].empty()) {
                continue;
            }
            EXPECT_FALSE(table[i].empty())
                << LANGUAGE_NAMES[language] << " text " << i << " is empty; English \"" << english[i] << "\"";
            EXPECT_TRUE(table[i] != english[i] || SameWordAllowed(language, static_cast<int>(i)))
                << LANGUAGE_NAMES[language] << " text " << i << " is the English text \"" << english[i] << "\"";
        }
    }
}

// Texts two translations share though English reads otherwise: words the
// two languages spell alike (string number, the pair).
struct SharedWord {
    int index;
    int a, b;
};
const SharedWord SHARED_WORDS[] = {
    {31, LNG_ITALIAN, LNG_SPANISH},   // Verde
    {184, LNG_ITALIAN, LNG_SPANISH},  // Media
    {185, LNG_ITALIAN, LNG_SPANISH},  // Alta
    {192, LNG_ITALIAN, LNG_SPANISH},  // Pistola
};

// A translation's line copied into another one's file (each file read alone
// against English would not show it): two languages agree where English
// does not only for the words above.
TEST_F(DemoTexts, NoLanguageHoldsAnothersText) {
    std::vector<std::vector<std::string>> tables;
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        tables.push_back(LanguageTable(language));
        ASSERT_EQ(tables.back().size(), tables[0].size());
    }
    const std::vector<std::string> &english = tables[LNG_ENGLISH];
    for (size_t i = 0; i < english.size(); i++) {
        for (int a = LNG_FRENCH; a < NUM_LANGUAGES; a++) {
            for (int b = a + 1; b < NUM_LANGUAGES; b++) {
                const std::string &text = tables[static_cast<size_t>(a)][i];
                if (text.empty() || text != tables[static_cast<size_t>(b)][i] || text == english[i]) {
                    continue;
                }
                const bool shared = std::any_of(
                    std::begin(SHARED_WORDS), std::end(SHARED_WORDS),
                    [&](const SharedWord &w) { return w.index == static_cast<int>(i) && w.a == a && w.b == b; });
                EXPECT_TRUE(shared) << LANGUAGE_NAMES[a] << " and " << LANGUAGE_NAMES[b] << " text " << i
                                    << " are both \"" << Utf8(text) << "\" (English \"" << english[i]
                                    << "\"): one language holds the other's line";
            }
        }
    }
}

// The names of the demo's maps, places and items in each translation. Every
// text whose English names one must use that language's name for it, so the
// title, the map's own messages and the pickups agree (any of the forms
// listed: German declines some). Lower case; compared without regard to
// case.
struct GlossaryName {
    const char *english;
    std::vector<std::vector<const char *>> forms;  // French, German, Italian, Spanish
};
const GlossaryName GLOSSARY[] = {
    {"training", {{"entraînement"}, {"training"}, {"addestramento"}, {"entrenamiento"}}},
    {"hub", {{"carrefour"}, {"knoten"}, {"snodo"}, {"cruce"}}},
    {"arena", {{"arène"}, {"arena"}, {"arena"}, {"arena"}}},
    {"demo", {{"démo"}, {"demo"}, {"demo"}, {"demo"}}},
    {"courtyard", {{"cour"}, {"hof"}, {"cortile"}, {"patio"}}},
    {"pool", {{"bassin"}, {"becken"}, {"vasca"}, {"piscina"}}},
    {"gallery", {{"galerie"}, {"galerie"}, {"galleria"}, {"galería"}}},
    {"exit gate", {{"porte de sortie"}, {"ausgangstor"}, {"cancello d'uscita"}, {"puerta de salida"}}},
    {"ramp", {{"rampe"}, {"rampe"}, {"rampa"}, {"rampa"}}},
    {"health", {{"santé"}, {"gesundheit"}, {"salute"}, {"salud"}}},
    {"armour shard", {{"éclat d'armure"}, {"rüstungssplitter"}, {"frammento d'armatura"}, {"fragmento de armadura"}}},
    {"pistol", {{"pistolet"}, {"pistole"}, {"pistola"}, {"pistola"}}},
    {"launcher", {{"lanceur"}, {"werfer"}, {"lanciatore"}, {"lanzador"}}},
    {"gold key", {{"clé d'or"}, {"goldener schlüssel", "goldenen schlüssel"}, {"chiave d'oro"}, {"llave de oro"}}},
    {"backpack", {{"sac à dos"}, {"rucksack"}, {"zaino"}, {"mochila"}}},
    {"spirit orb", {{"orbe spirituel"}, {"geisterkugel"}, {"sfera spirituale"}, {"orbe espiritual"}}},
    {"extra life", {{"vie en plus"}, {"extraleben"}, {"vita extra"}, {"vida extra"}}},
};

// Lower case of a stored text, Latin-1 capitals ("É") included.
std::string Lower(std::string latin1) {
    for (char &c : latin1) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool upper = (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
        c = upper ? static_cast<char>(u + 0x20) : c;
    }
    return latin1;
}

TEST_F(DemoTexts, EachMapAndItemHasOneNamePerLanguage) {
    const std::vector<std::string> english = LanguageTable(LNG_ENGLISH);
    for (int language = LNG_FRENCH; language < NUM_LANGUAGES; language++) {
        const std::vector<std::string> table = LanguageTable(language);
        ASSERT_EQ(table.size(), english.size());
        for (const GlossaryName &name : GLOSSARY) {
            int named = 0;
            for (size_t i = 0; i < english.size(); i++) {
                if (Lower(english[i]).find(name.english) == std::string::npos) {
                    continue;
                }
                named++;
                const std::string text = Utf8(Lower(table[i]));
                const std::vector<const char *> &forms = name.forms[static_cast<size_t>(language - LNG_FRENCH)];
                const bool uses = std::any_of(forms.begin(), forms.end(),
                                              [&](const char *form) { return text.find(form) != std::string::npos; });
                EXPECT_TRUE(uses) << LANGUAGE_NAMES[language] << " text " << i << " \"" << Utf8(table[i])
                                  << "\" calls the " << name.english << " otherwise than \"" << forms[0]
                                  << "\" (English \"" << english[i] << "\")";
            }
            EXPECT_GT(named, 0) << "no English text names the " << name.english;
        }
    }
}

// The game keeps a code point's low byte: a letter beyond Latin-1 would turn
// into another character ("\u2019" into a control character, "\u0153" into 'S').
TEST_F(DemoTexts, TextsUseOnlyLatin1Letters) {
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        const std::string name = std::string("localization/") + zavTranslationLocal::FileName(language);
        const std::string bytes = ReadPakEntry(name.c_str());
        ASSERT_FALSE(bytes.empty()) << name;
        int line = 1;
        for (size_t i = 0; i < bytes.size(); i++) {
            const unsigned char lead = static_cast<unsigned char>(bytes[i]);
            line += lead == '\n';
            if (lead < 0x80) {
                continue;
            }
            int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            uint32_t code = lead & (0x3F >> more);
            bool valid = more > 0 && i + more < bytes.size();
            for (int k = 1; valid && k <= more; k++) {
                const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
                valid = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            EXPECT_TRUE(valid) << name << " line " << line << ": a broken UTF-8 sequence";
            EXPECT_LT(code, 0x100u) << name << " line " << line << ": U+" << std::hex << code
                                    << " is no Latin-1 letter; the game would show byte 0x" << (code & 0xFF);
            i += valid ? more : 0;
        }
    }
}

// One font's glyph image: the inked texels of a glyph, placed as drawn (from
// the drawing position), so two glyphs that look alike compare equal.
class GlyphInk {
public:
    explicit GlyphInk(zavFont *font) : m_font(font) {
        if (font->Texture() != nullptr) {
            m_image.LoadFromFile(font->Texture()->Name());
        }
    }
    bool Loaded() const { return m_image.pixels != nullptr && m_image.colorType == IMAGE_RGBA; }
    std::set<std::pair<int, int>> Ink(int c) const {
        std::set<std::pair<int, int>> ink;
        const zavGlyph &g = m_font->Glyph(c);
        for (int y = g.y; y < g.y + g.height; y++) {
            for (int x = g.x; x < g.x + g.width; x++) {
                if (x >= 0 && y >= 0 && x < m_image.width && y < m_image.height &&
                    m_image.pixels[(static_cast<size_t>(y) * m_image.width + x) * 4 + 3] != 0) {
                    ink.insert({x - g.x, y - g.y + g.top});
                }
            }
        }
        return ink;
    }

private:
    zavFont *m_font;
    zavImage m_image;
};

// Every character of every language's texts has a glyph with ink in the
// console font (the title's footer) and both menu fonts, and a letter beyond
// ASCII looks like none of the ASCII ones (an 'é' drawn as 'e' is no 'é').
// The line that a key was found is one sentence in each language, with the
// map's name where that language puts it, not English pieces in a row.
TEST_F(DemoTexts, TheKeyLineIsOneSentenceInEachLanguage) {
    const char *const lines[NUM_LANGUAGES] = {
        "You found a key for Demo",
        "Vous avez trouvé une clé pour Demo",
        "Du hast einen Schlüssel für Demo gefunden",
        "Hai trovato una chiave per Demo",
        "Has encontrado una llave para Demo",
    };
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        g_language.Set(language);
        EXPECT_EQ(Utf8(zavLevelRules::KeyFoundMessage("Demo").c_str()), lines[language]) << LANGUAGE_NAMES[language];
    }
    g_language.Set(0);
}

// Words the texts once had without their accents.
TEST_F(DemoTexts, AccentedWordsKeepTheirAccents) {
    const struct {
        int language;
        const char *key;
        const char *text;
    } cases[] = {
        {LNG_SPANISH, "$str_198", "El patio está bajo el cielo abierto"},
    };
    for (const auto &c : cases) {
        g_language.Set(c.language);
        EXPECT_EQ(Utf8(translation->Translate(c.key)), c.text) << LANGUAGE_NAMES[c.language] << " " << c.key;
    }
    g_language.Set(0);
}

TEST_F(DemoTexts, EveryLetterOfTheTextsHasAGlyphInEveryFont) {
    std::map<unsigned char, std::string> users;  // character -> the first text using it
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        const std::vector<std::string> table = LanguageTable(language);
        for (size_t i = 0; i < table.size(); i++) {
            for (unsigned char c : table[i]) {
                if (c != '\n' && users.count(c) == 0) {
                    users[c] = std::string(LANGUAGE_NAMES[language]) + " text " + std::to_string(i) + " \"" +
                               Utf8(table[i]) + "\"";
                }
            }
        }
    }
    ASSERT_GT(users.size(), 60u);
    for (const char *name : {"confont", "halvofont", "halvosmfont"}) {
        zavFont *font = zavFont::Load(name);
        ASSERT_TRUE(font->IsLoaded()) << name;
        const GlyphInk ink(font);
        ASSERT_TRUE(ink.Loaded()) << name;
        for (const auto &[c, user] : users) {
            const std::string what = std::string(name) + ": '" + Utf8(std::string(1, static_cast<char>(c))) + "' (" +
                                     std::to_string(c) + ") of " + user;
            const zavGlyph &g = font->Glyph(c);
            if (g.width == 0 || g.height == 0) {
                ADD_FAILURE() << what << " has no glyph";
                continue;
            }
            const std::set<std::pair<int, int>> mine = ink.Ink(c);
            EXPECT_EQ(mine.empty(), c == ' ') << what << (c == ' ' ? " is not blank" : " has no ink");
            for (int a = 33; c >= 0x80 && a <= 126; a++) {
                EXPECT_TRUE(mine != ink.Ink(a)) << what << " looks like '" << static_cast<char>(a) << "'";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The menu walk

// Texts the menus draw as they stand in every language: toggle values, the
// gameplay page's cycles and sub-page buttons, the bobbing and HUD pages, the
// language names, a few renderer and video switches, the joystick's look
// inversion, the key binding pages, the cheat keypad and the cheat list.
std::set<std::string> FixedTexts() {
    std::set<std::string> fixed = {
        "on",
        "off",
        "easy",
        "normal",
        "hard",
        "hardcore",
        "default",
        "precise",
        "head bobbing options",
        "hud options",
        "bobbing options",
        "head bobbing",
        "turn bobbing",
        "adjust view to slopes",
        "underwater bobbing",
        "english",
        "french",
        "german",
        "italian",
        "spanish",
        "light scatter",
        "hide window border",
        "primary display",
        "invert look",
        "action bindings",
        "weapon bindings",
        "automap bindings",
        "menu bindings",
        "Attack",
        "Jump",
        "Forward",
        "Backward",
        "Strafe Left",
        "Strafe Right",
        "Next Weapon",
        "Prev Weapon",
        "Screenshot",
        // the demo's weapons as their definitions name them
        "Hands",
        "Pistol",
        "Launcher",
        "Toggle Map",
        "Zoom In",
        "Zoom Out",
        "Activate",
        "Up",
        "Down",
        "Left",
        "Right",
        "Select",
        "Back",
        "delete",
        "enter",
        "exit",
        "all weapons",
        "all keys",
        "show credits",
    };
    for (const char *letter : {"b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "q", "r", "s", "t"}) {
        fixed.insert(letter);
    }
    for (const char *cheat :
         {"invincibility", "spirit mode", "unlimited ammo", "infinite lives", "all map", "big head sesh",
          "tiny enemy mode", "purdy colors", "disco mode", "fly mode", "show enemies"}) {
        fixed.insert(cheat);
        fixed.insert(std::string(cheat) + " off");
        fixed.insert(std::string(cheat) + " on");
    }
    for (int level = 1; level <= 8; level++) {
        fixed.insert("warp level " + std::to_string(level));
    }
    return fixed;
}

void IgnoreCommand(const char *) {}

class MenuWalk : public DemoTexts {
protected:
    void SetUp() override {
        DemoTexts::SetUp();
        if (IsSkipped()) {
            return;
        }
        UseFonts();
        consoleFont = zavFont::Load("confont");
        // Game starts go to the game object; its script call answers, and
        // a map a start requests is dropped at the end.
        gameScripts.Install(&scripts);
        MakeSaves();
        Menu_SetCheatCommandRunner(IgnoreCommand);
        for (int language = 0; language < NUM_LANGUAGES; language++) {
            tables[language] = LanguageTable(language);
        }
    }
    void TearDown() override {
        if (!IsSkipped()) {
            gameScripts.Install(nullptr);
            runState.SetPendingState(0);
            m_base.reset();
            Menu_SetCheatCommandRunner(nullptr);
        }
        DemoTexts::TearDown();
    }

    // Save games for the load and save pages' questions, in a saves folder
    // of their own: slot 0 fine, 1 broken, 2 of another version. Their
    // moment is written in digits only, the same in every language.
    void MakeSaves() {
        m_base = std::make_unique<zavScratchBasePath>();
        m_dir = m_base->dir;
        ASSERT_FALSE(m_dir.empty());
        saveGames.CreateSaveDirectory();
        saveWriter::Save fine;
        fine.description = "2000-01-01 12:00:00";
        std::vector<std::string> broken = saveWriter::Blocks(fine);
        broken.pop_back();
        saveWriter::Save other = fine;
        other.version[1] = 5;
        const std::string slots[] = {saveWriter::Write(fine), saveWriter::Lump(broken), saveWriter::Write(other)};
        for (int n = 0; n < 3; n++) {
            std::ofstream(m_dir + "/" + SaveGame_FileName(n), std::ios::binary) << slots[n];
            ASSERT_EQ(saveGames.CheckSaveGame(n), n == 0 ? 1 : (n == 1 ? -2 : 0)) << n;
        }
    }
    // The load page's answer when the saves folder cannot be read.
    void WalkUnreadableFolder(int language) {
        const std::string folder = m_dir + "/saves";
        std::filesystem::rename(folder, folder + ".kept");
        std::ofstream(folder) << "a file in the way";
        zavMenu *load = zavMenu::Get(MENU_LOAD);
        load->Show();
        OpenRoot();
        load->Widget(0)->callback(load->Widget(0));
        ASSERT_EQ(Opened(), std::vector<int>{MENU_MESSAGEBOX});
        zavMenu *over = zavMenu::Get(MENU_MESSAGEBOX);
        over->Show();
        Check(PageName(over) + " over " + PageName(load) + " of an unreadable folder", Draw(over), language);
        boxes[MENU_MESSAGEBOX]++;
        std::filesystem::remove(folder);
        std::filesystem::rename(folder + ".kept", folder);
    }

    // The texts a page shows: the game's text drawing, and the console
    // font's strings read back from the glyphs of the drawn quads.
    std::vector<std::string> Draw(zavMenu *menu) {
        screen.texts.clear();
        rhi.draws.clear();
        menu->fade = 1.0f;
        menu->Draw();
        std::vector<std::string> shown;
        for (const DrawnText &t : screen.texts) {
            shown.push_back(t.text);
            drawn.push_back({PageName(menu), t});
        }
        const void *consoleTexture = consoleFont->Texture() != nullptr ? consoleFont->Texture()->RHITexture() : nullptr;
        for (const FakeDraw &d : rhi.draws) {
            if (consoleTexture != nullptr && d.boundTexture == consoleTexture) {
                shown.push_back(ConsoleText(d));
            }
        }
        return shown;
    }
    std::string ConsoleText(const FakeDraw &d) const {
        const float w = static_cast<float>(consoleFont->Texture()->Width());
        const float h = static_cast<float>(consoleFont->Texture()->Height());
        std::string text;
        for (size_t v = 0; v + 3 < d.vertices.size(); v += 4) {
            const int x = static_cast<int>(std::lround((d.vertices[v].u - 0.001f) * w));
            const int y = static_cast<int>(std::lround(d.vertices[v].v * h));
            char found = '?';
            for (int c = 1; c < zavFont::NUM_GLYPHS; c++) {
                const zavGlyph &g = consoleFont->Glyph(c);
                if (g.width > 0 && g.x == x && g.y == y) {
                    found = static_cast<char>(c);
                    break;
                }
            }
            text += found;
        }
        return text;
    }

    // Why the text may not stand on a page of that language; empty when it may.
    std::string Refusal(const std::string &text, int language) const {
        static const std::regex numbers("[-0-9.,: ]*|[0-9]+x[0-9]+( [0-9]+hz)?|[0-9]{1,3}%");
        static const std::set<std::string> fixed = FixedTexts();
        if (std::regex_match(text, numbers) || fixed.count(text) != 0) {
            return std::string();
        }
        const std::vector<std::string> &table = tables[language];
        const std::vector<std::string> &english = tables[LNG_ENGLISH];
        for (size_t i = 0; i < table.size(); i++) {
            if (table[i].empty()) {
                continue;
            }
            std::string capitals = table[i];
            std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
            const bool whole = text == table[i] || text == capitals;
            const bool joined = text.rfind(table[i], 0) == 0 && fixed.count(text.substr(table[i].size())) != 0;
            if (whole || joined) {
                if (language != LNG_ENGLISH && table[i] == english[i] &&
                    !SameWordAllowed(language, static_cast<int>(i))) {
                    return "is the English text " + std::to_string(i);
                }
                return std::string();
            }
        }
        return std::string("is not from the ") + LANGUAGE_NAMES[language] + " table";
    }

    void Check(const std::string &page, const std::vector<std::string> &shown, int language) {
        for (const std::string &text : shown) {
            const std::string refusal = Refusal(text, language);
            if (!refusal.empty()) {
                ADD_FAILURE() << LANGUAGE_NAMES[language] << ", " << page << ": \"" << Utf8(text) << "\" " << refusal;
            }
        }
    }

    static std::string PageName(zavMenu *menu) { return menu->GetInfo()->GetName(); }

    // Shows, ticks once and draws the menu; then presses each button of it
    // and draws what that opens over it: a question or message box, or the
    // prompt of a key binding.
    void Walk(int id, int language) {
        if (id == MENU_CONFIRM || id == MENU_MESSAGEBOX) {
            return;  // drawn over the buttons that open them
        }
        zavMenu *menu = zavMenu::Get(id);
        ASSERT_NE(menu, nullptr) << id;
        const std::string page = PageName(menu);
        menu->DeselectItems();
        menu->Show();
        menu->Tick();
        const std::vector<std::string> shown = Draw(menu);
        EXPECT_FALSE(shown.empty()) << LANGUAGE_NAMES[language] << ", " << page << ": shows no text";
        Check(page, shown, language);
        for (int i = 0; i < menu->NumWidgets(); i++) {
            zavMenuObject *w = menu->Widget(i);
            if (!w->InstanceOf(&zavMenuObjectButton::Type) || w->callback == nullptr) {
                continue;
            }
            OpenRoot();
            w->callback(w);
            const std::string pressed = page + " button " + std::to_string(i);
            const std::vector<int> opened = Opened();
            for (int box : {MENU_CONFIRM, MENU_MESSAGEBOX}) {
                if (std::find(opened.begin(), opened.end(), box) != opened.end()) {
                    zavMenu *over = zavMenu::Get(box);
                    over->Show();
                    Check(PageName(over) + " over " + pressed, Draw(over), language);
                    boxes[box]++;
                }
            }
            if (auto *bindings = dynamic_cast<zavMenuBindingMgr *>(menu);
                bindings != nullptr && bindings->Capturing()) {
                Check(page + " prompt of button " + std::to_string(i), Draw(menu), language);
                prompts++;
                bindings->captureEntry = nullptr;
                bindings->captureTicks = 0;
            }
        }
    }

    zavFakeGameScripts scripts;
    std::unique_ptr<zavScratchBasePath> m_base;
    std::string m_dir;
    std::map<int, int> boxes;  // boxes drawn, by menu id
    int prompts = 0;           // key binding prompts drawn
    zavFont *consoleFont = nullptr;
    std::vector<std::string> tables[NUM_LANGUAGES];
    std::vector<std::pair<std::string, DrawnText>> drawn;  // every text drawn, by the page it was drawn on
};

TEST_F(MenuWalk, EveryPageShowsOnlyTextsOfItsLanguage) {
    ASSERT_NE(consoleFont->Texture(), nullptr);
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        g_language.Set(language);
        boxes.clear();
        prompts = 0;
        for (int id = 0; id < NUM_MENUS; id++) {
            Walk(id, language);
        }
        WalkUnreadableFolder(language);
        // Questions: quit (title and pause), restart, overwrite (three saved
        // slots), load, old save; messages: unknown code, broken save,
        // unreadable folder.
        EXPECT_EQ(boxes[MENU_CONFIRM], 8);
        EXPECT_EQ(boxes[MENU_MESSAGEBOX], 3);
        // A prompt for every row of the four binding pages; the demo has three weapons.
        EXPECT_EQ(prompts, 9 + 3 + 3 + 7);
        // A code accepted on the keypad is named after the translated "Accepted: ".
        const zavCheatCodeEntry &code = Cheat_CodeTable()[0];
        std::copy(code.letters, code.letters + code.length, Cheat_EnteredCode());
        zavMenuCheatCode::CheckCode();
        ASSERT_NE(Cheat_LastAccepted(), nullptr);
        Check("zavMenuCheatCode, code accepted", Draw(zavMenu::Get(MENU_CHEATCODE)), language);
    }
    g_language.Set(0);
}

// ---------------------------------------------------------------------------
// Every text within the screen

// The smallest display mode a video menu offers on common displays (4:3),
// the narrowest shape (5:4: a 4:3 screen keeps its width there and grows in
// height) and the wide mode the cut greeting was seen at. The game's 2-D
// screens are virtual: only the shape changes what of them the window shows.
const struct { int width, height; } MODES[] = {{640, 480}, {1280, 1024}, {1280, 720}};

// The HUD's message lines the game's code writes (the play loop's key status
// and credits lines, the player's checkpoint, secret and extra life lines);
// the package's scripts and definitions name the rest.
const char *const HUD_KEYS[] = {"$str_001", "$str_002", "$str_003", "$str_004", "$str_005",
                                "$str_042", "$str_109", "$str_110", "$str_186"};

// Every "$str_" key that the package's scripts, maps and definitions name.
std::set<std::string> PackageKeys() {
    static const std::regex key("\\$str_[0-9]+");
    std::set<std::string> keys;
    for (const char *dir : {"maps/", "scripts/", "defs/"}) {
        zavArray<zavStr> files;
        zavPakFile::GetMatchingFiles(files, dir);
        for (unsigned i = 0; i < files.Length(); i++) {
            const std::string text = ReadPakEntry(files[i].c_str());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
                keys.insert(it->str());
            }
        }
    }
    return keys;
}

// The hubs' titles, which the key-found line names.
std::vector<std::string> HubTitles() {
    static const std::regex title("title\\s+\"([^\"]*)\"");
    const std::string text = ReadPakEntry("defs/mapInfo.txt");
    std::vector<std::string> titles;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), title); it != std::sregex_iterator(); ++it) {
        titles.push_back((*it)[1].str());
    }
    return titles;
}

class ScreenFit : public MenuWalk {
protected:
    void SetUp() override {
        MenuWalk::SetUp();
        if (IsSkipped()) {
            return;
        }
        bigFont = zavFont::Load("halvofont");
        smallFont = zavFont::Load("halvosmfont");
        ASSERT_TRUE(bigFont->IsLoaded() && smallFont->IsLoaded());
        gameText.SetFonts(smallFont, bigFont);
        m_width = sys->m_width;
        m_height = sys->m_height;
    }
    void TearDown() override {
        if (!IsSkipped()) {
            sys->m_width = m_width;
            sys->m_height = m_height;
        }
        MenuWalk::TearDown();
    }

    // The HUD's message line of that text at its full size, drawn by the HUD
    // alone (as over a cinematic).
    void DrawHudLine(const std::string &text) {
        zavHud hud;
        hud.AddMessage(text.c_str(), 100);
        while (hud.Line(0).state != zavHudLine::HOLDING) {
            hud.TickMessages();
        }
        screen.texts.clear();
        camera.StartCinematic(CINF_BEGINBLACK);
        hud.Draw();
        camera.Reset();
        for (const DrawnText &t : screen.texts) {
            drawn.push_back({"HUD line", t});
        }
    }
    // A box the game opens by itself, outside the menus.
    void DrawBox(bool confirm, const char *title, const char *text) {
        OpenRoot();
        if (confirm) {
            menuStack.ShowConfirmMenu(title, text, nullptr);
        } else {
            menuStack.ShowMessageBox(title, text);
        }
        zavMenu *box = zavMenu::Get(confirm ? MENU_CONFIRM : MENU_MESSAGEBOX);
        box->Show();
        Draw(box);
    }
    // The key of the language's text, for the message: the whole text's, else
    // that of the longest text it holds (a line built of several).
    std::string KeyOf(const std::string &text, int language) const {
        const std::vector<std::string> &table = tables[language];
        size_t best = table.size();
        for (size_t i = 0; i < table.size(); i++) {
            const bool holds = !table[i].empty() && text.find(table[i]) != std::string::npos;
            if (holds && (best == table.size() || table[i] == text || table[i].size() > table[best].size()) &&
                (best == table.size() || table[best] != text)) {
                best = i;
            }
        }
        if (best == table.size()) {
            return "no key";
        }
        char key[16];
        std::snprintf(key, sizeof(key), "$str_%03d", static_cast<int>(best));
        return key;
    }
    // Where the text reaches past the screen; empty when it fits. Measured
    // as the game places it: centred on a whole unit as its text drawing
    // centres, with the drop shadow to the right.
    std::string Overflow(const std::string &page, const DrawnText &t, int language, int width, int height) const {
        const zavFont *font = t.big ? bigFont : smallFont;
        const float w = font->StringWidth(t.text.c_str(), t.scale, 0);
        const float start =
            t.centre ? std::floor(t.x - font->StringWidth(t.text.c_str(), t.scale <= 0.01f ? 1.0f : t.scale, 0) * 0.5f)
                     : t.x;
        const float end = start + w + (t.big ? 4.0f : 2.0f) * t.scale;
        if (start >= t.left && end <= t.right) {
            return std::string();
        }
        char numbers[160];
        std::snprintf(numbers, sizeof(numbers), "is %.1f wide, from %.1f to %.1f; the limit at %ix%i is %.1f to %.1f",
                      end - start, start, end, width, height, t.left, t.right);
        return std::string(LANGUAGE_NAMES[language]) + ", " + page + ": " + KeyOf(t.text, language) + " \"" +
               Utf8(t.text) + "\" " + numbers;
    }

    zavFont *bigFont = nullptr;
    zavFont *smallFont = nullptr;

private:
    int m_width = 0;
    int m_height = 0;
};

// Every menu page and box, every HUD line and every level message fits the
// screen in every language at every display shape: the game draws each
// text on one line (the HUD's message lines are single lines), so a text too
// long for the screen is cut at its edges.
TEST_F(ScreenFit, EveryTextFitsTheScreenInEveryLanguage) {
    std::vector<std::string> hudKeys(std::begin(HUD_KEYS), std::end(HUD_KEYS));
    for (const std::string &key : PackageKeys()) {
        hudKeys.push_back(key);
    }
    ASSERT_GT(hudKeys.size(), 20u) << "the package's scripts and definitions name their messages";
    const std::vector<std::string> titles = HubTitles();
    ASSERT_FALSE(titles.empty());
    std::set<std::string> failures;
    size_t measured = 0;
    for (const auto &mode : MODES) {
        sys->m_width = mode.width;
        sys->m_height = mode.height;
        for (int language = 0; language < NUM_LANGUAGES; language++) {
            g_language.Set(language);
            drawn.clear();
            for (int id = 0; id < NUM_MENUS; id++) {
                Walk(id, language);
            }
            DrawBox(true, "$str_108", "$str_107");   // the save alcove's question
            DrawBox(false, "$str_150", "$str_151");  // a level that could not start
            for (const std::string &key : hudKeys) {
                DrawHudLine(translation->Translate(key.c_str()));
            }
            const std::string keys = translation->Translate("$str_000");
            DrawHudLine("2 " + keys);
            for (const std::string &title : titles) {
                DrawHudLine(zavLevelRules::KeyFoundMessage(title.c_str()).c_str());
            }
            for (const auto &[page, t] : drawn) {
                ASSERT_LT(t.left, t.right) << page << ": \"" << t.text << "\" drawn with no projection";
                const std::string overflow = Overflow(page, t, language, mode.width, mode.height);
                if (!overflow.empty()) {
                    failures.insert(overflow);
                }
                measured++;
            }
        }
    }
    g_language.Set(0);
    EXPECT_GT(measured, 2000u);
    for (const std::string &f : failures) {
        ADD_FAILURE() << f;
    }
}

}  // namespace
