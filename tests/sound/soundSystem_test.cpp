// Sources, serials, volumes, reverb and the listener, on the loopback device.
#include "sound/soundTestSupport.h"

#include <AL/efx.h>

#include <climits>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "support/fatalCapture.h"

using namespace sndtest;

namespace {

// Headless machines have no sound device: Init opens OpenAL Soft's null
// backend, as the run script arranges. Set before OpenAL first starts.
const int s_nullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

// Fixture for the tests that need a plain sound to play. Device time on a loopback device moves as
// frames are rendered, so a test decides through Advance when a sound ends, and nothing hangs on
// the speed of the machine.
class SoundSystemTest : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        // Two seconds of mono 16-bit sound.
        shortName = dir.Write("short.wav", MakeWav(1, 16, RATE, RATE * 2 * 2));
    }

    // Plays at full volume from a fixed place and returns the record's index, or -1 when nothing
    // plays. The index alone does not identify a sound, since records are reused; the tests pair
    // it with GetSourceSerial.
    int Play(const std::string &name, bool loop = false, bool environment = false) {
        const float origin[3] = {10.0f, 20.0f, 30.0f};
        return soundSystem->PlaySound(zavStr(name.c_str()), origin, 1.0f, false, loop, environment);
    }

    // Renders device time and lets Update release what ended.
    void Advance(int seconds) {
        // RATE frames make one second. Advance(3) on the two-second sound renders 3 * RATE frames,
        // past its 2 * RATE samples, so the Update that follows finds it ended. Without that
        // Update the record would stay taken.
        Sound()->RenderLoopback(RATE * seconds);
        soundSystem->Update();
    }

    // What dir.Write returned for the two-second file. Its RATE * 2 * 2 data bytes are RATE
    // samples a second, 2 bytes each, for 2 seconds.
    std::string shortName;
};

// Fills the table, is refused twice, lets everything end, then takes one record more. The sounds
// are not looped, so rendering past their length is enough to free all 64.
TEST_F(SoundSystemTest, SixtyFifthSoundIsRefusedUntilARecordFrees) {
    ASSERT_EQ(soundSystem->GetNumSources(), 64);
    uint32_t first = 0;
    for (int i = 0; i < 64; i++) {
        int index = Play(shortName);
        ASSERT_EQ(index, i) << "records are taken in table order";
        uint32_t serial = soundSystem->GetSourceSerial(index);
        // The counter's starting value is not assumed: the first serial seen becomes the base, and
        // the others are checked by their distance from it.
        if (i == 0) {
            first = serial;
        }
        EXPECT_EQ(serial, first + i) << "serials rise by one per take";
        EXPECT_TRUE(soundSystem->SoundPlaying(index));
    }
    EXPECT_EQ(Play(shortName), -1);
    // No device time has been rendered since the sounds began, so this Update has nothing to
    // release and the table must still be full.
    soundSystem->Update();
    EXPECT_EQ(Play(shortName), -1) << "nothing ended, nothing is stolen";

    Advance(3);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(soundSystem->GetSourceSerial(i), 0u) << "released at " << i;
        EXPECT_FALSE(soundSystem->SoundPlaying(i));
    }
    int index = Play(shortName);
    EXPECT_EQ(index, 0);
    // The 64 sounds took first to first + 63. Getting first + 64 here also shows that the two
    // refused plays used up no serial.
    EXPECT_EQ(soundSystem->GetSourceSerial(index), first + 64) << "a reused record takes the next serial";
}

TEST_F(SoundSystemTest, ReusedRecordShowsTheNewSerial) {
    int a = Play(shortName);
    int b = Play(shortName);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    uint32_t sa = soundSystem->GetSourceSerial(a);
    EXPECT_EQ(soundSystem->GetSourceSerial(b), sa + 1);
    // StopSound frees the record at once, with no Update in between: the serial reads 0 and the
    // next Play gets the same index. If a takes serial 7, b has 8 and c has 9, so whoever still
    // holds index 0 with serial 7 can tell that the sound there is another one.
    soundSystem->StopSound(a);
    EXPECT_EQ(soundSystem->GetSourceSerial(a), 0u);
    int c = Play(shortName);
    EXPECT_EQ(c, a);
    EXPECT_EQ(soundSystem->GetSourceSerial(c), sa + 2);
    EXPECT_NE(soundSystem->GetSourceSerial(c), sa) << "the first caller sees its sound is gone";
}

