// What the playthrough reads off the screen (playthroughScreen.h), and the
// driver's screenshots: a frame kept as a picture, a frame that must not be
// black, and a model seen drawn in a region against the next frame without
// it.
#include "playthroughScreen.h"
#include "game/view/cinematic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "framework/session.h"
#include "game/actors/puppet.h"
#include "game/base/gameText.h"
#include "game/base/translation.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/credits.h"
#include "platform/system.h"
#include "playthroughDigest.h"
#include "playthroughDriverClass.h"
#include "renderer/font.h"

namespace zavPlaythrough {

hudNumberCheck hudNumbers;
endLineCheck endLine;

double LumaSpread(const zavImage &image) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) {
        return 0.0;
    }
    const int bpp = image.BytesPerPixel();
    const size_t n = static_cast<size_t>(image.width) * image.height;
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t *p = image.pixels + i * bpp;
        const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        sum += l;
        squares += l * l;
    }
    const double mean = sum / static_cast<double>(n);
    return std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
}

regionColour RegionMean(const zavImage &image, double left, double top, double right, double bottom) {
    regionColour c;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) {
        return c;
    }
    const int bpp = image.BytesPerPixel();
    const int x0 = static_cast<int>(left * image.width), x1 = static_cast<int>(right * image.width);
    const int y0 = static_cast<int>(top * image.height), y1 = static_cast<int>(bottom * image.height);
    long n = 0;
    for (int y = y0; y < y1 && y < image.height; y++) {
        const uint8_t *row = image.pixels + static_cast<size_t>(image.height - 1 - y) * image.width * bpp;
        for (int x = x0; x < x1 && x < image.width; x++) {
            c.r += row[x * bpp];
            c.g += row[x * bpp + 1];
            c.b += row[x * bpp + 2];
            n++;
        }
    }
    if (n > 0) {
        c.r /= static_cast<double>(n);
        c.g /= static_cast<double>(n);
        c.b /= static_cast<double>(n);
    }
    return c;
}

std::vector<uint8_t> RegionPixels(const zavImage &image, double left, double top, double right, double bottom) {
    std::vector<uint8_t> out;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) {
        return out;
    }
    const int bpp = image.BytesPerPixel();
    const int x0 = static_cast<int>(left * image.width), x1 = static_cast<int>(right * image.width);
    const int y0 = static_cast<int>(top * image.height), y1 = static_cast<int>(bottom * image.height);
    for (int y = y0; y < y1 && y < image.height; y++) {
        const uint8_t *row = image.pixels + static_cast<size_t>(image.height - 1 - y) * image.width * bpp;
        for (int x = x0; x < x1 && x < image.width; x++) {
            out.insert(out.end(), row + x * bpp, row + x * bpp + 3);
        }
    }
    return out;
}

int ChangedPixels(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        const int d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
        n += d > 60 ? 1 : 0;
    }
    return n;
}

double ShareOf(const std::vector<uint8_t> &pixels, const regionColour &c) {
    long n = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        n += std::fabs(pixels[i] - c.r) <= 3.0 && std::fabs(pixels[i + 1] - c.g) <= 3.0 &&
                     std::fabs(pixels[i + 2] - c.b) <= 3.0
                 ? 1
                 : 0;
    }
    return pixels.size() >= 3 ? static_cast<double>(n) / static_cast<double>(pixels.size() / 3) : 0.0;
}

void hudNumberCheck::CheckFrame() {
    const zavHud &hud = GameHud();
    if (hud.DrawnAtTick() != session.m_ticks) {
        return;  // not drawn since the last tick: what it holds is older
    }
    for (const hudNumber_s &n : hud.DrawnNumbers()) {
        Check(n.text.c_str(), n.x, n.y);
    }
}

void hudNumberCheck::Check(const char *text, float x, float y) {
    int expected = 0;
    const char *what = nullptr;
    if (text[0] == '-' && firstNegative.empty()) {
        char buf[96];
        std::snprintf(buf, sizeof(buf), "\"%s\" drawn at %.0f %.0f", text, x, y);
        firstNegative = buf;
    }
    if (x == 86.0f && y == 420.0f && Pawn() != nullptr) {
        const int armour = gamePlayer.Armor();
        // A count: a dead body's health shows as none.
        expected = armour > 0 ? std::max(1, (armour + 2) / 3) : std::max(0, static_cast<int>(Pawn()->Health()));
        what = armour > 0 ? "armour" : "health";
    } else if (x == 222.0f && y == 420.0f) {
        expected = gamePlayer.GetAmmo(gamePlayer.CurrentWeapon());
        what = "ammunition";
    }
    if (what == nullptr) {
        return;
    }
    checked++;
    if (std::to_string(expected) != text && firstWrong.empty()) {
        firstWrong = std::string(what) + " box shows \"" + text + "\", the game holds " + std::to_string(expected);
    }
}

