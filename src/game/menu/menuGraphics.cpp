/*
 * Builds, draws and applies four settings pages: graphics switches, colour saturation, video mode
 * and choice of display. Most rows are tied straight to a console variable when the page is
 * initialised, while the video mode, windowed state and display go through callbacks that write
 * the variables. Facts about the screen come from a replaceable source that by default asks the
 * platform layer. The video page must be initialised before it is shown, because showing it
 * adjusts the mode list built there. Each page draws its panels first, which also sets the
 * coordinate space its widgets are laid out in.
 */
#include "game/menu/menuGraphics.h"

#include <initializer_list>
#include <vector>

#include "framework/cvar.h"
#include "framework/str.h"
#include "game/base/gameCvars.h"
#include "game/base/gameText.h"
#include "game/base/translation.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuPage.h"
#include "game/menu/menuStack.h"
#include "platform/system.h"
#include "renderer/renderUtils.h"

ZAV_MENU_PAGE(zavMenu, zavMenuGraphics)
ZAV_MENU_PAGE(zavMenu, zavMenuSaturation)
ZAV_MENU_PAGE(zavMenu, zavMenuVideo)
ZAV_MENU_PAGE(zavMenu, zavMenuVideoDisplay)

namespace {

zavMenuVideoSource s_systemSource;
// Borrowed, and never null: Menu_SetVideoSource turns null back into the system source.
zavMenuVideoSource *s_source = &s_systemSource;

// Widget edges in the 512 by 512 space. They match the panels drawn in 320 by 240: 64 x 320 / 512
// = 40 and 448 x 320 / 512 = 280.
constexpr float X1 = 64.0f;
constexpr float X2 = 448.0f;

zavCvar *FindCvar(const char *name) { return Cvar_Find(name); }

void OnBack(zavMenuObject * /*button*/) { menuStack.CloseMenu(false); }

zavMenuObject *Button(zavMenu *menu, float y1, float y2, const char *label, int align, zavMenuCallback callback) {
    zavMenuObject *b = zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
    b->SetRect(X1, y1, X2, y2);
    b->label = label;
    b->align = align;
    b->callback = callback;
    return b;
}

zavMenuObjectToggle *Toggle(zavMenu *menu, float y1, float y2, const char *label, const char *cvar) {
    auto *t = static_cast<zavMenuObjectToggle *>(zavMenu::AllocateMenuObject("zavMenuObjectToggle", menu));
    t->SetRect(X1, y1, X2, y2);
    t->label = label;
    zavMenuPage::SetSettingsColours(t);
    // A null name leaves the toggle without a variable, for a caller that binds it to a bool of
    // its own, as the windowed row does.
    t->cvar = cvar != nullptr ? FindCvar(cvar) : nullptr;
    return t;
}

zavMenuObjectCycle *Cycle(zavMenu *menu, float y1, const char *label, const char *cvar) {
    auto *c = static_cast<zavMenuObjectCycle *>(zavMenu::AllocateMenuObject("zavMenuObjectCycle", menu));
    c->SetRect(X1, y1, X2, y1 + 18.0f);
    c->label = label;
    zavMenuPage::SetSettingsColours(c);
    c->cvar = cvar != nullptr ? FindCvar(cvar) : nullptr;
    return c;
}

void Slidebar(zavMenu *menu, float y, const char *label, const char *cvar) {
    auto *s = static_cast<zavMenuObjectSlidebar *>(zavMenu::AllocateMenuObject("zavMenuObjectSlidebar", menu));
    s->SetRect(76.8f, y, 358.4f, 16.0f);
    s->label = label;
    s->align = 3;
    zavMenuPage::SetSettingsColours(s);
    // Unlike in Toggle and Cycle, the name is looked up without a null test, so a slide bar has to
    // be given one.
    s->cvar = FindCvar(cvar);
}

// Panel positions in 320 by 240 units, not in the 512 by 512 units of the widgets.
struct pageFrame_s {
    const char *title;
    float titleTop;    // title panel (40, top)-(280, top + 28); title at top + 6
    float listBottom;  // list panel (40, top + 30)-(280, bottom)
};

const pageFrame_s GRAPHICS_FRAME = {"$str_027", 34.0f, 208.0f};
const pageFrame_s SATURATION_FRAME = {"$str_028", 26.0f, 216.0f};
const pageFrame_s VIDEO_FRAME = {"$str_056", 41.0f, 201.0f};
const pageFrame_s DISPLAY_FRAME = {"primary display", 31.0f, 211.0f};

void DrawPanels(zavMenu &menu, const pageFrame_s &f) {
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    menu.DrawBevelBox(40.0f, f.titleTop, 280.0f, f.titleTop + 28.0f, 0, 0, 0, 220, 1.0f, false);
    zavMenuPage::DrawTitle(f.title, 160.0f, f.titleTop + 6.0f, 0.5f, menu.fade);
    menu.DrawBevelBox(40.0f, f.titleTop + 30.0f, 280.0f, f.listBottom, 0, 0, 0, 200, 1.0f, false);
    // Left set on return, since DrawList and the widgets count on it. Row y 153.6 here is 72 in
    // panel units, inside the graphics list panel that starts at 64.
    zavRenderUtils::SetOrtho2D(false, 512.0f, 512.0f);
}

void DrawList(zavMenu &menu) {
    // Drawn before the items so that it lies behind their text. An 18 unit row gets 4 units above
    // and 2 below; with nothing selected there is no bar.
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(menu)) {
        menu.DrawHighlight(X1, w->rect.y1 - 4.0f, X2 - X1, 24.0f);
    }
    menu.DrawItems();
}

}  // namespace

