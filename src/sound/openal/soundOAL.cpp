/*
 * Plays sound effects, music and movie audio through OpenAL, one source per record of a fixed
 * table. An effect takes the first free record, queues its cached wave and plays until Update
 * finds the source no longer playing and frees the record. Music and movie audio both use record
 * 0, fed by one background thread that is joined before another stream starts. The sound mutex
 * guards the records between the game's thread and that thread. Device, context, mutex and sources
 * must be set up, in that order, before anything plays, and Shutdown undoes them with the
 * streaming thread stopped first.
 */
#include "sound/openal/soundOAL.h"

#include <AL/alext.h>
#include <AL/efx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/str.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sound/soundConsole.h"
#include "sound/soundFile.h"

namespace {

// The single instance; the rest of the program reaches it through the soundSystem pointer below.
zavSoundOAL s_soundOAL;

// The record table outlives every Init/Shutdown pair.
zavSoundSource s_sourceTable[zavSound::MAX_SOURCES];

// Old Creative headers' AL_SOURCE_ABSOLUTE. OpenAL Soft refuses it with
// AL_INVALID_ENUM; the error is swallowed so it never shows up in a later check.
constexpr ALenum AL_SOURCE_ABSOLUTE_OLD = 0x201;

// The alGetError here also throws away any error left by earlier calls, so a caller that wants to
// check its own calls must do so before coming here.
void SetSourceAbsolute(ALuint source, bool absolute) {
    alSourcei(source, AL_SOURCE_ABSOLUTE_OLD, absolute ? 1 : 0);
    alGetError();
}

// EFX entry points, fetched by name at Init.
struct zavEfxProcs {
    LPALGENEFFECTS GenEffects;
    LPALDELETEEFFECTS DeleteEffects;
    LPALISEFFECT IsEffect;
    LPALEFFECTI Effecti;
    LPALEFFECTIV Effectiv;
    LPALEFFECTF Effectf;
    LPALEFFECTFV Effectfv;
    LPALGETEFFECTI GetEffecti;
    LPALGETEFFECTIV GetEffectiv;
    LPALGETEFFECTF GetEffectf;
    LPALGETEFFECTFV GetEffectfv;
    LPALGENFILTERS GenFilters;
    LPALDELETEFILTERS DeleteFilters;
    LPALISFILTER IsFilter;
    LPALFILTERI Filteri;
    LPALFILTERIV Filteriv;
    LPALFILTERF Filterf;
    LPALFILTERFV Filterfv;
    LPALGETFILTERI GetFilteri;
    LPALGETFILTERIV GetFilteriv;
    LPALGETFILTERF GetFilterf;
    LPALGETFILTERFV GetFilterfv;
    LPALGENAUXILIARYEFFECTSLOTS GenAuxiliaryEffectSlots;
    LPALDELETEAUXILIARYEFFECTSLOTS DeleteAuxiliaryEffectSlots;
    LPALISAUXILIARYEFFECTSLOT IsAuxiliaryEffectSlot;
    LPALAUXILIARYEFFECTSLOTI AuxiliaryEffectSloti;
    LPALAUXILIARYEFFECTSLOTIV AuxiliaryEffectSlotiv;
    LPALAUXILIARYEFFECTSLOTF AuxiliaryEffectSlotf;
    LPALAUXILIARYEFFECTSLOTFV AuxiliaryEffectSlotfv;
    LPALGETAUXILIARYEFFECTSLOTI GetAuxiliaryEffectSloti;
    LPALGETAUXILIARYEFFECTSLOTIV GetAuxiliaryEffectSlotiv;
    LPALGETAUXILIARYEFFECTSLOTF GetAuxiliaryEffectSlotf;
    LPALGETAUXILIARYEFFECTSLOTFV GetAuxiliaryEffectSlotfv;
    LPALSOURCE3I Source3i;
};
// The pointers are null until LoadEfx fills them. Code outside LoadEfx calls through them only
// after testing m_bEfxSupported, or from a path that tested it.
zavEfxProcs efx;

// T is deduced from the member passed in, so the untyped address is cast to exactly that member's
// function type. A name the driver does not know leaves the pointer null.
template <typename T>
void GetProc(T &proc, const char *name) {
    proc = reinterpret_cast<T>(alGetProcAddress(name));
}

// The six reverb presets: twelve floats, then DECAY_HFLIMIT.
struct zavReverbPreset {
    // The field order is the column order of the table below, which is filled by position: moving
    // a field here without moving its column would silently give a reverb the wrong values.
    float density, diffusion, gain, gainHF, decayTime, decayHFRatio, reflectionsGain, reflectionsDelay, lateReverbGain,
        lateReverbDelay, airAbsorptionGainHF, roomRolloffFactor;
    int decayHFLimit;
};
// ChooseReverb picks rows by number: 2 for movement state 4, 5 while the effect timer runs, 1 as
// the fallback for environment sounds. An area's environment can name any row, so reordering the
// rows changes which reverb is heard.
const zavReverbPreset reverbPresets[zavSoundOAL::NUM_PRESETS] = {
    {1.0f, 1.0f, 0.5f, 1.0f, 3.25f, 1.3f, 0.5f, 0.015f, 0.7063f, 0.022f, 0.9943f, 0.0f, 0},
    {1.0f, 0.3f, 0.3162f, 0.0224f, 1.49f, 0.54f, 0.0525f, 0.162f, 0.7682f, 0.088f, 0.9943f, 0.0f, 1},
    {0.3645f, 1.0f, 0.3162f, 0.01f, 1.49f, 0.1f, 0.5963f, 0.007f, 7.0795f, 0.011f, 0.9943f, 0.0f, 1},
    {1.0f, 0.79f, 0.3162f, 0.3548f, 4.18f, 0.21f, 0.3868f, 0.03f, 1.6788f, 0.022f, 0.9943f, 0.0f, 0},
    {0.4287f, 0.87f, 0.3162f, 0.631f, 7.11f, 0.38f, 0.1778f, 0.1f, 0.631f, 0.047f, 0.9943f, 0.0f, 1},
    {0.0625f, 0.5f, 0.3162f, 0.8404f, 7.56f, 0.91f, 0.4864f, 0.02f, 2.4378f, 0.03f, 0.9943f, 0.0f, 0},
};

// Streaming threads now inside their thread function, and the most there have been at once. A peak
// above 1 would mean that two streams had overlapped.
std::atomic<int> s_liveStreamThreads{0};
std::atomic<int> s_maxStreamThreads{0};

void StreamThreadStarted() {
    int now = ++s_liveStreamThreads;
    int seen = s_maxStreamThreads.load();
    // Raises the peak without a lock. When another thread changes it first, the failed exchange
    // reloads seen and the test runs again: with now 2 and seen 1 the loop tries to store 2, and
    // if it finds 2 already there it stops.
    while (now > seen && !s_maxStreamThreads.compare_exchange_weak(seen, now)) {
    }
}

// Unqueues the buffers source has played into played (room for max) and
// returns its state. The state is read before the count: a source stops on its
// own but never starts, so read after, a source that ran dry since the count
// would look stopped with buffers still to play, and alSourcePlay would play
// heard buffers again. A stopped source counts every queued buffer as played,
// even ones queued after it stopped, so once emptied it is rewound (and
// reported AL_INITIAL): buffers queued from then on wait for alSourcePlay.
ALint UnqueuePlayed(ALuint source, ALuint *played, ALint max, ALint *count) {
    ALint state = 0;
    ALint processed = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // skip
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    *count = processed < max ? processed : max;
    if (*count > 0) {
        alSourceUnqueueBuffers(source, *count, played);
    }
    // Rewinding leaves the queue alone but puts the source back to its initial state, in which no
    // buffer counts as processed. The callers test for anything other than AL_PLAYING, so
    // AL_INITIAL tells them to start the source themselves.
    if (state == AL_STOPPED) {
        alSourceRewind(source);
        return AL_INITIAL;
    }
    return state;
}

// Holds the sound mutex for a scope (recursive, so nesting is fine).
class zavSoundLock {
public:
    // A null mutex means no locking at all. StopRecord and ReleaseRecord rely on this: they pass a
    // record's streamLock, which is null for ordinary sounds.
    explicit zavSoundLock(void *mutex) : m_mutex(mutex) {
        if (m_mutex) {
            threadSys->LockMutex(m_mutex, false);
        }
    }
    ~zavSoundLock() {
        if (m_mutex) {
            threadSys->UnlockMutex(m_mutex);
        }
    }
    zavSoundLock(const zavSoundLock &) = delete;
    zavSoundLock &operator=(const zavSoundLock &) = delete;

private:
    void *m_mutex;
};

}  // namespace

