// Radius damage over the object tree, the environment sounds of the player's
// area and the area music.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../world/worldEventsFixture.h"
#include "framework/cvar.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/effects/fx.h"
#include "sound/sound.h"
#include "support/fakeSound.h"
#include "support/puppetAccess.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

namespace {

// The flat map of the tests with a wall along x = 1024 between y = 512 and
// 1024: the squares (1, 1) and (2, 1) are not linked across it.
writtenMap_s WalledGridMap() {
    writtenMap_s m = GridMap(16, 16, 512, 1, [](int) { return 0; });
    // Square (x, y) owns the sectors 2 * (y * 16 + x) and the one after it, so these are 34 and
    // 37, the triangles on either side of the wall.
    const int a11 = 2 * (1 * 16 + 1);
    const int b21 = 2 * (1 * 16 + 2) + 1;
    // -1 stands for no neighbour. Both sides have to be cut, or the link left on one of them would
    // still lead through the wall from there.
    m.sectors[static_cast<size_t>(a11)].link[2] = -1;
    m.sectors[static_cast<size_t>(b21)].link[0] = -1;
    return m;
}

// The music the game starts, by the number its lookup entry is named.
class RecordingSoundSystem : public zavFakeSound {
public:
    // The overrides note the call and play nothing, so stops and played together tell what the
    // game asked for.
    void StopMusic() override { stops++; }
    // The music test names its lookup entries "0" to "127", so atoi turns the name back into the
    // index.
    void PlayMusic(const zavStr &name, bool, const char *) override { played.push_back(std::atoi(name.c_str())); }
    int stops = 0;
    std::vector<int> played;
};

// Puts recorders in place of the global sound system and the shader sounds, and loads the walled
// map. The sound system, the tick count, the music index and the gameDefs tables are globals that
// outlive a test, so TearDown puts them back or empties them.
class RadiusDamage : public WorldEventsTest {
protected:
    void SetUp() override {
        WorldEventsTest::SetUp();
        m_savedSound = soundSystem;
        soundSystem = &music;
        sounds.Install();
        m_savedTicks = session.m_ticks;
        w.SetMusicIndex(-1);
        // A flat 8192 x 8192 map: the object tree splits it several times.
        ASSERT_TRUE(Load(WalledGridMap()));
        // With more than four nodes, a blast has several branches of the tree to search.
        ASSERT_GT(w.ObjectTree().NumNodes(), 4u);
    }
    void TearDown() override {
        WorldEventsTest::TearDown();
        sounds.Uninstall();
        // music is a member of this fixture and goes away with it, so the global pointer must not
        // be left on it.
        soundSystem = m_savedSound;
        session.m_ticks = m_savedTicks;
        w.SetMusicIndex(-1);
        gameDefs.DamageDefs().Clear();
        gameDefs.Environments().Reset();
        gameDefs.MusicLookup().Reset();
    }

    // The explosion's source: an actor without flags at origin.
    zavRecordingActor *Bomb(const zavVec3 &origin) { return SpawnActor(origin, 0); }
    // A victim whose mid-height point is at centre.
    template <class Recording = zavRecordingActor>
    Recording *VictimAt(const zavVec3 &centre, uint32_t flags = AF_SOLID) {
        Recording *a = SpawnActor<Recording>(centre, flags);
        // Lowers the origin by half the actor's height: for a centre at z = 100, an actor 64 high
        // would get its origin at z = 68.
        a->SetOrigin(zavVec3(a->Origin().x, a->Origin().y, centre.z - a->Height() / 2.0f));
        return a;
    }

    static zavDict Def(std::initializer_list<std::pair<const char *, const char *>> keys) {
        zavDict d;
        for (const auto &k : keys) {
            d.Add(k.first, k.second);
        }
        return d;
    }