// ---------------------------------------------------------------------------
// zavMenuVideoSource

void zavMenuVideoSource::GetDisplayModes(zavArray<zavDisplayMode> &modes) {
    if (sys != nullptr) {
        std::vector<zavDisplayMode> found;
        sys->GetAvailableDisplayModes(found);
        for (const zavDisplayMode &m : found) {
            // Appends without clearing, so the caller has to empty the array first.
            modes.Push(m);
        }
    }
}
int zavMenuVideoSource::NumDisplays() { return sys != nullptr ? sys->m_numDisplays : 0; }
const char *zavMenuVideoSource::DisplayName(int index) { return sys != nullptr ? sys->GetDisplayName(index) : nullptr; }
// These four need sys to exist, while the three calls above answer with no modes, 0 or null
// without it.
int zavMenuVideoSource::WindowWidth() { return sys->m_width; }
int zavMenuVideoSource::WindowHeight() { return sys->m_height; }
bool zavMenuVideoSource::Windowed() { return sys->m_bWindowed; }
int zavMenuVideoSource::DisplayIndex() { return sys->m_displayIndex; }

// The source is not owned and has to outlive its use by the menus.
void Menu_SetVideoSource(zavMenuVideoSource *source) { s_source = source != nullptr ? source : &s_systemSource; }

zavMenuVideoSource &Menu_VideoSource() { return *s_source; }

// ---------------------------------------------------------------------------
// zavMenuGraphics

zavMenuGraphics::zavMenuGraphics() = default;