zavSound *soundSystem = &s_soundOAL;

zavSlot<zavSoundPlayerSource> soundPlayer("sound.player");

// ---------------------------------------------------------------------------
// Start-up and shutdown

zavSoundOAL::zavSoundOAL() : m_sources(s_sourceTable) {}

zavSoundOAL::~zavSoundOAL() = default;

int zavSoundOAL::LiveStreamThreads() { return s_liveStreamThreads.load(); }
int zavSoundOAL::MaxStreamThreads() { return s_maxStreamThreads.load(); }

// Returns the text of a failure, or null. Null does not prove that sound works: with no sources to
// be had InitContext only warns and returns null too, leaving m_bInitialized false so that the
// play calls do nothing.
const char *zavSoundOAL::Start() {
    if (m_bInitialized) {
        return nullptr;
    }
    ALCdevice *device = alcOpenDevice(nullptr);
    if (!device) {
        return "zavSoundOAL::Init: Failed to create OpenAL device";
    }
    m_bLoopback = false;
    return InitContext(device, nullptr);
}

void zavSoundOAL::InitLoopback(int frequency) {
    if (m_bInitialized) {
        return;
    }
    // The loopback functions are an extension, so they are looked up by name; there is no device
    // yet, hence the null device argument.
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice *device = openLoopback ? openLoopback(nullptr) : nullptr;
    if (!device) {
        sys->Error("zavSoundOAL::Init: Failed to create OpenAL device");
    }
    // A zero-terminated list of key and value pairs. Stereo with 16-bit samples is what
    // RenderLoopback counts on: two int16_t per frame.
    const ALCint attributes[] = {
        ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, frequency, 0};
    m_bLoopback = true;
    if (const char *failure = InitContext(device, attributes)) {
        sys->Error("%s", failure);
    }
}

// Mixes the given number of frames on demand, since a loopback device has no output of its own to
// drive it. A non-null out must have room for 2 * frames samples.
void zavSoundOAL::RenderLoopback(int frames, int16_t *out) {
    if (!m_bLoopback || !m_device || frames <= 0) {
        return;
    }
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!render) {
        return;
    }
    if (out) {
        render(m_device, out, frames);
        return;
    }
    // Without a target the sound is still mixed, so that sources advance and finish, and the
    // result is dropped. It goes through a small stack buffer in pieces: 2500 frames are rendered
    // as 1024, 1024 and 452.
    int16_t scratch[2 * 1024];
    while (frames > 0) {
        int n = frames < 1024 ? frames : 1024;
        render(m_device, scratch, n);
        frames -= n;
    }
}

const char *zavSoundOAL::InitContext(ALCdevice *device, const ALCint *attributes) {
    m_device = device;
    m_context = alcCreateContext(device, attributes);
    if (!m_context) {
        return "zavSoundOAL::Init: Failed to create OpenAL context";
    }
    // The al calls act on the current context, so this must succeed before any source, listener or
    // effect is touched.
    if (!alcMakeContextCurrent(m_context)) {
        return "zavSoundOAL::Init: Failed to set current context";
    }

    m_bEfxSupported = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
    m_maxAuxSends = 0;

    m_mutex = threadSys->AllocMutex();
    if (!m_mutex) {
        return "zavSoundOAL::Init: Failed to create thread mutex";
    }

    // The number of sources is found by asking until OpenAL refuses one. The usable records are
    // therefore exactly 0 to m_numSources - 1, without gaps, and the loops over records stop at
    // that count, not at MAX_SOURCES.
    m_numSources = 0;
    for (int i = 0; i < MAX_SOURCES; i++) {
        if (!SetupRecord(m_sources[i])) {
            break;
        }
        m_numSources++;
    }
    if (m_numSources < 1) {
        sys->Warning("No sources available for sound system\n");
        // Nothing will play: give the device back rather than keep it open.
        threadSys->FreeMutex(m_mutex);
        m_mutex = nullptr;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
        return nullptr;
    }

    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    m_bInitialized = true;
    sys->Printf("Sound System Initialized (%s)\n", alcGetString(device, ALC_DEVICE_SPECIFIER));

    // EFX comes last because it is optional: whatever goes wrong in LoadEfx costs only the reverb,
    // and sound is already marked as initialized.
    if (m_bEfxSupported) {
        LoadEfx();
    }
    return nullptr;
}

