// Sound shader playback against a scripted sound system: starting, delays,
// envelopes, repeats, eviction when every slot is busy, the distance cut-off,
// following, obstruction fade, cheat pitches and the stop calls.
#include "game/sound/soundShaderPlay.h"
#include "game/base/levelPawn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "framework/str.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "game/actors/puppet.h"
#include "game/base/gameObject.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/flow/playLoop.h"
#include "game/player/player.h"
#include "game/sound/soundShader.h"
#include "game/world/objectManager.h"
#include "renderer/modelManager.h"
#include "rhi/rhiState.h"
#include "sound/sound.h"
#include "support/fakeSound.h"
#include "support/worldFakes.h"
#include "writers/mapWriter.h"

namespace {

// A number the lexer reads and that is infinite as a float.
const std::string HUGE = "1" + std::string(40, '0');

// A sound system of 64 sources whose state the test drives.
class FakeSound : public zavFakeSound {
public:
    // What the code under test last did to one source. The two counters rise only in the setters,
    // while PlaySound fills in position and volume without counting, so a count of 0 means the
    // source was left alone since its start.
    struct Source {
        bool inUse = false;
        uint32_t serial = 0;
        std::string name;
        float position[3] = {0, 0, 0};
        float volume = 0.0f;
        float pitch = 1.0f;
        bool relative = false;
        bool loop = false;
        bool environment = false;
        int positionSets = 0;
        int volumeSets = 0;
    };

    // Hands out the lowest free source, so sounds started on an idle system get sources 0, 1, 2 in
    // order. It returns -1 when told to refuse or when all sources are busy. The call is counted
    // before either check, so plays counts attempts, refused ones too.
    int PlaySound(const zavStr &name, const float *position, float volume, bool relative, bool loop,
                  bool environment) override {
        plays++;
        if (refuse) {
            return -1;
        }
        for (int i = 0; i < MAX_SOURCES; i++) {
            Source &s = src[i];
            if (!s.inUse) {
                // The whole slot is reset first, so that the pitch and the set counters of its
                // last user don't show up in the new sound.
                s = Source();
                s.inUse = true;
                // Incremented before use, so the first sound has serial 1. GetSourceSerial answers
                // 0 for a bad index or a released source, which therefore can't be taken for that
                // sound.
                s.serial = ++serial;
                s.name = name.c_str();
                for (int k = 0; k < 3; k++) {
                    s.position[k] = position[k];
                }
                s.volume = volume;
                s.relative = relative;
                s.loop = loop;
                s.environment = environment;
                return i;
            }
        }
        return -1;
    }
    // Counts the stop, even of an idle source, and clears the slot with its serial. Finish clears
    // it without counting, so a test can tell a sound that was stopped from one that ran out.
    void StopSound(int i) override {
        if (Valid(i)) {
            stops++;
            src[i] = Source();
        }
    }
    bool SoundPlaying(int i) override { return Valid(i) && src[i].inUse; }
    uint32_t GetSourceSerial(int i) override { return Valid(i) ? src[i].serial : 0; }
    void SetSourceVolume(int i, float v) override {
        if (Valid(i)) {
            src[i].volume = v;
            src[i].volumeSets++;
        }
    }
    void SetSourcePitch(int i, float p) override {
        if (Valid(i)) {
            src[i].pitch = p;
        }
    }
    void SetSourcePosition(int i, const float *xyz) override {
        if (Valid(i)) {
            for (int k = 0; k < 3; k++) {
                src[i].position[k] = xyz[k];
            }
            src[i].positionSets++;
        }
    }

    // A one-shot ran out: the source is released as the real system does.
    void Finish(int i) { src[i] = Source(); }
    // Another sound took the source.
    void Steal(int i) { src[i].serial = ++serial; }
    int Busy() const {
        int n = 0;
        for (const Source &s : src) {
            n += s.inUse ? 1 : 0;
        }
        return n;
    }

