// The console: the in-game text terminal over the game's window.
//
// It keeps a scroll-back of 256 coloured lines that receives every line the
// system prints, an input line with a small editor, a history of 16 entered
// lines, name completion (tab) over commands and cvars, and its own key
// repeat. The backquote key opens and closes it; while open it takes every
// key: its press and, even after the console has closed, its release, so a
// typed Enter never reaches a menu underneath. The release of a key held
// when it opened still reaches the game, which ends that key's action. It
// also draws the frame-rate line.
//
// One static zavConsole is reached through `console`. The main loop offers it
// every input event first, ticks it once per game tick and draws it once per
// frame after the game:
//
//   if (!console->ProcessInput(&ev)) game->ProcessInput(&ev);
//   console->Tick(session.m_time);
//   console->Draw();
//
// The console sits in the framework, below the render resources, so it never
// includes them: it draws through the session host (sessionHost.h).
#pragma once

#include <cstdint>

#include "framework/sessionHost.h"
#include "framework/str.h"

class zavConsole {
public:
    static constexpr int MAX_LINES = 256;
    static constexpr int LINE_SIZE = 512;  // 511 characters and the terminator
    static constexpr int MAX_LINE_CHARS = LINE_SIZE - 1;
    static constexpr int HISTORY_LINES = 16;
    static constexpr int CURSOR_BLINK_MS = 350;

    enum { STATE_OPEN = 0, STATE_CLOSED = 1 };

    // Closed and empty, cursor blink on, history index -1.
    zavConsole();
    zavConsole(const zavConsole &) = delete;
    zavConsole &operator=(const zavConsole &) = delete;

    // Start-up, after the render resources: the font "confont".
    void Init();

    // Adds a printed text: one line per '\n'-ended piece, long pieces cut
    // into 511-character lines.
    void Print(uint32_t colour, const char *text);
    // Appends one line (its first 511 characters); the oldest line goes when full.
    void AddLine(const char *text, uint32_t colour);

    // The responder: true when the console consumed the event.
    bool ProcessInput(const gameEvent_s *ev);
    // Once per game tick: key repeat and cursor blink while open.
    // sessionTime is the session's m_time.
    void Tick(int32_t sessionTime);
    // Once per frame: the frame-rate line and, while open, the console.
    void Draw();

    // Every line emptied and white; the input stays.
    void Clear();
    // The input line emptied; cursor and scroll back to 0.
    void ClearInput();
    zavFont *GetFont() const { return m_font; }

    void Open();
    void Close();
    bool IsOpen() const { return m_state == STATE_OPEN; }

    // Read-only views, for overlays and tests.
    int LineCount() const { return m_lineCount; }
    const char *Line(int i) const { return i >= 0 && i < m_lineCount ? m_lines[i] : ""; }
    uint32_t LineColour(int i) const { return i >= 0 && i < m_lineCount ? m_lineColours[i] : 0; }
    int Scroll() const { return m_scroll; }
    const zavStr &Input() const { return m_input; }
    int CursorPos() const { return m_cursor; }
    int HistoryCount() const { return m_historyCount; }
    int HistoryIndex() const { return m_historyIndex; }
    const char *HistoryLine(int i) const { return i >= 0 && i < m_historyCount ? m_history[i] : ""; }
    bool CursorBlinkOn() const { return m_bBlinkOn; }
    bool IsRepeating() const { return m_bRepeating; }
    bool IsKeyHeld() const { return m_bKeyHeld; }
    char ShiftedChar(int c) const { return c >= 0 && c < 256 ? m_shiftTable[c] : 0; }

private:
    void RunLine();
    // Tab: a single matching name completes the line (with a blank for the
    // arguments); several extend it to the prefix they share.
    void CompleteInput();
    void PushHistory(const char *text);
    void RecallHistory(int step);
    void EditLine(int key);
    void ScrollBy(int lines);
    void TrackKeyRepeat(const gameEvent_s &ev);
    void ResetKeyRepeat();
    // A key-down taken: its release is taken too.
    void TakeKey(int key);
    // True (and forgotten) when the key's press was taken.
    bool ReleaseTakenKey(int key);
    void FillShiftTable();
    // The scroll-back's rows from the bottom; the two lowest end at the
    // given x (left of the banners), long lines wrap.
    void DrawLines(float height, float bannerLeft0, float bannerLeft1);
    // How many characters fit in width (at least one of a non-empty text).
    int FittingChars(const char *text, float width) const;
    // The first input character shown, so the cursor stays in view.
    int InputScroll(float width) const;

    char m_lines[MAX_LINES][LINE_SIZE];
    uint32_t m_lineColours[MAX_LINES];
    int m_lineCount = 0;
    int m_scroll = 0;

    char m_history[HISTORY_LINES][LINE_SIZE];
    int m_historyCount = 0;
    int m_historyIndex = -1;

    zavStr m_input;
    int m_cursor = 0;

    // Modifier state of the last key event.
    bool m_bShiftDown = false;
    bool m_bCapsLockOn = false;
    bool m_bCtrlDown = false;
    int m_state = STATE_CLOSED;

    bool m_bBlinkOn = true;
    int32_t m_blinkTime = 0;  // session time of the next flip

    int m_repeatKey = 0;
    bool m_bKeyHeld = false;
    uint32_t m_holdStart = 0;  // timer milliseconds of the press
    bool m_bRepeating = false;

    // Keys whose press the console took and whose release has not come.
    static constexpr int TAKEN_KEYS = 512;
    bool m_taken[TAKEN_KEYS] = {};

    zavFont *m_font = nullptr;
    char m_shiftTable[256];
};

extern zavConsole *console;

// Every line the system prints (platform/system.h): into the console's
// scroll-back while it exists, dropped before it is built and after it is gone.
void Console_SystemPrint(uint32_t colour, const char *text);