void zavMenuGraphics::Init() {
    fade = 0.0f;
    // labels and cvars run in parallel: entry i of one belongs to entry i of the other, so add or
    // move rows in both.
    static const char *const labels[8] = {"$str_017", "$str_018", "light scatter", "$str_019",
                                          "$str_020", "$str_021", "$str_022",      "$str_023"};
    static const char *const cvars[8] = {"r_fxaa",
                                         "r_bloom",
                                         "r_lightscatter",
                                         "r_useocclusionquery",
                                         "r_water_refraction",
                                         "r_water_reflection",
                                         "r_simpleactorshadows",
                                         "r_finish"};
    for (int i = 0; i < 8; i++) {
        // Rows are 20 units apart, so the eighth starts at 293.6 and the cycle below follows at
        // 313.6.
        const float y = 153.6f + 20.0f * static_cast<float>(i);
        Toggle(this, y, y + 18.0f, labels[i], cvars[i]);
    }
    zavMenuObjectCycle *fov = Cycle(this, 313.6f, "$str_024", "r_fov");
    for (const char *v : {"47.5", "74.0", "90.0", "110.0", "120.0"}) {
        fov->AddItem(v, v);
    }
    Button(this, 333.6f, 351.6f, "$str_025", 0, OnSaturation);
    Button(this, 401.06668f, 419.06668f, "$str_026", 1, OnBack);
}

void zavMenuGraphics::OnSaturation(zavMenuObject * /*button*/) { menuStack.ShowMenu(MENU_SATURATION); }

void zavMenuGraphics::Draw() {
    DrawPanels(*this, GRAPHICS_FRAME);
    DrawList(*this);
}

// ---------------------------------------------------------------------------
// zavMenuSaturation

zavMenuSaturation::zavMenuSaturation() = default;

void zavMenuSaturation::Init() {
    fade = 0.0f;
    Toggle(this, 136.53334f, 154.53334f, "$str_028", "r_saturation");
    Slidebar(this, 176.53334f, "$str_029", "r_saturationpower");
    Slidebar(this, 224.53334f, "$str_030", "r_saturation_r");
    Slidebar(this, 272.53334f, "$str_031", "r_saturation_g");
    Slidebar(this, 320.53334f, "$str_032", "r_saturation_b");
    Button(this, 418.13336f, 436.13336f, "$str_026", 1, OnBack);
}

void zavMenuSaturation::Draw() {
    DrawPanels(*this, SATURATION_FRAME);
    DrawList(*this);
}

// ---------------------------------------------------------------------------
// zavMenuVideo

zavMenuVideo::zavMenuVideo() = default;

namespace {

// A mode as the cycle shows it; a refresh the platform does not know (0) is left out.
zavStr ModeText(int width, int height, int refresh) {
    return refresh > 0 ? zavStr(zavStr::Format("%ix%i %ihz", width, height, refresh))
                       : zavStr(zavStr::Format("%ix%i", width, height));
}

}  // namespace

// The order of the widgets matters: Draw finds the primary display button as widget 4, after the
// mode cycle and three toggles.
void zavMenuVideo::Init() {
    fade = 0.0f;
    // GetDisplayModes appends, so a second Init would list each mode twice without this.
    displayModes.Resize(0);
    Menu_VideoSource().GetDisplayModes(displayModes);
    runningMode = -1;
    modeCycle = Cycle(this, 168.53334f, "$str_080", nullptr);
    for (unsigned i = 0; i < displayModes.Length(); i++) {
        const zavDisplayMode &m = displayModes[i];
        // Item i stands for displayModes[i], which Show and OnModeChanged rely on when they use
        // the cycle's position as a mode index.
        modeCycle->AddItem(ModeText(m.width, m.height, m.refresh).c_str(), zavStr::Format("%u", i));
    }
    modeCycle->callback = OnModeChanged;
    zavMenuObjectToggle *w = Toggle(this, 188.53334f, 206.53334f, "$str_078", nullptr);
    // Bound to the page's own bool instead of a variable, so that Show can load the window's real
    // state into it.
    w->value = &windowed;
    w->callback = OnWindowedChanged;
    Toggle(this, 208.53334f, 226.53334f, "hide window border", "v_borderless");
    Toggle(this, 228.53334f, 246.53334f, "$str_079", "v_vsync");
    Button(this, 248.53334f, 266.53334f, "primary display", 0, OnDisplay);
    Button(this, 386.13336f, 404.13336f, "$str_059", 1, OnBack);
}