    Source src[MAX_SOURCES];
    // The last serial given out, shared by PlaySound and Steal, so a stolen source differs from
    // what any record has stored for it.
    uint32_t serial = 0;
    // While set, PlaySound fails as if no source could be had, though slots are free.
    bool refuse = false;
    int plays = 0;
    int stops = 0;

private:
    static bool Valid(int i) { return i >= 0 && i < MAX_SOURCES; }
};

// The barest source a shader sound can have. Its own PlaySound reaches no shader, so tests pass it
// to the SoundShader calls directly.
class TestObject : public zavGameObject {
public:
    void Tick() override {}
    bool stopLoopsCalled = false;
};

// An actor standing still, a sound's source that has a line of sight.
class TestThing : public zavActor {
public:
    void Tick() override {}
};

// A world object: the first kind whose own sound calls reach the shaders.
class SoundingThing : public zavWorldObject {
public:
    void Tick() override {}
};

// One made on the heap as a level's objects are, counting its ends.
class SpawnedSoundingThing : public SoundingThing {
public:
    ~SpawnedSoundingThing() override { destroyed++; }
    static int destroyed;
};
// Runs on over the whole test program, so a test compares it with the value it read beforehand.
int SpawnedSoundingThing::destroyed = 0;

// Puts the fake in place of the global sound system and gives each test a free pool, a fixed clock
// and a scratch directory for shader files. The globals it changes are saved in SetUp and put back
// in TearDown, so tests don't depend on their order.
class ShaderPlay : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousSound = soundSystem;
        soundSystem = &m_sound;
        m_previousTime = session.m_time;
        // A known start for the clock: tests compare start times and delays with this 1000.
        session.m_time = 1000;
        m_previousTicksThisFrame = session.m_ticksThisFrame;
        m_bPreviousResetTiming = session.m_bResetTiming;
        // Odd: chance entries may play.
        SetTickParity(1);
        // The shaders are loaded by relative name, so the base path must be the directory that
        // Shader writes to.
        Cvar_Set("zf_basepath", m_dir.Path().c_str());
        Cvar_Set("developer", 1);
        runState.SetCheatFlags(0);
        SoundShader_InitShaderSounds();
    }
    void TearDown() override {
        // Must come while soundSystem still points at the fake and the source objects are alive,
        // since stopping a record reaches its source and drops its reference on the object. That
        // is why the old sound system is restored last.
        SoundShader_StopAllShaderSounds();
        SoundShader_InitShaderSounds();
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
        zavPakFile::Shutdown();
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
        levelPawn.Set(nullptr);
        session.m_ticksThisFrame = m_previousTicksThisFrame;
        session.m_bResetTiming = m_bPreviousResetTiming;
        runState.SetCheatFlags(0);
        session.m_time = m_previousTime;
        soundSystem = m_previousSound;
    }

    // A loose shader file with these entries ("{ ... }" each); its new name.
    std::string Shader(const std::vector<std::string> &entries) {
        // Static, so names go on counting from test to test. Shaders are remembered by name, and a
        // name used again could give the entries of an earlier test instead of the new file.
        static int s_serial = 0;
        const std::string name = "sounds/shaders/play" + std::to_string(s_serial++) + ".zsnd";
        // With no entries the "]" is not part of the grammar.
        std::string text = "sounds [" + std::to_string(entries.size());
        // Two entries a and b give "sounds [2] = {", then "{ a }" and "{ b }" on lines of their
        // own, then "}". No entries give just "sounds [0}".
        if (!entries.empty()) {
            text += "] = {\n";
            for (const std::string &e : entries) {
                text += "{ " + e + " }\n";
            }
        }
        text += "}\n";
        WriteAll(m_dir / name, text);
        return name;
    }
    // Naming the vector type picks the other overload, where a bare brace list could match this
    // one again. An empty string here still makes one entry with all defaults, unlike an empty
    // list, which makes a shader with none.
    std::string Shader(const std::string &entry) { return Shader(std::vector<std::string>{entry}); }

    // A source's position is passed as a pointer to the x of its origin, from which three floats
    // are read, so x, y and z must lie next to each other. Without a source the position is zero.
    void Play(const std::string &name, zavGameObject *source = nullptr, float volume = 1.0f, bool keep = false) {
        const float zero[3] = {0, 0, 0};
        SoundShader_PlayShader(zavStr(name.c_str()), volume, source, source ? &source->Origin().x : zero, keep, false);
    }
    // One game tick of 17 ms.
    void Tick(int n = 1) {
        // Clock and tick counter both move before the sounds are updated, so the update sees the
        // new time. A delay is measured on the clock, while the parity rules go by the tick
        // counter.
        for (int i = 0; i < n; i++) {
            session.m_time += 17;
            StepPlayLoop();
            SoundShader_UpdateShaderSounds();
        }
    }
    // Counts the active flags over the whole pool. SoundShader_NumShaderSounds can be higher,
    // because it also covers free records that lie below the top one.
    int Active() const {
        int n = 0;
        for (int i = 0; i < SND_SHADER_POOL_SIZE; i++) {
            n += SoundShader_GetShaderSound(i)->active ? 1 : 0;
        }
        return n;
    }
    // The play loop's tick counter moves on by one: a tick right after a
    // state change only counts.
    static void StepPlayLoop() {
        session.m_ticksThisFrame = levelState.Ticks() + 1;
        playLoop.Tick();
    }
    // Parity must be 0 or 1; one step at most is needed. The ASSERT leaves only this function, so
    // a caller goes on after a failure.
    static void SetTickParity(int parity) {
        if ((levelState.Ticks() & 1) != parity) {
            StepPlayLoop();
        }
        ASSERT_EQ(levelState.Ticks() & 1, parity);
    }
    // The player's pawn; null for none.
    void SetPlayer(zavPuppet *pawn) { levelPawn.Set(pawn); }

    // The index must be inside the pool, since the null returned for others is dereferenced here.
    const activeShaderSound_s &Rec(int i) const { return *SoundShader_GetShaderSound(i); }
    // Works only for a record that has a source. One that still waits for its delay has handle -1,
    // which is no index.
    FakeSound::Source &Src(int i) { return m_sound.src[Rec(i).handle]; }
    // The listener's position is held in elements 12 to 14 of its matrix; the rest is left as it
    // was.
    void SetListener(float x, float y, float z) {
        m_sound.m_listener[12] = x;
        m_sound.m_listener[13] = y;
        m_sound.m_listener[14] = z;
    }

    // Outlive TearDown, which lets go of the sounds that hold them.
    TestObject m_objects[5];
    SoundingThing m_sounding[2];
    zavPuppet m_pawn;
    FakeSound m_sound;
    zavScratchDir m_dir;
    zavSound *m_previousSound = nullptr;
    int32_t m_previousTime = 0;
    int32_t m_previousTicksThisFrame = 0;
    bool m_bPreviousResetTiming = false;
};

TEST_F(ShaderPlay, PoolStartsWith128FreeRecords) {
    EXPECT_EQ(SoundShader_NumShaderSounds(), 0);
    for (int i = 0; i < SND_SHADER_POOL_SIZE; i++) {
        const activeShaderSound_s *r = SoundShader_GetShaderSound(i);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->IsFree());
        EXPECT_EQ(r->entry, nullptr);
        EXPECT_EQ(r->serial, 0u);
        // The neutral values: each is a factor of 1, so a new sound starts unscaled.
        EXPECT_EQ(r->volume, 1.0f);
        EXPECT_EQ(r->pitch, 1.0f);
        EXPECT_EQ(r->envelopeGain, 1.0f);
    }
    // Both ends just outside the pool give null instead of a record.
    EXPECT_EQ(SoundShader_GetShaderSound(-1), nullptr);
    EXPECT_EQ(SoundShader_GetShaderSound(SND_SHADER_POOL_SIZE), nullptr);
    EXPECT_EQ(SoundShader_ObstructionFade(), 1.0f);
}

TEST_F(ShaderPlay, PlainEntryStartsAtOnceAndKeepsPlaying) {
    TestObject &obj = m_objects[0];
    obj.SetOrigin(zavVec3(10, 20, 30));
    Play(Shader("wavefile = \"sounds/a.wav\""), &obj, 0.5f);
    ASSERT_EQ(SoundShader_NumShaderSounds(), 1);
    const activeShaderSound_s &r = Rec(0);
    ASSERT_GE(r.handle, 0);
    EXPECT_EQ(r.serial, m_sound.GetSourceSerial(r.handle));
    EXPECT_EQ(r.startTime, 1000);
    // A record holds one reference on its source for as long as it is active. Later tests use
    // RefCount as the number of records an object has.
    EXPECT_EQ(obj.RefCount(), 1);
    const FakeSound::Source &s = Src(0);
    EXPECT_EQ(s.name, "sounds/a.wav");
    EXPECT_FALSE(s.relative);
    EXPECT_FALSE(s.loop);
    EXPECT_EQ(s.position[0], 10.0f);
    EXPECT_EQ(s.position[2], 30.0f);
    EXPECT_FLOAT_EQ(s.volume, 0.5f);
    Tick(30);
    EXPECT_TRUE(Rec(0).active);  // no envelope given: the gain holds at 1
    // The volume went in with PlaySound and hasn't changed since, so 30 updates made no call to
    // set it.
    EXPECT_EQ(Src(0).volumeSets, 0);
}

