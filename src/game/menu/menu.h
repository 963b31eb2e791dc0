// zavMenu: the base of the game's menu pages, the menu table and the menu
// drawing primitives.
//
// Every page is one instance of its own subclass, listed with its slot and
// name in the menu table (menuTable.h). Each game run makes the pages afresh
// (gameRun.h), each taking its slot; the game's start-up registers their
// classes (zavMenu::FillTable, from Game_RegisterClasses). The game object then
// initialises them all once (zavMenu::InitAll) and hands the current one of
// the menu stack (menuStack) its Tick, Draw and ProcessInput. A menu creates
// its widgets in Init by class name and draws in a virtual 2-D space
// (zavRenderUtils::SetOrtho2D).
//
//   // menuTable.h: PAGE(MENU_FOO, zavMenuFoo, "foo")
//   class zavMenuFoo : public zavMenu {
//       ZAV_CLASS_PROTOTYPE(zavMenuFoo);
//   public:
//       void Init() override {
//           zavMenu::Init();
//           zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
//           b->SetRect(60, 100, 260, 118);
//       }
//       void Tick() override { TickWithItems(); }
//       void Draw() override { zavRenderUtils::SetOrtho2D(false, 320, 240); DrawItems(); }
//   };
//   ZAV_MENU_PAGE(zavMenu, zavMenuFoo)   // in its .cpp
//
// Main thread only: the table, the cursor flag and the highlight phase are
// touched from the game's tick, draw and input calls.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/object.h"
#include "game/menu/menuTable.h"
#include "renderer/refPtr.h"
#include "renderer/renderResources.h"

struct gameEvent_s;
class zavCvar;
class zavMenuObject;

// A widget's action; it receives the widget (menus switch on its index).
using zavMenuCallback = void (*)(zavMenuObject *widget);

// Bits of the menu command flag word of the menu stack, set by the menu
// console commands and cleared at the end of every game tick.
enum : uint32_t {
    MCF_UP = 0x001,
    MCF_RIGHT = 0x002,
    MCF_DOWN = 0x004,
    MCF_LEFT = 0x008,
    MCF_SELECT = 0x010,  // "menu_select" pressed
    MCF_CANCEL = 0x020,
    MCF_BACK = 0x040,
    MCF_ACTIVATE = 0x080,
    MCF_SELECT_RELEASED = 0x100,  // "menu_select 1"
};

// The slots, in the menu table's order (menuTable.h).
enum zavMenuId : int {
#define ZAV_MENU_SLOT(id, cls, name) id,
    ZAV_MENU_TABLE(ZAV_MENU_SLOT)
#undef ZAV_MENU_SLOT
        NUM_MENUS
};

// Menu sounds.
extern const char *const MENU_SOUND_STEP;      // selection moved, value stepped
extern const char *const MENU_SOUND_ACTION;    // an action ran
extern const char *const MENU_SOUND_DISABLED;  // a disabled widget refused

// Registered here; the game variable "g_difficulty" is the one that counts.
extern zavCvar g_difficulty;

class zavMenu : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavMenu);

