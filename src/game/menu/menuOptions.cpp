/*
 * Builds and draws the options hub and the settings pages reached from it. Each settings page's
 * Init places widgets bound to console variables through the small builders below. Each Draw
 * paints its frame in 320 x 240 units, switches to the units its widgets were laid out in, then
 * draws the highlight and, last, the items. Positions, highlight offsets and projection depend on
 * one another, so a page's Init and Draw have to change together. Difficulty is also held in the
 * run's game variables: Show copies it into the cvar and OnDifficultyChanged copies it back.
 */
#include "game/menu/menuOptions.h"

#include "framework/cvar.h"
#include "framework/dict.h"
#include "framework/str.h"
#include "game/ai/ai.h"
#include "game/base/gameCvars.h"
#include "game/base/gameObject.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuPage.h"
#include "game/menu/menuStack.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"

ZAV_MENU_PAGE(zavMenu, zavMenuOptions)
ZAV_MENU_PAGE(zavMenu, zavMenuAudio)
ZAV_MENU_PAGE(zavMenu, zavMenuGameplay)
ZAV_MENU_PAGE(zavMenu, zavMenuLanguage)
ZAV_MENU_PAGE(zavMenu, zavMenuHeadBobbing)
ZAV_MENU_PAGE(zavMenu, zavMenuHUDOptions)

namespace {

// 320 / 3 as a float: the audio page's first row.
constexpr float AUDIO_TOP = 106.666672f;
// The first row of the head-bobbing and HUD pages.
constexpr float BOB_TOP = 221.866684f;

// False goes back one menu; the save and load pages pass true where they leave the menus
// altogether.
void OnBack(zavMenuObject * /*button*/) { menuStack.CloseMenu(false); }

zavMenuObject *BackButton(zavMenu *menu, float x1, float y1, float x2, float y2) {
    zavMenuObject *b = zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
    b->SetRect(x1, y1, x2, y2);
    b->label = "$str_059";
    b->align = 1;
    b->callback = OnBack;
    return b;
}

zavMenuObjectToggle *Toggle(zavMenu *menu, float x1, float y1, float x2, float y2, const char *label,
                            const char *cvar) {
    // The class name decides which object is built and the cast does not check it, so the string
    // and the cast type must change together.
    auto *t = static_cast<zavMenuObjectToggle *>(zavMenu::AllocateMenuObject("zavMenuObjectToggle", menu));
    t->SetRect(x1, y1, x2, y2);
    t->label = label;
    zavMenuPage::SetSettingsColours(t);
    t->cvar = Cvar_Find(cvar);
    return t;
}

// Takes the cvar itself rather than its name, so a page can bind an object it has at hand, such as
// g_difficulty, or pass on the result of Cvar_Find.
zavMenuObjectCycle *Cycle(zavMenu *menu, float x1, float y1, float x2, float y2, const char *label, zavCvar *cvar) {
    auto *c = static_cast<zavMenuObjectCycle *>(zavMenu::AllocateMenuObject("zavMenuObjectCycle", menu));
    c->SetRect(x1, y1, x2, y2);
    c->label = label;
    zavMenuPage::SetSettingsColours(c);
    c->cvar = cvar;
    return c;
}

zavMenuObjectSlidebar *Slidebar(zavMenu *menu, float x, float y, float length, const char *label, const char *cvar) {
    auto *s = static_cast<zavMenuObjectSlidebar *>(zavMenu::AllocateMenuObject("zavMenuObjectSlidebar", menu));
    // A slidebar's rectangle is given as origin, length and height, not as two corners like the
    // other widgets: the volume bar gets (33, 106.67, 254, 16).
    s->SetRect(x, y, length, 16.0f);
    s->label = label;
    s->align = 3;
    zavMenuPage::SetSettingsColours(s);
    s->cvar = Cvar_Find(cvar);
    return s;
}

// Title box, title and body box of a settings page, in 320 x 240 units.
void DrawFrame(zavMenu &menu, float x1, float x2, float titleTop, float bodyBottom, const char *title) {
    // The projection stays at 320 x 240 on return, so callers set their own units before placing
    // the highlight and items.
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    menu.DrawBevelBox(x1, titleTop, x2, titleTop + 28.0f, 0, 0, 0, 220, 1.0f, false);
    zavMenuPage::DrawTitle(title, 160.0f, titleTop + 6.0f, 0.5f, menu.fade);
    // With titleTop 42 the title box spans 42 to 70 and the body starts at 72, leaving a gap of 2.
    menu.DrawBevelBox(x1, titleTop + 30.0f, x2, bodyBottom, 0, 0, 0, 200, 1.0f, false);
}

// On the audio and language pages this singles out the back button, whose highlight has a fixed
// height on the screen.
bool IsButton(const zavMenuObject *w) { return w->InstanceOf(&zavMenuObjectButton::Type); }

}  // namespace