TEST_F(ShaderPlay, EmptyNamesMissingFilesAndEmptyShadersPlayNothing) {
    for (const std::string &name :
         {std::string(""), std::string("sounds/shaders/none_here.zsnd"), Shader(std::vector<std::string>{})}) {
        // Played twice because the first call can leave a remembered shader behind, and the second
        // then takes the path that finds it.
        Play(name);
        Play(name);
        EXPECT_EQ(m_sound.plays, 0) << name;
        EXPECT_EQ(SoundShader_NumShaderSounds(), 0) << name;
    }
    // The missing file is now an empty shader that is not looked for again.
    EXPECT_FALSE(SoundShader_FindShader("sounds/shaders/none_here.zsnd")->loaded);
}

TEST_F(ShaderPlay, RelativeAndPlacedStarts) {
    TestObject &obj = m_objects[0];
    zavPuppet &player = m_pawn;
    obj.SetOrigin(zavVec3(5, 6, 7));
    player.SetOrigin(zavVec3(1, 2, 3));
    SetPlayer(&player);
    struct Case {
        const char *what;
        const char *entry;
        zavGameObject *source;
        bool keep;
        bool relative;
        float x;
    };
    // A sound is relative, and then starts at zero, if it has no source or the player as its
    // source, unless the position is to be kept. Full volume overrides that: the last case asks to
    // keep x = 5 and still starts relative at 0.
    const Case cases[] = {
        {"no source", "", nullptr, false, true, 0},
        {"no source, keep position", "", nullptr, true, false, 0},
        {"a source", "", &obj, false, false, 5},
        {"the player", "", &player, false, true, 0},
        {"the player, keep position", "", &player, true, false, 1},
        {"full volume", "bFullVolume = 1", &obj, true, true, 0},
    };
    for (const Case &c : cases) {
        // Frees the records, and the next play takes the lowest free one, so Rec(0) is the new
        // sound in each case.
        SoundShader_StopAllShaderSounds();
        Play(Shader(std::string("wavefile = \"w.wav\" ") + c.entry), c.source, 1.0f, c.keep);
        ASSERT_GE(Rec(0).handle, 0) << c.what;
        EXPECT_EQ(Src(0).relative, c.relative) << c.what;
        EXPECT_EQ(Src(0).position[0], c.x) << c.what;
    }
}

TEST_F(ShaderPlay, RadioVolumeScalesThePlayVolume) {
    struct Case {
        int radio;
        float first;  // handed to PlaySound
        float later;  // after one tick, clamped to 0..1
    };
    // With a play volume of 0.5, radio 0 scales by 0.8 to 0.4, radio 1 leaves 0.5, and radio 2
    // scales by 1.5 to 0.75. An unknown value such as 7 acts like 1.
    const Case cases[] = {{0, 0.4f, 0.4f}, {1, 0.5f, 0.5f}, {2, 0.75f, 0.75f}, {7, 0.5f, 0.5f}};
    for (const Case &c : cases) {
        SoundShader_StopAllShaderSounds();
        Play(Shader("radioVolume = " + std::to_string(c.radio)), nullptr, 0.5f);
        EXPECT_FLOAT_EQ(Src(0).volume, c.first) << c.radio;
        Tick();
        EXPECT_FLOAT_EQ(Src(0).volume, c.later) << c.radio;
    }
    // Above 1 it is clamped from the first update on.
    SoundShader_StopAllShaderSounds();
    // 1.0 * 1.5 = 1.5 reaches PlaySound as it is. The clamp is made in the update and is kept in
    // the record too, not just sent to the source.
    Play(Shader("radioVolume = 2"), nullptr, 1.0f);
    EXPECT_FLOAT_EQ(Src(0).volume, 1.5f);
    Tick();
    EXPECT_FLOAT_EQ(Src(0).volume, 1.0f);
    EXPECT_FLOAT_EQ(Rec(0).volume, 1.0f);
}

TEST_F(ShaderPlay, VolumeEnvelopeOverTime) {
    struct Case {
        const char *envelope;
        std::vector<float> gains;  // the envelope value after each tick; -1: stopped
    };
    // The gain runs in a line from start to end and then holds. In the first case each tick takes
    // off 1/4, and the gain of 0 on the fourth ends the sound. With envStartTime = 2 the ramp
    // begins after the second tick, so the third gives 1 - 0.5 * 1/2 = 0.75.
    const Case cases[] = {
        {"start = 1 end = 0 duration = 4", {0.75f, 0.5f, 0.25f, -1}},
        {"start = 0.5 end = 1 duration = 2", {0.75f, 1.0f, 1.0f}},
        {"start = 1 end = 0.5 duration = 2 envStartTime = 2", {1.0f, 1.0f, 0.75f, 0.5f, 0.5f}},
        {"start = 1 end = 0.3 duration = 0", {0.3f, 0.3f}},  // no ramp: straight to end
        {"start = 1 end = 0.3 duration = -5", {0.3f, 0.3f}},
        {"start = 1 end = 0 duration = 0", {-1}},
        {"start = 1 end = 0.6 duration = 3", {1.0f - 0.4f / 3, 1.0f - 0.8f / 3, 0.6f, 0.6f}},
    };
    for (const Case &c : cases) {
        SoundShader_StopAllShaderSounds();
        Play(Shader(std::string("bEnableVolumeEnvelope = 1 volume_envelope = { max = 0.5 ") + c.envelope + " }"),
             nullptr, 0.8f);
        ASSERT_TRUE(Rec(0).active) << c.envelope;
        // Kept now, because the record gives up its handle when the envelope ends it, and the
        // source must still be checked after that.
        const int handle = Rec(0).handle;
        for (size_t t = 0; t < c.gains.size(); t++) {
            Tick();
            if (c.gains[t] < 0) {
                EXPECT_FALSE(Rec(0).active) << c.envelope << " tick " << t;
                EXPECT_FALSE(m_sound.src[handle].inUse) << c.envelope;
                break;
            }
            ASSERT_TRUE(Rec(0).active) << c.envelope << " tick " << t;
            EXPECT_NEAR(Rec(0).envelopeGain, c.gains[t], 1e-5) << c.envelope << " tick " << t;
            // The three factors are the envelope's max, the play volume and the gain: 0.5 * 0.8 *
            // 0.75 = 0.3 after the first tick of the first case. The record keeps the gain apart
            // from the other two.
            EXPECT_NEAR(Src(0).volume, 0.5f * 0.8f * c.gains[t], 1e-5) << c.envelope << " tick " << t;
        }
    }
}

