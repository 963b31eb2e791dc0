#include "game/menu/menu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "game/sound/gameSound.h"
#include "platform/eventQueue.h"
#include "platform/input.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"

const char *const MENU_SOUND_STEP = "sounds/shaders/ready_pistol.zsnd";
const char *const MENU_SOUND_ACTION = "sounds/shaders/auto_shotgun_shot.zsnd";
const char *const MENU_SOUND_DISABLED = "sounds/shaders/menu_item_disabled.zsnd";

ZAV_CVAR(g_difficulty, "g_difficulty", "1", CVF_INT | CVF_HIDDEN,
         "Game difficulty (internal use only. use the game variable to set difficulty instead)", 0.0f, 1.0f);

ZAV_LISTED_CLASS_DECLARATION(zavObject, zavMenu)

namespace {

zavMenu *s_menuTable[NUM_MENUS];

struct menuPage_s {
    zavMenu &(*page)();
    const zavRTTI &(*info)();
    const char *name;
};
const menuPage_s s_pages[NUM_MENUS] = {
#define ZAV_MENU_ENTRY(id, cls, name) {&zavMenuPages::cls, &zavMenuPages::cls##Info, name},
    ZAV_MENU_TABLE(ZAV_MENU_ENTRY)
#undef ZAV_MENU_ENTRY
};

zavMenu::pointerState s_pointer = zavMenu::POINTER_HIDDEN;
// The input system's counts of moves and lost focus the pointer state has taken.
uint32_t s_seenMoves = 0;
uint32_t s_seenFocusLosses = 0;
float s_highlightPhase = 0.0f;
// A click that only showed the hidden pointer: its release is dropped too.
bool s_bClickShowedPointer = false;

// The highlight's colour at the pulse's high point, how much of it the pulse
// takes away at its low point, and its inner alpha.
constexpr float HIGHLIGHT_RED = 220.0f;
constexpr float HIGHLIGHT_GREEN = 125.0f;
constexpr float HIGHLIGHT_BLUE = 80.0f;
constexpr float HIGHLIGHT_PULSE = 0.1f;
constexpr uint8_t HIGHLIGHT_ALPHA = 220;

uint8_t ToByte(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(v);
}

// Whether the player moved the pointer since the state last took the count.
bool PlayerMovedPointer() { return inputSys != nullptr && inputSys->pointerMoves != s_seenMoves; }

void TakeInputCounts() {
    s_seenMoves = inputSys != nullptr ? inputSys->pointerMoves : 0;
    s_seenFocusLosses = inputSys != nullptr ? inputSys->focusLosses : 0;
}

// Images of the table's menus left to the process at exit (KeepAtExit).
zavTexture *s_keptAtExit[1024];
int s_numKeptAtExit = 0;

}  // namespace

zavMenu::zavMenu() = default;

zavMenu::~zavMenu() {
    DeleteWidgets();
    if (m_id >= 0 && s_menuTable[m_id] == this) {
        s_menuTable[m_id] = nullptr;
    }
}

zavTexture *zavMenu::CacheImage(const char *name) {
    return name != nullptr ? renderResources.CacheTexture(zavStr(name), 1, 1) : nullptr;
}

void zavMenu::KeepAtExit(zavRefPtr<zavTexture> &image) {
    if (image.Get() == nullptr) {
        return;
    }
    if (s_numKeptAtExit < static_cast<int>(sizeof(s_keptAtExit) / sizeof(s_keptAtExit[0]))) {
        s_keptAtExit[s_numKeptAtExit++] = image.Get();
    }
    image.Detach();
}

zavImageMenu::~zavImageMenu() {
    if (Id() >= 0) {
        KeepAtExit(m_image);
    }
}

zavMenu *zavMenu::Get(int id) { return id >= 0 && id < NUM_MENUS ? s_menuTable[id] : nullptr; }

void zavMenu::FillTable() {
    for (int id = 0; id < NUM_MENUS; id++) {
        zavRTTI::Register(const_cast<zavRTTI *>(&s_pages[id].info()));
        // The pages are the run's: none between runs.
        if (s_menuTable[id] == nullptr && gameRun.Live()) {
            SetEntry(id, &s_pages[id].page());
        }
    }
}

void Menu_TakeSlot(zavMenu &(*accessor)(), zavMenu &page) {
    for (int id = 0; id < NUM_MENUS; id++) {
        if (s_pages[id].page == accessor && zavMenu::Get(id) == nullptr) {
            zavMenu::SetEntry(id, &page);
        }
    }
}

void zavMenu::SetEntry(int id, zavMenu *menu) {
    if (id < 0 || id >= NUM_MENUS) {
        return;
    }
    s_menuTable[id] = menu;
    if (menu != nullptr) {
        menu->m_id = id;
    }
}