public:
    // Outside the table until its run puts the page of a slot in it; one
    // made by name stays outside.
    zavMenu();
    // Deletes its widgets (DeleteWidgets); a table entry that is this menu is
    // cleared.
    ~zavMenu() override;
    zavMenu(const zavMenu &) = delete;
    zavMenu &operator=(const zavMenu &) = delete;

    // fade = 0; subclasses create their widgets here.
    virtual void Init();
    // Draws nothing; every menu overrides it and ends with DrawItems.
    virtual void Draw();
    // Deselect on every widget.
    virtual void DeselectItems();
    // fade = 0 and the remembered selection (else 0, also when it is no
    // widget) comes back flagged.
    virtual void Show();
    // Fade-in and mouse-movement detection.
    virtual void Tick();
    // "menu_back" or "menu_activate" clears the flag word, closes this menu
    // and returns true; else NavigateItems.
    virtual bool ProcessInput(const gameEvent_s *ev);
    // Up and down through the widgets with wrap-around; true when it moved.
    virtual bool NavigateItems(const gameEvent_s *ev);

    // Creates a widget by class name and appends it to menu, which owns it
    // from then on; an unknown class, or one that creates nothing or no
    // widget, is fatal.
    static zavMenuObject *AllocateMenuObject(const char *className, zavMenu *menu);
    // Tick, then TickItems: the Tick of most menus.
    void TickWithItems();
    // Once fully faded in: every widget's Tick, then the mouse hit test while
    // the highlight follows the pointer.
    void TickItems();
    // Lights the widget under the pointer (the hit test).
    void SelectUnderPointer();
    // While visible: the default program, then every widget's Draw.
    void DrawItems();

    // Drawing in the current 2-D units, colour channels 0..255; alpha is
    // scaled by fade.
    void DrawRect(float x1, float y1, float x2, float y2, int r, int g, int b, int a);
    void DrawBevelBox(float x1, float y1, float x2, float y2, int r, int g, int b, int a, float thickness, bool sunken);
    // The pulsing glow behind the selected button, at full strength from the
    // menu's first frame; nothing for the menu fading out behind the current one.
    void DrawHighlight(float x, float y, float w, float h);

    int Id() const { return m_id; }
    int NumWidgets() const { return static_cast<int>(widgets.Length()); }
    // The widget at index, or null outside the array.
    zavMenuObject *Widget(int index) const;

    // The table entry of id, or null.
    static zavMenu *Get(int id);
    // Registers each page's class and, in a run, puts the run's page of the
    // menu table in each empty slot; again, it changes nothing.
    static void FillTable();
    // Puts menu in slot id in place of its table page (tests record what the
    // stack does with a page of their own); null empties it for FillTable.
    static void SetEntry(int id, zavMenu *menu);
    // The table's name of a slot ("options"), or null outside the table; the
    // slot of a name, or -1.
    static const char *PageName(int id);
    static int FindPage(const char *name);
    // Init of every menu in the table, in slot order (the game's start).
    static void InitAll();
    // The widgets of every table menu go (the game's stop): they live in the
    // "object" heap, which the quit purges without running destructors.
    static void DeleteAllWidgets();
    // Deletes this menu's widgets (what is in widgets is the menu's to delete).
    void DeleteWidgets();

    // The menus' pointer, in one state so that "drawn" and "the highlight
    // follows it" cannot disagree. Hidden: not drawn, and a click only shows
    // it (press and release do nothing else). Shown: drawn where it rests,
    // the highlight stays where the keys put it; a click takes the row under
    // it. Follows: the player moved it, the row under it lights. A move of
    // the player's (the input system's count) makes it follow; a key, a menu
    // opening or closing, the console and a lost focus hide it.
    enum pointerState : int { POINTER_HIDDEN, POINTER_SHOWN, POINTER_FOLLOWS };
    static pointerState Pointer();
    static void SetPointer(pointerState state);
    static bool CursorShown() { return Pointer() != POINTER_HIDDEN; }
    static bool HighlightFollowsPointer() { return Pointer() == POINTER_FOLLOWS; }
    // Hidden, and the player's moves counted until now are spent.
    static void HidePointer();
    // The shared highlight pulse phase (0..2).
    static float HighlightPhase();
    static void SetHighlightPhase(float phase);

    zavArray<zavMenuObject *> widgets;
    int itemCount = 0;      // widgets made by AllocateMenuObject
    int selected = -1;      // -1: none
    int lastSelected = -1;  // restored by Show; -1: none
    float fade = 0.0f;      // 0 invisible .. 1 fully shown

protected:
    // Moves the selection by step (+1 or -1) with wrap-around.
    void StepSelection(int step);

    // The image of that name from the render resources; null without them
    // or a name.
    static zavTexture *CacheImage(const char *name);
    // For the destructor of a table menu, which goes at process exit,
    // perhaps after the render interface: the image is left to the process
    // (kept reachable) instead of being released into a dead interface.
    static void KeepAtExit(zavRefPtr<zavTexture> &image);

private:
    int m_id = -1;
};

// A menu drawn under one image (the options hub, the pause menu).
class zavImageMenu : public zavMenu {
public:
    // The table's menu leaves its image to the process (KeepAtExit); any
    // other releases it.
    ~zavImageMenu() override;

    zavTexture *Image() const { return m_image.Get(); }
    // Lets go of the image early (before the render resources go at
    // shutdown, so the static menu's destructor has nothing left to free).
    void ReleaseImage() { m_image = nullptr; }

protected:
    explicit zavImageMenu(const char *imageName) : m_imageName(imageName) {}
    // Caches the image (Init).
    void LoadImage() { m_image = CacheImage(m_imageName); }

private:
    const char *m_imageName;
    zavRefPtr<zavTexture> m_image;
};
