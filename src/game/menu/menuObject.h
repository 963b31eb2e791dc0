// Menu widgets: every item of every menu. A menu makes them by class name in
// its Init (zavMenu::AllocateMenuObject) and sets them up at once; the menu
// owns them: they go with it, or at the game's stop (zavMenu::DeleteAllWidgets). Only a selected widget
// reacts to the menu command flags, and only once its menu is fully faded in.
//
//   zavMenuObject *b = zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
//   b->SetRect(60, 124, 260, 142);
//   b->label = "$str_103";                   // translated at every draw
//   b->callback = OnButton;                  // switch on widget->index
//
//   auto *c = static_cast<zavMenuObjectCycle *>(zavMenu::AllocateMenuObject("zavMenuObjectCycle", menu));
//   c->cvar = &g_violencelevel;
//   c->AddItem("$str_200", "0");
//
// Classes: zavMenuObjectButton (runs its callback on a select release),
// zavMenuObjectSlidebar (a bar over a float cvar; x2 and y2 are the bar's
// width and height), zavMenuObjectToggle (on/off of a cvar) and
// zavMenuObjectCycle (steps through a list of cvar values).
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/object.h"
#include "framework/str.h"
#include "game/menu/menu.h"

class zavCvar;
class zavMenu;

struct zavMenuRect {
    float x1, y1, x2, y2;
};

class zavMenuObject : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavMenuObject);

public:
    zavMenuObject();
    ~zavMenuObject() override = default;
    zavMenuObject(const zavMenuObject &) = delete;
    zavMenuObject &operator=(const zavMenuObject &) = delete;

    virtual void Draw() = 0;
    virtual void Tick() = 0;
    // Mouse hit test in menu units: sets selected and returns it.
    virtual bool CheckMouseSelect(float x, float y) = 0;
    virtual void Deselect() { selected = false; }

    // The shared text routine: label colours (faded, greyed when disabled,
    // brightened when selected), alignment 0 left, 1 centred in x1..x2,
    // 2 right, 3 centred on x1 + x2 / 2; sets textWidth and textHeight.
    void DrawLabel(const zavStr &text, int align, bool small);
    // The rectangle test of buttons, toggles and cycles (bounds inclusive).
    bool CheckMouseRect(float x, float y);

    void SetRect(float x1, float y1, float x2, float y2) { rect = {x1, y1, x2, y2}; }
    static void SetColour(uint8_t colour[4], uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Red in the low byte, alpha in the high byte.
    static uint32_t PackColour(const uint8_t colour[4]);

    zavMenuRect rect = {0.0f, 0.0f, 100.0f, 64.0f};
    float textWidth = 0.0f;
    float textHeight = 0.0f;
    zavStr label{" "};
    int align = 1;
    int index = 0;
    bool selected = false;
    bool smallFont = false;
    bool disabled = false;
    uint8_t color1[4] = {180, 180, 124, 255};
    uint8_t color2[4] = {77, 63, 42, 255};
    zavMenu *owner = nullptr;
    zavMenuCallback callback = nullptr;

protected:
    // The owner's fade (1 without an owner).
    float OwnerFade() const;
    static void Sound(const char *shader);
};

class zavMenuObjectButton : public zavMenuObject {
    ZAV_CLASS_PROTOTYPE(zavMenuObjectButton);

public:
    void Draw() override;
    // While selected: a select press arms it, the release runs the callback.
    void Tick() override;
    bool CheckMouseSelect(float x, float y) override;
    void Deselect() override;

    bool pressed = false;
};

class zavMenuObjectSlidebar : public zavMenuObject {
    ZAV_CLASS_PROTOTYPE(zavMenuObjectSlidebar);

public:
    zavMenuObjectSlidebar();
    void Draw() override;
    // While selected: left and right step the cvar, a select press sets it
    // from the mouse position.
    void Tick() override;
    bool CheckMouseSelect(float x, float y) override;

    // The cvar's place in its range, 0..1 (0 without a cvar), and as the
    // bar shows it: a whole percentage ("50%").
    float Fraction() const;
    zavStr ShownValue() const;
    // The value a click at x (menu units) sets, 0..1: within SNAP of an end
    // of the fill, exactly that end.
    float FractionAt(float x) const;

    // The frame drawn round the bar is 1 unit wide and a click counts 2
    // units beyond it: as far inside the fill is still meant as its end.
    static constexpr float SNAP = 3.0f;

    zavCvar *cvar = nullptr;
    float step = 0.1f;
};

class zavMenuObjectToggle : public zavMenuObject {
    ZAV_CLASS_PROTOTYPE(zavMenuObjectToggle);

public:
    zavMenuObjectToggle();
    void Draw() override;
    // While selected: left turns off, right turns on, select flips.
    void Tick() override;
    bool CheckMouseSelect(float x, float y) override;

    zavCvar *cvar = nullptr;
    // Without a cvar: the value the toggle shows and flips, held by its
    // page; the callback runs after each change.
    bool *value = nullptr;

private:
    bool Value() const;
    void SetValue(bool on);
};

class zavMenuObjectCycle : public zavMenuObject {
    ZAV_CLASS_PROTOTYPE(zavMenuObjectCycle);

public:
    zavMenuObjectCycle();
    void Draw() override;
    // Follows the cvar every tick; while selected, left and right step (and
    // run the callback), select steps forward and runs it.
    void Tick() override;
    bool CheckMouseSelect(float x, float y) override;

    // Appends the shown text and the cvar value it stands for.
    void AddItem(const char *text, const char *value);

    int current = 0;
    zavCvar *cvar = nullptr;
    zavArray<zavStr> values;
    zavArray<zavStr> texts;

private:
    // Writes the value at current to the cvar, when there is one.
    void WriteCurrent();
};