TEST_F(ShaderPlay, GainAtOrBelowTheFloorStopsEvenWithoutEnvelope) {
    // The envelope isn't enabled, so the gain stays at start. At 0.002 that is enough to stop the
    // sound, while 0.0021 plays on.
    Play(Shader("volume_envelope = { start = 0.002 }"));
    EXPECT_TRUE(Rec(0).active);  // the first update only starts the wave
    Tick();
    EXPECT_FALSE(Rec(0).active);
    Play(Shader("volume_envelope = { start = 0.0021 }"));
    Tick(3);
    EXPECT_TRUE(Rec(0).active);
}

TEST_F(ShaderPlay, PitchEnvelopeOverTime) {
    struct Case {
        const char *entry;
        float first;
        std::vector<float> pitches;
    };
    // With the envelope off the pitch is max. With it on max plays no part: the second case has
    // max = 3 but starts at 1 and rises by 1/4 a tick. With duration 0 the start value is heard
    // until the first update, which goes straight to end.
    const Case cases[] = {
        {"pitch_envelope = { max = 1.5 }", 1.5f, {1.5f, 1.5f}},  // off: max
        {"bEnablePitchEnvelope = 1 pitch_envelope = { max = 3 start = 1 end = 2 duration = 4 }",
         1.0f,
         {1.25f, 1.5f, 1.75f, 2.0f, 2.0f}},
        {"bEnablePitchEnvelope = 1 pitch_envelope = { start = 2 end = 1 duration = 2 envStartTime = 1 }",
         2.0f,
         {2.0f, 1.5f, 1.0f}},
        {"bEnablePitchEnvelope = 1 pitch_envelope = { start = 2 end = 0.5 duration = 0 }", 2.0f, {0.5f}},
    };
    for (const Case &c : cases) {
        SoundShader_StopAllShaderSounds();
        Play(Shader(c.entry));
        // Read before any tick: the pitch has to be right from the moment the wave starts, not
        // from the first update on.
        EXPECT_FLOAT_EQ(Src(0).pitch, c.first) << c.entry;
        for (size_t t = 0; t < c.pitches.size(); t++) {
            Tick();
            ASSERT_TRUE(Rec(0).active) << c.entry;
            EXPECT_NEAR(Src(0).pitch, c.pitches[t], 1e-5) << c.entry << " tick " << t;
        }
    }
}

TEST_F(ShaderPlay, DelayIsCountedInTicksOfTheMillisecondClock) {
    Play(Shader("delay = 30"));
    EXPECT_EQ(m_sound.plays, 0);
    EXPECT_TRUE(Rec(0).active);
    // A waiting record is active and takes up its place in the pool, but has no source yet.
    EXPECT_EQ(Rec(0).handle, -1);
    // 30 ticks at 60 a second are 500 ms. The clock is set by hand and the play loop isn't
    // stepped, so only the clock can make the delay run out. The exact 500 is left untested.
    session.m_time = 1000 + 499;
    SoundShader_UpdateShaderSounds();
    EXPECT_EQ(m_sound.plays, 0);
    session.m_time = 1000 + 501;
    SoundShader_UpdateShaderSounds();
    EXPECT_EQ(m_sound.plays, 1);
    EXPECT_GE(Rec(0).handle, 0);

    // Negative and huge delays do no harm: one starts at once, the other waits.
    SoundShader_StopAllShaderSounds();
    // The first entry brings the count of plays to 2. The second must not wrap round to a time in
    // the past when its delay is turned into milliseconds, so it still waits after 100 ticks.
    Play(Shader(std::vector<std::string>{"delay = -100", "delay = 2147483647"}));
    EXPECT_EQ(m_sound.plays, 2);
    Tick(100);
    EXPECT_EQ(m_sound.plays, 2);
    EXPECT_EQ(Rec(1).handle, -1);
    EXPECT_TRUE(Rec(1).active);
}

TEST_F(ShaderPlay, ARepeatedSoundStopsOrKeepsTheEarlierByItsRule) {
    TestObject &a = m_objects[0];
    TestObject &b = m_objects[1];
    struct Case {
        const char *what;
        const char *entry;
        std::vector<zavGameObject *> plays;
        int active;
    };
    // A loop is unique per entry and source, where no source counts as a source of its own. The
    // one-instance rule needs a real source, so three sourceless plays give three sounds. With
    // neither flag each play adds a sound.
    const Case cases[] = {
        {"loop, same object", "bLoop = 1", {&a, &a, &a}, 1},
        {"loop, two objects", "bLoop = 1", {&a, &b, &a}, 2},
        {"loop, no source (null matches null)", "bLoop = 1", {nullptr, nullptr}, 1},
        {"one instance, same object", "bOneInstancePerSource = 1", {&a, &a}, 1},
        {"one instance, two objects", "bOneInstancePerSource = 1", {&a, &b}, 2},
        {"one instance, no source", "bOneInstancePerSource = 1", {nullptr, nullptr, nullptr}, 3},
        {"one-shot, same object", "", {&a, &a, &a}, 3},
    };
    for (const Case &c : cases) {
        SoundShader_StopAllShaderSounds();
        const std::string name = Shader(c.entry);
        for (zavGameObject *src : c.plays) {
            Play(name, src);
        }
        EXPECT_EQ(Active(), c.active) << c.what;
    }
    // Once the instance has ended the entry plays again.
    SoundShader_StopAllShaderSounds();
    const std::string once = Shader("bOneInstancePerSource = 1");
    Play(once, &a);
    // The record learns that its source has ended only in an update, so a tick must pass before
    // the entry can play again.
    m_sound.Finish(Rec(0).handle);
    Tick();
    Play(once, &a);
    EXPECT_EQ(Active(), 1);
    // 13 is the sum of the active column, 1 + 2 + 1 + 1 + 2 + 3 + 3. It shows that a repeat leaves
    // the earlier sound running and makes no call to PlaySound, for loops as well; the last 2 are
    // the plays of the entry above.
    EXPECT_EQ(m_sound.plays, 13 + 2);
}

TEST_F(ShaderPlay, ChanceEntriesOnlyOnOddTicks) {
    struct Case {
        std::string random;
        bool oddTick;
        int expectPlays;  // of 50 tries
        bool someButNotAll;
    };
    // From 1 up an entry plays on any tick. Below 1 it needs an odd tick and then its chance; 0
    // and negative values don't play even then. The -1 isn't compared, because that case is
    // checked by range.
    const Case cases[] = {
        {"1.0", false, 50, false},  {"1.0", true, 50, false}, {"0.5", false, 0, false},
        {"0.999", false, 0, false}, {"0.5", true, -1, true},  {"0", true, 0, false},
        {"-3", true, 0, false},     {HUGE, true, 50, false},  {HUGE, false, 0, false},
    };
    for (const Case &c : cases) {
        const std::string name = Shader("random = " + c.random);
        // Nothing in the loop below moves the tick counter, so all 50 tries fall on the parity set
        // here.
        SetTickParity(c.oddTick ? 1 : 0);
        // A fixed seed makes the 0.5 case give the same count on each run; the limits of 5 and 45
        // leave room for another generator.
        zavMath::SetSeed(1234);
        int plays = 0;
        for (int i = 0; i < 50; i++) {
            SoundShader_StopAllShaderSounds();
            const int before = m_sound.plays;
            Play(name);
            plays += m_sound.plays - before;
        }
        if (c.someButNotAll) {
            EXPECT_GT(plays, 5) << c.random;
            EXPECT_LT(plays, 45) << c.random;
        } else {
            EXPECT_EQ(plays, c.expectPlays) << c.random;
        }
    }
    // Confirms that the long number does become infinite, or else the cases above would test no
    // more than a large value.
    const std::string inf = Shader("random = " + HUGE);
    EXPECT_TRUE(std::isinf(SoundShader_FindShader(inf.c_str())->entries[0].random));
}

