#include "framework/console.h"

#include <algorithm>
#include <cstring>

#include "core/fatal.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "platform/eventQueue.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"

ZAV_CVAR(con_alwaysShowConsole, "con_alwaysShowConsole", "0", CVF_BOOL | CVF_ARCHIVE,
         "draws the console's latest lines over the game while the console is closed");
ZAV_CVAR(con_showfps, "con_showfps", "0", CVF_BOOL | CVF_ARCHIVE, "Displays current FPS");
ZAV_CVAR(con_stickySpeed, "con_stickySpeed", "500", CVF_INT | CVF_ARCHIVE,
         "Milliseconds a key is held in the console before it repeats");

namespace {

constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_BACKQUOTE = 96;
constexpr int KEY_HOME = 273;
constexpr int KEY_PAGEUP = 274;
constexpr int KEY_DEL = 275;
constexpr int KEY_END = 276;
constexpr int KEY_PAGEDOWN = 277;
constexpr int KEY_RIGHT = 278;
constexpr int KEY_LEFT = 279;
constexpr int KEY_DOWN = 280;
constexpr int KEY_UP = 281;

constexpr uint32_t COLOUR_WHITE = 0xFFFFFFFFu;
// Room kept right of the cursor when a long input line scrolls.
constexpr float INPUT_RIGHT_MARGIN = 16.0f;
constexpr uint32_t COLOUR_RED = 0xFF0000FFu;
constexpr uint32_t COLOUR_YELLOW = 0xFF00FFFFu;
constexpr uint32_t COLOUR_ECHO = 0xFFC0C0C0u;

constexpr const char *ENGINE_NAME = "Zav Engine";
constexpr int ENGINE_VERSION_MAJOR = 3;
constexpr int ENGINE_VERSION_MINOR = 3;
constexpr const char *ENGINE_CODE_NAME = "Marul";
constexpr const char *PRODUCT_NAME = "Halvo EX";
constexpr int PRODUCT_VERSION[3] = {1, 0, 0};

// Whether s_console exists: the system prints from the first static
// initialiser to the last destructor, and lines printed before the console is
// built or after it is gone go only to the log.
bool s_consoleLive = false;

class zavStaticConsole : public zavConsole {
public:
    zavStaticConsole() {
        s_consoleLive = true;
        zavSetConsoleSink(Console_SystemPrint);
    }
    ~zavStaticConsole() {
        zavSetConsoleSink(nullptr);
        s_consoleLive = false;
    }
    zavStaticConsole(const zavStaticConsole &) = delete;
    zavStaticConsole &operator=(const zavStaticConsole &) = delete;
};

zavStaticConsole s_console;

void Cmd_Clear_f() {
    console->Clear();
    console->ClearInput();
}

void Cmd_Help_f() {
    Cmd_Execute("listcmds");
    sys->Printf("\n");
    Cmd_Execute("listvars");
}

ZAV_COMMAND(s_cmdClear, "clear", Cmd_Clear_f, "clears the console");
ZAV_COMMAND(s_cmdHelp, "help", Cmd_Help_f, "lists the commands and the variables");

}  // namespace

zavConsole *console = &s_console;

void Console_SystemPrint(uint32_t colour, const char *text) {
    if (s_consoleLive) {
        s_console.Print(colour, text);
    }
}

zavConsole::zavConsole() {
    std::memset(m_lines, 0, sizeof(m_lines));
    std::memset(m_history, 0, sizeof(m_history));
    for (uint32_t &c : m_lineColours) {
        c = COLOUR_WHITE;
    }
    FillShiftTable();
}

void zavConsole::Init() {
    m_font = sessionHost->LoadFont("confont");
    FillShiftTable();
}