const char *zavMenu::PageName(int id) { return id >= 0 && id < NUM_MENUS ? s_pages[id].name : nullptr; }

int zavMenu::FindPage(const char *name) {
    for (int id = 0; name != nullptr && id < NUM_MENUS; id++) {
        if (!zavStr::Compare(s_pages[id].name, name)) {
            return id;
        }
    }
    return -1;
}

void zavMenu::InitAll() {
    for (int id = 0; id < NUM_MENUS; id++) {
        if (s_menuTable[id] != nullptr) {
            s_menuTable[id]->Init();
        }
    }
}

void zavMenu::DeleteAllWidgets() {
    for (int id = 0; id < NUM_MENUS; id++) {
        if (s_menuTable[id] != nullptr) {
            s_menuTable[id]->DeleteWidgets();
        }
    }
}

void zavMenu::DeleteWidgets() {
    for (unsigned i = 0; i < widgets.Length(); i++) {
        delete widgets[i];
    }
    widgets.Reset();
    itemCount = 0;
    selected = -1;
    lastSelected = -1;
}

zavMenu::pointerState zavMenu::Pointer() { return s_pointer; }
void zavMenu::SetPointer(pointerState state) {
    s_pointer = state;
    s_bClickShowedPointer = false;
    TakeInputCounts();
    session.ShowCursor(state != POINTER_HIDDEN);
}
void zavMenu::HidePointer() { SetPointer(POINTER_HIDDEN); }
float zavMenu::HighlightPhase() { return s_highlightPhase; }
void zavMenu::SetHighlightPhase(float phase) { s_highlightPhase = phase; }

zavMenuObject *zavMenu::Widget(int index) const {
    return index >= 0 && index < NumWidgets() ? widgets[static_cast<unsigned>(index)] : nullptr;
}

void zavMenu::Init() { fade = 0.0f; }

void zavMenu::Draw() {}

void zavMenu::DeselectItems() {
    for (unsigned i = 0; i < widgets.Length(); i++) {
        widgets[i]->Deselect();
    }
}

void zavMenu::Show() {
    fade = 0.0f;
    // A remembered row that is no widget would light nothing, yet a key
    // would act on it.
    if (lastSelected >= 0 && lastSelected < NumWidgets()) {
        selected = lastSelected;
    } else {
        selected = lastSelected = 0;
    }
    if (zavMenuObject *w = Widget(selected)) {
        w->selected = true;
    }
}

void zavMenu::Tick() {
    fade = std::fmin(fade + 0.05f, 1.0f);
    // Back from the console or another window, the pointer is wherever the
    // player left it there: no move in the menu.
    const bool away = (console != nullptr && console->IsOpen()) ||
                      (inputSys != nullptr && inputSys->focusLosses != s_seenFocusLosses);
    if (away) {
        HidePointer();
    } else if (PlayerMovedPointer()) {
        SetPointer(POINTER_FOLLOWS);
    }
    session.ShowCursor(s_pointer != POINTER_HIDDEN);
}

void zavMenu::TickWithItems() {
    zavMenu::Tick();
    TickItems();
}

void zavMenu::TickItems() {
    if (fade < 1.0f) {
        return;
    }
    for (unsigned i = 0; i < widgets.Length(); i++) {
        widgets[i]->Tick();
    }
    if (HighlightFollowsPointer()) {
        SelectUnderPointer();
    }
}

void zavMenu::SelectUnderPointer() {
    float x = static_cast<float>(inputSys != nullptr ? inputSys->mouseX : 0);
    float y = static_cast<float>(inputSys != nullptr ? inputSys->mouseY : 0);
    zavRenderUtils::VirtualToScreenRect(x, y);
    for (unsigned i = 0; i < widgets.Length(); i++) {
        if (widgets[i]->CheckMouseSelect(x, y)) {
            selected = lastSelected = static_cast<int>(i);
        }
    }
}

void zavMenu::DrawItems() {
    if (fade <= 0.0f) {
        return;
    }
    rhiShaderManager->BindDefaultShader();
    for (unsigned i = 0; i < widgets.Length(); i++) {
        widgets[i]->Draw();
    }
}

bool zavMenu::ProcessInput(const gameEvent_s *ev) {
    if (menuStack.MenuFlags() & (MCF_BACK | MCF_ACTIVATE)) {
        menuStack.SetMenuFlags(0);
        menuStack.CloseMenu(false);
        return true;
    }
    return NavigateItems(ev);
}