TEST_F(ShaderPlay, FullPoolEvictsByPriority) {
    struct Case {
        const char *what;
        int fillPriority;
        bool fillLoops;
        int newPriority;
        bool played;
    };
    // A newcomer needs a priority strictly above that of a one-shot already playing: 50 displaces
    // 40 but not 50, and 100 displaces 99. Loops stay whatever their priority.
    const Case cases[] = {
        {"lower one-shots give way", 40, false, 50, true},
        {"equal priority does not", 50, false, 50, false},
        {"higher priority does not", 60, false, 50, false},
        {"loops are never evicted", 10, true, 90, false},
        {"priority 100 is never evicted", 100, false, 100, false},
        {"a new 100 evicts 99", 99, false, 100, true},
        {"negative priorities are ranked as numbers", -5, false, -4, true},
    };
    for (const Case &c : cases) {
        // Puts the record count back to 0, which stopping the sounds would not do. The fake's
        // sources are then cleared by hand so that all 64 are free for the next case.
        SoundShader_InitShaderSounds();
        for (auto &s : m_sound.src) {
            s = FakeSound::Source();
        }
        std::string fill = "priority = " + std::to_string(c.fillPriority);
        if (c.fillLoops) {
            fill += " bLoop = 1";
        }
        // 64 entries in one shader fill the 64 sources with one call. They all have no source, and
        // the loops still don't replace one another, because the rule for repeats compares the
        // entry too.
        Play(Shader(std::vector<std::string>(64, fill)));
        ASSERT_EQ(Active(), 64) << c.what;
        const int before = m_sound.plays;
        Play(Shader("wavefile = \"new.wav\" priority = " + std::to_string(c.newPriority)));
        EXPECT_EQ(m_sound.plays - before, c.played ? 1 : 0) << c.what;
        // An evicted sound's record goes to the newcomer, and a newcomer that loses leaves no
        // record behind, so the count is 64 in both outcomes.
        EXPECT_EQ(SoundShader_NumShaderSounds(), 64) << c.what;
        EXPECT_EQ(Active(), 64) << c.what;
    }
}

TEST_F(ShaderPlay, EvictionTakesTheLowestPriorityAndOnATieTheLaterRecord) {
    // The pool is empty, so entry i lands in record i and the indexes below can be used for both.
    std::vector<std::string> fill(64, "priority = 30");
    fill[10] = "priority = 20";
    fill[40] = "priority = 20";
    fill[50] = "priority = 25";
    Play(Shader(fill));
    ASSERT_EQ(Active(), 64);
    // 31 is above all the others, so an earlier newcomer isn't the lowest when the next one comes.
    // The victims are record 40 and then 10, both at 20, and after them record 50 at 25.
    Play(Shader("wavefile = \"x.wav\" priority = 31"));
    EXPECT_STREQ(Rec(40).entry->wavefile.c_str(), "x.wav");
    EXPECT_EQ(Rec(10).entry->priority, 20);
    Play(Shader("wavefile = \"y.wav\" priority = 31"));
    EXPECT_STREQ(Rec(10).entry->wavefile.c_str(), "y.wav");
    Play(Shader("wavefile = \"z.wav\" priority = 31"));
    EXPECT_STREQ(Rec(50).entry->wavefile.c_str(), "z.wav");
    EXPECT_EQ(m_sound.Busy(), 64);
}

TEST_F(ShaderPlay, DistanceCutOffAt2048) {
    SoundingThing &obj = m_sounding[0];
    const std::string loop = Shader("bLoop = 1");
    const std::string shot = Shader("");
    struct Case {
        float x;
        bool plays;
    };
    // The limit itself is already too far, and the distance has no sign, so -3000 is out as well.
    const Case cases[] = {
        {2047.9f, true}, {2048.0f, false}, {-3000.0f, false}, {std::numeric_limits<float>::infinity(), false}};
    for (const Case &c : cases) {
        SoundShader_StopAllShaderSounds();
        obj.SetOrigin(zavVec3(0, 0, 0));
        Play(loop, &obj);
        ASSERT_EQ(Active(), 1);
        obj.SetOrigin(zavVec3(c.x, 0, 0));
        // No tick has passed since the object moved, so the loop is dropped by this play and not
        // by an update. In the far cases neither sound is left.
        Play(shot, &obj);
        EXPECT_EQ(Active(), c.plays ? 2 : 0) << c.x;  // a far play also drops the object's loops
    }
    // Listener-relative: the distance is from the listener.
    SoundShader_StopAllShaderSounds();
    // The object is 4000 from the world's origin but only 1000 from the listener, so it plays.
    SetListener(5000, 0, 0);
    obj.SetOrigin(zavVec3(4000, 0, 0));
    Play(shot, &obj);
    EXPECT_EQ(Active(), 1);
    // Sourceless sounds are not cut off.
    Play(shot, nullptr);
    EXPECT_EQ(Active(), 2);
    EXPECT_EQ(obj.RefCount(), 1);
}

TEST_F(ShaderPlay, MovingAwayDropsLoopsButNotOneShots) {
    TestObject &obj = m_objects[0];
    obj.SetOrigin(zavVec3(100, 0, 0));
    Play(Shader(std::vector<std::string>{"bLoop = 1", ""}), &obj);
    ASSERT_EQ(Active(), 2);
    const int loopHandle = Rec(0).handle;
    // 2100 is beyond the 2048 limit, which an update applies to loops only: a one-shot ends by
    // itself, a loop would hold its source for good.
    obj.SetOrigin(zavVec3(2100, 0, 0));
    Tick();
    EXPECT_FALSE(Rec(0).active);
    EXPECT_FALSE(m_sound.src[loopHandle].inUse);
    EXPECT_TRUE(Rec(1).active);
    EXPECT_EQ(obj.RefCount(), 1);
    // A stale source ends its loops as well.
    TestObject &gone = m_objects[4];
    Play(Shader("bLoop = 1"), &gone);
    gone.Remove();
    Tick();
    EXPECT_EQ(gone.RefCount(), 0);
}

