// The playthrough's walking (playthroughDriverClass.h): a player who looks
// where he goes, walking routes over the map's free tiles with the movement
// keys and steering between two key pairs to keep to the line, taking
// pickups, backing away from an enemy or stepping out of a blocked line of
// fire where there is room, and turning the view with the virtual stick.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/world/sector.h"
#include "playthroughDriverClass.h"

namespace zavPlaythrough {

namespace {

// A little more than the player's body's half width, kept from walls and
// corners on a straight walk.
constexpr float BODY_RADIUS = 32.0f;
// How far a player backing away from an enemy looks for room behind him.
constexpr float BACK_AWAY_ROOM = 160.0f;
// Ticks a walking player may stand still before something is wrong.
constexpr int STUCK_TICKS = 300;

}  // namespace

// Walks toward a point with the movement keys alone (the view's yaw is
// whatever it is), as a player who looks where he goes: over free tiles,
// around posts and corners and never through a save area he is not
// bound for, straight to the farthest point of that way in the clear.
// True, with the keys let go, once within radius.
bool playthroughDriver::WalkTo(spot target, float radius, std::set<SDL_Keycode> extra) {
    zavPuppet *p = Pawn();
    if (p == nullptr) {
        SetHeld(extra);
        return false;
    }
    const spot at{p->Origin().x, p->Origin().y};
    const float dist = std::hypot(target.x - at.x, target.y - at.y);
    if (dist <= radius) {
        SetHeld(extra);
        return true;
    }
    const spot next = NextOnTheWay(at, target);
    const float dx = next.x - at.x, dy = next.y - at.y;
    const float len = std::max(1.0f, std::hypot(dx, dy));
    SetHeld(MoveKeysToward(dx / len, dy / len, extra));
    // Held toward a point the way says is clear, the player moves: one
    // that stands still is held by something the map does not show.
    if (std::hypot(at.x - m_walkFrom.x, at.y - m_walkFrom.y) > 1.0f || m_tick - m_stepStart < 2) {
        m_walkFrom = at;
        m_walkSince = m_tick;
    } else if (m_tick - m_walkSince > STUCK_TICKS && NearestEnemy(at) > 96.0f) {
        Check("walk_moves", false,
              "holding the keys toward %.0f %.0f (bound for %.0f %.0f over free tiles) for %d ticks, the player "
              "stands at %.1f %.1f facing %.3f: something unseen holds him",
              next.x, next.y, target.x, target.y, STUCK_TICKS, at.x, at.y, static_cast<float>(p->Yaw()));
    }
    return false;
}

// How far the nearest live enemy is from a point.
float playthroughDriver::NearestEnemy(spot at) {
    float best = 1e30f;
    for (zavActor *a : Enemies()) {
        if (Alive(a)) {
            best = std::min(best, std::hypot(a->Origin().x - at.x, a->Origin().y - at.y));
        }
    }
    return best;
}

// Where to walk straight to now on the way from a point to a target.
spot playthroughDriver::NextOnTheWay(spot at, spot target) {
    m_tiles.Refresh(m_loads);
    const int ti = walkableTiles::Tile(target.x), tj = walkableTiles::Tile(target.y);
    const uint32_t avoid = (m_tiles.AreaFlags(ti, tj) & AAF_SAVEGAME) != 0 ? 0u : AAF_SAVEGAME;
    const std::vector<spot> way = m_tiles.Path(at, target, avoid);
    if (way.empty()) {
        // The step runs out of ticks, saying where it was bound.
        if ((m_tick - m_stepStart) % 300 == 0) {
            Report("event no_way from %.0f %.0f to %.0f %.0f over free tiles", at.x, at.y, target.x, target.y);
        }
        return target;
    }
    for (size_t k = way.size(); k-- > 0;) {
        if (m_tiles.Clear(at, way[k], BODY_RADIUS, avoid)) {
            return way[k];
        }
    }
    if ((m_tick - m_stepStart) % 300 == 0) {
        Report("event no_clear_way from %.0f %.0f to %.0f %.0f, %zu points, first %.0f %.0f", at.x, at.y, target.x,
               target.y, way.size(), way[0].x, way[0].y);
    }
    // Near a corner: the middle of his own tile first.
    return {walkableTiles::Middle(walkableTiles::Tile(at.x)), walkableTiles::Middle(walkableTiles::Tile(at.y))};
}

// The direction (unit, in the world) the movement keys f (forward 1,
// back -1) and r (right 1, left -1) walk at the player's yaw.
void playthroughDriver::KeyDirection(int f, int r, float yaw, float &vx, float &vy) {
    // The game's yaw turns from north (+y) toward east (+x).
    const float fx = std::sin(yaw), fy = std::cos(yaw);
    const float rx = std::cos(yaw), ry = -std::sin(yaw);
    vx = static_cast<float>(f) * fx + static_cast<float>(r) * rx;
    vy = static_cast<float>(f) * fy + static_cast<float>(r) * ry;
    const float len = std::hypot(vx, vy);
    vx /= len;
    vy /= len;
}

std::vector<playthroughDriver::keyPair> playthroughDriver::ScoredKeyPairs(
    const std::function<float(float, float)> &score) {
    zavPuppet *p = Pawn();
    const float yaw = p != nullptr ? static_cast<float>(p->Yaw()) : 0.0f;
    std::vector<keyPair> out;
    for (int f = -1; f <= 1; f++) {
        for (int r = -1; r <= 1; r++) {
            if (f != 0 || r != 0) {
                float vx = 0.0f, vy = 0.0f;
                KeyDirection(f, r, yaw, vx, vy);
                out.push_back({f, r, score(vx, vy)});
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const keyPair &a, const keyPair &b) { return a.score > b.score; });
    return out;
}

std::set<SDL_Keycode> playthroughDriver::KeysOf(const keyPair &k, std::set<SDL_Keycode> keys) {
    if (k.f > 0)
        keys.insert(SDLK_w);
    if (k.f < 0)
        keys.insert(SDLK_s);
    if (k.r > 0)
        keys.insert(SDLK_d);
    if (k.r < 0)
        keys.insert(SDLK_a);
    return keys;
}

// The keys toward a direction as a player steers: the key pair nearest
// it, and in turn the next nearest as often as the direction leans
// toward it, so the walk keeps to the line (one pair alone would run
// along the map's lines).
std::set<SDL_Keycode> playthroughDriver::MoveKeysToward(float ux, float uy, std::set<SDL_Keycode> keys) {
    const std::vector<keyPair> pairs = ScoredKeyPairs([ux, uy](float vx, float vy) { return vx * ux + vy * uy; });
    const float near = std::acos(std::clamp(pairs[0].score, -1.0f, 1.0f));
    const float next = std::acos(std::clamp(pairs[1].score, -1.0f, 1.0f));
    m_steer += near + next > 0.0f ? near / (near + next) : 0.0f;
    if (m_steer >= 1.0f) {
        m_steer -= 1.0f;
        return KeysOf(pairs[1], std::move(keys));
    }
    return KeysOf(pairs[0], std::move(keys));
}

// The keys that back away from an enemy as a careful player does: the
// direction leading most away from it with room for a few steps, never
// into a save area (its prompt would pause the game mid-fight) nor an
// area whose event has not run; a step aside along a wall, not into a
// corner; none when there is no room.
std::set<SDL_Keycode> playthroughDriver::BackAwayKeys(const zavVec3 &enemy) {
    zavPuppet *p = Pawn();
    if (p == nullptr) {
        return {};
    }
    m_tiles.Refresh(m_loads);
    const spot at{p->Origin().x, p->Origin().y};
    const float len = std::max(1.0f, std::hypot(at.x - enemy.x, at.y - enemy.y));
    const float ax = (at.x - enemy.x) / len, ay = (at.y - enemy.y) / len;
    const keyPair best = ScoredKeyPairs([this, at, ax, ay](float vx, float vy) {
        const spot to{at.x + vx * BACK_AWAY_ROOM, at.y + vy * BACK_AWAY_ROOM};
        return m_tiles.Clear(at, to, BODY_RADIUS, AAF_SAVEGAME | AAF_EVENT) ? vx * ax + vy * ay : -2.0f;
    })[0];
    return best.score > -0.2f ? KeysOf(best, {}) : std::set<SDL_Keycode>{};
}

// The keys that step sideways out of a blocked line of fire: across the
// line to the enemy, to the side with room, keeping his distance.
std::set<SDL_Keycode> playthroughDriver::SidestepKeys(const zavVec3 &enemy) {
    zavPuppet *p = Pawn();
    if (p == nullptr) {
        return {};
    }
    m_tiles.Refresh(m_loads);
    const spot at{p->Origin().x, p->Origin().y};
    const float len = std::max(1.0f, std::hypot(enemy.x - at.x, enemy.y - at.y));
    const float sx = -(enemy.y - at.y) / len, sy = (enemy.x - at.x) / len;
    const keyPair best = ScoredKeyPairs([this, at, sx, sy](float vx, float vy) {
        const spot to{at.x + vx * BACK_AWAY_ROOM, at.y + vy * BACK_AWAY_ROOM};
        return m_tiles.Clear(at, to, BODY_RADIUS, AAF_SAVEGAME | AAF_EVENT) ? std::fabs(vx * sx + vy * sy) : -2.0f;
    })[0];
    return best.score > 0.5f ? KeysOf(best, {}) : std::set<SDL_Keycode>{};
}

// A route of points, walked in order; a point not reached in its step's
// ticks fails the step, naming it.
std::function<bool()> playthroughDriver::Route(std::vector<spot> points, float radius) {
    auto next = std::make_shared<size_t>(0);
    return [this, points, radius, next]() {
        while (*next < points.size() && WalkTo(points[*next], radius)) {
            (*next)++;
        }
        if (*next < points.size()) {
            char buf[96];
            std::snprintf(buf, sizeof(buf), "point %zu of the route (%.0f %.0f)", *next + 1, points[*next].x,
                          points[*next].y);
            m_expect = buf;
        }
        return *next >= points.size();
    };
}

// A route into an area whose event shows a message: the message is on
// the screen when the route ends.
std::function<bool()> playthroughDriver::RouteToMessage(std::vector<spot> points, const char *message) {
    auto route = Route(std::move(points));
    return [this, route, message]() {
        if (!route()) {
            return false;
        }
        m_expect = std::string("the message ") + message + " on the screen at the route's end";
        return HudShows(message);
    };
}

// Takes every pickup of the listed kinds still lying in the level, nearest first.
// Each pickup taken must give something: what the player holds (health,
// armour, weapons, ammunition, keys, life force, backpack, spirit) is
// other once it is gone.
std::function<bool()> playthroughDriver::Collect(std::vector<const char *> kinds) {
    struct aimed {
        zavActor *actor = nullptr;
        int type = 0;
        zavVec3 at;
        playerState before;
    };
    auto last = std::make_shared<aimed>();
    return [this, kinds, last]() {
        zavPuppet *p = Pawn();
        if (p == nullptr) {
            return false;
        }
        std::vector<zavActor *> present;
        for (const char *k : kinds) {
            for (zavActor *a : ActorsOfType(DemoType(k))) {
                present.push_back(a);
            }
        }
        if (last->actor != nullptr && std::find(present.begin(), present.end(), last->actor) == present.end()) {
            const playerState now = playerState::Now();
            Check("pickup_gives", !now.SameGifts(last->before),
                  "the pickup of type %d at %.0f %.0f, taken, left the player as he was: %s", last->type, last->at.x,
                  last->at.y, now.Text().c_str());
            last->actor = nullptr;
        }
        zavActor *nearest = nullptr;
        float best = 1e30f;
        for (const char *k : kinds) {
            for (zavActor *a : ActorsOfType(DemoType(k))) {
                const float dx = a->Origin().x - p->Origin().x, dy = a->Origin().y - p->Origin().y;
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    nearest = a;
                }
            }
        }
        if (nearest == nullptr) {
            SetHeld({});
            return true;
        }
        if (nearest != last->actor) {
            *last = {nearest, nearest->ActorType(), nearest->Origin(), playerState::Now()};
        }
        char buf[96];
        std::snprintf(buf, sizeof(buf), "a pickup of type %d at %.0f %.0f", nearest->ActorType(), nearest->Origin().x,
                      nearest->Origin().y);
        m_expect = buf;
        WalkTo({nearest->Origin().x, nearest->Origin().y}, 4.0f);
        return false;
    };
}

// Turns the view toward a point with the virtual stick's turn axis,
// slower as the error shrinks; true once within tolerance (radians).
bool playthroughDriver::Aim(const zavVec3 &point, float tolerance) {
    zavPuppet *p = Pawn();
    if (p == nullptr || m_stick == nullptr) {
        return false;
    }
    const float error = p->GetTurnYaw(point);
    if (std::fabs(error) <= tolerance) {
        SDL_JoystickSetVirtualAxis(m_stick, 0, 0);
        return true;
    }
    const float share = std::min(1.0f, std::fabs(error) / 0.6f);
    const int magnitude = 12000 + static_cast<int>(share * 20000.0f);
    SDL_JoystickSetVirtualAxis(m_stick, 0, static_cast<Sint16>(error > 0.0f ? magnitude : -magnitude));
    return false;
}

void playthroughDriver::StopTurning() {
    if (m_stick != nullptr) {
        SDL_JoystickSetVirtualAxis(m_stick, 0, 0);
    }
}

}  // namespace zavPlaythrough