TEST_F(SoundSystemTest, IndexesOutsideThePoolDoNothing) {
    int index = Play(shortName, true);
    ASSERT_EQ(index, 0);
    const float where[3] = {1, 2, 3};
    // -1 is what PlaySound returns on refusal, so callers may well pass it on. 64 is the first
    // index past the table, and the two extremes would expose arithmetic done on an index before
    // its range is checked.
    for (int bad : {-1, 64, 65, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(soundSystem->GetSourceSerial(bad), 0u);
        EXPECT_FALSE(soundSystem->SoundLooping(bad));
        EXPECT_FALSE(soundSystem->SoundPlaying(bad));
        EXPECT_EQ(soundSystem->GetSourceVolume(bad), 0.0f);
        soundSystem->SetSourceVolume(bad, 0.5f);
        soundSystem->SetSourcePitch(bad, 2.0f);
        soundSystem->SetSourcePosition(bad, where);
        soundSystem->UpdateSource(bad, 0.5f, where);
        soundSystem->StopSound(bad);
    }
    // The looping sound on record 0 is the witness: a stray StopSound would end it, and a stray
    // volume of 0.5 would show in the next check.
    EXPECT_TRUE(soundSystem->SoundLooping(index)) << "the real record was not touched";
    EXPECT_EQ(soundSystem->GetSourceVolume(index), 1.0f);
    // OpenAL holds on to an error until it is asked for, so this one call covers the whole loop
    // above.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SoundSystemTest, GainFollowsTheVolumeAndTheSoundsOwn) {
    int index = Play(shortName, true);
    ASSERT_GE(index, 0);
    // Reads the gain from OpenAL itself, so the setter is checked on the source and not just
    // through GetSourceVolume. The starting value of -1 is no valid gain, so a query that writes
    // nothing cannot pass for a result.
    auto alGain = [&] {
        ALfloat g = -1;
        alGetSourcef(Sound()->GetRecord(index).source, AL_GAIN, &g);
        return g;
    };
    EXPECT_EQ(soundSystem->GetSourceVolume(index), 1.0f);
    soundSystem->SetSourceVolume(index, 0.0f);
    EXPECT_EQ(soundSystem->GetSourceVolume(index), 0.0f);
    EXPECT_EQ(alGain(), 0.0f);
    soundSystem->SetSourceVolume(index, 0.5f);
    EXPECT_EQ(soundSystem->GetSourceVolume(index), 0.5f);
    EXPECT_EQ(alGain(), 0.5f);
    soundSystem->SetSourceVolume(index, 0.0008f);
    EXPECT_FLOAT_EQ(soundSystem->GetSourceVolume(index), 0.0008f);
    // What counts is the gain the source has now, not the one asked for. Going from 0.5 to 0.0008
    // went through, but from 0.0008 a further drop is ignored. Raising is still possible, as the
    // step from 0 to 0.5 above showed.
    soundSystem->SetSourceVolume(index, 0.0005f);
    EXPECT_FLOAT_EQ(soundSystem->GetSourceVolume(index), 0.0008f) << "a gain at 0.001 or below is not lowered";

    // snd_volume scales every sound.
    ASSERT_TRUE(Cvar_Set("snd_volume", "0.5"));
    // GetSourceVolume gives back the scaled gain, not the value passed in: 0.5 asked for times 0.5
    // from the cvar is 0.25.
    soundSystem->SetSourceVolume(index, 0.5f);
    EXPECT_FLOAT_EQ(soundSystem->GetSourceVolume(index), 0.25f);
    ASSERT_TRUE(Cvar_Set("snd_volume", "1"));

    const float where[3] = {5, 6, 7};
    soundSystem->SetSourcePosition(index, where);
    ALfloat p[3];
    alGetSourcefv(Sound()->GetRecord(index).source, AL_POSITION, p);
    EXPECT_EQ(p[0], 5.0f);
    EXPECT_EQ(p[2], 7.0f);
    soundSystem->SetSourcePitch(index, 1.5f);
    ALfloat pitch = 0;
    alGetSourcef(Sound()->GetRecord(index).source, AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 1.5f);
    EXPECT_EQ(Sound()->GetRecord(index).pitch, 1.0f) << "the record keeps the pitch it was taken with";
}

TEST_F(SoundSystemTest, LoopingSoundEndsOnlyWhenStopped) {
    int index = Play(shortName, true);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(soundSystem->SoundLooping(index));
    uint32_t serial = soundSystem->GetSourceSerial(index);
    // Five seconds are two and a half lengths of the sound. An unchanged serial shows that the
    // record was held throughout, not released and taken again.
    Advance(5);
    EXPECT_EQ(soundSystem->GetSourceSerial(index), serial);
    soundSystem->StopSound(index);
    EXPECT_EQ(soundSystem->GetSourceSerial(index), 0u);
    EXPECT_FALSE(soundSystem->SoundPlaying(index));
}

TEST_F(SoundSystemTest, MissingOrBrokenFilesPlayNothing) {
    EXPECT_EQ(Play("missing.wav"), -1);
    // The record is taken before the file proves playable, so it stays in use although the call
    // returned -1. Code that counts free records must allow for this until Update has run.
    EXPECT_TRUE(Sound()->GetRecord(0).inUse) << "the record waits for the next Update";
    soundSystem->Update();
    EXPECT_FALSE(Sound()->GetRecord(0).inUse);

    std::vector<uint8_t> cut = MakeWav(1, 16, RATE, 1000);
    // The header still promises 1000 data bytes, but of the 1044 in the file only 500 remain,
    // which leaves 456 after the 44-byte header.
    cut.resize(500);
    std::string cutName = dir.Write("cut.wav", cut);
    EXPECT_EQ(Play(cutName), -1);
    EXPECT_EQ(Play(cutName), -1);
    EXPECT_EQ(rec.recorder.warnings.size(), 1u) << "a refused file is warned about once";
    soundSystem->Update();

    EXPECT_EQ(Play(shortName), 0) << "good files still play";
}

// Files with nothing to play, loose or packaged, are warned about once,
// naming them, and stay silent as other refused files do; good files play on.
TEST_F(SoundSystemTest, SoundsWithNothingToPlayWarnOnceNamingThem) {
    const std::vector<uint8_t> info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'h', 'i', 0};
    const std::string zip = dir.Path() + "/empty.zpf";
    ASSERT_TRUE(WriteZip(zip, {{"sound/packed.wav", ""}}));
    zavPakFile::LoadZipFile(zip.c_str(), false);
    struct {
        std::string name;
        const char *warning;
    } cases[] = {
        {dir.Write("empty.wav", {}), "zavWavFile::Allocate: empty.wav is too short for a WAV header (0 bytes)\n"},
        {dir.Write("bare.wav", MakeWav(1, 16, RATE, 0)), "zavWavFile::Allocate: bare.wav holds no samples\n"},
        {dir.Write("listed.wav", RiffWave({{"fmt ", FmtBody(1, 2, RATE, 16)}, {"data", {}}, {"LIST", info}})),
         "zavWavFile::Allocate: listed.wav holds no samples\n"},
        {"sound/packed.wav", "zavWavFile::Allocate: sound/packed.wav is too short for a WAV header (0 bytes)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a name of its own and starts with an empty list, so a count of one after
        // two plays means the second refusal was silent.
        rec.recorder.warnings.clear();
        EXPECT_EQ(Play(c.name), -1);
        EXPECT_EQ(Play(c.name), -1);
        ASSERT_EQ(rec.recorder.warnings.size(), 1u) << "warned about once";
        EXPECT_EQ(rec.recorder.warnings[0], c.warning);
        // Gives back the records the two failed plays took; the last Play of the test expects
        // index 0.
        soundSystem->Update();
    }
    EXPECT_EQ(Play(shortName), 0) << "good files still play";
    // The loaded packages are static state that outlasts the test. They are dropped before the
    // archive is deleted, so no later lookup can lead to a file that is gone.
    zavPakFile::Shutdown();
    unlink(zip.c_str());
}

// WAV files as editors write them play; one that cannot play is refused with
// one warning naming it, however often it is asked for, and the game goes on.
TEST_F(SoundSystemTest, EverydayWavFilesPlayAndTheRestWarnOnce) {
    const std::vector<uint8_t> info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'h', 'i', 0};
    // Each file lasts one second, and the data sizes follow from the formats: 2 channels of 2
    // bytes make RATE * 4, 6 channels of 3 bytes make RATE * 18, and one channel of 4-byte floats
    // makes RATE * 4. The first has a LIST chunk between format and data, so a reader has to step
    // over chunks it does not use.
    const std::string played[] = {
        dir.Write("list.wav", RiffWave({{"fmt ", FmtBody(1, 2, RATE, 16)}, {"LIST", info}, {"data", Ramp(RATE * 4)}})),
        dir.Write("deep.wav", RiffWave({{"fmt ", ExtensibleFmt(1, 6, RATE, 24)}, {"data", Ramp(RATE * 18)}})),
        dir.Write("float.wav",
                  RiffWave({{"fmt ", FmtBody(3, 1, RATE, 32, 0)}, {"fact", {0, 0, 1, 0}}, {"data", Ramp(RATE * 4)}})),
    };
    for (const std::string &name : played) {
        SCOPED_TRACE(name);
        const int index = Play(name);
        EXPECT_GE(index, 0);
        EXPECT_TRUE(soundSystem->SoundPlaying(index));
    }
    EXPECT_TRUE(rec.recorder.warnings.empty());

    const std::string mulaw = dir.Write(
        "mulaw.wav", RiffWave({{"fmt ", FmtBody(7, 1, 8000, 8, 0)}, {"fact", {0, 16, 0, 0}}, {"data", Ramp(4096)}}));
    // Format 7 is neither PCM nor float. The file is otherwise given a full set of chunks and
    // data, so the refusal comes from the format number.
    EXPECT_EQ(Play(mulaw), -1);
    EXPECT_EQ(Play(mulaw), -1);
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0],
              "zavWavFile::Allocate: mulaw.wav holds 8-bit samples of format 7; only 8- to "
              "32-bit PCM and float can play\n");
    soundSystem->Update();
    EXPECT_GE(Play(shortName), 0) << "good files still play";
}