void zavMenuVideo::Show() {
    zavMenu::Show();
    // Once the player has used the toggle, their choice is kept on reopening instead of being
    // overwritten by the window's present state.
    if (!windowedChanged) {
        windowed = Menu_VideoSource().Windowed();
    }
    // The running mode: the first of the window's size and, in fullscreen,
    // of the refresh set; else an item of its own after the list's.
    const int count = static_cast<int>(displayModes.Length());
    const int w = Menu_VideoSource().WindowWidth();
    const int h = Menu_VideoSource().WindowHeight();
    const bool isWindowed = Menu_VideoSource().Windowed();
    zavCvar *refresh = FindCvar("v_refresh");
    const int hz = refresh != nullptr ? refresh->GetInt() : 0;
    // Drops the extra item an earlier Show may have added, so items and displayModes match one to
    // one again and extras do not pile up.
    modeCycle->texts.Resize(static_cast<unsigned>(count));
    modeCycle->values.Resize(static_cast<unsigned>(count));
    runningMode = -1;
    for (int i = 0; i < count && runningMode < 0; i++) {
        const zavDisplayMode &m = displayModes[static_cast<unsigned>(i)];
        // A window has no refresh of its own to compare, so size is enough there. With 1280x720
        // listed at 60 and then 144 Hz and v_refresh at 144, fullscreen finds index 1 and windowed
        // index 0.
        if (m.width == w && m.height == h && (isWindowed || m.refresh == hz)) {
            runningMode = i;
        }
    }
    if (runningMode < 0) {
        // The extra item lands at index count, one past the last real mode. In a window the
        // refresh is passed as 0 so that ModeText leaves it out.
        modeCycle->AddItem(ModeText(w, h, isWindowed ? 0 : hz).c_str(), "-1");
        runningMode = count;
    }
    // A mode the player chose this run stays chosen.
    zavCvar *restart = FindCvar("v_displayrestart");
    const int chosen = restart != nullptr ? restart->GetInt() : -1;
    // A request outside the list, such as -1 or 7 with five modes, falls back to the running mode.
    modeCycle->current = chosen >= 0 && chosen < count ? chosen : runningMode;
}

void zavMenuVideo::OnModeChanged(zavMenuObject *cycle) {
    // The type is tested because the cast below would be wrong for a widget of another page.
    if (cycle == nullptr || cycle->owner == nullptr || !cycle->owner->InstanceOf(&zavMenuVideo::Type)) {
        return;
    }
    auto *page = static_cast<zavMenuVideo *>(cycle->owner);
    const int current = page->modeCycle->current;
    const int count = static_cast<int>(page->displayModes.Length());
    // Going back to the running mode, or to the extra item, withdraws the request by writing -1.
    // With three modes and mode 1 running, position 2 writes 2 and position 1 writes -1.
    const bool listed = current >= 0 && current < count && current != page->runningMode;
    if (zavCvar *restart = FindCvar("v_displayrestart")) {
        restart->Set(zavStr::Format("%i", listed ? current : -1));
    }
}

void zavMenuVideo::OnWindowedChanged(zavMenuObject *toggle) {
    if (toggle == nullptr || toggle->owner == nullptr || !toggle->owner->InstanceOf(&zavMenuVideo::Type)) {
        return;
    }
    auto *page = static_cast<zavMenuVideo *>(toggle->owner);
    // Makes later calls of Show leave windowed alone.
    page->windowedChanged = true;
    if (zavCvar *cvar = FindCvar("v_windowed")) {
        cvar->Set(page->windowed ? "1" : "0");
    }
}

void zavMenuVideo::OnDisplay(zavMenuObject * /*button*/) { menuStack.ShowMenu(MENU_VIDEODISPLAY); }