void zavConsole::FillShiftTable() {
    std::memset(m_shiftTable, 0, sizeof(m_shiftTable));
    static const char PAIRS[][2] = {
        {'1', '!'},  {'2', '@'}, {'3', '#'},  {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
        {'8', '*'},  {'9', '('}, {'0', ')'},  {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'},
        {'\\', '|'}, {';', ':'}, {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'`', '~'},
    };
    for (const auto &p : PAIRS) {
        m_shiftTable[static_cast<unsigned char>(p[0])] = p[1];
    }
    for (int c = 'a'; c <= 'z'; c++) {
        m_shiftTable[c] = static_cast<char>(c - 'a' + 'A');
    }
}

// ---------------------------------------------------------------------------
// Scroll-back

void zavConsole::AddLine(const char *text, uint32_t colour) {
    if (text == nullptr) {
        text = "";
    }
    if (m_lineCount == MAX_LINES) {
        std::memmove(m_lines[0], m_lines[1], sizeof(m_lines[0]) * (MAX_LINES - 1));
        std::memmove(&m_lineColours[0], &m_lineColours[1], sizeof(m_lineColours[0]) * (MAX_LINES - 1));
        m_lineCount = MAX_LINES - 1;
    }
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(MAX_LINE_CHARS)) {
        n = MAX_LINE_CHARS;
    }
    char *line = m_lines[m_lineCount];
    std::memcpy(line, text, n);
    std::memset(line + n, 0, LINE_SIZE - n);
    m_lineColours[m_lineCount] = colour;
    m_lineCount++;
    if (m_scroll > m_lineCount) {
        m_scroll = m_lineCount;
    }
}

void zavConsole::Print(uint32_t colour, const char *text) {
    if (text == nullptr) {
        return;
    }
    char piece[LINE_SIZE];
    const char *p = text;
    while (*p != '\0') {
        const char *newline = std::strchr(p, '\n');
        size_t n = newline ? static_cast<size_t>(newline - p) : std::strlen(p);
        if (n > static_cast<size_t>(MAX_LINE_CHARS)) {
            // The rest continues on the next line.
            n = MAX_LINE_CHARS;
        }
        std::memcpy(piece, p, n);
        piece[n] = '\0';
        AddLine(piece, colour);
        p += n;
        if (*p == '\n' && (newline == p)) {
            p++;
        }
    }
}

void zavConsole::Clear() {
    std::memset(m_lines, 0, sizeof(m_lines));
    for (uint32_t &c : m_lineColours) {
        c = COLOUR_WHITE;
    }
    m_lineCount = 0;
    m_scroll = 0;
}

void zavConsole::ClearInput() {
    m_input.Clear();
    m_input = "";
    m_cursor = 0;
    m_scroll = 0;
}

void zavConsole::ScrollBy(int lines) {
    m_scroll += lines;
    if (m_scroll > m_lineCount) {
        m_scroll = m_lineCount;
    }
    if (m_scroll < 0) {
        m_scroll = 0;
    }
}

// ---------------------------------------------------------------------------
// Responder

void zavConsole::Open() {
    m_state = STATE_OPEN;
    m_historyIndex = 0;
    // Keys held while closed were never seen pressed by the editor.
    ResetKeyRepeat();
}

void zavConsole::Close() {
    m_state = STATE_CLOSED;
    ResetKeyRepeat();
}

bool zavConsole::ProcessInput(const gameEvent_s *ev) {
    if (ev == nullptr) {
        return false;
    }
    switch (ev->type) {
        case ev_mouse:
        case ev_mouseup:
            return false;
        case ev_mousedown:
            if (!IsOpen()) {
                return false;
            }
            if (ev->data1 == MOUSE_WHEEL_UP) {
                ScrollBy(1);
                return true;
            }
            if (ev->data1 == MOUSE_WHEEL_DOWN) {
                ScrollBy(-1);
                return true;
            }
            return false;
        default:
            break;
    }

    if (ev->type == ev_keydown || ev->type == ev_keyup) {
        // The state that came with the key: by the time the event is handled
        // the typist may have let go of shift already.
        m_bCapsLockOn = (ev->data2 & EV_MOD_CAPS) != 0;
        m_bShiftDown = (ev->data2 & EV_MOD_SHIFT) != 0;
        m_bCtrlDown = (ev->data2 & EV_MOD_CTRL) != 0;
    }
    TrackKeyRepeat(*ev);

    if (ev->type == ev_keyup) {
        // The release of a key held when the console opened reaches the game,
        // which ends its action; one whose press the console took stays here.
        return ReleaseTakenKey(ev->data1);
    }
    if (!IsOpen()) {
        if (ev->type == ev_keydown && ev->data1 == KEY_BACKQUOTE) {
            Open();
            TakeKey(ev->data1);
            return true;
        }
        if (ev->type == ev_keydown) {
            // The game has this press; a release lost while the window had
            // no focus must not take its release.
            ReleaseTakenKey(ev->data1);
        }
        return false;
    }
    if (ev->type != ev_keydown) {
        return false;
    }
    TakeKey(ev->data1);
    switch (ev->data1) {
        case KEY_BACKQUOTE:
            Close();
            break;
        case KEY_TAB:
            Cvar_ListMatching(m_input.c_str());
            Cmd_ListMatching(m_input.c_str());
            CompleteInput();
            break;
        case KEY_ENTER:
            RunLine();
            break;
        case KEY_UP:
            RecallHistory(-1);
            break;
        case KEY_DOWN:
            RecallHistory(1);
            break;
        default:
            EditLine(ev->data1);
            break;
    }
    return true;
}

void zavConsole::TakeKey(int key) {
    if (key >= 0 && key < TAKEN_KEYS) {
        m_taken[key] = true;
    }
}

bool zavConsole::ReleaseTakenKey(int key) {
    if (key < 0 || key >= TAKEN_KEYS || !m_taken[key]) {
        return false;
    }
    m_taken[key] = false;
    return true;
}

void zavConsole::CompleteInput() {
    const char *typed = m_input.c_str();
    const size_t n = std::strlen(typed);
    if (n == 0 || std::strchr(typed, ' ') != nullptr) {
        return;
    }
    // The names the listings showed: cvars by their lower-cased prefix,
    // commands by the prefix as typed.
    zavStr lower(typed);
    lower.ToLower();
    zavStr common;
    int matches = 0;
    auto consider = [&](const char *name) {
        if (matches == 0) {
            common = name;
        } else if (zavStr::Compare(common.c_str(), name)) {
            int same = 0;
            while (same < common.Length() && common[same] == name[same]) {
                same++;
            }
            common = zavStr(common.c_str(), same);
        } else {
            return;  // the same name listed twice
        }
        matches++;
    };
    for (zavCvar *v = Cvar_First(); v != nullptr; v = v->Next()) {
        if (!(v->GetFlags() & CVF_HIDDEN) && std::strncmp(v->GetName(), lower.c_str(), n) == 0) {
            consider(v->GetName());
        }
    }
    for (zavCmd *c = Cmd_First(); c != nullptr; c = c->Next()) {
        if (std::strncmp(c->GetName(), typed, n) == 0) {
            consider(c->GetName());
        }
    }
    if (matches == 1) {
        // A single name is complete: the arguments come next.
        m_input = common + " ";
    } else if (matches > 1 && common.Length() > static_cast<int>(n)) {
        m_input = common;
    } else {
        return;
    }
    m_cursor = m_input.Length();
}

void zavConsole::RunLine() {
    if (m_cursor <= 0 || m_input.IsEmpty()) {
        return;
    }
    // The command may clear the console's input (clear) while it runs.
    const zavStr line(m_input);
    AddLine(line.c_str(), COLOUR_ECHO);
    Cmd_Execute(line.c_str());
    PushHistory(line.c_str());
    ClearInput();
    m_historyIndex = 0;
}

void zavConsole::PushHistory(const char *text) {
    if (m_historyCount == HISTORY_LINES) {
        std::memmove(m_history[0], m_history[1], sizeof(m_history[0]) * (HISTORY_LINES - 1));
        m_historyCount = HISTORY_LINES - 1;
    }
    zavStr::Copy(m_history[m_historyCount], text, LINE_SIZE);
    m_historyCount++;
}

void zavConsole::RecallHistory(int step) {
    // The index stays inside the lines held (0 when there are none), so an
    // empty history recalls an empty line.
    int index = m_historyIndex + step;
    if (index < 0) {
        index = m_historyCount > 0 ? m_historyCount - 1 : 0;
    } else if (index >= m_historyCount) {
        index = 0;
    }
    m_historyIndex = index;
    ClearInput();
    m_input = HistoryLine(index);
    m_cursor = m_input.Length();
    m_scroll = 0;
}

void zavConsole::EditLine(int key) {
    const int length = m_input.Length();
    switch (key) {
        case KEY_HOME:
            m_cursor = 0;
            return;
        case KEY_END:
            m_cursor = length;
            return;
        case KEY_RIGHT:
            if (m_cursor < length) {
                m_cursor++;
            }
            return;
        case KEY_LEFT:
            if (m_cursor > 0) {
                m_cursor--;
            }
            return;
        case KEY_PAGEUP:
            ScrollBy(1);
            return;
        case KEY_PAGEDOWN:
            ScrollBy(-1);
            return;
        case KEY_BACKSPACE:
            if (length > 0 && m_cursor > 0) {
                m_cursor--;
                m_input.Remove(m_cursor, 1);
            }
            return;
        case KEY_DEL:
            if (m_cursor < length) {
                m_input.Remove(m_cursor, 1);
            }
            return;
        default:
            break;
    }
    if (key == 'v' && m_bCtrlDown) {
        char *clip = sys->GetClipboardText();
        if (clip != nullptr) {
            m_input.Insert(clip, m_cursor);
            sys->FreeClipboardText(clip);
        }
        m_cursor = m_input.Length();
        return;
    }
    // The input holds at most 511 typed characters, wherever the cursor is.
    if (key < ' ' || key > 'z' || length >= MAX_LINE_CHARS) {
        return;
    }
    char c = static_cast<char>(key);
    const bool letter = key >= 'a' && key <= 'z';
    if ((m_bCapsLockOn && letter) != m_bShiftDown) {
        // Keys without a shifted form type themselves.
        const char shifted = m_shiftTable[key];
        if (shifted != '\0') {
            c = shifted;
        }
    }
    const char text[2] = {c, '\0'};
    m_input.Insert(text, m_cursor);
    m_cursor++;
}

// ---------------------------------------------------------------------------
// Key repeat and cursor blink

void zavConsole::ResetKeyRepeat() {
    m_repeatKey = 0;
    m_bKeyHeld = false;
    m_holdStart = 0;
    m_bRepeating = false;
}

void zavConsole::TrackKeyRepeat(const gameEvent_s &ev) {
    // Only presses and releases count: a mouse or joystick event never
    // becomes the repeat key.
    if (ev.type == ev_keydown) {
        if (m_bShiftDown) {
            // A shifted character does not repeat; pressing shift ends a repeat.
            ResetKeyRepeat();
            return;
        }
        if (ev.data1 == KEY_ENTER || ev.data1 == KEY_TAB) {
            return;
        }
        // Each press starts its own delay.
        m_repeatKey = ev.data1;
        m_bKeyHeld = true;
        m_holdStart = timerSys->GetMS();
        m_bRepeating = false;
    } else if (ev.type == ev_keyup) {
        // Releasing an older key leaves the newest one repeating.
        if (m_bKeyHeld && ev.data1 == m_repeatKey) {
            ResetKeyRepeat();
        }
    }
}

void zavConsole::Tick(int32_t sessionTime) {
    if (!IsOpen()) {
        return;
    }
    if (!m_bRepeating && m_bKeyHeld) {
        int delay = con_stickySpeed.GetInt();
        if (delay < 0) {
            delay = 0;
        }
        if (timerSys->GetMS() - m_holdStart >= static_cast<uint32_t>(delay)) {
            m_bRepeating = true;
        }
    }
    if (m_bRepeating) {
        EditLine(m_repeatKey);
    }
    if (m_blinkTime < sessionTime) {
        m_bBlinkOn = !m_bBlinkOn;
        m_blinkTime = sessionTime + CURSOR_BLINK_MS;
    }
}

// ---------------------------------------------------------------------------
// Drawing

int zavConsole::InputScroll(float width) const {
    const char *text = m_input.c_str();
    int first = 0;
    // Drop characters from the front until the text before the cursor fits.
    while (first < m_cursor && sessionHost->StringWidth(m_font, text + first, m_cursor - first) > width) {
        first++;
    }
    return first;
}

int zavConsole::FittingChars(const char *text, float width) const {
    const int length = static_cast<int>(std::strlen(text));
    // At least one character, so a narrow row still makes progress.
    int lo = 1;
    int hi = length;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (sessionHost->StringWidth(m_font, text, mid) <= width) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return length < 1 ? 0 : lo;
}

void zavConsole::DrawLines(float height, float bannerLeft0, float bannerLeft1) {
    const float width = static_cast<float>(sys->m_width);
    // Rows from the bottom: the two lowest share their height with the
    // banners and end before them; a line too long for its rows wraps.
    auto rowWidth = [&](int row) { return row == 0 ? bannerLeft0 : row == 1 ? bannerLeft1 : width; };
    auto rowY = [&](int row) { return height - 34.0f - 16.0f * static_cast<float>(row); };
    char piece[LINE_SIZE];
    int row = 0;
    for (int i = m_lineCount - m_scroll - 1; i >= 0 && rowY(row) >= 0.0f; i--) {
        const char *line = m_lines[i];
        // The rows a line needs depend on which rows it lands in: try one,
        // then two, ... rows.
        // Pieces fill the rows from the top; a line that ends early leaves
        // its lowest rows empty rather than squeezing into narrower ones.
        int starts[LINE_SIZE + 1];
        const int length = static_cast<int>(std::strlen(line));
        int rows = 1;
        int pieces = 0;
        for (;; rows++) {
            int at = 0;
            pieces = 0;
            while (pieces < rows && (at < length || pieces == 0)) {
                starts[pieces] = at;
                at += FittingChars(line + at, rowWidth(row + rows - 1 - pieces));
                pieces++;
            }
            starts[pieces] = at;
            if (at >= length) {
                break;
            }
        }
        for (int p = 0; p < pieces; p++) {
            const float y = rowY(row + rows - 1 - p);
            if (y < 0.0f) {
                continue;
            }
            const int n = starts[p + 1] - starts[p];
            std::memcpy(piece, line + starts[p], static_cast<size_t>(n));
            piece[n] = '\0';
            sessionHost->DrawString(m_font, piece, 0.0f, y, m_lineColours[i]);
        }
        row += rows;
    }
}

void zavConsole::Draw() {
    const int width = sys->m_width;
    const int screenHeight = sys->m_height;
    sessionHost->BeginOverlay(width, screenHeight);

    if (con_showfps.GetBool()) {
        char fps[32];
        zavStr::SNPrintf(fps, sizeof(fps), "fps: %i", session.m_fps);
        sessionHost->DrawString(m_font, fps, static_cast<float>(width - 64), 32.0f, COLOUR_WHITE);
    }

    const float h = static_cast<float>(screenHeight) * 0.6875f;
    if (!IsOpen()) {
        if (con_alwaysShowConsole.GetBool()) {
            DrawLines(h, static_cast<float>(width), static_cast<float>(width));
        }
        return;
    }

    const float w = static_cast<float>(width);
    const zavConsoleQuad quads[3] = {
        {0.0f, 0.0f, w, h, {4, 8, 16, 192}},
        {0.0f, h - 17.0f, w, 1.0f, {0, 128, 255, 255}},
        {0.0f, h, w, 1.0f, {0, 128, 255, 255}},
    };
    sessionHost->DrawQuads(quads, 3);

    char banner[128];
    zavStr::SNPrintf(banner, sizeof(banner), "%s %i.%i (%s)", ENGINE_NAME, ENGINE_VERSION_MAJOR, ENGINE_VERSION_MINOR,
                     ENGINE_CODE_NAME);
    const float engineX = w - sessionHost->StringWidth(m_font, banner, 0) - 8.0f;
    sessionHost->DrawString(m_font, banner, engineX, h - 49.0f, COLOUR_RED);
    zavStr::SNPrintf(banner, sizeof(banner), "%s %i.%i.%i", PRODUCT_NAME, PRODUCT_VERSION[0], PRODUCT_VERSION[1],
                     PRODUCT_VERSION[2]);
    const float productX = w - sessionHost->StringWidth(m_font, banner, 0) - 8.0f;
    sessionHost->DrawString(m_font, banner, productX, h - 34.0f, COLOUR_YELLOW);

    sessionHost->DrawString(m_font, "> ", 0.0f, h - 15.0f, COLOUR_WHITE);
    // A line wider than the screen scrolls so the cursor stays in view.
    const int first = InputScroll(w - 16.0f - INPUT_RIGHT_MARGIN);
    const char *shown = m_input.c_str() + first;
    if (m_bBlinkOn) {
        float x = 16.0f;
        if (m_cursor > first) {
            x += sessionHost->StringWidth(m_font, shown, m_cursor - first);
        }
        sessionHost->DrawString(m_font, "_", x, h - 15.0f, COLOUR_WHITE);
    }
    sessionHost->DrawString(m_font, shown, 16.0f, h - 15.0f, COLOUR_WHITE);

    // The lowest row touches both banners' heights, the next one the red.
    DrawLines(h, std::min(productX, engineX) - 8.0f, engineX - 8.0f);
}