void endLineCheck::CheckFrame() {
    if ((camera.CinematicFlags() & CINF_CREDITS) == 0 || camera.CinematicState() != CINSTATE_RUNNING) {
        return;
    }
    const zavHud &hud = GameHud();
    const zavFont *font = gameText.BigFont();
    const char *endText = translation != nullptr ? translation->Translate("$str_205") : nullptr;
    if (hud.DrawnAtTick() != session.m_ticks || font == nullptr || endText == nullptr) {
        return;
    }
    // DrawMessages' order: the newest line first, down to the first free one.
    for (int i = 0; i < zavHud::NUM_LINES; i++) {
        const zavHudLine &l = hud.Line(hud.NextLine() - 1 - i + 2 * zavHud::NUM_LINES);
        if (l.state == zavHudLine::FREE) {
            break;
        }
        if (std::strcmp(l.text.c_str(), endText) != 0) {
            continue;
        }
        framesShown++;
        const float top = (320.0f + 20.0f * static_cast<float>(i)) * 0.5f;
        const float bottom = top + font->StringHeight(l.text.c_str(), l.scale * 0.5f) * 0.5f;
        for (int c = 0; c < zavCredits::NUM_LINES; c++) {
            const zavCreditLine &line = zavCredits::Line(c);
            const float y = credits.LineY(c);
            const float h = font->StringHeight(line.text, line.scale * 0.5f);
            if (line.text[0] == '\0' || !(y < zavCredits::VIRTUAL_HEIGHT) || !(y > -h)) {
                continue;  // blank or off the screen: not drawn
            }
            if (y < bottom && y + h > top && firstOverlap.empty()) {
                char buf[200];
                std::snprintf(buf, sizeof(buf),
                              "at tick %d \"%s\" drawn at %.1f..%.1f over the end line at %.1f..%.1f (%d ticks "
                              "left)",
                              session.m_ticks, line.text, y, y + h, top, bottom, l.time);
                firstOverlap = buf;
            }
        }
    }
}

std::string EffectsSummary() {
    std::map<std::string, std::pair<int, float>> byFile;
    for (zavFx *e = fxManager.DrawList().Next(); e != nullptr; e = e->m_drawLink.Next()) {
        const std::string name = e->File() != nullptr ? e->File()->fileName.c_str() : "?";
        std::pair<int, float> &n = byFile[name];
        n.first++;
        n.second = std::max(n.second, e->m_scale);
    }
    std::string out;
    for (const auto &f : byFile) {
        out += f.first + " x" + std::to_string(f.second.first) + " scale " + std::to_string(f.second.second) + "; ";
    }
    return out;
}

// The generator's sky is blue with clouds (textures/world/clouds.png over
// the courtyard's fog, 118 150 196) and its courtyard walls warm grey (176
// 168 150, tools/mkpak/world.cpp): a pixel of sky is one whose blue stands
// over its red, and a cloud's is not. The view's rays go through a grid of
// the frame's upper half (the HUD and the view weapon are below it); a point
// counts only when rays a little to each side of it meet the same, so an
// edge's pixels, the view's bob and the projection's rounding never decide.
void playthroughDriver::SampleSkyAndWalls() {
    m_tiles.Refresh(m_loads);
    m_skyView = m_shotView;
    m_skyPoints.clear();
    const viewPose &view = m_skyView;
    const float tanHalf = std::tan(view.fov * zavMath::pi / 360.0f);
    const float aspect =
        m_shot.height > 0 ? static_cast<float>(m_shot.width) / static_cast<float>(m_shot.height) : 1.0f;
    const float sy = std::sin(view.yaw), cy = std::cos(view.yaw);
    const float sp = std::sin(view.pitch), cp = std::cos(view.pitch);
    // Yaw 0 along +y; a pitch above 0 looks down.
    const zavVec3 forward(sy * cp, cy * cp, -sp), right(cy, -sy, 0.0f), up(sy * sp, cy * sp, cp);
    const auto ray = [&](float u, float v, float *height = nullptr) {
        zavVec3 d = forward + right * (u * tanHalf * aspect) + up * (v * tanHalf);
        d.Normalize();
        return m_tiles.ViewRay(view.origin, d, 8192.0f, height);
    };
    constexpr float EDGE = 0.06f;
    for (float v = 0.04f; v < 0.97f; v += 0.06f) {
        for (float u = -0.9f; u < 0.91f; u += 0.06f) {
            float height = 0.0f;
            const walkableTiles::rayEnd end = ray(u, v, &height);
            if (end == walkableTiles::RAY_FAR || ray(u - EDGE, v) != end || ray(u + EDGE, v) != end ||
                ray(u, v - EDGE) != end || ray(u, v + EDGE) != end) {
                continue;
            }
            const double x = 0.5 + 0.5 * u, y = 0.5 - 0.5 * v;
            m_skyPoints.push_back({x, y, end == walkableTiles::RAY_SKY, height, PointColour(x, y), regionColour()});
        }
    }
}