void zavSoundOAL::LoadEfx() {
    ALCint major = 0;
    ALCint minor = 0;
    alcGetIntegerv(m_device, ALC_MAX_AUXILIARY_SENDS, 1, &m_maxAuxSends);
    alcGetIntegerv(m_device, ALC_EFX_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(m_device, ALC_EFX_MINOR_VERSION, 1, &minor);

    GetProc(efx.GenEffects, "alGenEffects");
    GetProc(efx.DeleteEffects, "alDeleteEffects");
    GetProc(efx.IsEffect, "alIsEffect");
    GetProc(efx.Effecti, "alEffecti");
    GetProc(efx.Effectiv, "alEffectiv");
    GetProc(efx.Effectf, "alEffectf");
    GetProc(efx.Effectfv, "alEffectfv");
    GetProc(efx.GetEffecti, "alGetEffecti");
    GetProc(efx.GetEffectiv, "alGetEffectiv");
    GetProc(efx.GetEffectf, "alGetEffectf");
    GetProc(efx.GetEffectfv, "alGetEffectfv");
    GetProc(efx.GenFilters, "alGenFilters");
    GetProc(efx.DeleteFilters, "alDeleteFilters");
    GetProc(efx.IsFilter, "alIsFilter");
    GetProc(efx.Filteri, "alFilteri");
    GetProc(efx.Filteriv, "alFilteriv");
    GetProc(efx.Filterf, "alFilterf");
    GetProc(efx.Filterfv, "alFilterfv");
    GetProc(efx.GetFilteri, "alGetFilteri");
    GetProc(efx.GetFilteriv, "alGetFilteriv");
    GetProc(efx.GetFilterf, "alGetFilterf");
    GetProc(efx.GetFilterfv, "alGetFilterfv");
    GetProc(efx.GenAuxiliaryEffectSlots, "alGenAuxiliaryEffectSlots");
    GetProc(efx.DeleteAuxiliaryEffectSlots, "alDeleteAuxiliaryEffectSlots");
    GetProc(efx.IsAuxiliaryEffectSlot, "alIsAuxiliaryEffectSlot");
    GetProc(efx.AuxiliaryEffectSloti, "alAuxiliaryEffectSloti");
    GetProc(efx.AuxiliaryEffectSlotiv, "alAuxiliaryEffectSlotiv");
    GetProc(efx.AuxiliaryEffectSlotf, "alAuxiliaryEffectSlotf");
    GetProc(efx.AuxiliaryEffectSlotfv, "alAuxiliaryEffectSlotfv");
    GetProc(efx.GetAuxiliaryEffectSloti, "alGetAuxiliaryEffectSloti");
    GetProc(efx.GetAuxiliaryEffectSlotiv, "alGetAuxiliaryEffectSlotiv");
    GetProc(efx.GetAuxiliaryEffectSlotf, "alGetAuxiliaryEffectSlotf");
    GetProc(efx.GetAuxiliaryEffectSlotfv, "alGetAuxiliaryEffectSlotfv");
    GetProc(efx.Source3i, "alSource3i");

    // A driver that names the extension but lacks what we call has no EFX.
    if (!efx.GenEffects || !efx.DeleteEffects || !efx.IsEffect || !efx.Effecti || !efx.Effectf ||
        !efx.GenAuxiliaryEffectSlots || !efx.DeleteAuxiliaryEffectSlots || !efx.IsAuxiliaryEffectSlot ||
        !efx.AuxiliaryEffectSloti || !efx.Source3i) {
        m_bEfxSupported = false;
        return;
    }

    sys->Printf("EFX is supported (%i max auxilary effects)\n", m_maxAuxSends);
    sys->Printf("EFX version: %i.%i\n", major, minor);

    // A preset that could not be made is stored as 0, which Shutdown skips when it deletes the
    // effects.
    for (int i = 0; i < NUM_PRESETS; i++) {
        m_effects[i] = CreatePreset(i);
    }
    // Clears any older error first, so that the check after the call judges the slot alone. One
    // slot serves all sources.
    alGetError();
    efx.GenAuxiliaryEffectSlots(1, &m_auxSlot);
    if (alGetError() != AL_NO_ERROR) {
        m_auxSlot = 0;
    }
}

// Builds an EFX effect object from one table row and returns its id, or 0 when the driver refuses
// any part of it. The preset must be in the range 0 to NUM_PRESETS - 1, as it indexes the table
// unchecked.
ALuint zavSoundOAL::CreatePreset(int preset) {
    const zavReverbPreset &p = reverbPresets[preset];
    alGetError();
    ALuint effect = 0;
    efx.GenEffects(1, &effect);
    if (alGetError() != AL_NO_ERROR) {
        return 0;
    }
    // The type has to be set first: it decides which parameters the effect accepts, and setting it
    // resets them to their defaults.
    efx.Effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    efx.Effectf(effect, AL_REVERB_DENSITY, p.density);
    efx.Effectf(effect, AL_REVERB_DIFFUSION, p.diffusion);
    efx.Effectf(effect, AL_REVERB_GAIN, p.gain);
    efx.Effectf(effect, AL_REVERB_GAINHF, p.gainHF);
    efx.Effectf(effect, AL_REVERB_DECAY_TIME, p.decayTime);
    efx.Effectf(effect, AL_REVERB_DECAY_HFRATIO, p.decayHFRatio);
    efx.Effectf(effect, AL_REVERB_REFLECTIONS_GAIN, p.reflectionsGain);
    efx.Effectf(effect, AL_REVERB_REFLECTIONS_DELAY, p.reflectionsDelay);
    efx.Effectf(effect, AL_REVERB_LATE_REVERB_GAIN, p.lateReverbGain);
    efx.Effectf(effect, AL_REVERB_LATE_REVERB_DELAY, p.lateReverbDelay);
    efx.Effectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, p.airAbsorptionGainHF);
    efx.Effectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.roomRolloffFactor);
    efx.Effecti(effect, AL_REVERB_DECAY_HFLIMIT, p.decayHFLimit);
    // OpenAL keeps an error until it is read, so this one check covers all the parameter calls
    // above. A partly set effect is deleted, not used.
    if (alGetError() != AL_NO_ERROR) {
        if (efx.IsEffect(effect)) {
            efx.DeleteEffects(1, &effect);
        }
        return 0;
    }
    return effect;
}

