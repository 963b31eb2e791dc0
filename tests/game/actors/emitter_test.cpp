// Emitters and ambiences: their class records, the settings read from the
// actor definition, the range measured from the view position, the
// randomness gate, the effect's rotation (pitch only) and where ambient
// sounds are placed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../extendedDrawDistance.h"
#include "framework/dict.h"
#include "framework/zpf.h"
#include "game/actors/actorFactory.h"
#include "game/actors/emitter.h"
#include "game/base/levelState.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/world/objectManager.h"
#include "renderer/rendererFixtures.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

namespace {

// SetUp packs the effect under this path and the cases name it as fxModel. Both uses share the
// constant because an emitter naming another path would not find the effect loaded in SetUp.
const char *const EMITTER_FX = "fx/emitter_test.zfx";

class EmitterTest : public ::testing::Test {
protected:
    // The fakes go in first, since the shader mount and the effect load that follow run against
    // them. Objects left in the effect manager are reset before the effect is loaded, so each test
    // starts with an empty draw list.
    void SetUp() override {
        worldFakes.Install();
        sounds.Install();
        zavRecordingShaderSounds::Mount("drip");
        // The same seed before every test makes the draws from this generator repeat from run to
        // run, so the counts checked against a band in the randomness cases do not vary by chance.
        zavMath::SetSeed(4321);
        fxManager.ResetObjects();
        // One effect with a single instance and a lifeTime of 10 is enough, as the tests only look
        // at whether an effect appears, where, and how it is turned.
        MountedPak pak({{EMITTER_FX, "fx [1] = { { instances = 1 lifeTime = 10 scale = 1 } }\n"}});
        ASSERT_TRUE(pak.ok);
        // A failed load stops the setup here. Otherwise every case that expects no effect would
        // pass for the wrong reason.
        ASSERT_TRUE(fxManager.Load(EMITTER_FX)->bLoaded);
    }
    // Actors go first, while the effect manager, the fakes and their definitions still exist. The
    // definitions are deleted last because the actors were spawned with pointers to them.
    void TearDown() override {
        objectManager.RemoveAllObjects();
        fxManager.Shutdown();
        zavWorldFakes::Uninstall();
        sounds.Uninstall();
        zavPakFile::Shutdown();
        for (zavDict *d : m_defs) {
            delete d;
        }
    }

    zavWorldFakes worldFakes;

    // A definition from key/value pairs; null for "no definition".
    zavDict *Def(const std::vector<std::pair<const char *, const char *>> &pairs) {
        // The fixture owns the dictionary through m_defs and frees it in TearDown. Callers may
        // keep adding keys to the returned pointer, but only before they spawn the actor, because
        // the settings are read during the spawn.
        auto *d = new zavDict;
        for (const auto &p : pairs) {
            d->Add(p.first, p.second);
        }
        m_defs.push_back(d);
        return d;
    }

    // Spawning by class name through the factory, not with new, is what applies the definition:
    // the settings tests read the fields straight after this returns, with no tick in between. The
    // object manager removes the actor later, so callers do not delete it.
    static zavEmitter *NewEmitter(zavDict *def, const zavVec3 &at = zavVec3(0, 0, 0)) {
        zavActor *a = actorFactory.SpawnActor("zavEmitter", def, 7, at.x, at.y, at.z, 0.0f, -1);
        EXPECT_TRUE(a->InstanceOf(&zavEmitter::Type));
        return static_cast<zavEmitter *>(a);
    }
    static zavAmbience *NewAmbience(zavDict *def, const zavVec3 &at = zavVec3(0, 0, 0)) {
        zavActor *a = actorFactory.SpawnActor("zavAmbience", def, 8, at.x, at.y, at.z, 0.0f, -1);
        EXPECT_TRUE(a->InstanceOf(&zavAmbience::Type));
        return static_cast<zavAmbience *>(a);
    }

    // Effects of the draw list spawned by source.
    static std::vector<zavFx *> EffectsOf(zavWorldObject *source) {
        // Filtering by source keeps effects of other actors out of the count. The returned
        // pointers are borrowed from the draw list and hold only while the effects stay in it.
        std::vector<zavFx *> out;
        for (zavFx *fx = fxManager.DrawList().Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
            if (fx->Source() == source) {
                out.push_back(fx);
            }
        }
        return out;
    }

