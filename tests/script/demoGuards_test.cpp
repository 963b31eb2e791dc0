// The demo's guards sleep at their posts until the area event that their
// map's level script names wakes them: the hub's at the courtyard door, the
// arena's at its entry. Played by the real script system on the generated
// package: the level scripts (maps/hub.txt, maps/arena.txt), the enemies'
// own script classes (scripts/actors.txt), the game's actor factory and
// world. A player who stands in front of a sleeping guard, in its sight and
// running, does not wake it; stepping into the event's area does, and each
// guard then rises (after its record's trigger delay), hunts him and hurts
// him.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "demoActors.h"
#include "demoScriptFixture.h"
#include "game/actors/actorFactory.h"
#include "game/actors/noiseEvents.h"
#include "game/ai/ai.h"
#include "game/base/gameDefs.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/world/world.h"
#include "math/mathlib.h"

namespace {

// An area event of a map's level script that wakes guards: where the player
// steps, the map script it runs, the target ids of the guards it wakes and
// the message shown then ("" for none).
struct wakeEvent {
    const char *what;
    int script;
    std::vector<int> guards;
    const char *message;
};

struct guardedMap {
    const char *map;
    const char *levelScript;
    std::vector<wakeEvent> events;  // in the order a player meets them
};

void PrintTo(const guardedMap &m, std::ostream *os) { *os << m.map; }

const guardedMap MAPS[] = {
    {"maps/hub.map", "maps/hub.txt", {{"the courtyard door", 2, {10, 11}, "$str_200"}}},
    {"maps/arena.map",
     "maps/arena.txt",
     {{"the arena's entry", 1, {20, 22}, ""}, {"the square's middle row", 3, {21}, ""}}},
};

class DemoGuards : public DemoScriptTest, public ::testing::WithParamInterface<guardedMap> {
protected:
    void SetUp() override {
        DemoScriptTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        LoadDemoMap(GetParam().map, {"demoGrunt", "demoSpitter", "warpDestination"}, GetParam().levelScript);
        for (zavAI *ai : Enemies()) {
            m_guards.push_back({ai, ai->Origin()});
        }
    }

    // The player's body, solid and player-sized, where it stands.
    void PlacePlayer(const zavVec3 &at) {
        if (m_player == nullptr) {
            m_player = SpawnPlayer(at, 10000);
            ASSERT_NE(m_player, nullptr);
            return;
        }
        m_player->SetPosition(at);
    }
    // One tick of the play loop's world step; the player's body, as its
    // movement does every tick, runs the event of the area it stands in.
    void Tick(bool running = false) {
        AdvanceClock();
        if (running) {
            noiseEvents.Add(AINOISE_LOUD, m_player->Origin(), 0);
        }
        world.TriggerArea(m_player);
        StepWorld();
        if (running && m_tick % 4 == 0) {
            noiseEvents.Clear();
        }
    }
    // A point of the area whose event runs the map script: the middle of
    // its first sector.
    zavVec3 EventSpot(int script) const {
        for (uint32_t i = 0; i < world.NumSectors(); i++) {
            const zavSector *s = world.GetSector(static_cast<int>(i));
            if (s->area != nullptr && (s->area->flags & AAF_EVENT) != 0 && s->area->args[3] == script) {
                zavVec3 c;
                for (const zavMapVertex *v : s->vertex) {
                    c += zavVec3(v->x, v->y, v->floorZ) * (1.0f / 3.0f);
                }
                return c;
            }
        }
        ADD_FAILURE() << "no area of " << GetParam().map << " runs map script " << script;
        return zavVec3();
    }
    static std::string Name(const zavAI *ai) {
        const char *kind = ai->ActorType() == FindDemoActor("demoGrunt")->type ? "demoGrunt" : "demoSpitter";
        return std::string(kind) + " (target id " + std::to_string(ai->TID()) + ")";
    }
    // The first guard of the kind.
    zavAI *Guard(const char *kind) const {
        for (const guard &g : m_guards) {
            if (g.ai->ActorType() == FindDemoActor(kind)->type) {
                return g.ai;
            }
        }
        return nullptr;
    }
    // This test's level once more, as a later test of the same executable
    // starts it after an earlier one left what leave leaves.
    void StartAgain(const std::function<void()> &leave) {
        TearDown();
        leave();
        m_guards.clear();
        m_player = nullptr;
        m_tick = 0;
        SetUp();
    }
    // Where each guard stands every second of the first 20 s after the
    // player steps into the first event's area.
    std::vector<zavVec3> WakeTrace() {
        std::vector<zavVec3> at;
        PlacePlayer(EventSpot(GetParam().events[0].script));
        for (int t = 1; t <= 400; t++) {
            Tick();
            for (size_t i = 0; t % 20 == 0 && i < m_guards.size(); i++) {
                at.push_back(m_guards[i].ai->Origin());
            }
        }
        return at;
    }
    static bool Asleep(const zavAI *ai) {
        return (ai->Flags() & AF_TRIGGERANIMATION) != 0 && ai->GetTarget() == nullptr && ai->AgitationState() == 0;
    }