TEST_F(ShaderPlay, SoundsFollowTheirSourceExceptFullVolume) {
    TestObject &obj = m_objects[0];
    zavPuppet &player = m_pawn;
    SetPlayer(&player);
    obj.SetOrigin(zavVec3(10, 0, 0));
    player.SetOrigin(zavVec3(0, 0, 0));
    const float at[3] = {12, 3, 0};  // an offset from the object
    SoundShader_PlayShader(zavStr(Shader("").c_str()), 1.0f, &obj, at, false, false);
    SoundShader_PlayShader(zavStr(Shader("bFullVolume = 1").c_str()), 1.0f, &obj, at, false, false);
    SoundShader_PlayShader(zavStr(Shader("").c_str()), 1.0f, &player, &player.Origin().x, true, false);
    obj.SetOrigin(zavVec3(50, 60, 70));
    player.SetOrigin(zavVec3(-5, 0, 0));
    Tick();
    // The offset at the start, (12, 3, 0) - (10, 0, 0) = (2, 3, 0), is kept, so after the move the
    // sound is at (52, 63, 70).
    EXPECT_EQ(Src(0).position[0], 52.0f);
    EXPECT_EQ(Src(0).position[1], 63.0f);
    EXPECT_EQ(Src(0).position[2], 70.0f);
    EXPECT_TRUE(Src(1).relative);
    EXPECT_EQ(Src(1).position[0], 0.0f);
    EXPECT_EQ(Src(1).positionSets, 0);
    EXPECT_EQ(Src(2).positionSets, 0);  // the player's own sound is not moved
}

TEST_F(ShaderPlay, NullOriginMeansTheSourceOrigin) {
    TestObject &obj = m_objects[0];
    obj.SetOrigin(zavVec3(7, 8, 9));
    // With a null position the source's origin is used, and with no source either, as in the
    // second call, the sound is placed at zero.
    SoundShader_PlayShader(zavStr(Shader("").c_str()), 1.0f, &obj, nullptr, false, false);
    EXPECT_EQ(Src(0).position[0], 7.0f);
    SoundShader_PlayShader(zavStr(Shader("").c_str()), 1.0f, nullptr, nullptr, true, false);
    EXPECT_EQ(Src(1).position[0], 0.0f);
}

TEST_F(ShaderPlay, RefusedAndLostSourcesFreeTheRecord) {
    TestObject &obj = m_objects[0];
    m_sound.refuse = true;
    Play(Shader(""), &obj);
    // The refused start must undo all it did: the record is free again and its reference on the
    // object is given back.
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(obj.RefCount(), 0);
    EXPECT_TRUE(Rec(0).IsFree());
    m_sound.refuse = false;

    // Another sound took the source: the record goes without stopping it.
    Play(Shader(""), &obj);
    const int handle = Rec(0).handle;
    // The record compares its stored serial with the source's. Once they differ the handle belongs
    // to another sound, which a stop would cut off.
    m_sound.Steal(handle);
    const int stops = m_sound.stops;
    Tick();
    EXPECT_FALSE(Rec(0).active);
    EXPECT_EQ(m_sound.stops, stops);
    EXPECT_TRUE(m_sound.src[handle].inUse);
    EXPECT_EQ(obj.RefCount(), 0);

    // A one-shot that ran out.
    Play(Shader(""), &obj);
    m_sound.Finish(Rec(0).handle);
    Tick();
    EXPECT_FALSE(Rec(0).active);
    EXPECT_EQ(obj.RefCount(), 0);
}

TEST_F(ShaderPlay, TopRecordsAreReleasedOnePerTick) {
    Play(Shader(std::vector<std::string>(5, "")));
    ASSERT_EQ(SoundShader_NumShaderSounds(), 5);
    // Free a middle one: its slot is reused, the count stays.
    SoundShader_StopAllShaderSounds();
    // Stopping only marks records free. An update then lowers the count by one if the top record
    // is free, so five need five ticks, and the count stays at 0 after that.
    EXPECT_EQ(SoundShader_NumShaderSounds(), 5);
    for (int expect = 4; expect >= 0; expect--) {
        Tick();
        EXPECT_EQ(SoundShader_NumShaderSounds(), expect);
    }
    Tick();
    EXPECT_EQ(SoundShader_NumShaderSounds(), 0);
    // A free slot below the top is taken before a new one.
    Play(Shader(std::vector<std::string>(3, "")));
    // Record 1 lies between two that still play, so the count can't drop past it; the next sound
    // fills the gap.
    m_sound.Finish(Rec(1).handle);
    Tick();
    EXPECT_EQ(SoundShader_NumShaderSounds(), 3);
    Play(Shader("wavefile = \"again.wav\""));
    EXPECT_EQ(SoundShader_NumShaderSounds(), 3);
    EXPECT_STREQ(Rec(1).entry->wavefile.c_str(), "again.wav");
}