    zavRecordingShaderSounds sounds;
    RecordingSoundSystem music;

private:
    zavSound *m_savedSound = nullptr;
    int32_t m_savedTicks = 0;
};

const zavVec3 CENTRE(4000, 4000, 100);

TEST_F(RadiusDamage, DefinitionRadiusIsInMapUnits) {
    // The centre on the floor, so that a victim of no height straight above
    // it is exactly its height away.
    const zavVec3 centre(CENTRE.x, CENTRE.y, 0);
    zavRecordingActor *bomb = Bomb(centre);
    zavDict def = Def({{"bExplode", "1"}, {"radius", "10"}, {"damage", "100"}});
    // This is 102.4, as the "radius" key counts in steps of 10.24. The diagonal rows lie on either
    // side of it: 70 and 70 are 99.0 away, 73 and 73 are 103.2. A victim exactly on the edge is
    // spared, so the compare is strict.
    const float edge = 10.0f * 10.24f;
    const struct {
        const char *name;
        zavVec3 offset;  // of the victim's mid-height point
        bool hurt;
    } cases[] = {
        {"centre", zavVec3(0, 0, 0), true},
        {"half way", zavVec3(-51.2f, 0, 0), true},
        {"inside the edge", zavVec3(0, edge - 0.01f, 0), true},
        {"on the edge", zavVec3(0, 0, edge), false},
        {"just inside, above", zavVec3(0, 0, edge - 0.01f), true},
        {"beyond the edge", zavVec3(edge + 0.01f, 0, 0), false},
        {"diagonal inside", zavVec3(70, 70, 0), true},
        {"diagonal outside", zavVec3(73, 73, 0), false},
    };
    // Kept in the order of cases, so that one index finds both the victim and its row.
    std::vector<zavRecordingActor *> victims;
    for (const auto &c : cases) {
        zavRecordingActor *v = VictimAt(centre + c.offset);
        if (c.offset.x == 0 && c.offset.y == 0) {
            // VictimAt has placed the actor by its old height, so after this change the origin has
            // to be set once more.
            v->SetHeight(0);  // its origin is its mid-height point
            v->SetOrigin(zavVec3(v->Origin().x, v->Origin().y, c.offset.z));
        }
        victims.push_back(v);
    }
    // A radius argument of 0 makes the definition's own "radius" count. All the victims stand in
    // this one blast.
    w.RadiusDamage(bomb, centre, 0.0f, &def);
    for (size_t i = 0; i < victims.size(); i++) {
        EXPECT_EQ(victims[i]->damage.size(), cases[i].hurt ? 1u : 0u) << cases[i].name;
        if (!victims[i]->damage.empty()) {
            EXPECT_EQ(victims[i]->lastInstigator, bomb);
        }
    }
    EXPECT_TRUE(bomb->damage.empty()) << "the source spares itself";
}

TEST_F(RadiusDamage, AmountFallsOffWithTheSquareRoot) {
    zavRecordingActor *bomb = Bomb(zavVec3(CENTRE.x, CENTRE.y, 0));
    // A randomFactor of 1 leaves the random scale a range from 1 to 1, so the amounts below are
    // exact.
    zavDict def = Def({{"bExplode", "1"}, {"damage", "100"}, {"randomFactor", "1"}});
    // The amount is the damage times sqrt(t), where t = 1 - (distance / radius) squared. At 100 of
    // 200, t is 0.75 and 100 * 0.866 gives 86; at 180 it is 0.19 and gives 43. A puppet takes a
    // quarter of it, 86.6 / 4 = 21. Fractions are cut off, so a result just under 100 at the
    // centre counts as 99.
    const struct {
        const char *name;
        float distance;  // of the explosion radius 200
        bool puppet;
        int expected;
    } cases[] = {
        {"centre: the fast square root of 1", 0, false, 99},
        {"centre, player", 0, true, 24},
        {"t = 0.75", 100, false, 86},
        {"t = 0.19", 180, false, 43},
        {"t = 0.75, player", 100, true, 21},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A puppet takes a share of the damage.
        auto explode = [&](auto *v) {
            w.RadiusDamage(bomb, CENTRE, 200.0f, &def);
            // A failed ASSERT returns from the lambda alone, which also keeps v->damage[0] from
            // being read when the list is empty.
            ASSERT_EQ(v->damage.size(), 1u);
            EXPECT_EQ(v->damage[0], c.expected);
            v->ReplaceFlags(0);  // out of the next explosions
        };
        const zavVec3 at = CENTRE + zavVec3(0, c.distance, 0);
        // The two recorders are different types, so the lambda takes auto and is instantiated once
        // for each branch.
        if (c.puppet) {
            explode(VictimAt<zavRecordingPuppet>(at));
        } else {
            explode(VictimAt(at));
        }
    }
}

TEST_F(RadiusDamage, RandomFactorScalesBetweenItAndOne) {
    zavRecordingActor *bomb = Bomb(zavVec3(CENTRE.x, CENTRE.y, 0));
    zavRecordingActor *v = VictimAt(CENTRE);
    // The factor is held between 0 and 1: "-3" acts like "0" and allows anything from 0 to 99,
    // while "7" acts like "1" and leaves 99 alone. With "0.5" the lowest amount is half of just
    // under 100, cut to 49.
    const struct {
        const char *factor;
        int low;
        int high;
    } cases[] = {{"0.5", 49, 99}, {"-3", 0, 99}, {"7", 99, 99}, {"0", 0, 99}};
    for (const auto &c : cases) {
        zavDict def = Def({{"bExplode", "1"}, {"damage", "100"}, {"randomFactor", c.factor}});
        v->damage.clear();
        // The scale is random, so the bounds are tried on fifty blasts. Exactly 50 entries must
        // follow, which means that a hit counts however small its amount.
        for (int i = 0; i < 50; i++) {
            w.RadiusDamage(bomb, CENTRE, 50.0f, &def);
        }
        ASSERT_EQ(v->damage.size(), 50u);
        for (int amount : v->damage) {
            EXPECT_GE(amount, c.low) << c.factor;
            EXPECT_LE(amount, c.high) << c.factor;
        }
    }
    // A missing "damage" key does not cancel the blast: the victim is still hit once, with an
    // amount of 0.
    zavDict noDamage = Def({{"bExplode", "1"}});
    v->damage.clear();
    w.RadiusDamage(bomb, CENTRE, 50.0f, &noDamage);
    EXPECT_EQ(v->damage, std::vector<int>{0}) << "no \"damage\" key: 0";
}

TEST_F(RadiusDamage, OnlySolidOrDeadActorsInSightAreHurt) {
    zavDict def = Def({{"bExplode", "1"}, {"damage", "10"}});
    // All four stand within the radius of 100, so flags and ownership decide. AF_DEAD is hurt like
    // AF_SOLID, while AF_HIDDEN alone is not.
    zavRecordingActor *solid = VictimAt(CENTRE + zavVec3(10, 0, 0), AF_SOLID);
    zavRecordingActor *dead = VictimAt(CENTRE + zavVec3(20, 0, 0), AF_DEAD);
    zavRecordingActor *ghost = VictimAt(CENTRE + zavVec3(30, 0, 0), AF_HIDDEN);
    zavRecordingActor *shooter = VictimAt(CENTRE + zavVec3(40, 0, 0), AF_SOLID);
    // The bomb is a particle effect thrown by shooter.
    zavFx bomb;
    bomb.SetSource(shooter);
    bomb.SetPosition(zavVec3(CENTRE.x, CENTRE.y, 0));
    // A source without a sector hurts nobody, and the empty lists expected below would then prove
    // nothing.
    ASSERT_NE(bomb.Sector(), nullptr);
    w.RadiusDamage(&bomb, CENTRE, 100.0f, &def);
    EXPECT_EQ(solid->damage.size(), 1u);
    EXPECT_EQ(dead->damage.size(), 1u);
    EXPECT_TRUE(ghost->damage.empty());
    EXPECT_TRUE(shooter->damage.empty()) << "an effect spares the object it came from";

    EXPECT_EQ(solid->lastInstigator, &bomb);

    // A blast beside the wall: the victim on its side is hurt, the one as
    // near on the other side is not.
    const zavVec3 atWall(1000, 768, 100);
    // Both victims are 40 from the blast, well inside its 100. The first stays at x = 1000; the
    // second is at x = 1040, across the wall at 1024, so the wall is the one thing that sets them
    // apart.
    zavRecordingActor *open = VictimAt(atWall + zavVec3(0, 40, 0), AF_SOLID);
    zavRecordingActor *walled = VictimAt(atWall + zavVec3(40, 0, 0), AF_SOLID);
    zavFx blast;
    blast.SetPosition(zavVec3(atWall.x, atWall.y, 0));
    ASSERT_NE(blast.Sector(), nullptr);
    w.RadiusDamage(&blast, atWall, 100.0f, &def);
    EXPECT_EQ(open->damage.size(), 1u);
    EXPECT_TRUE(walled->damage.empty()) << "behind a wall";
}

TEST_F(RadiusDamage, NothingWithoutAnExplodingDefinition) {
    zavRecordingActor *bomb = Bomb(zavVec3(CENTRE.x, CENTRE.y, 0));
    zavRecordingActor *v = VictimAt(CENTRE);
    zavDict noExplode = Def({{"damage", "10"}});
    zavDict explodeZero = Def({{"bExplode", "0"}, {"damage", "10"}});
    // Neither text gives a finite radius: "nan" is not a number, and 1e39 is beyond the largest
    // float, about 3.4e38. The other keys are valid, so the radius is the reason that nothing
    // happens.
    zavDict badRadius = Def({{"bExplode", "1"}, {"damage", "10"}, {"radius", "nan"}});
    zavDict hugeRadius = Def({{"bExplode", "1"}, {"damage", "10"}, {"radius", "1e39"}});
    w.RadiusDamage(bomb, CENTRE, 0.0f, &noExplode);
    w.RadiusDamage(bomb, CENTRE, 0.0f, &explodeZero);
    w.RadiusDamage(bomb, CENTRE, 0.0f, &badRadius);
    w.RadiusDamage(bomb, CENTRE, 0.0f, &hugeRadius);
    // The cast picks the overload that takes a definition and not the one that takes a damage
    // name.
    w.RadiusDamage(bomb, CENTRE, 0.0f, static_cast<zavDict *>(nullptr));
    w.RadiusDamage(nullptr, CENTRE, 100.0f, &explodeZero);
    w.RadiusDamage(bomb, CENTRE, 100.0f, zavStr("no such damage"));
    // Spawned off the map and so without a sector. The definition used with it would explode,
    // which leaves the missing sector as the reason for no damage.
    zavRecordingActor *lost = SpawnActor(zavVec3(-5000, -5000, 0));
    ASSERT_EQ(lost->Sector(), nullptr);
    zavDict def = Def({{"bExplode", "1"}, {"damage", "10"}});
    w.RadiusDamage(lost, CENTRE, 100.0f, &def);
    // The victim stood at the very centre through all these calls, so a hit from any one of them
    // would show here.
    EXPECT_TRUE(v->damage.empty());
}

TEST_F(RadiusDamage, DamageNameLooksUpTheDefinition) {
    const std::string text = "blast { bExplode \"1\" damage \"40\" radius \"5\" }\n";
    // The extra byte holds the closing zero, which is copied too but left out of the length given
    // to the parser.
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    // The definitions are parsed between OpenBuffer and Close, as the lexer comes from the parser
    // that Close shuts.
    zavLexer *lex = zavParser::OpenBuffer("defs/damage.txt", buf, static_cast<int>(text.size()));
    gameDefs.DamageDefs().Parse(lex);
    zavParser::Close();

    zavRecordingActor *bomb = Bomb(zavVec3(CENTRE.x, CENTRE.y, 0));
    zavRecordingActor *near = VictimAt(CENTRE + zavVec3(30, 0, 0));
    zavRecordingActor *far = VictimAt(CENTRE + zavVec3(60, 0, 0));  // beyond 5 x 10.24
    // The radius argument is 0, so the 5 from the text applies: 51.2 units, with near at 30 inside
    // and far at 60 outside.
    w.RadiusDamage(bomb, CENTRE, 0.0f, zavStr("blast"));
    EXPECT_EQ(near->damage.size(), 1u);
    EXPECT_TRUE(far->damage.empty());
}

TEST_F(RadiusDamage, EveryVictimAcrossTheTreeIsHitOnce) {
    zavRecordingActor *bomb = Bomb(zavVec3(CENTRE.x, CENTRE.y, 0));
    zavDict def = Def({{"bExplode", "1"}, {"damage", "50"}});
    // The wall's nearest point is over 4200 units from the centre and so out of reach. Distance
    // alone decides who is hurt.
    const float radius = 2500.0f;
    std::vector<zavRecordingActor *> victims;
    std::vector<bool> inside;
    for (int i = 0; i < 16; i++) {
        for (int j = 0; j < 16; j++) {
            // One victim stands in each 512 square, 256 in all, so the blast has to gather them
            // from many parts of the tree.
            const zavVec3 at(256.0f + 512.0f * static_cast<float>(i), 200.0f + 512.0f * static_cast<float>(j),
                             CENTRE.z);
            victims.push_back(VictimAt(at));
            inside.push_back((at - CENTRE).UnitSq() < radius * radius);
        }
    }
    w.RadiusDamage(bomb, CENTRE, radius, &def);
    int hurt = 0;
    for (size_t i = 0; i < victims.size(); i++) {
        // The count must be exactly 1 inside the radius, so an actor met more than once during the
        // search is still hurt once.
        ASSERT_EQ(victims[i]->damage.size(), inside[i] ? 1u : 0u) << "victim " << i;
        hurt += inside[i] ? 1 : 0;
    }
    // A circle of radius 2500 covers the area of about 75 squares, so the limits catch a test that
    // expects hardly any victims or all of them.
    EXPECT_GT(hurt, 50);
    EXPECT_LT(hurt, 256);
}

// --- Environment sounds ---

class AmbientSounds : public RadiusDamage {
protected:
    void SetUp() override {
        RadiusDamage::SetUp();
        // The player's puppet, and the game's environment table: a set of
        // one sound and a set without sounds.
        player = SpawnActor<zavRecordingPuppet>(zavVec3(1000, 500, 0));
        // The sounds are placed around the level's pawn, so the spawn must have made this puppet
        // that pawn.
        ASSERT_EQ(levelPawn.Puppet(), player);
        zavArray<zavEnvironmentInfo> &envs = gameDefs.Environments();
        // Areas count the sets from 1 and use 0 for none: set 1 is envs[0] and set 2 is envs[1].
        envs.Resize(2);
        // At 100 the sound is certain to play on a tick that allows it, which lets the tests ask
        // for exact counts; at 0 it doesn't play.
        envs[0].randomFactor = 100;
        envs[0].sounds.Push(zavStr("sounds/shaders/wind.zsnd"));
        zavRecordingShaderSounds::Mount("sounds/shaders/wind.zsnd");
        envs[1].randomFactor = 100;
    }