    struct guard {
        zavAI *ai;
        zavVec3 post;
    };
    std::vector<guard> m_guards;
    zavActor *m_player = nullptr;
};

// Before its event each guard sleeps: a player who runs about in front of
// it, in its sight, for five seconds, neither moves it nor becomes its
// target, nor does the event of other guards; its own event then wakes it,
// after the trigger delay its record holds, and it comes for him and hurts
// him, and a pistol round hurts it.
TEST_P(DemoGuards, SleepUntilTheirEventThenHunt) {
    const guardedMap &m = GetParam();
    ASSERT_FALSE(m_guards.empty()) << m.map << " has no guards";
    size_t woken = 0;
    for (const wakeEvent &e : m.events) {
        woken += e.guards.size();
    }
    EXPECT_EQ(woken, m_guards.size()) << "guards of " << m.map << " that no event wakes";
    const char *before = m.events[0].what;
    for (const guard &g : m_guards) {
        // Two steps in front of it, running.
        const float yaw = static_cast<float>(g.ai->Yaw());
        PlacePlayer(g.post + zavVec3(std::sin(yaw), std::cos(yaw), 0) * 160.0f);
        for (int t = 0; t < 300; t++) {
            Tick(true);
        }
        for (const guard &other : m_guards) {
            const float moved = (other.ai->Origin() - other.post).Unit();
            EXPECT_TRUE(Asleep(other.ai) && moved < 1.0f)
                << Name(other.ai) << " of " << m.map << " woke before " << before << "'s event, with the player "
                << "running before " << Name(g.ai) << ": moved " << moved << ", agitation "
                << other.ai->AgitationState() << ", target "
                << (other.ai->GetTarget() == m_player ? "the player" : "-");
        }
    }
    ASSERT_TRUE(hudLines.lines.empty()) << hudLines.lines[0].text;

    for (const wakeEvent &e : m.events) {
        // Those an earlier event woke are not this one's to wake.
        std::vector<bool> earlier;
        for (const guard &g : m_guards) {
            earlier.push_back((g.ai->Flags() & AF_ACTIVATED) != 0);
        }
        // Into the event's area: it runs once.
        PlacePlayer(EventSpot(e.script));
        const int event = m_tick + 1;
        const int health = m_player->Health();
        hudLines.lines.clear();
        struct seen {
            int awake = -1;  // the tick it left its sleep
            float nearest = 1e9f;
            bool hunted = false;
        };
        std::vector<seen> seen(m_guards.size());
        for (int t = 0; t < 1200; t++) {
            Tick();
            for (size_t i = 0; i < m_guards.size(); i++) {
                zavAI *ai = m_guards[i].ai;
                if (seen[i].awake < 0 && !Asleep(ai)) {
                    seen[i].awake = m_tick;
                }
                seen[i].nearest = std::min(seen[i].nearest, std::sqrt(ai->DistanceToPoint(m_player->Origin())));
                seen[i].hunted = seen[i].hunted || (ai->GetTarget() == m_player && ai->AgitationState() == 2);
            }
        }
        if (e.message[0] != '\0') {
            const auto shown = std::find_if(hudLines.lines.begin(), hudLines.lines.end(),
                                            [&](const HudLineWatch::line &l) { return l.text == e.message; });
            ASSERT_NE(shown, hudLines.lines.end()) << "no " << e.message << " at " << e.what;
            EXPECT_EQ(shown->tick, event) << e.message << " came later than " << e.what << "'s event";
        }
        // Their blows are the package's own scripts' (DemoMelee, DemoSpit).
        EXPECT_LT(m_player->Health(), health) << "no guard woken by " << e.what << " hurt the player in 20 s";
        for (size_t i = 0; i < m_guards.size(); i++) {
            const zavAI *ai = m_guards[i].ai;
            const bool its = std::find(e.guards.begin(), e.guards.end(), ai->TID()) != e.guards.end();
            if (earlier[i]) {
                continue;
            }
            if (!its) {
                EXPECT_LT(seen[i].awake, 0) << Name(ai) << " of " << m.map << " woke at " << e.what << "'s event";
                continue;
            }
            const float start = (m_guards[i].post - m_player->Origin()).Unit();
            // The record's trigger delay runs down by 0.05 a tick.
            const int delay = static_cast<int>(std::lround(ai->SpawnRecord()->TriggerDelay() / 0.05f));
            ASSERT_GE(seen[i].awake, 0) << Name(ai) << " of " << m.map << " still asleep 20 s after " << e.what
                                        << "'s event";
            EXPECT_GE(seen[i].awake - event, delay - 1) << Name(ai) << " woke before its trigger delay";
            EXPECT_LE(seen[i].awake - event, delay + 120) << Name(ai) << " rose long after its trigger delay";
            EXPECT_TRUE(seen[i].hunted) << Name(ai) << " woke but never hunted the player";
            EXPECT_LT(seen[i].nearest, start - 256.0f)
                << Name(ai) << " came no nearer than " << seen[i].nearest << " from " << start;
            // Awake (and alive: the other guard's claws or the pool may have
            // killed it), a pistol round hurts it.
            zavAI *awake = m_guards[i].ai;
            const int16_t before = awake->Health();
            awake->OnDamage(m_player, gameDefs.GetDamageDef("pistolBullet"), 12);
            EXPECT_TRUE(before <= 0 || awake->Health() < before)
                << Name(ai) << " woke but a pistol round does not hurt it";
        }
    }
    EXPECT_TRUE(rec.warnings.empty()) << rec.warnings[0];
}

// What an earlier test of the executable left behind does not change the
// guards' play: each state of the table, as a test leaves it, and the
// level's start then plays as this test's first start did, guard for guard
// and second for second. (The play loop's level start seeds the actors'
// decisions from the clock; a test of it run before this fixture's once
// left the arena's spitter standing off.)
TEST_P(DemoGuards, PlayAlikeWhateverAnEarlierTestLeft) {
    ASSERT_FALSE(m_guards.empty());
    const std::vector<zavVec3> first = WakeTrace();
    const size_t guards = m_guards.size();
    struct leftover {
        const char *what;
        std::function<void()> leave;
    };
    const leftover leftovers[] = {
        {"this test's first play", [] {}},
        {"the actors' decision seed of a clock-seeded level start", [] { runState.Reseed(0x9E3779B9u); }},
        {"the shared generator drawn on", [] { zavMath::SetRawSeed(0x2545F491u); }},
        {"the C library's generator reseeded", [] { std::srand(77); }},
        {"a level clock run on", [] { levelState.SetTicks(86400); }},
    };
    for (const leftover &l : leftovers) {
        StartAgain(l.leave);
        ASSERT_FALSE(HasFatalFailure()) << "after " << l.what;
        ASSERT_EQ(m_guards.size(), guards) << "after " << l.what;
        const std::vector<zavVec3> again = WakeTrace();
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); i++) {
            const zavVec3 &a = first[i];
            const zavVec3 &b = again[i];
            if (a.x != b.x || a.y != b.y || a.z != b.z) {
                ADD_FAILURE() << "after " << l.what << ", " << Name(m_guards[i % guards].ai) << " of " << GetParam().map
                              << " stood at " << b.x << " " << b.y << " " << b.z << " " << (i / guards + 1)
                              << " s into " << GetParam().events[0].what << "'s event, not at " << a.x << " " << a.y
                              << " " << a.z << " as on the first start";
                break;
            }
        }
    }
}