void zavMenuVideo::Draw() {
    DrawPanels(*this, VIDEO_FRAME);
    const uint32_t alpha = zavMenuPage::FadeAlpha(fade);
    // Language 1 gets smaller text for these two lines.
    const float scale = g_language.GetInt() == 1 ? 0.4f : 0.5f;
    // The colours fill the low three bytes with red lowest, so the text runs from yellow at the
    // top to a dark shade at the bottom, and alpha is added with an or.
    gameText.DrawBigText(zavMenuPage::Translated("$str_081"), 256.0f, 322.13336f, scale, true, alpha | 0x00FFFFu,
                         alpha | 0x202040u);
    gameText.DrawBigText(zavMenuPage::Translated("$str_082"), 256.0f, 343.4667f, scale, true, alpha | 0x00FFFFu,
                         alpha | 0x202040u);
    DrawList(*this);
    // The display the game is set to show on.
    const char *display = Menu_VideoSource().DisplayName(zavMenuVideoDisplay::DisplaySet());
    // Widget 4 is the primary display button. The name is drawn over its row after the list, and
    // skipped when the source has none.
    if (zavMenuObject *b = Widget(4); b != nullptr && display != nullptr) {
        b->DrawLabel(zavStr(display), 2, false);
    }
}

// ---------------------------------------------------------------------------
// zavMenuVideoDisplay

zavMenuVideoDisplay::zavMenuVideoDisplay() = default;

void zavMenuVideoDisplay::Init() {
    fade = 0.0f;
    const int n = Menu_VideoSource().NumDisplays();
    float y = 147.2f;
    for (int i = 0; i < n; i++, y += 20.0f) {
        // A display without a name still gets a button, so that button index and display number
        // stay equal.
        const char *name = Menu_VideoSource().DisplayName(i);
        zavMenuObject *b = Button(this, y, y + 18.0f, name != nullptr ? name : "", 0, OnDisplaySelected);
        // Read on the highlight as the settings of the other pages are.
        zavMenuPage::SetSettingsColours(b);
    }
    // y has already moved past the last display, so one row stays empty: with two displays they
    // sit at 147.2 and 167.2 and this button at 207.2.
    Button(this, y + 20.0f, y + 38.0f, "$str_026", 1, OnBack);
}

// Clamps the setting to the displays present: with two, 5 becomes 1 and -3 becomes 0. With none, a
// setting of 0 or more gives -1, so callers must test the result before using it as an index.
int zavMenuVideoDisplay::DisplaySet() {
    const int n = Menu_VideoSource().NumDisplays();
    zavCvar *monitor = FindCvar("v_displaymonitor");
    const int set = monitor != nullptr ? monitor->GetInt() : Menu_VideoSource().DisplayIndex();
    return set >= n ? n - 1 : (set < 0 ? 0 : set);
}

void zavMenuVideoDisplay::Show() {
    zavMenu::Show();
    const int set = DisplaySet();
    // The last widget is the back button, hence the minus one. The old selection is cleared first
    // so that two rows are not marked at once.
    if (set >= 0 && set < NumWidgets() - 1) {
        DeselectItems();
        selected = lastSelected = set;
        widgets[static_cast<unsigned>(set)]->selected = true;
    }
}

void zavMenuVideoDisplay::OnDisplaySelected(zavMenuObject *button) {
    if (button == nullptr) {
        return;
    }
    if (zavCvar *monitor = FindCvar("v_displaymonitor")) {
        // The display buttons are created first, so the index is the display number. The page
        // closes even if the variable is not found.
        monitor->Set(zavStr::Format("%i", button->index));
    }
    menuStack.CloseMenu(false);
}

void zavMenuVideoDisplay::Draw() {
    DrawPanels(*this, DISPLAY_FRAME);
    DrawList(*this);
    // The count test keeps the mark off the back button, which has index 0 when there are no
    // displays, a value DisplaySet can return for a negative setting.
    if (zavMenuObject *w = Widget(DisplaySet()); w != nullptr && DisplaySet() < NumWidgets() - 1) {
        w->DrawLabel(zavStr("on"), 2, false);
    }
}