TEST_F(SoundSystemTest, OggVorbisEffectsPlayAndLoop) {
    std::string ogg = dir.Write("hum.ogg", MakeOgg(1, RATE, RATE / 2, {"LOOP_START=1000"}));
    int index = Play(ogg, true);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(soundSystem->SoundLooping(index));
    const zavWavFile *wave = Sound()->GetRecord(index).wave;
    ASSERT_NE(wave, nullptr);
    // An effect is decoded whole when it loads, unlike music, which streams in chunks. Half a
    // second of mono is RATE / 2 samples, at 2 bytes each.
    EXPECT_EQ(wave->m_dataSize, static_cast<uint32_t>(RATE / 2 * 2));
    EXPECT_EQ(wave->LoopStart(), 1000);
    Advance(2);
    EXPECT_TRUE(soundSystem->SoundPlaying(index)) << "a looping effect outlasts its length";
    soundSystem->StopSound(index);
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

TEST_F(SoundSystemTest, LoadedWavesLiveInTheSoundHeap) {
    // Taken before the first play, so the later check measures what this one load added.
    int64_t before = zavHeap::Usage(&g_heapSound);
    ASSERT_EQ(Play(shortName), 0);
    const zavWavFile *wave = Sound()->GetRecord(0).wave;
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(zavHeap::GetBlock(const_cast<uint8_t *>(wave->m_file), __FILE__, __LINE__)->heap, &g_heapSound);
    // The samples take RATE * 4 bytes and the header 44. It is a lower bound, since the heap may
    // count more than the bytes asked for.
    EXPECT_GE(zavHeap::Usage(&g_heapSound) - before, static_cast<int64_t>(RATE * 4 + 44));
    // A second play of the same name uses the cached wave.
    ASSERT_EQ(Play(shortName), 1);
    EXPECT_EQ(Sound()->GetRecord(1).wave, wave);
    Sound()->Shutdown();
    // The wave was freed along with the heap, so the wave pointer must not be used from here on.
    EXPECT_EQ(zavHeap::Usage(&g_heapSound), 0) << "shutdown purges the sound heap";
    Sound()->InitLoopback(RATE);
}

TEST_F(SoundSystemTest, NothingPlaysOnceShutDown) {
    Sound()->Shutdown();
    EXPECT_EQ(Play(shortName), -1);
    EXPECT_EQ(soundSystem->GetSourceSerial(0), 0u);
    soundSystem->Update();
    soundSystem->StopMusic();
    soundSystem->StopMovieAudio();
    Sound()->InitLoopback(RATE);
    // The new start has a fresh table, so the first record is handed out again.
    EXPECT_EQ(Play(shortName), 0);
}

TEST_F(SoundSystemTest, ReverbChoiceFollowsThePlayerState) {
    ASSERT_TRUE(Sound()->EfxSupported());
    // 0 is OpenAL's name for no effect. Were a preset 0 here, the cases below could not tell it
    // from a detached send.
    for (int p = 0; p < zavSoundOAL::NUM_PRESETS; p++) {
        EXPECT_NE(Sound()->GetPresetEffect(p), 0u) << "preset " << p;
    }
    // Areas count from 1, so area n uses entry n - 1: area 1 gives preset 3, area 2 the entry
    // without reverb, area 3 preset 4, and area 4 the number 9, which is out of range. Area 5 lies
    // past the list.
    const int32_t environments[] = {3, -1, 4, 9};
    struct PlayerCase {
        bool puppet;
        zavSoundPlayerState state;
    };
    struct Case {
        const char *what;
        PlayerCase player;
        bool environment;
        int preset;  // -1 detached, -2 left alone
    };
    // Gameplay's answer: the state, or no puppet.
    struct Source : zavSoundPlayerSource {
        bool puppet = false;
        zavSoundPlayerState state;
        // Fills in the state even when it answers false. In the "no puppet" case that state has
        // movement 4, so a caller that ignored the answer would choose preset 2 and fail.
        bool GetPlayerState(zavSoundPlayerState &out) override {
            out = state;
            return puppet;
        }
    };
    // The state keeps a pointer to the environments array, not a copy, so that array has to
    // outlive every play made with it.
    auto S = [&](bool puppet, int movement, float timer, int area) {
        PlayerCase c;
        c.puppet = puppet;
        zavSoundPlayerState &s = c.state;
        s.movementState = movement;
        s.effectTimer = timer;
        s.areaEnvironment = area;
        s.environmentReverbs = environments;
        s.numEnvironments = 4;
        return c;
    };
    // The cases fix an order of precedence: movement state 4 beats a running timer, a timer above
    // 0 beats the area, and a usable area entry beats the sound's environment flag. The flag gives
    // preset 1 when the area offers none; without it the send is detached.
    const Case cases[] = {
        {"no puppet", S(false, 4, 1, 1), true, -2},
        {"movement state 4", S(true, 4, 1, 1), false, 2},
        {"effect timer", S(true, 0, 0.5f, 1), false, 5},
        {"area environment 1", S(true, 0, 0, 1), true, 3},
        {"area environment 3", S(true, 0, 0, 3), false, 4},
        {"entry without reverb, environment sound", S(true, 0, 0, 2), true, 1},
        {"entry without reverb", S(true, 0, 0, 2), false, -1},
        {"no area", S(true, 0, 0, 0), true, 1},
        {"no area, plain sound", S(true, 0, 0, 0), false, -1},
        {"area past the list", S(true, 0, 0, 5), true, 1},
        {"preset number out of range", S(true, 0, 0, 4), false, -1},
        {"timer exactly 0", S(true, 3, 0.0f, 0), false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Source source;
        source.puppet = c.player.puppet;
        source.state = c.player.state;
        soundPlayer.Install(&source);
        int index = Play(shortName, false, c.environment);
        ASSERT_GE(index, 0);
        ALuint effect = Sound()->GetRecord(index).effect;
        if (c.preset >= 0) {
            EXPECT_EQ(effect, Sound()->GetPresetEffect(c.preset));
        } else {
            // Takes both -1 and -2, since a record given no preset reads 0 either way.
            EXPECT_EQ(effect, 0u);
        }
        soundSystem->StopSound(index);
        soundPlayer.Install(&m_noPlayer);
    }

    // With hardware reverb off the record keeps its send.
    ASSERT_TRUE(Cvar_Set("snd_hardwarereverb", "0"));
    Source underwater;
    underwater.puppet = true;
    underwater.state = S(true, 4, 0, 0).state;
    soundPlayer.Install(&underwater);
    int index = Play(shortName);
    // Movement state 4 gave preset 2 above, so the 0 here is the cvar's doing.
    EXPECT_EQ(Sound()->GetRecord(index).effect, 0u);
    ASSERT_TRUE(Cvar_Set("snd_hardwarereverb", "1"));
    soundPlayer.Install(&m_noPlayer);
}

// The listener matrix of a viewer at origin facing (sin yaw, cos yaw) level
// in the z-up world: rows 0-2 hold the right axis in column 0, up in column 1
// and backward in column 2; row 3 the position.
void ListenerMatrix(float yaw, const float origin[3], float m[16]) {
    // At a quarter turn right is (0, -1, 0) and back is (-1, 0, 0): the viewer faces +x and has -y
    // on the right hand.
    const float right[3] = {std::cos(yaw), -std::sin(yaw), 0.0f};
    const float up[3] = {0.0f, 0.0f, 1.0f};
    const float back[3] = {-std::sin(yaw), -std::cos(yaw), 0.0f};
    for (int row = 0; row < 3; row++) {
        m[row * 4 + 0] = right[row];
        m[row * 4 + 1] = up[row];
        m[row * 4 + 2] = back[row];
        m[row * 4 + 3] = 0.0f;
        m[12 + row] = origin[row];
    }
    m[15] = 1.0f;
}

TEST_F(SoundSystemTest, ListenerFollowsTheCameraMatrix) {
    // Facing +x (a quarter turn), at (100, -50, 25).
    const float origin[3] = {100.0f, -50.0f, 25.0f};
    float m[16];
    ListenerMatrix(1.5707964f, origin, m);
    // The game hands over the camera by writing this matrix; OpenAL learns of it at the next
    // Update.
    std::memcpy(soundSystem->m_listener, m, sizeof(m));
    soundSystem->Update();
    ALfloat orientation[6];
    alGetListenerfv(AL_ORIENTATION, orientation);
    const float at[3] = {1.0f, 0.0f, 0.0f};  // where the viewer looks
    const float up[3] = {0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; i++) {
        // OpenAL returns the looking direction first and up after it. The direction is the
        // matrix's backward axis negated. The comparison is not exact because the cosine of a
        // float quarter turn is not quite 0.
        EXPECT_NEAR(orientation[i], at[i], 1e-6f) << i;
        EXPECT_NEAR(orientation[3 + i], up[i], 1e-6f) << i;
    }
    ALfloat x, y, z;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, -50.0f);
    EXPECT_EQ(z, 25.0f);
}

// A sound on the viewer's left comes out of the left speaker, one on its
// right out of the right one, whichever way the viewer faces.
TEST_F(SoundSystemTest, SoundsPanToTheViewersSide) {
    // Mono matters: OpenAL places mono sounds in space, while stereo ones normally go to the
    // speakers as they are.
    const std::string loud = dir.Write("pan.wav", MakeWav(1, 16, RATE, RATE * 2 * 4));
    const float origin[3] = {300.0f, -200.0f, 40.0f};
    // Quarter turns alone could hide a swapped or mirrored axis, so two odd angles are among the
    // headings.
    const float yaws[] = {0.0f, 1.5707964f, -1.5707964f, 3.1415927f, 0.7f, -2.5f};
    for (float yaw : yaws) {
        for (float side : {-1.0f, 1.0f}) {  // -1 left, +1 right
            SCOPED_TRACE(std::to_string(yaw) + (side < 0 ? " left" : " right"));
            float m[16];
            ListenerMatrix(yaw, origin, m);
            std::memcpy(soundSystem->m_listener, m, sizeof(m));
            soundSystem->Update();
            // The viewer's position plus side * 100 along the right axis of ListenerMatrix. At a
            // quarter turn with side +1 that is (300, -300, 40).
            const float where[3] = {origin[0] + side * 100.0f * std::cos(yaw),
                                    origin[1] - side * 100.0f * std::sin(yaw), origin[2]};
            const int index = soundSystem->PlaySound(zavStr(loud.c_str()), where, 1.0f, false, true, false);
            ASSERT_GE(index, 0);
            std::vector<int16_t> pcm(static_cast<size_t>(RATE / 10) * 2);
            Sound()->RenderLoopback(RATE / 10, pcm.data());
            double energy[2] = {0.0, 0.0};
            for (size_t i = 0; i < pcm.size(); i++) {
                // Frames are interleaved, so even entries are left and odd ones right. Squaring
                // keeps the swings of the wave from cancelling out, and the sum is a double
                // because two full-scale squares already overflow 32 bits.
                energy[i % 2] += static_cast<double>(pcm[i]) * pcm[i];
            }
            soundSystem->StopSound(index);
            ASSERT_GT(energy[0] + energy[1], 0.0) << "the sound was heard";
            const double near = side < 0 ? energy[0] : energy[1];
            const double far = side < 0 ? energy[1] : energy[0];
            // Twice the energy is about 3 dB, a clear lean to one side that does not depend on the
            // exact panning curve.
            EXPECT_GT(near, 2.0 * far);
        }
    }
}

// What the command's help promises: the device, its extensions and the
// sources in use, each with what plays on it.
TEST_F(SoundSystemTest, PrintSoundInfoListsTheDeviceItsExtensionsAndTheSourcesInUse) {
    ASSERT_EQ(Play(shortName, true), 0);
    ASSERT_EQ(Play(shortName), 1);
    rec.recorder.prints.clear();
    Cmd_Execute("printsoundinfo");
    // A reference to the recorder's own list, so after each clear and command p shows the new
    // lines.
    const std::vector<std::string> &p = rec.recorder.prints;
    // Six fixed lines and one for each source in use. With both sounds stopped, the second run
    // below prints just the six.
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0], "------------- Sound Info -------------\n");
    // rfind with position 0 tests for a prefix; the device's name after it differs between
    // machines.
    EXPECT_EQ(p[1].rfind("Device: ", 0), 0u);
    // OpenAL Soft has these, as the library itself answers.
    ASSERT_TRUE(alcIsExtensionPresent(Sound()->GetDevice(), "ALC_EXT_EFX"));
    ASSERT_TRUE(alIsExtensionPresent("AL_EXT_FLOAT32"));
    EXPECT_EQ(p[2].rfind("Device extensions: ", 0), 0u) << p[2];
    EXPECT_NE(p[2].find("ALC_EXT_EFX"), std::string::npos) << p[2];
    EXPECT_EQ(p[3].rfind("Extensions: ", 0), 0u) << p[3];
    EXPECT_NE(p[3].find("AL_EXT_FLOAT32"), std::string::npos) << p[3];
    EXPECT_EQ(p[4], "Available Sources: 64\n");
    EXPECT_EQ(p[5], "Sources in use: 2\n");
    EXPECT_EQ(p[6], "  0: " + shortName + " (looping)\n");
    EXPECT_EQ(p[7], "  1: " + shortName + "\n");
    soundSystem->StopSound(0);
    soundSystem->StopSound(1);
    soundSystem->Update();
    rec.recorder.prints.clear();
    Cmd_Execute("printsoundinfo");
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[5], "Sources in use: 0\n");
    rec.recorder.prints.clear();
    Cmd_Execute("testmusic");
    Cmd_Execute("testmusic a b");
    ASSERT_EQ(rec.recorder.prints.size(), 2u);
    EXPECT_EQ(rec.recorder.prints[0], "testmusic <file>\n");
}

// Goes through the real Init rather than the loopback one, so it does not use the fixture, which
// brings up its own device.
TEST(SoundInit, StartsOnTheNullDeviceAndReportsIt) {
    // setenv returns 0 on success, also when it leaves a value already in the environment as it
    // was.
    ASSERT_EQ(s_nullDriver, 0);
    ScopedRecorder rec;
    soundSystem->Init();
    ASSERT_TRUE(Sound()->IsInitialized());
    ASSERT_GE(rec.recorder.prints.size(), 1u);
    EXPECT_EQ(rec.recorder.prints[0].rfind("Sound System Initialized (", 0), 0u);
    EXPECT_EQ(soundSystem->GetNumSources(), 64);
    soundSystem->Init();  // a second Init changes nothing
    EXPECT_EQ(soundSystem->GetNumSources(), 64);
    soundSystem->Shutdown();
    EXPECT_FALSE(Sound()->IsInitialized());
    EXPECT_EQ(rec.recorder.prints.back(), "Shutting down audio\n");
    EXPECT_EQ(soundSystem->GetNumSources(), 0);
}

}  // namespace