// Asleep, each guard holds the first pose of its wake animation (the second
// flag word of its record, HOLD_WAKE_POSE), in which a pistol round does not
// hurt it, however long it waits.
TEST_P(DemoGuards, HoldTheirWakePoseAndTakeNoHarmAsleep) {
    ASSERT_FALSE(m_guards.empty());
    // Two steps in front of the first, running.
    const float yaw = static_cast<float>(m_guards[0].ai->Yaw());
    PlacePlayer(m_guards[0].post + zavVec3(std::sin(yaw), std::cos(yaw), 0) * 160.0f);
    for (int t = 0; t < 120; t++) {
        Tick(true);
    }
    for (const guard &g : m_guards) {
        EXPECT_EQ(g.ai->AnimState().PlayingID(), demoAnim::WAKE) << Name(g.ai) << " asleep is not in its wake pose";
        EXPECT_EQ(g.ai->AnimState().CurrentFrame(), 0) << Name(g.ai) << " asleep does not hold its wake pose";
        const int16_t health = g.ai->Health();
        g.ai->OnDamage(m_player, gameDefs.GetDamageDef("pistolBullet"), 12);
        EXPECT_EQ(g.ai->Health(), health) << Name(g.ai) << " asleep took a pistol round's harm";
    }
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoGuards, ::testing::ValuesIn(MAPS),
                         [](const ::testing::TestParamInfo<guardedMap> &info) {
                             return std::string(info.param.map).substr(5, std::string(info.param.map).size() - 9);
                         });