void zavMenu::StepSelection(int step) {
    const int count = NumWidgets();
    if (zavMenuObject *w = Widget(selected)) {
        w->selected = false;
    }
    selected += step;
    if (selected >= count) {
        selected = 0;
    } else if (selected < 0) {
        selected = count - 1;
    }
    lastSelected = selected;
    widgets[static_cast<unsigned>(selected)]->selected = true;
    Game_PlayShader(MENU_SOUND_STEP, "the menus");
}

bool zavMenu::NavigateItems(const gameEvent_s *ev) {
    if (widgets.Length() == 0) {
        return false;
    }
    const int type = ev != nullptr ? ev->type : -1;
    const int key = ev != nullptr ? ev->data1 : 0;
    if (type == ev_keydown || type == ev_joybtndown) {
        // Keys act on the highlighted item: a pointer resting outside every
        // item has cleared the flags, and Enter would choose nothing.
        if (selected >= 0 && selected < NumWidgets() && !widgets[static_cast<unsigned>(selected)]->selected) {
            DeselectItems();
            widgets[static_cast<unsigned>(selected)]->selected = true;
        }
        HidePointer();
    } else if (type == ev_mousedown) {
        // A click acts only where the pointer is drawn: one while it is
        // hidden (the keys had it, or the menu just opened) shows it and does
        // nothing more, press and release; the lit row stays. One moved
        // within this tick is where the player put it.
        if (s_pointer == POINTER_HIDDEN && !PlayerMovedPointer()) {
            SetPointer(POINTER_SHOWN);
            s_bClickShowedPointer = true;
            menuStack.SetMenuFlags(menuStack.MenuFlags() & ~MCF_SELECT);
        } else if (s_pointer != POINTER_FOLLOWS) {
            // A click on a drawn pointer the highlight has not followed
            // takes the row under it before any widget sees the press.
            SetPointer(POINTER_FOLLOWS);
            if (fade >= 1.0f) {
                SelectUnderPointer();
            }
        }
    } else if (type == ev_mouseup && s_bClickShowedPointer) {
        s_bClickShowedPointer = false;
        menuStack.SetMenuFlags(menuStack.MenuFlags() & ~MCF_SELECT_RELEASED);
    }
    const uint32_t flags = menuStack.MenuFlags();
    const bool forward = (flags & MCF_DOWN) || (type == ev_keydown && key == 280);
    const bool backward = (flags & MCF_UP) || (type == ev_keydown && key == 281);
    if (!forward && !backward) {
        return false;
    }
    // One press, one step: the bits stay set until the tick ends, and a
    // release (or any other event) in the same tick must not step again.
    menuStack.SetMenuFlags(flags & ~(MCF_UP | MCF_DOWN));
    // A selection outside the array (never shown) starts from the first widget.
    if (forward) {
        if (selected < 0 || selected >= NumWidgets()) {
            selected = lastSelected = 0;
        }
        StepSelection(1);
        return true;
    }
    if (selected < 0 || selected >= NumWidgets()) {
        selected = 0;
    }
    StepSelection(-1);
    return true;
}

zavMenuObject *zavMenu::AllocateMenuObject(const char *className, zavMenu *menu) {
    const char *name = className != nullptr ? className : "(null)";
    const zavRTTI *info = zavRTTI::Get(className);
    if (info == nullptr) {
        sys->Error("zavMenu::AllocateMenuObject: unknown class (\"%s\")\n", name);
    }
    zavObject *obj = info->GetCreate() != nullptr ? info->GetCreate()() : nullptr;
    // Anything but a widget would be used as one.
    if (obj != nullptr && !obj->InstanceOf(&zavMenuObject::Type)) {
        delete obj;
        obj = nullptr;
    }
    if (obj == nullptr) {
        sys->Error("zavMenu::AllocateMenuObject: could not spawn (\"%s\")\n", name);
    }
    zavMenuObject *widget = static_cast<zavMenuObject *>(obj);
    widget->owner = menu;
    if (menu != nullptr) {
        widget->index = menu->itemCount;
        menu->widgets.Resize(menu->widgets.Length() + 1);
        menu->widgets[menu->widgets.Length() - 1] = widget;
        menu->itemCount++;
    }
    return widget;
}

void zavMenu::DrawRect(float x1, float y1, float x2, float y2, int r, int g, int b, int a) {
    const float w = std::fabs(x2 - x1);
    const float h = std::fabs(y2 - y1);
    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthTest(false);
    rhiState->SetStencilTest(false);
    // An empty rectangle would be drawn at the texture's own size.
    if (!(w > 0.0f) || !(h > 0.0f)) {
        return;
    }
    zavRenderUtils::DrawPicColor(renderResources.whiteTexture.Get(), x1, y1, ToByte(static_cast<float>(r)),
                                 ToByte(static_cast<float>(g)), ToByte(static_cast<float>(b)),
                                 ToByte(static_cast<float>(a) * fade), w, h);
}