void playthroughDriver::ResampleSkyAndWalls() {
    for (skyPoint &pt : m_skyPoints) {
        pt.again = PointColour(pt.x, pt.y);
    }
}

regionColour playthroughDriver::PointColour(double x, double y) const {
    return RegionMean(m_shot, x - 0.005, y - 0.005, x + 0.005, y + 0.005);
}

// The frames sampled by SampleSkyAndWalls and ResampleSkyAndWalls against
// the next one, drawn from the same pose without the sky: where the map
// shows sky the first is sky blue, where it shows a wall it is not, and
// where the two stood still the sky left out changes nothing (the sky is
// drawn only where no wall hides it). The cloud layers are flat, lower
// than the courtyard's walls: over a far wall's upper part a layer comes
// before the wall and is drawn over it, so only walls met below the
// layers count (CLOUDS_ABOVE).
void playthroughDriver::CheckSkyAndWalls(const char *name) {
    int sky = 0, skyBlue = 0, walls = 0, wallsBlue = 0, still = 0, changed = 0;
    for (const skyPoint &pt : m_skyPoints) {
        const bool blue = pt.colour.b > pt.colour.r + 6.0;
        if (pt.sky) {
            sky++;
            skyBlue += blue ? 1 : 0;
            continue;
        }
        walls++;
        wallsBlue += blue ? 1 : 0;
        if (pt.height < CLOUDS_ABOVE && pt.colour.DistanceTo(pt.again) <= SKY_CHANGE) {
            still++;
            changed += pt.again.DistanceTo(PointColour(pt.x, pt.y)) > SKY_CHANGE ? 1 : 0;
        }
    }
    const viewPose &view = m_skyView;
    Check(name,
          sky >= 10 && walls >= 10 && skyBlue * 4 >= sky * 3 && wallsBlue * 10 <= walls && still >= 10 &&
              changed * 10 <= still,
          "at %.0f %.0f %.0f, yaw %.2f pitch %.2f: %d of the %d points where the map shows sky are sky blue, %d of the "
          "%d where it shows a wall; of the %d of those met below the clouds that stood still from one frame to "
          "the next, %d change with the sky left out of the drawing (at least 3 in 4 of the sky, its clouds aside; "
          "at most 1 in 10 of the walls)",
          view.origin.x, view.origin.y, view.origin.z, view.yaw, view.pitch, skyBlue, sky, wallsBlue, walls, still,
          changed);
}

// Asks for the next frame's picture; true once it is there. It is kept
// as name.png in the run's directory, to look at when a check fails.
bool playthroughDriver::Shot(const char *name) {
    if (m_bHaveShot) {
        m_bHaveShot = false;
        const std::string file = std::string(name) + ".png";
        if (FILE *f = std::fopen(file.c_str(), "wb")) {
            if (!m_shot.WritePNG(f)) {
                Report("event shot_not_written %s", file.c_str());
            }
            std::fclose(f);
        }
        return true;
    }
    m_bWantShot = true;
    return false;
}