// Makes the OpenAL source for one record and gives it its lasting settings. False means that no
// further source could be had, which ends the loop in InitContext.
bool zavSoundOAL::SetupRecord(zavSoundSource &rec) {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        return false;
    }
    // The table outlives a shutdown, so the record is wiped to its defaults before it gets the new
    // source; otherwise state from an earlier run could show through.
    rec = zavSoundSource();
    rec.source = source;
    alSourcei(source, AL_LOOPING, 0);
    SetSourceAbsolute(source, true);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcef(source, AL_MIN_GAIN, 0.0f);
    alSourcef(source, AL_PITCH, 1.0f);
    // Under OpenAL's default distance model these give full gain up to 400 units, then 400 / (400
    // + 2 * (d - 400)): one third at 800 and 0.2 at 1200. Beyond 4000 the gain falls no further,
    // staying at about 0.05.
    alSourcef(source, AL_MAX_DISTANCE, 4000.0f);
    alSourcef(source, AL_REFERENCE_DISTANCE, 400.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 2.0f);
    return true;
}

void zavSoundOAL::Shutdown() {
    if (!m_bInitialized) {
        return;
    }
    sys->Printf("Shutting down audio\n");
    m_missingMusic.Clear();
    // Joins the streaming thread, so nothing else touches the mutex after this.
    StopMusic();
    // By now StopMusic has released a streaming record, which clears its streamLock, a copy of
    // this handle. StopRecord and ReleaseRecord below therefore find a null lock and do not touch
    // the freed mutex.
    threadSys->FreeMutex(m_mutex);
    m_mutex = nullptr;

    if (m_bEfxSupported) {
        for (ALuint &effect : m_effects) {
            if (effect != 0) {
                efx.DeleteEffects(1, &effect);
                effect = 0;
            }
        }
        if (m_auxSlot != 0 && efx.IsAuxiliaryEffectSlot(m_auxSlot)) {
            efx.DeleteAuxiliaryEffectSlots(1, &m_auxSlot);
        }
        m_auxSlot = 0;
    }

    for (int i = 0; i < m_numSources; i++) {
        zavSoundSource &rec = m_sources[i];
        if (rec.started || rec.inUse) {
            StopRecord(rec);
            ReleaseRecord(rec);
        }
        // OpenAL will not delete a buffer that a source still holds, so every source lets go of
        // its buffers and is deleted before the cached waves free theirs.
        alSourcei(rec.source, AL_BUFFER, 0);
        alDeleteSources(1, &rec.source);
        rec.source = 0;
    }
    m_numSources = 0;

    // The buffers belong to the context, so they are freed while it is still current; the cache
    // entries can go only after that, as they hold the buffer ids.
    m_waves.ForEach([](zavHashList<zavWavFile>::hashKey_t &node) { node.data.FreeBuffer(); });
    m_waves.DeleteAll();

    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
    m_bLoopback = false;
    zavPurge(&g_heapSound);
    m_bInitialized = false;
}

// ---------------------------------------------------------------------------
// Records

int zavSoundOAL::TakeRecord() {
    // Claims the lowest free record; when none is free the result is -1 and no playing sound is
    // cut off for the new one. The caller holds the sound lock, so Update cannot free the record
    // before its source has started. Record 0 is handed out like any other while no stream holds
    // it.
    for (int i = 0; i < m_numSources; i++) {
        zavSoundSource &rec = m_sources[i];
        if (rec.inUse) {
            continue;
        }
        rec.inUse = true;
        rec.started = false;
        rec.gain = 1.0f;
        rec.pitch = 1.0f;
        rec.effect = 0;
        // Serial 0 marks a record that is free or streaming, so when the counter wraps round to 0
        // it moves on to 1. A caller that keeps the serial with the index can tell later whether
        // the record has gone to another sound.
        if (++m_playSerial == 0) {
            m_playSerial = 1;
        }
        rec.serial = m_playSerial;
        return i;
    }
    return -1;
}

