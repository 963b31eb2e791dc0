// The renderer and video option pages: graphics (menu 13, the renderer
// switches and the field of view), saturation (14, the saturation
// post-process, opened from graphics), video (15, display mode, window and
// vertical sync) and display (16, the monitor, opened from video).
//
//   menuStack.ShowMenu(MENU_GRAPHICS);     // from the options menu
//
// Every setting widget writes its console variable at once; the variables
// belong to the scene renderer, post-processing, the rendering interface and
// the platform's video start, so they are found by name when the pages are
// initialised (a missing one leaves its widget inert). Video settings are
// never applied to the running window. The video and display pages show the
// window as it runs (its size, windowed or not, its display) until the player
// changes a setting, and write only what the player changes: a mode chosen
// goes to v_displayrestart as its index, which the platform copies into
// v_width, v_height and v_refresh at quit, for the next start.
//
// The display modes, the display names and count and the window come from
// zavMenuVideoSource (the system object by default). Main thread only.
#pragma once

#include "framework/array.h"
#include "game/menu/menu.h"
#include "platform/system.h"

class zavMenuObjectCycle;

class zavMenuVideoSource {
public:
    virtual ~zavMenuVideoSource() = default;
    virtual void GetDisplayModes(zavArray<zavDisplayMode> &modes);
    virtual int NumDisplays();
    // null when the index is out of range.
    virtual const char *DisplayName(int index);
    virtual int WindowWidth();
    virtual int WindowHeight();
    // The running window: windowed or fullscreen, and on which display.
    virtual bool Windowed();
    virtual int DisplayIndex();
};

// Installs a source; null puts back the system's.
void Menu_SetVideoSource(zavMenuVideoSource *source);
zavMenuVideoSource &Menu_VideoSource();

class zavMenuGraphics : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuGraphics);

public:
    zavMenuGraphics();
    // Eight toggles, the field-of-view cycle, saturation and back buttons.
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    static void OnSaturation(zavMenuObject *button);
};

class zavMenuSaturation : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuSaturation);

public:
    zavMenuSaturation();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }
};

class zavMenuVideo : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuVideo);

public:
    zavMenuVideo();
    // Takes the display modes (once per run), then the widgets.
    void Init() override;
    // Shows the running window, or what the player chose this run.
    void Show() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    static void OnDisplay(zavMenuObject *button);
    // The player stepped the mode: its index to v_displayrestart, or -1
    // back on the mode that runs.
    static void OnModeChanged(zavMenuObject *cycle);
    static void OnWindowedChanged(zavMenuObject *toggle);

    zavMenuObjectCycle *modeCycle = nullptr;
    zavArray<zavDisplayMode> displayModes;
    // The cycle's item of the running mode (an extra last item when the
    // list has none of its size).
    int runningMode = -1;
    // What the windowed toggle shows: the running window until the player
    // changes it.
    bool windowed = false;
    bool windowedChanged = false;
};

class zavMenuVideoDisplay : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuVideoDisplay);

public:
    zavMenuVideoDisplay();
    // One button per display counted at video start, then back.
    void Init() override;
    // Starts on the display set (v_displaymonitor).
    void Show() override;
    // The display set is marked "on".
    void Draw() override;
    void Tick() override { TickWithItems(); }

    // v_displaymonitor = the button's index, then back to the video page.
    static void OnDisplaySelected(zavMenuObject *button);
    // The display v_displaymonitor names, as the platform will take it at
    // the next start (clamped to the displays).
    static int DisplaySet();
};