// ---------------------------------------------------------------------------
// zavMenuOptions

zavMenuOptions::zavMenuOptions() : zavImageMenu(IMAGE) {}

void zavMenuOptions::Init() {
    fade = 0.0f;
    // The order is shared with the pages table in OnButton, which is read by button index: label 5
    // opens MENU_LANGUAGE and label 8 closes the hub. Moving an entry in one table only makes a
    // button open the wrong page.
    static const char *const labels[9] = {"$str_052", "$str_053", "$str_054", "$str_055", "$str_056",
                                          "$str_106", "$str_057", "$str_058", "$str_059"};
    for (int i = 0; i < 9; i++) {
        // Rows are 18 high at a spacing of 20: button 0 spans 116 to 134 and button 8 spans 276 to
        // 294.
        const float y = 116.0f + 20.0f * static_cast<float>(i);
        zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
        b->SetRect(72.0f, y, 248.0f, y + 18.0f);
        b->label = labels[i];
        b->align = 1;
        b->callback = OnButton;
    }
    LoadImage();
}

void zavMenuOptions::OnButton(zavMenuObject *button) {
    if (button == nullptr) {
        return;
    }
    static const int pages[8] = {MENU_INPUT, MENU_GAMEPLAY, MENU_GRAPHICS,  MENU_AUDIO,
                                 MENU_VIDEO, MENU_LANGUAGE, MENU_CHEATCODE, MENU_CHEATSELECT};
    // The check keeps the index inside the eight entries; index 8 goes back and any other value
    // does nothing.
    if (button->index >= 0 && button->index < 8) {
        menuStack.ShowMenu(pages[button->index]);
    } else if (button->index == 8) {
        menuStack.CloseMenu(false);
    }
}