// A frame that is more than black: some brightness and some spread, told
// by its halves or, where they look alike (a view straight down a
// corridor, with text lines below it), by its pixels.
void playthroughDriver::CheckNotBlack(const char *name) {
    const regionColour all = RegionMean(m_shot, 0.0, 0.0, 1.0, 1.0);
    const regionColour top = RegionMean(m_shot, 0.0, 0.0, 1.0, 0.5);
    const regionColour bottom = RegionMean(m_shot, 0.0, 0.5, 1.0, 1.0);
    const double spread = LumaSpread(m_shot);
    Check(name, all.Luma() > 12.0 && (top.DistanceTo(bottom) > 3.0 || spread > 12.0),
          "luma %.1f top-bottom %.1f spread %.1f (%dx%d)", all.Luma(), top.DistanceTo(bottom), spread, m_shot.width,
          m_shot.height);
}

// How many pixels of a region an actor's body (its upright box) covers
// in the player's view, looking level along his yaw.
int playthroughDriver::SightsCover(zavActor *actor, std::array<double, 4> region) const {
    zavPuppet *p = Pawn();
    if (p == nullptr || actor == nullptr) {
        return 0;
    }
    const zavVec3 eye = p->Origin() + zavVec3(0.0f, 0.0f, p->ViewHeight());
    const float yaw = static_cast<float>(p->Yaw());
    const zavVec3 d = actor->Origin() - eye;
    // Ahead along the view and to its right (the game's yaw turns from
    // north toward east).
    const float ahead = d.x * std::sin(yaw) + d.y * std::cos(yaw);
    const float right = d.x * std::cos(yaw) - d.y * std::sin(yaw);
    if (ahead < 1.0f) {
        return 0;
    }
    const double w = sys->m_width, h = sys->m_height;
    // Pixels a unit spans at that distance: the view's fov is vertical.
    const double k = (h / 2.0) / (std::tan(camera.Fov() * zavMath::pi / 360.0) * ahead);
    const double left = w / 2.0 + (right - actor->Radius()) * k, rightEdge = w / 2.0 + (right + actor->Radius()) * k;
    const double top = h / 2.0 - (d.z + actor->Height()) * k, bottom = h / 2.0 - d.z * k;
    const double x0 = std::max(left, region[0] * w), x1 = std::min(rightEdge, region[2] * w);
    const double y0 = std::max(top, region[1] * h), y1 = std::min(bottom, region[3] * h);
    return x1 > x0 && y1 > y0 ? static_cast<int>((x1 - x0) * (y1 - y0)) : 0;
}

// The sights' region with the enemy there, then the next frame with it
// left out of the drawing: a model that is not drawn changes nothing.
// Reads a region of the next frame with an actor drawn and of the one
// after with it left out.
void playthroughDriver::CaptureWithAndWithout(zavActor *actor, const char *name, std::array<double, 4> region) {
    m_enemyShot = actor;
    m_enemyName = name;
    m_region = region;
    m_enemyPhase = 1;
    m_bEnemyCaptured = false;
}

void playthroughDriver::CaptureEnemy() {
    const bool usable = m_enemyShot != nullptr && !m_enemyShot->IsStale();
    zavImage frame;
    frame.ReadScreen();
    std::vector<uint8_t> sights = RegionPixels(frame, m_region[0], m_region[1], m_region[2], m_region[3]);
    if (m_enemyPhase == 1 && usable) {
        m_enemyDrawnPixels = sights;
        m_enemyShot->RaiseFlags(AF_NODRAW);
        m_enemyPhase = 2;
        const std::string file = m_enemyName + "_drawn.png";
        if (FILE *f = std::fopen(file.c_str(), "wb")) {
            frame.WritePNG(f);
            std::fclose(f);
        }
        return;
    }
    if (m_enemyPhase == 2 && usable) {
        m_enemyShot->ClearFlags(static_cast<uint32_t>(AF_NODRAW));
        m_enemyChanged = std::max(m_enemyChanged, ChangedPixels(m_enemyDrawnPixels, sights));
        m_bEnemyCaptured = true;
    }
    m_enemyPhase = 0;
    m_enemyShot = nullptr;
}

void playthroughDriver::CheckEnemyDrawn(const char *name) {
    Check(name, m_bEnemyCaptured && m_enemyChanged >= SEEN_PIXELS, "captured %d, %d pixels of the region changed",
          m_bEnemyCaptured ? 1 : 0, m_enemyChanged);
    m_bEnemyCaptured = false;
    m_enemyChanged = 0;
}

}  // namespace zavPlaythrough