// Silences the source, puts its settings back to neutral and empties its queue. The wave, stream
// and streamLock stay in the record for ReleaseRecord, which is to be called second: until the
// queue is empty the source still holds their buffers.
void zavSoundOAL::StopRecord(zavSoundSource &rec) {
    alSourcef(rec.source, AL_GAIN, 1.0f);
    // Looping has to be off before the queue is emptied, because OpenAL does not count the buffers
    // of a looping source as processed and would refuse to unqueue them.
    alSourcei(rec.source, AL_LOOPING, 0);
    alSourcef(rec.source, AL_PITCH, 1.0f);
    alSource3f(rec.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourceStop(rec.source);
    rec.inUse = false;
    rec.started = false;
    rec.relative = false;
    rec.effect = 0;
    rec.serial = 0;

    // A stopped source has played all it holds: every queued buffer unqueues.
    zavSoundLock lock(rec.streamLock);
    ALint queued = 0;
    alGetSourcei(rec.source, AL_BUFFERS_QUEUED, &queued);
    while (queued-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(rec.source, 1, &buffer);
    }
    alGetError();
}

// Drops what the record refers to. The wave belongs to the cache and is only forgotten, while the
// stream belongs to the record and is deleted here, so no other pointer to it may be used
// afterwards.
void zavSoundOAL::ReleaseRecord(zavSoundSource &rec) {
    rec.inUse = false;
    rec.started = false;
    rec.wave = nullptr;
    rec.gain = 1.0f;
    rec.pitch = 1.0f;
    rec.serial = 0;
    // The lock object keeps its own copy of the handle, so the mutex is still released at the end
    // of the scope although rec.streamLock has been cleared by then.
    void *lockHandle = rec.streamLock;
    zavSoundLock lock(lockHandle);
    if (rec.stream) {
        rec.stream->Close();
        delete rec.stream;
        rec.stream = nullptr;
    }
    rec.streamLock = nullptr;
}

zavWavFile *zavSoundOAL::FindWave(const char *name) { return m_waves.Find(name); }

int zavSoundOAL::PlaySound(const zavStr &name, const float *position, float volume, bool relative, bool loop,
                           bool environment) {
    return PlaySoundName(name.c_str(), position, volume, relative, loop, environment);
}

// Plays a sound by name, loading it into the cache on first use, and returns the record index, or
// -1 when nothing plays. The lock is held for the whole call, file load included, so a first play
// can hold up the streaming thread.
int zavSoundOAL::PlaySoundName(const char *name, const float *position, float volume, bool relative, bool loop,
                               bool environment) {
    if (!m_bInitialized || !name) {
        return -1;
    }
    zavSoundLock lock(m_mutex);
    int index = TakeRecord();
    if (index < 0) {
        return -1;
    }
    zavSoundSource &rec = m_sources[index];

    zavWavFile *wave = FindWave(name);
    if (!wave) {
        size_t size = 0;
        uint8_t *data = zavSoundLoadFile(name, &size);
        if (!data) {
            // The record stays taken until Update sees its silent source.
            return -1;
        }
        wave = m_waves.Add(name);
        wave->Allocate(data, size, name);
    }
    // A file that failed its checks stays cached, silent, so it is not
    // reloaded (and warned about) on every play.
    if (wave->m_buffer == 0) {
        // As with a failed load above, the record claimed by TakeRecord is not given back here;
        // the next Update finds its source not playing and frees it.
        return -1;
    }

    rec.wave = wave;
    // The master volume is multiplied in at the moment of the call. A later change of it reaches
    // this sound only through SetSourceVolume, which forms the same product again.
    rec.gain = SndVolume() * volume;
    rec.loop = loop;
    rec.relative = relative;
    rec.pitch = 1.0f;
    // Without a position the sound sits at the origin, which for a relative sound is the listener
    // itself.
    if (position) {
        rec.position[0] = position[0];
        rec.position[1] = position[1];
        rec.position[2] = position[2];
    } else {
        rec.position[0] = rec.position[1] = rec.position[2] = 0.0f;
    }

    ChooseReverb(rec, environment);

    // The wave is queued, not attached as a static buffer, so StopRecord can empty effects and
    // streams in the same way. With a single buffer in the queue, AL_LOOPING repeats just that
    // sound.
    alSourceQueueBuffers(rec.source, 1, &wave->m_buffer);
    SetSourceAbsolute(rec.source, !relative);
    alSourcei(rec.source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    alSourcei(rec.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcefv(rec.source, AL_POSITION, rec.position);
    alSourcef(rec.source, AL_GAIN, rec.gain);
    alSourcePlay(rec.source);
    rec.started = true;
    return index;
}

// Picks the reverb for a sound about to start, from the player's state at that moment. Movement
// state 4 comes before the effect timer, which comes before the area's environment, and the
// caller's environment flag counts only when none of these gave a preset.
void zavSoundOAL::ChooseReverb(zavSoundSource &rec, bool environment) {
    zavSoundPlayerState player;
    if (!(SndHardwareReverb() > 0) || !m_bEfxSupported || !soundPlayer->GetPlayerState(player)) {
        return;
    }
    int preset = -1;
    if (player.movementState == 4) {
        preset = 2;
    } else if (player.effectTimer > 0.0f) {
        preset = 5;
    } else {
        // Environments count from 1, and 0 means none. With areaEnvironment 3 the entry at index 2
        // is read: a 4 there selects preset 4, while a 9 is ignored, leaving preset 1 if the
        // environment flag is set and no reverb if not.
        int env = player.areaEnvironment;
        if (env >= 1 && env <= player.numEnvironments && player.environmentReverbs) {
            int number = player.environmentReverbs[env - 1];
            // Preset numbers come from definition files: only 0-5 name one.
            if (number >= 0 && number < NUM_PRESETS) {
                preset = number;
            }
        }
        if (preset < 0 && environment) {
            preset = 1;
        }
    }
    // The detach is needed even though rec.effect is already 0: StopRecord clears that field but
    // not the source's send, so the source may still feed the slot from an earlier sound.
    if (preset < 0) {
        DetachEffect(rec);
    } else {
        AttachEffect(rec, m_effects[preset]);
    }
}

// Loads the effect into the shared slot and routes the source to it. As there is one slot, a new
// preset is also heard on the other sources still sending to it.
void zavSoundOAL::AttachEffect(zavSoundSource &rec, ALuint effect) {
    // TakeRecord has set rec.effect to 0, so for a sound just starting this holds only when the
    // preset itself is 0, one that could not be created.
    if (rec.effect == effect) {
        return;
    }
    efx.AuxiliaryEffectSloti(m_auxSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
    efx.Source3i(rec.source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_auxSlot), 0, AL_FILTER_NULL);
    rec.effect = effect;
}

void zavSoundOAL::DetachEffect(zavSoundSource &rec) {
    if (m_bEfxSupported) {
        efx.Source3i(rec.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    }
    rec.effect = 0;
}

void zavSoundOAL::Update() {
    if (!m_bInitialized) {
        return;
    }
    const float *m = m_listener;
    // at = minus the backward axis (column 2), up = column 1, position = row 3.
    const float orientation[6] = {-m[0 * 4 + 2], -m[1 * 4 + 2], -m[2 * 4 + 2],
                                  m[0 * 4 + 1],  m[1 * 4 + 1],  m[2 * 4 + 1]};
    // For an identity matrix this gives at (0, 0, -1) and up (0, 1, 0), which is OpenAL's own
    // default orientation.
    alListenerfv(AL_ORIENTATION, orientation);
    alListener3f(AL_POSITION, m[3 * 4 + 0], m[3 * 4 + 1], m[3 * 4 + 2]);

    zavSoundLock lock(m_mutex);
    ReportStreamDamage();
    for (int i = 0; i < m_numSources; i++) {
        zavSoundSource &rec = m_sources[i];
        if (!rec.inUse) {
            continue;
        }
        // A source fed by a streaming thread is that thread's to stop; its
        // queue may be empty for a moment between chunks.
        if (rec.streamLock) {
            // Serial 0 keeps SetSourceVolume off a stream, so the music volume is applied here on
            // each update and a changed setting is heard at once.
            rec.gain = SndMusicVolume();
            alSourcef(rec.source, AL_GAIN, rec.gain);
            continue;
        }
        ALint state = 0;
        alGetSourcei(rec.source, AL_SOURCE_STATE, &state);
        // Any state but playing frees the record. That covers sounds that have ended and also
        // records claimed by a play call that failed, whose source never started.
        if (state != AL_PLAYING) {
            StopRecord(rec);
            ReleaseRecord(rec);
        }
    }
}

void zavSoundOAL::StopSound(int index) {
    if (!ValidIndex(index)) {
        return;
    }
    zavSoundLock lock(m_mutex);
    zavSoundSource &rec = m_sources[index];
    // A streaming record is left alone, because its thread still uses the source; StopMusic and
    // StopMovieAudio are the way to end it. The flag lets the call through once the thread has
    // been told to stop.
    if ((!rec.stream && !rec.streamLock) || m_bStreamStop) {
        StopRecord(rec);
        ReleaseRecord(rec);
    }
}

bool zavSoundOAL::SoundPlaying(int index) {
    if (!ValidIndex(index)) {
        return false;
    }
    zavSoundLock lock(m_mutex);
    ALint state = 0;
    alGetSourcei(m_sources[index].source, AL_SOURCE_STATE, &state);
    // The started flag stays set until the record is released, so a sound that has just ended
    // still counts as playing until the next Update, and a stream does not seem to stop when its
    // source runs dry between chunks.
    return state == AL_PLAYING || m_sources[index].started;
}

bool zavSoundOAL::SoundLooping(int index) {
    if (!ValidIndex(index)) {
        return false;
    }
    zavSoundLock lock(m_mutex);
    return m_sources[index].loop;
}

int zavSoundOAL::GetNumSources() { return m_numSources; }

// Returns 0 for an invalid index, a free record and a stream. Comparing it with the serial read
// after the play call shows whether the index still means the same sound.
uint32_t zavSoundOAL::GetSourceSerial(int index) {
    if (!ValidIndex(index)) {
        return 0;
    }
    zavSoundLock lock(m_mutex);
    return m_sources[index].serial;
}

void zavSoundOAL::SetSourceVolume(int index, float volume) {
    if (!ValidIndex(index)) {
        return;
    }
    zavSoundLock lock(m_mutex);
    zavSoundSource &rec = m_sources[index];
    float gain = SndVolume() * volume;
    // Serial 0 is a free record or a stream, whose gain is not the caller's to set. An unchanged
    // gain is skipped to save the OpenAL call.
    if (rec.serial == 0 || gain == rec.gain) {
        return;
    }
    // A gain at 0.001 or below is never lowered further.
    if (rec.gain > 0.001f || gain >= rec.gain) {
        rec.gain = gain;
        alSourcef(rec.source, AL_GAIN, gain);
    }
}

float zavSoundOAL::GetSourceVolume(int index) {
    if (!ValidIndex(index)) {
        return 0.0f;
    }
    zavSoundLock lock(m_mutex);
    return m_sources[index].gain;
}

void zavSoundOAL::SetSourcePitch(int index, float pitch) {
    if (!ValidIndex(index)) {
        return;
    }
    zavSoundLock lock(m_mutex);
    // Without this test a stale index could change the pitch of a free source or of the music.
    if (m_sources[index].serial != 0) {
        alSourcef(m_sources[index].source, AL_PITCH, pitch);
    }
}

void zavSoundOAL::SetSourcePosition(int index, const float *xyz) {
    if (!ValidIndex(index) || !xyz) {
        return;
    }
    zavSoundLock lock(m_mutex);
    zavSoundSource &rec = m_sources[index];
    if (rec.serial != 0) {
        rec.position[0] = xyz[0];
        rec.position[1] = xyz[1];
        rec.position[2] = xyz[2];
        alSourcefv(rec.source, AL_POSITION, rec.position);
    }
}

// A null position changes the volume only, since SetSourcePosition ignores it. The two calls lock
// separately, so they are not one atomic step.
void zavSoundOAL::UpdateSource(int index, float volume, const float *position) {
    SetSourceVolume(index, volume);
    SetSourcePosition(index, position);
}

// ---------------------------------------------------------------------------
// Console

void zavSoundOAL::PrintSoundInfo() {
    sys->CPrintf(0xffffff00, "------------- Sound Info -------------\n");
    // Without a device or context there is nothing to query, so empty strings are printed; the
    // command can thus be used before start-up and after shutdown.
    sys->CPrintf(0xff00ff00, "Device: %s\n", m_device ? alcGetString(m_device, ALC_DEVICE_SPECIFIER) : "");
    const ALCchar *deviceExtensions = m_device ? alcGetString(m_device, ALC_EXTENSIONS) : nullptr;
    const ALchar *extensions = m_context ? alGetString(AL_EXTENSIONS) : nullptr;
    sys->CPrintf(0xff00ff00, "Device extensions: %s\n", deviceExtensions ? deviceExtensions : "");
    sys->CPrintf(0xff00ff00, "Extensions: %s\n", extensions ? extensions : "");
    sys->CPrintf(0xff00ff00, "Available Sources: %i\n", m_numSources);
    zavSoundLock lock(m_mutex);
    int inUse = 0;
    for (int i = 0; i < m_numSources; i++) {
        inUse += m_sources[i].inUse ? 1 : 0;
    }
    sys->CPrintf(0xff00ff00, "Sources in use: %i\n", inUse);
    for (int i = 0; i < m_numSources; i++) {
        const zavSoundSource &rec = m_sources[i];
        if (!rec.inUse) {
            continue;
        }
        // Movie audio has neither a wave nor a stream object, only a streamLock, so it falls
        // through to the last text.
        const char *what = rec.wave ? rec.wave->GetName() : rec.stream ? rec.stream->GetName() : "a stream";
        sys->CPrintf(0xff00ff00, "  %i: %s%s\n", i, what, rec.loop ? " (looping)" : "");
    }
}

// ---------------------------------------------------------------------------
// Music and movie-audio streaming (record 0, one thread at a time)

void zavSoundOAL::Lock() {
    // Does nothing without a mutex. Each Lock needs its own Unlock on every way out; the streaming
    // code uses this pair where the lock has to be let go in the middle of a function.
    if (m_mutex) {
        threadSys->LockMutex(m_mutex, false);
    }
}

void zavSoundOAL::Unlock() {
    if (m_mutex) {
        threadSys->UnlockMutex(m_mutex);
    }
}

// The streaming thread prints nothing: what it met is told here, on the
// game's thread, under the sound lock.
void zavSoundOAL::ReportStreamDamage() {
    // The name is written under the lock by the music thread or by StopStream, and clearing it
    // makes each report print once.
    if (!m_streamDamaged.empty()) {
        sys->Warning("zavSoundOAL: music %s is damaged; it plays only up to the damage\n", m_streamDamaged.c_str());
        m_streamDamaged.clear();
    }
}

void zavSoundOAL::SetupStreamRecord(zavSoundSource &rec, bool loop) {
    rec.inUse = true;
    rec.started = true;
    // A non-null streamLock is what marks the record as a stream, for movie audio too, where
    // rec.stream stays null. Update, StopSound and StopStream all go by it.
    rec.streamLock = m_mutex;
    rec.gain = SndMusicVolume();
    rec.loop = loop;
    rec.relative = true;
    rec.pitch = 1.0f;
    rec.position[0] = rec.position[1] = rec.position[2] = 0.0f;
    // Serial 0 keeps the per-source setters off the stream.
    rec.serial = 0;
    rec.effect = 0;
    rec.wave = nullptr;

    alSourcei(rec.source, AL_SOURCE_RELATIVE, AL_TRUE);
    SetSourceAbsolute(rec.source, false);
    // The source itself must not loop even when the music does, as a looping source never gives
    // its played buffers back. MusicLoop repeats the music by passing its loop flag to ReadChunk.
    alSourcei(rec.source, AL_LOOPING, AL_FALSE);
    alSource3f(rec.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(rec.source, AL_GAIN, rec.gain);
}

// Ends whichever stream runs: the thread is told to stop and waited for before
// its record is released, and only buffers the movie stream made are deleted.
void zavSoundOAL::StopStream() {
    // The handle stays set after a thread has ended by itself, so such a thread is still joined
    // here, at the next stop or start.
    if (!m_streamThread) {
        return;
    }
    Lock();
    // Both thread loops look at this flag under the lock before they touch the source again, so
    // nothing is queued on it after StopRecord has emptied it.
    m_bStreamStop = true;
    m_streamRecord = nullptr;
    for (int i = 0; i < m_numSources; i++) {
        zavSoundSource &rec = m_sources[i];
        if (rec.stream || rec.streamLock) {
            StopRecord(rec);
        }
    }
    Unlock();

    // The lock must be free during the wait: the thread needs it to see the stop flag, and holding
    // it here would leave each side waiting for the other.
    threadSys->WaitThread(m_streamThread, nullptr);
    m_streamThread = nullptr;

    Lock();
    for (int i = 0; i < m_numSources; i++) {
        zavSoundSource &rec = m_sources[i];
        // The damage mark and the name are read before ReleaseRecord deletes the stream that holds
        // them. This catches damage met after the thread's last look.
        if (rec.stream && rec.stream->TakeDamage()) {
            m_streamDamaged = rec.stream->GetName();
        }
        if (rec.stream || rec.streamLock) {
            ReleaseRecord(rec);
        }
    }
    ReportStreamDamage();
    Unlock();

    // The four buffers are made together or zeroed together, so the first stands for all. They can
    // be deleted only now, with the thread gone and the source's queue emptied.
    if (m_movieBuffers[0] != 0) {
        alDeleteBuffers(4, m_movieBuffers);
        for (int i = 0; i < 4; i++) {
            m_movieBuffers[i] = 0;
            m_movieQueued[i] = false;
        }
    }
}

// Starts the thread feeding rec, the stream record; when it cannot start, the
// record is given back and the warning printed.
bool zavSoundOAL::StartStreamThread(zavSoundSource &rec, const char *threadName, zavThreadFunction function,
                                    const char *failure) {
    // Its stack is one the Ogg Vorbis check knows (Sound_VorbisStackBudget).
    m_streamThread = threadSys->CreateThread(threadName, this, function, SOUND_STREAM_STACK);
    // No thread ran, so the record can be undone at once. ReleaseRecord deletes a music stream
    // with it, while the movie buffers are left to the caller.
    if (!m_streamThread) {
        sys->Warning("%s", failure);
        Lock();
        m_streamRecord = nullptr;
        StopRecord(rec);
        ReleaseRecord(rec);
        Unlock();
        return false;
    }
    threadSys->SetThreadPriority(m_streamThread, 1);
    return true;
}

void zavSoundOAL::PlayMusic(const zavStr &name, bool loop, const char *asker) {
    PlayMusicName(name.c_str(), loop, asker);
}

void zavSoundOAL::PlayMusicName(const char *name, bool loop, const char *asker) {
    if (!m_bInitialized || m_numSources < 1) {
        return;
    }
    // The old music ends here, before the new file is even opened, so a name that cannot be played
    // leaves silence.
    StopStream();

    // Music always uses record 0. A sound effect that happens to be playing there is cut off by
    // the StopRecord below.
    zavSoundSource &rec = m_sources[0];
    Lock();
    StopRecord(rec);
    ReleaseRecord(rec);
    DetachEffect(rec);
    Unlock();

    // Opened before the record is taken: the file read needs no lock.
    zavOggFile *stream = new zavOggFile;
    if (!stream->OpenFile(name, loop)) {
        if (stream->Missing()) {
            // A backslash finds a loose file, never a package entry.
            m_missingMusic.Name(
                name, asker,
                std::strchr(name, '\\') != nullptr ? "; a package names its folders with '/', never '\\'" : "");
        }
        delete stream;
        return;
    }
    if (stream->NumPrimed() < 1) {
        // Shorter than one chunk: nothing to hear.
        delete stream;
        return;
    }

    Lock();
    // From here on the record owns the stream, and ReleaseRecord deletes it, whether on a stop, at
    // the end of the music or when the thread cannot start.
    rec.stream = stream;
    SetupStreamRecord(rec, loop);
    alSourceQueueBuffers(rec.source, stream->NumPrimed(), stream->Buffers());
    alSourcePlay(rec.source);
    m_streamRecord = &rec;
    // Cleared here, before the thread exists: a thread that cleared it itself
    // could miss a stop issued before it first ran.
    m_bStreamStop = false;
    // The thread takes the stream and the loop flag from these two members without a lock, so they
    // have to be set before it is created.
    m_musicStream = stream;
    m_bMusicLoop = loop;
    Unlock();

    // The result can be ignored: on failure the record and its stream have already been released
    // and the warning printed.
    StartStreamThread(rec, "zthread_music", MusicThread, "zavSoundOAL::PlayMusic: Failed to create music thread");
}

void zavSoundOAL::StopMusic() { StopStream(); }

int zavSoundOAL::MusicThread(void *data) {
    StreamThreadStarted();
    static_cast<zavSoundOAL *>(data)->MusicLoop();
    --s_liveStreamThreads;
    return 0;
}

// Decoding, and the seek at a loop point, run without the sound lock, which
// the game's thread takes every frame: the next chunk is decoded ahead, and
// the lock is taken only to swap it into a played-out buffer. A source that
// ran dry restarts once its buffers are full again, or the stream has ended.
void zavSoundOAL::MusicLoop() {
    timerSys->Sleep(1);
    // Set before this thread started; deleted only by this thread or after it ended.
    zavOggFile *stream = m_musicStream;
    const bool loop = m_bMusicLoop;
    bool ready = false;                          // a decoded chunk waits in the stream's staging area
    bool ended = false;                          // the stream has no more data: what is queued plays out first
    ALuint spare[zavOggFile::NUM_BUFFERS] = {};  // played buffers, off the queue
    ALint numSpare = 0;
    for (;;) {
        // A decoded chunk waits until a buffer is free for it; nothing more is decoded before it
        // has been uploaded, so the staging area is not overwritten.
        if (!ready && !ended) {
            ready = stream->ReadChunk(loop);
            ended = !ready;
        }
        Lock();
        // After a stop the record may already have been emptied, so the loop goes on only while
        // the record still holds the very stream this thread was started with.
        zavSoundSource *r = m_bStreamStop ? nullptr : m_streamRecord;
        if (!r || r->stream != stream) {
            Unlock();
            break;
        }
        if (stream->TakeDamage()) {
            m_streamDamaged = stream->GetName();
        }
        ALint taken = 0;
        // New buffers go in behind those still spare, and the limit shrinks by the same number, so
        // the array cannot overflow.
        const ALint state = UnqueuePlayed(r->source, spare + numSpare, zavOggFile::NUM_BUFFERS - numSpare, &taken);
        numSpare += taken;
        bool more = false;
        if (ready && numSpare > 0 && r->inUse) {
            ALuint buffer = spare[--numSpare];
            stream->UploadChunk(buffer);
            alSourceQueueBuffers(r->source, 1, &buffer);
            ready = false;
            // With buffers still to fill, the sleep is skipped. If three come back at once, the
            // first two uploads go straight on to the next chunk and only the third is followed by
            // a sleep.
            more = numSpare > 0;
        }
        ALint queued = 0;
        alGetSourcei(r->source, AL_BUFFERS_QUEUED, &queued);
        // All the music has been heard, so the thread frees the record itself. ReleaseRecord
        // deletes the stream, which must not be touched afterwards; the thread handle stays for
        // StopStream to join.
        if (state != AL_PLAYING && queued < 1 && ended) {
            StopRecord(*r);
            ReleaseRecord(*r);
            m_streamRecord = nullptr;
            Unlock();
            break;
        }
        // After running dry the source waits until as many buffers are queued as it began with, so
        // it does not stutter from chunk to chunk. With three primed, one or two queued buffers do
        // not start it, unless the stream has ended and no more will come.
        if (state != AL_PLAYING && queued > 0 && (queued >= stream->NumPrimed() || ended)) {
            alSourcePlay(r->source);
        }
        Unlock();
        if (!more) {
            timerSys->Sleep(1);
        }
    }
}

void zavSoundOAL::PlayMovieAudio(int sampleRate, int channels) {
    if (!m_bInitialized || m_numSources < 1) {
        return;
    }
    StopStream();

    zavSoundSource &rec = m_sources[0];
    Lock();
    StopRecord(rec);
    ReleaseRecord(rec);
    DetachEffect(rec);

    alGetError();
    alGenBuffers(4, m_movieBuffers);
    if (alGetError() != AL_NO_ERROR) {
        // Zeroed ids tell StopStream that there is nothing to delete.
        for (ALuint &b : m_movieBuffers) {
            b = 0;
        }
        Unlock();
        sys->Warning("zavSoundOAL::PlayMovieAudio: no buffers for movie audio\n");
        return;
    }
    for (bool &q : m_movieQueued) {
        q = false;
    }
    m_bMovieEnded = false;
    SetupStreamRecord(rec, false);
    // Samples are 16-bit, and any channel count other than 2 is taken as mono. The source is not
    // started here: MovieAudioLoop does that once it has filled the queue.
    m_movieFormat = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    m_movieRate = sampleRate;
    m_streamRecord = &rec;
    m_bStreamStop = false;
    Unlock();

    if (!StartStreamThread(rec, "zthread_movie_audio", MovieAudioThread,
                           "zavSoundOAL::PlayMusic: Failed to create movie audio thread")) {
        // StopStream returns early when there is no thread, so it would not free these buffers.
        // StartStreamThread has already emptied the source, which lets them be deleted.
        alDeleteBuffers(4, m_movieBuffers);
        for (ALuint &b : m_movieBuffers) {
            b = 0;
        }
    }
}

void zavSoundOAL::StopMovieAudio() { StopStream(); }

int zavSoundOAL::MovieAudioThread(void *data) {
    StreamThreadStarted();
    static_cast<zavSoundOAL *>(data)->MovieAudioLoop();
    --s_liveStreamThreads;
    return 0;
}

// The record stays taken for the whole movie, so no sound effect can land on
// the source between chunks; buffers are refilled only once they are back from
// the queue, and what is queued when the sound ends still plays. The provider
// may be slow (a decoder on a busy machine): the source may run dry meanwhile,
// so the queue is looked at again just before each chunk goes on it.
void zavSoundOAL::MovieAudioLoop() {
    timerSys->Sleep(1);
    Lock();
    // The lock is held throughout except during the sleep, so the stop flag and the record cannot
    // change in the middle of a pass. After the movie's sound has ended the loop idles on, keeping
    // the record, until StopStream ends it.
    while (!m_bStreamStop) {
        zavSoundSource *r = m_streamRecord;
        if (!r) {
            break;
        }
        ALint state = TakeMovieBuffers(r->source);
        for (int b = 0; b < 4 && !m_bMovieEnded; b++) {
            if (m_movieQueued[b]) {
                continue;
            }
            bool end = false;
            // No chunk, or no provider, means there is nothing yet, and the next pass asks again.
            // The end flag may come together with a last chunk: that chunk is still queued, and
            // only then does the loop condition stop further requests.
            const void *chunk = m_movieAudio ? m_movieAudio->GetAudioBuffer(&end) : nullptr;
            if (end) {
                m_bMovieEnded = true;
            }
            if (!chunk) {
                break;
            }
            // The size is fixed, so each chunk from the provider must hold at least
            // STREAM_BUFFER_SIZE bytes.
            alBufferData(m_movieBuffers[b], m_movieFormat, chunk, STREAM_BUFFER_SIZE, m_movieRate);
            // If the source stopped while the provider worked, a buffer queued now would count as
            // played without being heard. This second look rewinds the source first, and the newer
            // state makes the check below start it again.
            state = TakeMovieBuffers(r->source);
            alSourceQueueBuffers(r->source, 1, &m_movieBuffers[b]);
            m_movieQueued[b] = true;
        }

        ALint queued = 0;
        alGetSourcei(r->source, AL_BUFFERS_QUEUED, &queued);
        // Starts only with all four buffers queued, to have the most sound in hand. Once the
        // movie's sound has ended, fewer will do: two remaining buffers are played, not held back
        // for a third.
        if (state != AL_PLAYING && (queued == 4 || (m_bMovieEnded && queued > 0))) {
            alSourcePlay(r->source);
        }

        Unlock();
        timerSys->Sleep(1);
        Lock();
    }
    Unlock();
}

// Takes played buffers off the source and marks them free for refilling, returning the state from
// UnqueuePlayed. OpenAL hands back ids, so each is matched to its place: with ids 11, 12, 13 and
// 14, getting back 11 and 12 clears the first two flags.
ALint zavSoundOAL::TakeMovieBuffers(ALuint source) {
    ALuint played[4] = {};
    ALint count = 0;
    const ALint state = UnqueuePlayed(source, played, 4, &count);
    for (ALint i = 0; i < count; i++) {
        for (int b = 0; b < 4; b++) {
            if (m_movieBuffers[b] == played[i]) {
                m_movieQueued[b] = false;
            }
        }
    }
    return state;
}