void zavMenuOptions::Draw() {
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    DrawBevelBox(72.0f, 36.0f, 248.0f, 231.0f, 0, 0, 0, 200, 1.0f, false);
    if (zavTexture *image = Image()) {
        const float w = static_cast<float>(image->OrigWidth());
        const float h = static_cast<float>(image->OrigHeight());
        // FadeAlpha returns the alpha already shifted into the top byte, so it is brought back
        // down to 0..255 for DrawQuad.
        const uint8_t a = static_cast<uint8_t>(zavMenuPage::FadeAlpha(fade) >> 24);
        zavTexture::Bind(image);
        // Centring uses the image's original size while the quad takes its Width and Height; an
        // original width of 200 puts the left edge at 160 - 100 = 60.
        zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, 160.0f - w * 0.5f, 26.0f + h * 0.5f,
                                 static_cast<float>(image->Width()), static_cast<float>(image->Height()), 255, 255, 255,
                                 a);
    }
    // The buttons are laid out for a height of 320; under the 240 set above, the last row would
    // fall below the bottom edge.
    zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
    zavMenuObject *w = zavMenuPage::SelectedWidget(*this);
    if (w != nullptr && IsButton(w)) {
        // Starts 4 above the row and is 24 high, so button 3, at 176 to 194, is backed from 172 to
        // 196.
        DrawHighlight(72.0f, 112.0f + 20.0f * static_cast<float>(selected), 176.0f, 24.0f);
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuAudio

zavMenuAudio::zavMenuAudio() = default;

void zavMenuAudio::Init() {
    fade = 0.0f;
    // AUDIO_TOP is in 320-high units; times 240 / 320 it is 80, just inside the body box that
    // starts at 72.
    Slidebar(this, 33.0f, AUDIO_TOP, 254.0f, "$str_060", "snd_volume");
    Slidebar(this, 33.0f, AUDIO_TOP + 48.0f, 254.0f, "$str_061", "snd_musicvolume");
    Toggle(this, 25.0f, AUDIO_TOP + 96.0f, 295.0f, AUDIO_TOP + 114.0f, "$str_062", "snd_hardwarereverb");
    BackButton(this, 25.0f, AUDIO_TOP + 128.0f, 295.0f, AUDIO_TOP + 146.0f);
}

void zavMenuAudio::Draw() {
    DrawFrame(*this, 25.0f, 295.0f, 42.0f, 200.0f, "$str_055");
    zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(*this)) {
        // The back button sits at 234.67 and gets a fixed 232, while the other rows use their own
        // top less 4, such as 150.67 for the music bar. Moving the button means changing this
        // number too.
        DrawHighlight(25.0f, IsButton(w) ? 232.0f : w->rect.y1 - 4.0f, 270.0f, 24.0f);
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuGameplay

zavMenuGameplay::zavMenuGameplay() = default;

void zavMenuGameplay::Init() {
    fade = 0.0f;
    const float x1 = 78.0f;
    const float x2 = 546.0f;
    // Rows are in the 624 x 624 units of Draw: row 0 is at 187.2 and row 11 at 407.2. The edges 78
    // and 546 meet the frame's 40 and 280, since 78 * 320 / 624 = 40.
    auto row = [](int i) { return 187.2f + 20.0f * static_cast<float>(i); };

    zavMenuObjectCycle *difficulty = Cycle(this, x1, row(0), x2, row(0) + 18.0f, "$str_072", &g_difficulty);
    // The values have to stay within 0 to 3, the range that Show and OnDifficultyChanged accept.
    difficulty->AddItem("easy", "0");
    difficulty->AddItem("normal", "1");
    difficulty->AddItem("hard", "2");
    difficulty->AddItem("hardcore", "3");
    difficulty->callback = OnDifficultyChanged;

    zavMenuObjectCycle *collision =
        Cycle(this, x1, row(1), x2, row(1) + 18.0f, "$str_077", Cvar_Find("g_perpolyparticlecollision"));
    collision->AddItem("default", "0");
    collision->AddItem("precise", "1");

    static const char *const toggles[7][2] = {
        {"$str_063", "g_extendeddrawdistance"}, {"$str_064", "g_showintromovie"}, {"$str_065", "g_showgameintros"},
        {"$str_066", "g_showplayerdeath"},      {"$str_069", "g_weaponbobbing"},  {"$str_070", "g_autoswitchnewweapon"},
        {"$str_071", "g_environmentsounds"},
    };
    // The toggles fill rows 2 to 8 and the violence cycle follows at row 9, so another toggle
    // pushes everything below it down a row.
    for (int i = 0; i < 7; i++) {
        Toggle(this, x1, row(2 + i), x2, row(2 + i) + 18.0f, toggles[i][0], toggles[i][1]);
    }

    zavMenuObjectCycle *violence =
        Cycle(this, x1, row(9), x2, row(9) + 18.0f, "$str_182", Cvar_Find("g_violencelevel"));
    violence->AddItem("$str_183", "0");
    violence->AddItem("$str_184", "1");
    violence->AddItem("$str_185", "2");

    zavMenuObject *bobbing = AllocateMenuObject("zavMenuObjectButton", this);
    bobbing->SetRect(x1, row(10), x2, row(10) + 18.0f);
    bobbing->label = "head bobbing options";
    bobbing->align = 0;
    bobbing->callback = [](zavMenuObject *) { menuStack.ShowMenu(MENU_HEADBOBBING); };

    zavMenuObject *hud = AllocateMenuObject("zavMenuObjectButton", this);
    hud->SetRect(x1, row(11), x2, row(11) + 18.0f);
    hud->label = "hud options";
    hud->align = 0;
    hud->callback = [](zavMenuObject *) { menuStack.ShowMenu(MENU_HUDOPTIONS); };

    BackButton(this, x1, 488.8f, x2, 506.8f);
}

// The game variable overrides the cvar whenever the page is shown. A missing key or a value
// outside 0 to 3 counts as 1, so a stored 7 appears as "normal".
void zavMenuGameplay::Show() {
    zavMenu::Show();
    int difficulty = 1;
    if (const zavKeyValue *kv = runState.GameVariables().Find("g_difficulty")) {
        difficulty = kv->value.Atoi();
    }
    if (difficulty < 0 || difficulty > 3) {
        difficulty = 1;
    }
    g_difficulty.Set(difficulty);
}

void zavMenuGameplay::OnDifficultyChanged(zavMenuObject * /*cycle*/) {
    static const char *const values[4] = {"0", "1", "2", "3"};
    // A cvar value outside 0 to 3 leaves the game variable as it was, yet the loop below still
    // runs.
    const int difficulty = g_difficulty.GetInt();
    if (difficulty >= 0 && difficulty <= 3) {
        zavDict &vars = runState.GameVariables();
        // Only a key the dictionary already holds is written.
        if (vars.Find("g_difficulty") != nullptr) {
            vars.SetValue("g_difficulty", values[difficulty]);
        }
    }
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        // The type test must come before the static_cast, which is valid only for a zavAI or a
        // class derived from it.
        if (!obj->IsStale() && obj->InstanceOf(&zavAI::Type)) {
            static_cast<zavAI *>(obj)->UpdateDifficulty();
        }
    }
}

void zavMenuGameplay::Draw() {
    DrawFrame(*this, 40.0f, 280.0f, 34.0f, 208.0f, "$str_053");
    zavRenderUtils::SetOrtho2D(false, 624.0f, 624.0f);
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(*this)) {
        // The back button needs no special case here: its top of 488.8 gives 484.8 by the same
        // rule as the rows.
        DrawHighlight(78.0f, w->rect.y1 - 4.0f, 468.0f, 24.0f);
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuLanguage

zavMenuLanguage::zavMenuLanguage() = default;

void zavMenuLanguage::Init() {
    fade = 0.0f;
    // The localisation reads g_language itself: the cycle needs no callback.
    zavMenuObjectCycle *c = Cycle(this, 25.0f, 149.333336f, 295.0f, 167.333336f, "$str_106", &g_language);
    c->AddItem("english", "0");
    c->AddItem("french", "1");
    c->AddItem("german", "2");
    c->AddItem("italian", "3");
    c->AddItem("spanish", "4");
    BackButton(this, 25.0f, 192.0f, 295.0f, 210.0f);
}

void zavMenuLanguage::Draw() {
    DrawFrame(*this, 25.0f, 295.0f, 74.0f, 168.0f, "$str_106");
    zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(*this)) {
        // The back button at 192 is highlighted from 189.33, and the language row at 149.33 from
        // 145.33.
        DrawHighlight(25.0f, IsButton(w) ? 189.333336f : w->rect.y1 - 4.0f, 270.0f, 24.0f);
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuHeadBobbing and zavMenuHUDOptions

namespace {

// In the 512-high units of DrawBobPage: row 0 is at 221.87 and row 3 at 281.87, clear of the back
// button at 332.8.
float BobRow(int i) { return BOB_TOP + 20.0f * static_cast<float>(i); }

// Serves both sub-pages, so their widgets must share one 512 x 512 layout. Their edges 64 and 448
// match the frame's 40 and 280, since 64 * 320 / 512 = 40.
void DrawBobPage(zavMenu &menu, const char *title) {
    DrawFrame(menu, 40.0f, 280.0f, 66.0f, 176.0f, title);
    zavRenderUtils::SetOrtho2D(false, 512.0f, 512.0f);
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(menu)) {
        menu.DrawHighlight(64.0f, w->rect.y1 - 4.0f, 384.0f, 24.0f);
    }
    menu.DrawItems();
}

}  // namespace

zavMenuHeadBobbing::zavMenuHeadBobbing() = default;

void zavMenuHeadBobbing::Init() {
    fade = 0.0f;
    static const char *const toggles[4][2] = {
        {"head bobbing", "g_headbob"},
        {"turn bobbing", "g_turnbob"},
        {"adjust view to slopes", "g_viewgroundtrack"},
        {"underwater bobbing", "g_underwaterbob"},
    };
    for (int i = 0; i < 4; i++) {
        Toggle(this, 64.0f, BobRow(i), 448.0f, BobRow(i) + 18.0f, toggles[i][0], toggles[i][1]);
    }
    BackButton(this, 64.0f, 332.8f, 448.0f, 350.8f);
}

void zavMenuHeadBobbing::Draw() { DrawBobPage(*this, "bobbing options"); }

zavMenuHUDOptions::zavMenuHUDOptions() = default;

void zavMenuHUDOptions::Init() {
    fade = 0.0f;
    Toggle(this, 64.0f, BobRow(0), 448.0f, BobRow(0) + 18.0f, "$str_067", "g_showcrosshair");
    Toggle(this, 64.0f, BobRow(1), 448.0f, BobRow(1) + 18.0f, "$str_068", "g_drawhud");
    zavMenuObjectSlidebar *opacity = Slidebar(this, 76.8f, BobRow(2), 358.4f, "$str_187", "hud_opacity");
    // Set for this bar alone; the audio bars keep the step their class gives them.
    opacity->step = 16.0f;
    BackButton(this, 64.0f, 332.8f, 448.0f, 350.8f);
}

void zavMenuHUDOptions::Draw() { DrawBobPage(*this, "hud options"); }