TEST_F(ShaderPlay, StopCallsEndTheSoundsOfTheirObjectOnly) {
    SoundingThing &a = m_sounding[0];
    SoundingThing &b = m_sounding[1];
    // One of each kind that the stop calls treat differently: a loop, a one-shot and a loop still
    // waiting for its delay.
    const std::string name = Shader(std::vector<std::string>{"bLoop = 1", "", "bLoop = 1 delay = 100"});
    struct Case {
        const char *what;
        int remainingA;
        int remainingB;
        int remainingNone;
    };
    // Stopping the loops takes the playing and the waiting one, so only the one-shot of object a
    // is left.
    const Case cases[] = {
        {"object sounds", 0, 3, 3},
        {"object looping sounds", 1, 3, 3},
        {"all", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SoundShader_StopAllShaderSounds();
        Play(name, &a);
        Play(name, &b);
        Play(name, nullptr);
        ASSERT_EQ(Active(), 9);
        ASSERT_EQ(a.RefCount(), 3);
        // The text of the case chooses the call. A renamed case would fall through to the last
        // branch and stop everything.
        if (std::string(c.what) == "object sounds") {
            a.StopSounds();
        } else if (std::string(c.what) == "object looping sounds") {
            a.StopLoopingSounds();
        } else {
            SoundShader_StopAllShaderSounds();
        }
        EXPECT_EQ(a.RefCount(), c.remainingA) << c.what;
        EXPECT_EQ(b.RefCount(), c.remainingB) << c.what;
        // Each record with an object holds one reference on it, so what is left after taking off
        // both counts are the sounds without a source.
        EXPECT_EQ(Active() - a.RefCount() - b.RefCount(), c.remainingNone) << c.what;
    }
    // Stopping null or an object with nothing playing changes nothing.
    Play(name, &b);
    SoundShader_StopObjectSounds(nullptr);
    SoundShader_StopObjectLoopingSounds(nullptr);
    a.StopSounds();
    EXPECT_EQ(b.RefCount(), 3);
}

// A script's OnEndLevel that spawns enemies and has each cry: at the level's
// end their sounds stop with them and every one is freed then, not left held
// by its sound past the map change (and its strings lost at the quit's heap
// purge). A sound of no object plays on.
TEST_F(ShaderPlay, TheSoundsOfALevelsObjectsEndWithThemAndLetThemGo) {
    const std::string cry = Shader("wavefile = \"cry.wav\"");
    const std::string hum = Shader("wavefile = \"hum.wav\" bLoop = 1");
    const int before = SpawnedSoundingThing::destroyed;
    for (int i = 0; i < 40; i++) {
        // Made with new and not deleted here: the object goes when it has been removed and no
        // sound holds it any more.
        auto *t = new SpawnedSoundingThing;
        t->CallSpawn();
        Play(i % 2 == 0 ? cry : hum, t);
        ASSERT_EQ(t->RefCount(), 1);
    }
    Play(cry, nullptr);
    // 20 cries, 20 hums and the sourceless cry. The hums all remain because each has another
    // source, and 41 is below the 64 sources, so nothing is evicted.
    ASSERT_EQ(Active(), 41);
    objectManager.RemoveAllObjects();
    EXPECT_EQ(SpawnedSoundingThing::destroyed - before, 40);
    EXPECT_EQ(objectManager.NumKept(), 0);
    EXPECT_EQ(Active(), 1);
    EXPECT_EQ(m_sound.Busy(), 1);
}

TEST_F(ShaderPlay, WorldObjectsPlayThroughTheShaders) {
    SoundingThing &obj = m_sounding[0];
    obj.SetOrigin(zavVec3(1, 2, 3));
    const std::string loop = Shader("wavefile = \"obj.wav\" bLoop = 1");
    // The object hands itself and its own origin to the shader, as the source and the position
    // checked below show.
    obj.PlaySound(zavStr(loop.c_str()));
    ASSERT_TRUE(Rec(0).active);
    EXPECT_EQ(Rec(0).source, &obj);
    EXPECT_EQ(Src(0).position[1], 2.0f);
    EXPECT_TRUE(Src(0).loop);
    obj.StopLoopingSounds();
    EXPECT_EQ(obj.RefCount(), 0);
    // A plain game object (a trail) is below the sounds: its calls play nothing.
    TestObject &plain = m_objects[0];
    plain.PlaySound(zavStr(loop.c_str()));
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(plain.RefCount(), 0);
}

// The shader fixture on a loaded map of one triangle, (0, 0) (1024, 0)
// (1024, 1024), its edges walls, with the collision model: sight lines are
// the world's own.
class ShaderPlayOnMap : public ShaderPlay {
protected:
    // The base class goes first, as the map is loaded on top of its base path, clock and sound
    // system.
    void SetUp() override {
        ShaderPlay::SetUp();
        m_savedState = rhiState;
        rhiState = nullptr;
        m_fakes.Install();
        const std::string bytes = WriteMap(OneCellMap());
        ASSERT_TRUE(world.LoadMapBuffer("test.map", bytes.data(), static_cast<int>(bytes.size())));
    }
    // Both actors leave their sector's list before the map that owns the sector is unloaded, and
    // the sounds are stopped while the map is still there. The fakes stay until the world and its
    // models are gone.
    void TearDown() override {
        m_thing.LeaveSectorList();
        m_pawn.LeaveSectorList();
        ShaderPlay::TearDown();
        world.UnloadMap();
        zavModelManager::PurgeUnused();
        zavWorldFakes::Uninstall();
        rhiState = m_savedState;
    }
    // Stands obj on the floor at (x, y), in the map's sector.
    static void Place(zavWorldObject &obj, float x, float y) {
        // The sector is given, not looked up, so a point outside the triangle such as (100, 900)
        // gets it as well. The origin is set before linking, so the object is linked where it
        // stands.
        obj.SetOrigin(zavVec3(x, y, 0.0f));
        obj.AssumeSector(world.GetSector(0));
        obj.LinkToSector();
    }

    TestThing m_thing;
    zavWorldFakes m_fakes;
    zavRHIState *m_savedState = nullptr;
};

TEST_F(ShaderPlayOnMap, ObstructionFadeFallsAndComesBack) {
    TestThing &obj = m_thing;
    Place(obj, 600, 100);
    // Across the hypotenuse, outside the triangle: the wall is in between.
    Place(m_pawn, 100, 900);
    SetPlayer(&m_pawn);
    // Checked first, because without a wall in between the fade would not move and the numbers
    // below would mean nothing.
    ASSERT_FALSE(obj.CanSee(&m_pawn, 2));
    SetTickParity(0);
    Play(Shader("bFadeIfObstructed = 1 bLoop = 1"), &obj, 0.9f);
    // Not faded: sourceless, and a source that does not look.
    TestObject &other = m_objects[3];
    Play(Shader("bFadeIfObstructed = 1"), &other, 0.9f);
    // 40 ticks: 20 even ones lower the shared fade by 1/60 each.
    Tick(40);
    EXPECT_NEAR(SoundShader_ObstructionFade(), 1.0f - 20.0f / 60.0f, 1e-4);
    // 0.9 * 2/3 = 0.6 goes to the source while the record keeps 0.9. The fade is applied only on
    // the way out, so the full volume can come back exactly.
    EXPECT_NEAR(Src(0).volume, 0.9f * (1.0f - 20.0f / 60.0f), 1e-4);
    EXPECT_FLOAT_EQ(Rec(0).volume, 0.9f);
    EXPECT_FLOAT_EQ(Src(1).volume, 0.9f);
    // Held at 1/60.
    Tick(200);
    // 200 ticks have 100 even ones, more than enough to reach zero. The fade stops at one step
    // above it, which leaves the source at 0.9 / 60 = 0.015 and the sound alive.
    EXPECT_NEAR(SoundShader_ObstructionFade(), 1.0f / 60.0f, 1e-5);
    EXPECT_NEAR(Src(0).volume, 0.9f / 60.0f, 1e-5);
    // Seen again, from inside the triangle: back to the full volume.
    Place(m_pawn, 900, 300);
    ASSERT_TRUE(obj.CanSee(&m_pawn, 2));
    Tick(200);
    EXPECT_FLOAT_EQ(SoundShader_ObstructionFade(), 1.0f);
    EXPECT_FLOAT_EQ(Src(0).volume, 0.9f);
    // No player: no fade test at all.
    Place(m_pawn, 100, 900);
    // The pawn still stands behind the wall, but with no player set the fade isn't touched.
    SetPlayer(nullptr);
    Tick(20);
    EXPECT_FLOAT_EQ(SoundShader_ObstructionFade(), 1.0f);
}

TEST_F(ShaderPlay, PitchCheatsRaiseOrLowerEverySoundButTheHeadTrackers) {
    // The pawn serves as a plain actor here: it isn't set as the player.
    zavActor &actor = m_pawn;
    TestObject &thing = m_objects[1];
    // Static, since the pawn is a member of the fixture and can keep the pointer after the test's
    // body has ended.
    static const headTrackInfo_s s_head{};
    // 1000 cents up, with 1200 to the octave: a factor of about 1.782. The one below is its
    // inverse, about 0.561.
    const float up = std::pow(2.0f, 1000.0f / 1200.0f);
    const float down = std::pow(2.0f, -1000.0f / 1200.0f);
    struct Case {
        uint32_t cheats;
        bool tiny;
        bool head;
        zavGameObject *source;
        float factor;
    };
    // Each cheat needs its flag and a matching actor: one that allows tiny enemies for the rise,
    // one with a head track for the fall. If both apply the pitch rises, and a source that is no
    // actor keeps its pitch.
    const Case cases[] = {
        {0, true, true, &actor, 1.0f},
        {GCF_TINYENEMIES, true, false, &actor, up},
        {GCF_TINYENEMIES, false, true, &actor, 1.0f},
        {GCF_BIGHEADS, false, true, &actor, down},
        {GCF_BIGHEADS | GCF_TINYENEMIES, true, true, &actor, up},  // tiny wins
        {GCF_BIGHEADS | GCF_TINYENEMIES, false, true, &actor, down},
        {GCF_BIGHEADS | GCF_TINYENEMIES, true, true, &thing, 1.0f},  // not an actor
    };
    const std::string plain = Shader("pitch_envelope = { max = 1.2 }");
    const std::string ramp = Shader("bEnablePitchEnvelope = 1 pitch_envelope = { start = 1 end = 2 duration = 2 }");
    for (const Case &c : cases) {
        runState.SetCheatFlags(c.cheats);
        actor.ReplaceFlags(c.tiny ? static_cast<uint32_t>(AF_ALLOWTINYENEMYCHEAT) : 0u);
        actor.UseHeadTrack(c.head ? &s_head : nullptr);
        SoundShader_StopAllShaderSounds();
        Play(plain, c.source);
        Play(ramp, c.source);
        // The shift is there from the start, before any update: 1.2 * 1.782 is about 2.14 in the
        // tiny case.
        EXPECT_NEAR(Src(0).pitch, 1.2f * c.factor, 1e-4);
        EXPECT_NEAR(Src(1).pitch, 1.0f * c.factor, 1e-4);
        // The shift is applied to the envelope's value, never compounded.
        Tick(10);
        EXPECT_NEAR(Src(1).pitch, 2.0f * c.factor, 1e-4);
        // The record keeps the envelope's own 2.0, so each update shifts the plain value again and
        // not the last shifted one.
        EXPECT_NEAR(Rec(1).pitch, 2.0f, 1e-5);
    }
}

TEST_F(ShaderPlay, OddValuesFromFilesDoNotBreakPlayback) {
    const std::string name = Shader(std::vector<std::string>{
        "bEnableVolumeEnvelope = 1 volume_envelope = { max = " + HUGE + " start = " + HUGE + " end = 0 duration = 3 }",
        "bEnableVolumeEnvelope = 1 volume_envelope = { start = " + HUGE + " end = " + HUGE + " duration = 3 }",
        "bEnablePitchEnvelope = 1 pitch_envelope = { start = -1 end = " + HUGE + " duration = 0 envStartTime = -4 }",
        "delay = -2147483647 priority = -2147483647 random = 1",
        "bEnableVolumeEnvelope = 1 volume_envelope = { start = 1 end = 0 duration = 2147483647 }",
    });
    // Infinite values mixed in a ramp can yield results that aren't numbers, so no volume or pitch
    // is checked. What counts is that playing and updating return and that all records can still
    // be stopped.
    Play(name, nullptr, std::numeric_limits<float>::infinity());
    Play(name, nullptr, -5.0f);
    Tick(10);
    SoundShader_StopAllShaderSounds();
    EXPECT_EQ(Active(), 0);
}

TEST_F(ShaderPlay, FreeShadersStopsThePlayingSounds) {
    TestObject &obj = m_objects[0];
    Play(Shader("bLoop = 1"), &obj);
    Play(Shader("delay = 50"), &obj);
    ASSERT_EQ(obj.RefCount(), 2);
    // A record points at its shader's entry, so the sounds have to end before the entries are
    // freed. That includes the delayed one, which has no source to stop but would read its entry
    // later.
    SoundShader_FreeShaders();
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(obj.RefCount(), 0);
    EXPECT_EQ(m_sound.Busy(), 0);
    // Updates after the shaders are gone must not reach a freed entry.
    Tick(3);
}

TEST_F(ShaderPlay, LoadShadersSetsUpThePool) {
    TestObject &obj = m_objects[0];
    Play(Shader(std::vector<std::string>(3, "bLoop = 0")), &obj);
    ASSERT_EQ(SoundShader_NumShaderSounds(), 3);
    // Unlike stopping the sounds, this also brings the count to 0 at once, and the object's
    // references and the sources are still released properly.
    SoundShader_LoadShaders();
    EXPECT_EQ(SoundShader_NumShaderSounds(), 0);
    EXPECT_EQ(obj.RefCount(), 0);
    EXPECT_EQ(m_sound.Busy(), 0);
    ASSERT_NE(SoundShader_GetShaderSound(SND_SHADER_POOL_SIZE - 1), nullptr);
}

TEST_F(ShaderPlay, TestSoundShaderCommand) {
    const std::string name = Shader("wavefile = \"t.wav\"");
    Cmd_Execute(("testsoundshader " + name).c_str());
    ASSERT_EQ(m_sound.plays, 1);
    EXPECT_TRUE(Src(0).relative);
    // The command plays at 127 without a source. The value arrives unclamped because no update has
    // run yet.
    EXPECT_FLOAT_EQ(Src(0).volume, 127.0f);
    // The command wants exactly one name; with none or with an extra word it plays nothing.
    Cmd_Execute("testsoundshader");
    Cmd_Execute(("testsoundshader " + name + " extra").c_str());
    EXPECT_EQ(m_sound.plays, 1);
}

}  // namespace