// ---- balance ----

using DemoHubGuards = DemoGuards;
using DemoArenaGuards = DemoGuards;

// One grunt clawing a player who stands beside it takes about 3 health a
// second from him: a new player with the pistol kills it in three hits. Its
// claws took about 6.5 a second each, two grunts a new player's health and
// armour in five seconds.
TEST_P(DemoHubGuards, AGruntsClawsTakeAFewHealthASecond) {
    zavAI *grunt = Guard("demoGrunt");
    ASSERT_NE(grunt, nullptr);
    // On the grass west of its post; only the grunt is woken.
    PlacePlayer(zavVec3(1500, 1440, 0));
    world.TriggerActorsByTID(m_player, grunt->TID());
    int first = -1;
    for (int t = 0; t < 600 && first < 0; t++) {
        Tick();
        first = m_player->Health() < 10000 ? t : -1;
    }
    ASSERT_GE(first, 0) << "the grunt never clawed the player in 10 s awake";
    const int before = m_player->Health();
    for (int t = 0; t < 1200; t++) {
        Tick();
    }
    const float perSecond = static_cast<float>(before - m_player->Health()) / 20.0f;
    EXPECT_GT(perSecond, 1.5f) << "the grunt's claws hardly hurt";
    EXPECT_LT(perSecond, 4.0f) << "the grunt's claws take " << perSecond << " health a second";
}

// The arena's guards come one by one to a player who has stepped into its
// entry and back to the landing: a grunt and the spitter (the other grunt
// sleeps until he crosses the square), the first blow some seconds after the
// event, and in the first fifteen seconds, if he does nothing, he loses
// under three quarters of a new player's health. Awake from the start, the two grunts clawed him together
// 3.5 s after his arrival and took 100 health in two seconds.
TEST_P(DemoArenaGuards, ComeOneByOne) {
    PlacePlayer(EventSpot(GetParam().events[0].script));
    Tick();
    // Back to the landing, where the key's warp lands.
    zavActor *landing = world.GetActorByTID(100);
    ASSERT_NE(landing, nullptr) << "no warp destination 100";
    PlacePlayer(landing->Origin());
    int first = -1, lostIn15 = 0, gruntsAtOnce = 0;
    for (int t = 0; t < 900; t++) {
        Tick();
        first = first < 0 && m_player->Health() < 10000 ? t : first;
        lostIn15 = 10000 - m_player->Health();
        int grunts = 0;
        for (const guard &g : m_guards) {
            grunts += g.ai->ActorType() == FindDemoActor("demoGrunt")->type && !Asleep(g.ai) ? 1 : 0;
        }
        gruntsAtOnce = std::max(gruntsAtOnce, grunts);
    }
    EXPECT_GE(first, 180) << "the first blow landed " << first << " ticks after the event";
    EXPECT_EQ(gruntsAtOnce, 1) << "grunts awake at once";
    EXPECT_LT(lostIn15, 75) << "a player standing at the landing lost " << lostIn15 << " in 15 s";
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoHubGuards, ::testing::Values(MAPS[0]),
                         [](const ::testing::TestParamInfo<guardedMap> &) { return std::string("hub"); });
INSTANTIATE_TEST_SUITE_P(Episode, DemoArenaGuards, ::testing::Values(MAPS[1]),
                         [](const ::testing::TestParamInfo<guardedMap> &) { return std::string("arena"); });

}  // namespace