    // Ticks the emitter n times; how many ticks spawned an effect.
    static int SpawningTicks(zavEmitter *e, int n) {
        // The count is compared before and after each tick, so a tick scores once however many
        // effects it adds, and effects from earlier ticks do not disturb it. Nothing that could
        // expire effects may run between the two counts, or a spawn could be hidden by a removal.
        int spawned = 0;
        for (int i = 0; i < n; i++) {
            const size_t before = EffectsOf(e).size();
            e->Tick();
            if (EffectsOf(e).size() > before) {
                spawned++;
            }
        }
        return spawned;
    }

    ExtendedDrawDistance distance;
    zavRecordingShaderSounds sounds;
    // Definitions made by Def, owned here until TearDown.
    std::vector<zavDict *> m_defs;
};

TEST_F(EmitterTest, ClassRecordsAreActorsCreatedByName) {
    for (const char *name : {"zavEmitter", "zavAmbience"}) {
        SCOPED_TRACE(name);
        const zavRTTI *info = zavRTTI::Get(name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetSuper(), &zavActor::Type);
        // This object is created directly from its class record and not through the actor factory,
        // so the test deletes it itself.
        zavObject *o = zavRTTI::CreateObject(name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetInfo(), info);
        EXPECT_TRUE(o->InstanceOf(&zavActor::Type));
        delete o;
    }
}

// With a null definition the constructor's values survive. This differs from an empty definition,
// which overwrites the distances with 0, and the range tests below depend on that difference.
TEST_F(EmitterTest, ConstructorDefaultsStandWithoutADefinition) {
    zavEmitter *e = NewEmitter(nullptr);
    EXPECT_FLOAT_EQ(e->m_drawDistance, 1024.0f);
    EXPECT_FLOAT_EQ(e->m_randomness, 0.0f);
    EXPECT_EQ(e->m_fxModel.Length(), 0u);
    zavAmbience *a = NewAmbience(nullptr);
    EXPECT_FLOAT_EQ(a->m_soundDistance, 1024.0f);
    EXPECT_FLOAT_EQ(a->m_volume, 0.0f);
    EXPECT_FLOAT_EQ(a->m_randomness, 0.0f);
    EXPECT_EQ(a->m_soundShader.Length(), 0u);
}

TEST_F(EmitterTest, EmitterSettingsComeFromTheDefinition) {
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, const char *>> pairs;
        float drawDistance, randomness;
        const char *fxModel;
    };
    // Any non-null definition replaces the constructor's values, even for keys it lacks: a missing
    // drawDistance gives 0, not 1024. Text without a leading number, such as "x", also gives 0.
    const Case cases[] = {
        {"an empty definition zeroes the numbers", {}, 0.0f, 0.0f, ""},
        {"every key",
         {{"drawDistance", "512"}, {"randomness", "200.5"}, {"fxModel", "fx/steam.zfx"}},
         512.0f,
         200.5f,
         "fx/steam.zfx"},
        {"atof takes the leading number", {{"drawDistance", "12abc"}, {"randomness", "x"}}, 12.0f, 0.0f, ""},
        {"other keys are ignored", {{"soundDistance", "99"}, {"volume", "3"}}, 0.0f, 0.0f, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavEmitter *e = NewEmitter(Def(c.pairs));
        EXPECT_FLOAT_EQ(e->m_drawDistance, c.drawDistance);
        EXPECT_FLOAT_EQ(e->m_randomness, c.randomness);
        EXPECT_STREQ(e->m_fxModel.c_str(), c.fxModel);
    }
}

TEST_F(EmitterTest, AmbienceSettingsComeFromTheDefinition) {
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, const char *>> pairs;
        float soundDistance, volume, randomness;
        const char *shader;
    };
    // The shader name is kept exactly as written, extension included. The emitter's keys have no
    // effect on an ambience, just as the reverse holds above.
    const Case cases[] = {
        {"an empty definition zeroes the numbers", {}, 0.0f, 0.0f, 0.0f, ""},
        {"every key",
         {{"soundDistance", "800"}, {"volume", "0.5"}, {"randomness", "250"}, {"soundShader", "drip.zsnd"}},
         800.0f,
         0.5f,
         250.0f,
         "drip.zsnd"},
        {"other keys are ignored", {{"drawDistance", "99"}, {"fxModel", "x"}}, 0.0f, 0.0f, 0.0f, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavAmbience *a = NewAmbience(Def(c.pairs));
        EXPECT_FLOAT_EQ(a->m_soundDistance, c.soundDistance);
        EXPECT_FLOAT_EQ(a->m_volume, c.volume);
        EXPECT_FLOAT_EQ(a->m_randomness, c.randomness);
        EXPECT_STREQ(a->m_soundShader.c_str(), c.shader);
    }
}

TEST_F(EmitterTest, EmitterRangeIsDrawDistancePlus1024FromTheView) {
    struct Case {
        const char *what;
        bool hasDefinition;
        const char *drawDistance;  // null: key missing
        float viewDistance;
        float extended;  // the map's extended draw distance, squared onto the range
        bool spawns;
    };
    // The range is the emitter's draw distance plus 1024: 1024 + 1024 = 2048 without a definition,
    // 0 + 1024 when the key is missing, 512 + 1024 = 1536 with the key. The comparison is strict,
    // so a view at exactly 2048 spawns nothing.
    const Case cases[] = {
        {"no definition: 2048 range, inside", false, nullptr, 2047.0f, 0.0f, true},
        {"no definition: 2048 range, outside", false, nullptr, 2049.0f, 0.0f, false},
        {"no definition: exactly at the range is outside", false, nullptr, 2048.0f, 0.0f, false},
        {"key missing: 1024 range, inside", true, nullptr, 1023.0f, 0.0f, true},
        {"key missing: 1024 range, outside", true, nullptr, 1025.0f, 0.0f, false},
        {"drawDistance 512: 1536 range", true, "512", 1535.0f, 0.0f, true},
        {"drawDistance 512: beyond", true, "512", 1537.0f, 0.0f, false},
        // 1100² - 1024² = 161424: 402² = 161604 reaches 1100, 399² = 159201 does not.
        {"the extended draw distance adds to the squared range", true, nullptr, 1100.0f, 402.0f, true},
        {"just short of it", true, nullptr, 1100.0f, 399.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavDict *def = nullptr;
        if (c.hasDefinition) {
            def = Def({{"fxModel", EMITTER_FX}});
            if (c.drawDistance != nullptr) {
                def->Add("drawDistance", c.drawDistance);
            }
        }
        // An origin away from zero proves that the distance is taken from the emitter. In the 1023
        // case the view lies about 1049 units from the world origin, which would be out of range
        // if measured from there.
        const zavVec3 at(100.0f, -50.0f, 20.0f);
        zavEmitter *e = NewEmitter(def, at);
        // Without a definition the name would be empty, so it is set by hand. A missing spawn can
        // then only come from the range.
        e->m_fxModel = EMITTER_FX;
        // Set in every case, 0 included, so that a value from an earlier case does not widen the
        // next range.
        distance.Set(c.extended);
        // The view is moved along one axis only, which makes the distance exactly viewDistance. It
        // has to be in place before the tick, where the range is tested.
        levelState.RenderView().origin = at + zavVec3(0.0f, 0.0f, c.viewDistance);
        EXPECT_EQ(SpawningTicks(e, 1), c.spawns ? 1 : 0);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(EmitterTest, EmitterSpawnsItsFileAtItsOriginTurnedOnlyByPitch) {
    const zavVec3 at(10.0f, 20.0f, 30.0f);
    zavEmitter *e = NewEmitter(Def({{"fxModel", EMITTER_FX}}), at);
    levelState.RenderView().origin = at;
    const float pitch = 0.8f;
    e->SetPitch(pitch);
    // Yaw and roll are given values well away from zero so that either one leaking into the
    // effect's rotation would show in the components checked below.
    e->SetYaw(1.3f);
    e->SetRoll(-0.4f);
    ASSERT_EQ(SpawningTicks(e, 1), 1);
    const std::vector<zavFx *> fx = EffectsOf(e);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0]->Origin(), at);
    // A turn about the x axis alone, stored as a quaternion with half the angle: for 0.8 that is x
    // = sin(0.4), about 0.389, and w = cos(0.4), about 0.921, with y and z at 0.
    EXPECT_NEAR((fx[0])->Rotation().x, std::sin(pitch / 2), 1e-6f);
    EXPECT_NEAR((fx[0])->Rotation().y, 0.0f, 1e-6f);
    EXPECT_NEAR((fx[0])->Rotation().z, 0.0f, 1e-6f);
    EXPECT_NEAR((fx[0])->Rotation().w, std::cos(pitch / 2), 1e-6f);
    EXPECT_EQ((fx[0])->Sector(), nullptr);
}

TEST_F(EmitterTest, RandomnessIsTheChanceOfSkippingATick) {
    struct Case {
        const char *randomness;
        int minOf150, maxOf150;
    };
    // A higher value skips more ticks. At 128 about 75 of the 150 ticks should spawn, and the band
    // leaves 30 either way. Values below 0 behave like 0, and values from 255 up skip every tick.
    const Case cases[] = {
        {"0", 150, 150},                     // every tick
        {"-5", 150, 150}, {"128", 45, 105},  // about half
        {"255", 0, 0},                       // the random value stays below 1
        {"1000", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.randomness);
        // No view position is set here, so the test relies on the fixture's starting view lying
        // within 1024 units of the world origin, where the emitter stands.
        zavEmitter *e = NewEmitter(Def({{"fxModel", EMITTER_FX}, {"randomness", c.randomness}}));
        const int n = SpawningTicks(e, 150);
        EXPECT_GE(n, c.minOf150);
        EXPECT_LE(n, c.maxOf150);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(EmitterTest, AmbienceRangeAndRandomness) {
    struct Case {
        const char *what;
        bool hasDefinition;
        const char *soundDistance;
        const char *randomness;
        float viewDistance;
        int minOf100, maxOf100;
    };
    // Unlike an emitter, an ambience adds nothing to its distance: 300 is heard at 299 and not at
    // 301. A missing key gives a range of 0, and because the comparison is strict even a view at
    // distance 0 hears nothing. At randomness 192 about 25 of 100 ticks play, inside the band of
    // 10 to 45.
    const Case cases[] = {
        {"no definition: heard within 1024", false, nullptr, nullptr, 1023.0f, 100, 100},
        {"no definition: not at 1024", false, nullptr, nullptr, 1024.0f, 0, 0},
        {"key missing: never heard", true, nullptr, nullptr, 0.0f, 0, 0},
        {"soundDistance 300", true, "300", nullptr, 299.0f, 100, 100},
        {"soundDistance 300, beyond", true, "300", nullptr, 301.0f, 0, 0},
        {"randomness 255 never plays", true, "300", "255", 10.0f, 0, 0},
        {"randomness 192 plays about a quarter", true, "300", "192", 10.0f, 10, 45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zavDict *def = nullptr;
        if (c.hasDefinition) {
            def = Def({{"soundShader", "drip"}});
            if (c.soundDistance != nullptr) {
                def->Add("soundDistance", c.soundDistance);
            }
            if (c.randomness != nullptr) {
                def->Add("randomness", c.randomness);
            }
        }
        zavAmbience *a = NewAmbience(def);
        if (!c.hasDefinition) {
            // Only the distance from the definition's absence: a shader to hear it by.
            a->m_soundShader = zavStr("drip");
        }
        levelState.RenderView().origin = zavVec3(0.0f, c.viewDistance, 0.0f);
        // The record is shared by all cases, so it is emptied before the ticks that are counted.
        sounds.Clear();
        for (int i = 0; i < 100; i++) {
            a->Tick();
        }
        EXPECT_GE(static_cast<int>(sounds.played.size()), c.minOf100);
        EXPECT_LE(static_cast<int>(sounds.played.size()), c.maxOf100);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(EmitterTest, AmbientSoundsComeFromTheUpperHalfWithin102Units) {
    const zavVec3 at(500.0f, -200.0f, 64.0f);
    zavAmbience *a = NewAmbience(Def({{"soundShader", "drip"}, {"soundDistance", "1000"}, {"volume", "0.25"}}), at);
    // The view sits on the ambience, well inside its 1000 units, and without a randomness key no
    // tick is skipped. That is why exactly 500 sounds are expected from 500 ticks.
    levelState.RenderView().origin = at;
    for (int i = 0; i < 500; i++) {
        a->Tick();
    }
    ASSERT_EQ(sounds.played.size(), 500u);
    bool sawSpread = false;
    for (const zavRecordingShaderSounds::Played &s : sounds.plays) {
        EXPECT_EQ(s.shader, "drip");
        EXPECT_FLOAT_EQ(s.volume, 0.25f);
        EXPECT_EQ(s.source, a);
        EXPECT_FALSE(s.keepPosition);
        EXPECT_FALSE(s.environment);
        const zavVec3 d = s.position - at;
        EXPECT_GE(d.z, 0.0f) << "never from below";
        // The small margin absorbs float rounding, since the offset is recovered by subtracting
        // the actor's position from the sound's.
        EXPECT_LE(d.Unit(), 102.4f + 1e-3f);
        // One sound more than 10 units off to the side is enough. The flag also fails the test if
        // every sound sits at the actor's origin, or if the loop had no plays to look at.
        if (std::fabs(d.x) > 10.0f || std::fabs(d.y) > 10.0f) {
            sawSpread = true;
        }
    }
    EXPECT_TRUE(sawSpread) << "the offset is randomised";
}

}  // namespace
