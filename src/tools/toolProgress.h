// zavToolProgress: how a developer tool shows that it is still at work. The
// tools run inside one console command and block the main loop, so at each
// step they clear the window, draw one line of text and swap buffers
// themselves.
//
//   toolProgress->Begin();                                   // once, before the steps
//   toolProgress->Show(zavStr::Format("Parsing line %i", line));
//
// toolProgress is the window's zavToolProgressLocal; tests pass their own.
// Main thread only.
#pragma once

class zavToolProgress {
public:
    virtual ~zavToolProgress() = default;

    // Sets up the window's drawing for the lines that follow.
    virtual void Begin() = 0;
    // One step: a fresh frame holding the text.
    virtual void Show(const char *text) = 0;
};

// Draws with the console font at the window's top left, in yellow; without
// a window it draws nothing.
class zavToolProgressLocal : public zavToolProgress {
public:
    void Begin() override;
    void Show(const char *text) override;
};

extern zavToolProgress *toolProgress;