void zavMenu::DrawBevelBox(float x1, float y1, float x2, float y2, int r, int g, int b, int a, float t, bool sunken) {
    // Doubling saturates: a channel above 127 stays white.
    const int light[3] = {std::min(r * 2, 255), std::min(g * 2, 255), std::min(b * 2, 255)};
    const int dark[3] = {r >> 1, g >> 1, b >> 1};
    const int *A = sunken ? dark : light;
    const int *B = sunken ? light : dark;
    DrawRect(x1, y1, x2, y2, r, g, b, a);
    DrawRect(x1, y1, x2, y1 + t, A[0], A[1], A[2], a);
    DrawRect(x2 - t, y1, x2, y2, A[0], A[1], A[2], a);
    DrawRect(x1, y2 - t, x2, y2, B[0], B[1], B[2], a);
    DrawRect(x1, y1, x1 + t, y2, B[0], B[1], B[2], a);
}

void zavMenu::DrawHighlight(float x, float y, float w, float h) {
    // The menu fading out behind the current one has no selection: one
    // item on the screen is lit, the one a key acts on.
    if (this == menuStack.PreviousMenu()) {
        return;
    }
    zavTexture::Bind(renderResources.whiteTexture.Get());
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthTest(false);
    rhiState->SetScissorTest(false);
    rhiState->SetCull(false);
    rhiState->SetBlend(true);

    s_highlightPhase += 0.015f;
    if (s_highlightPhase > 2.0f) {
        s_highlightPhase -= 2.0f;
    }
    const float p = s_highlightPhase <= 1.0f ? s_highlightPhase : 2.0f - s_highlightPhase;
    // Bright enough to stand out from the darkest panel over the game view
    // even at the pulse's low point, and not faded in: the row a key acts on
    // shows from the menu's first frame.
    const float dim = 1.0f - HIGHLIGHT_PULSE * p;
    const float A = HIGHLIGHT_RED * dim;
    const float B = HIGHLIGHT_GREEN * dim;
    const float C = HIGHLIGHT_BLUE * dim;

    struct Colour {
        float r, g, b;
    };
    auto P = [&](float t) { return Colour{A, B + t * (A - B), B + t * (C - B)}; };
    auto Q = [&](float t) { return Colour{A, B + t * (C - B), B + t * (A - B)}; };
    auto lerp = [](const Colour &u, const Colour &v, float t) {
        return Colour{u.r + t * (v.r - u.r), u.g + t * (v.g - u.g), u.b + t * (v.b - u.b)};
    };
    // A zero-sized box keeps the thirds instead of dividing by zero.
    const float f1 = w != 0.0f ? (w / 3.0f) / w : 1.0f / 3.0f;
    const float f2 = w != 0.0f ? (w - w / 3.0f) / w : 2.0f / 3.0f;
    const float g1 = h != 0.0f ? (h / 3.0f) / h : 1.0f / 3.0f;
    const float g2 = h != 0.0f ? (h - h / 3.0f) / h : 2.0f / 3.0f;

    const Colour colours[16] = {
        P(0.0f),
        P(f1),
        P(f2),
        P(1.0f),
        P(g1),
        lerp(P(g1), P(g2), f1),
        lerp(P(g1), P(g2), f2),
        Q(g2),
        Q(g2),
        lerp(P(g2), P(g1), f1),
        lerp(P(g2), P(g1), f2),
        Q(g1),
        P(1.0f),
        P(1.0f - f1),
        P(1.0f - f2),
        P(0.0f),
    };
    const float xs[4] = {x, x + w / 3.0f, x + w - w / 3.0f, x + w};
    const float ys[4] = {y, y + h / 3.0f, y + h - h / 3.0f, y + h};
    const uint8_t inner = HIGHLIGHT_ALPHA;

    if (!zavBatchedVertices::HasRoom(16)) {
        return;
    }
    const int base = zavBatchedVertices::VertexCount();
    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 4; col++) {
            const Colour &c = colours[row * 4 + col];
            const bool isInner = row >= 1 && row <= 2 && col >= 1 && col <= 2;
            zavBatchedVertices::AddVertexRGBA(xs[col], ys[row], 0.0f, 0.0f, 0.0f, ToByte(c.r), ToByte(c.g), ToByte(c.b),
                                              isInner ? inner : 0);
        }
    }
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            const int v = base + row * 4 + col;
            zavBatchedVertices::AddTriangle(static_cast<uint16_t>(v), static_cast<uint16_t>(v + 1),
                                            static_cast<uint16_t>(v + 4));
            zavBatchedVertices::AddTriangle(static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 5),
                                            static_cast<uint16_t>(v + 4));
        }
    }
    zavBatchedVertices::DrawTriangles();
}