    // Plays over ticks [from, to) with the player's sector.
    int PlayTicks(int from, int to) {
        // The recorder adds up over the whole test, so the result is the difference these ticks
        // made.
        const size_t before = sounds.played.size();
        for (int t = from; t < to; t++) {
            // The time is read from the session and not passed in, so each tick is set there
            // before the call.
            session.m_ticks = t;
            w.PlayAmbientSounds(player->Sector());
        }
        return static_cast<int>(sounds.played.size() - before);
    }

    zavRecordingPuppet *player = nullptr;
};

TEST_F(AmbientSounds, PlayOnThirtyTicksOutOfNineHundred) {
    player->Sector()->area->tail[zavArea::AMBIENT_SET] = 1;
    // Sounds play in the first 30 ticks of each 900: ticks 0 to 29, then 900 to 929, then silence
    // from 930 up to 1800.
    EXPECT_EQ(PlayTicks(0, 900), 30);
    EXPECT_EQ(PlayTicks(900, 930), 30);
    EXPECT_EQ(PlayTicks(930, 1800), 0);
    for (const zavRecordingShaderSounds::Played &p : sounds.plays) {
        EXPECT_EQ(p.shader, "sounds/shaders/wind.zsnd");
        EXPECT_GE(p.volume, 0.5f);
        EXPECT_LE(p.volume, 0.8f);
        EXPECT_EQ(p.source, nullptr);
        EXPECT_TRUE(p.keepPosition);
        EXPECT_TRUE(p.environment);
        // 819.2 is 80 * 10.24; the check allows 1% on top of it.
        EXPECT_LE((p.position - player->Origin()).Unit(), 819.2f * 1.01f);
    }
}

TEST_F(AmbientSounds, NothingWithoutASoundSetToPlay) {
    zavArea *area = player->Sector()->area;
    // The table holds two sets, so 2 is the last valid number and 3 and 255 lie past the end. The
    // last row has a good set and fails on its chance alone.
    const struct {
        const char *name;
        uint8_t set;
        int chance;
    } cases[] = {
        {"no set", 0, 100}, {"set without sounds", 2, 100}, {"set beyond the list", 3, 100}, {"set 255", 255, 100},
        {"chance 0", 1, 0},
    };
    for (const auto &c : cases) {
        area->tail[zavArea::AMBIENT_SET] = c.set;
        gameDefs.Environments()[0].randomFactor = c.chance;
        EXPECT_EQ(PlayTicks(0, 30), 0) << c.name;
    }
    session.m_ticks = 0;
    // A null sector must be accepted. After it the set and the chance are made good again, so that
    // the missing pawn alone explains the silence.
    w.PlayAmbientSounds(nullptr);
    area->tail[zavArea::AMBIENT_SET] = 1;
    gameDefs.Environments()[0].randomFactor = 100;
    levelPawn.Set(nullptr);
    EXPECT_EQ(PlayTicks(0, 30), 0) << "no player to place them around";
}

TEST_F(AmbientSounds, TheSettingTurnsThemOff) {
    player->Sector()->area->tail[zavArea::AMBIENT_SET] = 1;
    // The variable may not be registered in the test program, so it is created when the search
    // finds nothing; Cvar_Set needs it to exist.
    zavCvar *cv = Cvar_Find("g_environmentsounds");
    if (cv == nullptr) {
        cv = zavCvar::Create("g_environmentsounds", "1", CVF_BOOL, "Play random environment sfx throughout level");
    }
    ASSERT_TRUE(Cvar_Set("g_environmentsounds", "0"));
    EXPECT_EQ(PlayTicks(0, 30), 0);
    // Turned on again, the same ticks give 30 sounds. This shows that the setting caused the
    // silence, and it leaves the sounds on for later tests.
    ASSERT_TRUE(Cvar_Set("g_environmentsounds", "1"));
    EXPECT_EQ(PlayTicks(0, 30), 30);
}

// --- Area music ---

TEST_F(RadiusDamage, MusicChangesWithTheAreaMusicIndex) {
    zavSector *s = w.GetSector(0);
    // A reference to the byte in the area itself, so the plain assignment in the loop changes the
    // map's data.
    uint8_t &areaMusic = s->area->tail[zavArea::MUSIC_INDEX];
    // The game's music list names every entry by its index; the player's
    // puppet is off in a corner.
    for (int i = 0; i < 128; i++) {
        gameDefs.MusicLookup().Push(zavStr(std::to_string(i).c_str()));
    }
    zavRecordingPuppet *pawn = SpawnActor<zavRecordingPuppet>(zavVec3(100, 100, 0));
    // The counts run on from step to step and the current music carries over, so the rows depend
    // on their order.
    struct Step {
        const char *name;
        uint8_t areaMusic;
        int playerState;
        int stops;                // StopMusic calls so far
        std::vector<int> played;  // PlayMusicByIndex calls so far
        int musicIndex;
    };
    // The byte is taken as signed: 200 becomes 200 - 256 = -56, for which the music is stopped and
    // nothing is started, while 127 is the highest index that plays. Move state 4 sets the index
    // to -1 without a stop, so the return to 0 counts as a change and music 0 starts again.
    const Step steps[] = {
        {"enter music 3", 3, 0, 1, {3}, 3},
        {"stay", 3, 0, 1, {3}, 3},
        {"music 0", 0, 0, 2, {3, 0}, 0},
        {"swimming on the surface keeps it", 0, 3, 2, {3, 0}, 0},
        {"index 200: stop, nothing plays", 200, 0, 3, {3, 0}, -56},
        {"index 200 stops again every tick", 200, 0, 4, {3, 0}, -56},
        {"player state 4 (under water) forgets the music", 200, 4, 4, {3, 0}, -1},
        {"back to music 0", 0, 0, 5, {3, 0, 0}, 0},
        {"index 127", 127, 0, 6, {3, 0, 0, 127}, 127},
        {"a fall into a death pit keeps it", 127, 5, 6, {3, 0, 0, 127}, 127},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name);
        areaMusic = st.areaMusic;
        // The player state comes from the pawn's move state and is not an argument, so it must be
        // set before UpdateEnvironment.
        PawnFields(pawn).m_moveState = st.playerState;
        w.UpdateEnvironment(s);
        EXPECT_EQ(music.stops, st.stops);
        EXPECT_EQ(music.played, st.played);
        EXPECT_EQ(w.MusicIndex(), st.musicIndex);
    }
    // Without a sector the call leaves the music alone, and the stops stay at the 6 of the last
    // step.
    w.UpdateEnvironment(nullptr);
    EXPECT_EQ(music.stops, 6);
}

}  // namespace
