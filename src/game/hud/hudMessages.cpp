// The HUD's eight message lines and the help text box.
#include <cmath>
#include <cstring>

#include "game/base/flowEvents.h"
#include "game/base/gameText.h"
#include "game/base/hubTable.h"
#include "game/hud/hud.h"
#include "platform/achievements.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"

namespace {

// Map of the last level, whose end-game help unlocks its achievement.
constexpr int END_GAME_MAP = 47;
constexpr int END_GAME_ACHIEVEMENT = 6;
// A help text of three lines stays up for 225 ticks, fades included.
constexpr int HELP_TICKS_PER_LINE = 75;
constexpr float HELP_FADE_STEP = 1.0f / 30.0f;
// The fade out covers the last 37 ticks and needs 30, so the box is fully transparent before it
// closes.
constexpr float HELP_FADE_OUT_BELOW = 37.5f;
// Used for measuring in PrintHelp and for drawing in DrawHelp; if the two differed, the text would
// no longer fit or centre in its box.
constexpr float HELP_TEXT_SCALE = 0.25f;

// Packs 0xAABBGGRR: 86, 71, 47, 255 becomes 0xFF2F4756. Each argument must lie in 0 to 255, or its
// bits run into the next channel.
uint32_t Colour(int r, int g, int b, int a) {
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(r);
}

int ClampAlpha(float a) {
    const int v = static_cast<int>(a);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

ZAV_RUN_OBJECT(zavHudHelpBox, hudHelpBox);

zavHudHelpBox &HudHelpBox() { return hudHelpBox; }

// --- Messages ---

void zavHud::ClearMessages() {
    // scale and alpha can stay, as a free line is not drawn and both are set again when it is next
    // filled.
    for (zavHudLine &line : m_lines) {
        line.text = "";
        line.time = 0;
        line.state = zavHudLine::FREE;
    }
    m_nextLine = 0;
    zavHudHelpBox &box = HudHelpBox();
    box.lines.Reset();
    box.widths.Reset();
    box.time = 0;
    box.active = false;
    // Drops an end-game box without asking for the game's end, and lets PrintHelp accept texts
    // again.
    box.endGame = false;
    box.alpha = 0.0f;
}

void zavHud::AddMessage(const char *text, int ticks) {
    // After the lines the rooms below asked for earlier.
    TakeEvents();
    PutMessage(text, ticks);
}

void zavHud::PutMessage(const char *text, int ticks) {
    // The lines form a ring and the next one is taken whatever its state, so a ninth message
    // replaces the oldest of eight.
    zavHudLine &line = m_lines[m_nextLine];
    line.text = text != nullptr ? text : "";
    line.time = ticks;
    line.scale = 1.0f;
    line.alpha = 0.0f;
    line.state = zavHudLine::APPEARING;
    m_nextLine = (m_nextLine + 1) % NUM_LINES;
}

void zavHud::PrintLine(const char *text, int index, int ticks) {
    // As unsigned, a negative index becomes very large, so one comparison refuses both ends.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(NUM_LINES)) {
        return;
    }
    zavHudLine &line = m_lines[index];
    if (line.state == zavHudLine::APPEARING) {
        return;
    }
    line.text = text != nullptr ? text : "";
    line.time = ticks;
    // A line that is holding changes its text and time in place, without a new fade; a free or
    // vanishing one starts to appear from the beginning.
    if (line.state != zavHudLine::HOLDING) {
        line.state = zavHudLine::APPEARING;
        line.alpha = 0.0f;
        line.scale = 1.0f;
    }
    // Makes this the newest line, which DrawMessages puts at the top, and the next message follows
    // it.
    m_nextLine = (index + 1) % NUM_LINES;
}

void zavHud::TickMessages() {
    for (zavHudLine &line : m_lines) {
        switch (line.state) {
            case zavHudLine::APPEARING:
                // Nine ticks to full: eight give 248, and the ninth goes past 255 and is cut back.
                line.alpha += 31.0f;
                // Grows along a sine: about 0.19 after the first tick and close to 1 by the last,
                // so the step to 1 in HOLDING is hardly seen.
                line.scale = std::sin(line.alpha * 0.006f);
                if (line.alpha >= 255.0f) {
                    line.alpha = 255.0f;
                    line.state = zavHudLine::HOLDING;
                }
                break;
            case zavHudLine::HOLDING:
                line.time -= 1;
                line.scale = 1.0f;
                // Tested after the decrement, so a time of 0 or less still holds for one tick.
                if (line.time <= 0) {
                    line.time = 0;
                    line.state = zavHudLine::VANISHING;
                }
                break;
            case zavHudLine::VANISHING:
                line.scale -= std::sin((line.alpha / 255.0f) * 0.1232f) / 3.0f;
                if (line.scale < 0.02f) {
                    line.scale = 0.02f;
                }
                line.alpha -= 24.0f;
                // From 255 the line is free after ten ticks: the tenth leaves 15, which is under
                // one further step and is dropped to 0.
                if (line.alpha <= 24.0f) {
                    line.alpha = 0.0f;
                    line.state = zavHudLine::FREE;
                }
                break;
            default:
                break;
        }
    }
}

void zavHud::DrawMessages() {
    for (int i = 0; i < NUM_LINES; i++) {
        const zavHudLine &line = m_lines[(m_nextLine - 1 - i + 2 * NUM_LINES) % NUM_LINES];
        if (line.state == zavHudLine::FREE) {
            break;
        }
        const int a = ClampAlpha(line.alpha);
        // The newest line is at y 320 and each older one 20 further down.
        gameText.DrawBigText(line.text.c_str(), 320.0f, 320.0f + 20.0f * static_cast<float>(i), line.scale / 2.0f, true,
                             Colour(86, 71, 47, a), Colour(200, 200, 138, a));
    }
}

// --- Help box ---

void zavHud::PrintHelp(const char *text, bool endGame) {
    zavHudHelpBox &box = HudHelpBox();
    // endGame stays set after the box closes, so later help texts are refused until ClearMessages
    // resets it.
    if (box.endGame) {
        return;
    }
    box.lines.Reset();
    box.widths.Reset();
    box.x = box.y = box.width = box.height = box.lineHeight = 0.0f;

    box.endGame = endGame;
    if (endGame && hubTable.CurrentMapId() == END_GAME_MAP && socialAchievements != nullptr) {
        socialAchievements->SetAchievement(END_GAME_ACHIEVEMENT);
    }
    // A box that replaces a visible one keeps its alpha, so the new text does not fade in from
    // nothing.
    if (!box.active) {
        box.alpha = 0.0f;
    }

    // SplitLines gives nothing for a text without a line break; a one-line
    // help text is still that one line.
    if (text != nullptr && text[0] != '\0' && std::strchr(text, '\n') == nullptr) {
        box.lines.Push(zavStr(text));
    } else {
        zavStr::SplitLines(text, box.lines);
    }
    for (unsigned i = 0; i < box.lines.Length(); i++) {
        const char *line = box.lines[i].c_str();
        const zavFont *font = gameText.BigFont();
        const float w = font != nullptr ? font->StringWidth(line, HELP_TEXT_SCALE, 0) : 0.0f;
        // The extra 2 is the gap between lines; with no font it is the whole line height.
        const float h = (font != nullptr ? font->StringHeight(line, HELP_TEXT_SCALE) : 0.0f) + 2.0f;
        box.widths.Push(w);
        if (w > box.width) {
            box.width = w;
        }
        if (h > box.lineHeight) {
            box.lineHeight = h;
        }
        box.height += h;
    }

    // A text that gives no lines gets a time of 0: the next TickHelp closes the box and, for an
    // end-game one, asks for the game's end.
    box.time = static_cast<int32_t>(box.lines.Length()) * HELP_TICKS_PER_LINE;
    // A margin of 5 on each side, matching the 5 that DrawHelp adds above the first line.
    box.width += 10.0f;
    box.height += 10.0f;
    box.x = (320.0f - box.width) / 2.0f;
    // Keeps the bottom edge 40 above the screen's: three lines of 12 give a height of 46 and y
    // 154, ending at 200.
    box.y = 240.0f - box.height - 40.0f;
    box.active = true;
}

void zavHud::TickHelp() {
    zavHudHelpBox &box = HudHelpBox();
    if (!box.active) {
        return;
    }
    if (static_cast<float>(box.time) < HELP_FADE_OUT_BELOW) {
        box.alpha -= HELP_FADE_STEP;
    } else {
        box.alpha += HELP_FADE_STEP;
    }
    // The fade keeps stepping after it has reached either end, so the value is held within 0 to 1
    // for the byte casts in DrawHelp.
    box.alpha = box.alpha < 0.0f ? 0.0f : (box.alpha > 1.0f ? 1.0f : box.alpha);

    box.time -= 1;
    if (box.time < 1) {
        box.time = 0;
        // Cleared before the request, and an inactive box returns at the top, so one box asks for
        // the game's end once.
        box.active = false;
        if (box.endGame) {
            levelRequests.EndGame();
        }
    }
}

void zavHud::DrawHelp() {
    const zavHudHelpBox &box = HudHelpBox();
    if (!box.active) {
        return;
    }
    // The box has a 320 x 240 screen of its own; the messages drawn next keep
    // the HUD's 640 x 480 one.
    rhiMatrixStack.PushIdentity(RHI_MATRIX_PROJECTION);
    rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);

    zavTexture::Bind(renderResources.whiteTexture.Get());
    // The backing is black at no more than 150 of 255, so the scene shows through even at full
    // strength.
    zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, box.x, box.y, box.width, box.height, 0, 0, 0,
                             static_cast<uint8_t>(150.0f * box.alpha));
    const int a = ClampAlpha(255.0f * box.alpha);
    for (unsigned i = 0; i < box.lines.Length(); i++) {
        const float w = i < box.widths.Length() ? box.widths[i] : 0.0f;
        // Each line is centred by its own width, but the lines step down by the tallest one's
        // height.
        gameText.DrawBigText(box.lines[i].c_str(), box.x + (box.width - w) / 2.0f,
                             box.y + 5.0f + static_cast<float>(i) * box.lineHeight, HELP_TEXT_SCALE, false,
                             Colour(142, 117, 78, a), Colour(200, 200, 138, a));
    }

    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_PROJECTION);
}
