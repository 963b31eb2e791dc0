// The sound system on OpenAL (see system/sound.h for the interface).
//
// A table of 64 source records, of which Init gives as many as OpenAL allows
// an OpenAL source; WAV samples cached by name; six EFX reverb presets shared
// through one auxiliary slot; and one streaming thread at a time that feeds
// record 0 with music (Ogg Vorbis) or a movie's sound.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/hashList.h"
#include "framework/missingNames.h"
#include "framework/str.h"
#include "platform/thread.h"
#include "sound/sound.h"
#include "sound/soundFile.h"

// One OpenAL source and what plays on it.
struct zavSoundSource {
    ALuint source = 0;      // OpenAL name; 0 after shutdown
    bool inUse = false;     // the record is taken
    bool started = false;   // alSourcePlay was issued
    bool loop = false;      // AL_LOOPING, or loop the stream
    bool relative = false;  // position relative to the listener
    float gain = 1.0f;      // snd_volume x volume, or snd_musicvolume for a stream
    float pitch = 1.0f;
    zavWavFile *wave = nullptr;    // the sample played, null for a stream
    zavOggFile *stream = nullptr;  // the music fed into this source
    float position[3] = {0, 0, 0};
    void *streamLock = nullptr;  // the sound mutex while a streaming thread feeds the source
    ALuint effect = 0;           // reverb effect on the auxiliary send, 0 none
    uint32_t serial = 0;         // play serial, 0 when free
};

class zavSoundOAL : public zavSound {
public:
    static constexpr int NUM_PRESETS = 6;

    zavSoundOAL();
    ~zavSoundOAL() override;

    const char *Start() override;
    void Shutdown() override;
    void Update() override;
    void UpdateSource(int source, float volume, const float *position) override;
    int PlaySound(const zavStr &name, const float *position, float volume, bool relative, bool loop,
                  bool environment) override;
    void StopSound(int source) override;
    bool SoundPlaying(int source) override;
    bool SoundLooping(int source) override;
    int GetNumSources() override;
    void PlayMusic(const zavStr &name, bool loop, const char *asker = nullptr) override;
    void StopMusic() override;
    void SetSourceVolume(int source, float volume) override;
    float GetSourceVolume(int source) override;
    void SetSourcePitch(int source, float pitch) override;
    void SetSourcePosition(int source, const float *xyz) override;
    uint32_t GetSourceSerial(int source) override;
    void PlayMovieAudio(int sampleRate, int channels) override;
    void StopMovieAudio() override;

    // The same as the zavStr forms.
    int PlaySoundName(const char *name, const float *position, float volume, bool relative, bool loop,
                      bool environment);
    void PlayMusicName(const char *name, bool loop, const char *asker = nullptr);

    // Init on OpenAL Soft's loopback device: nothing is heard and time moves
    // only through RenderLoopback, so mixing is deterministic (tests, tools).
    void InitLoopback(int frequency);
    // Mixes frames of stereo 16-bit output into out (null: a scratch buffer).
    void RenderLoopback(int frames, int16_t *out = nullptr);

    // Read-only views for the console and tests.
    const zavSoundSource &GetRecord(int index) const { return m_sources[index]; }
    ALuint GetPresetEffect(int preset) const { return m_effects[preset]; }
    ALuint GetAuxSlot() const { return m_auxSlot; }
    bool EfxSupported() const { return m_bEfxSupported; }
    ALCdevice *GetDevice() const { return m_device; }
    uint32_t GetPlaySerial() const { return m_playSerial; }
    // Streaming threads alive now, and the most ever alive at once.
    static int LiveStreamThreads();
    static int MaxStreamThreads();
    bool StreamThreadRunning() const { return m_streamThread != nullptr; }

    void PrintSoundInfo();

private:
    // Null, or the failure (for sys->Error) with the device left to the exit.
    const char *InitContext(ALCdevice *device, const ALCint *attributes);
    bool SetupRecord(zavSoundSource &rec);
    void LoadEfx();
    ALuint CreatePreset(int preset);
    int TakeRecord();
    bool ValidIndex(int index) const { return index >= 0 && index < m_numSources; }
    void ChooseReverb(zavSoundSource &rec, bool environment);
    void AttachEffect(zavSoundSource &rec, ALuint effect);
    void DetachEffect(zavSoundSource &rec);
    void StopRecord(zavSoundSource &rec);
    void ReleaseRecord(zavSoundSource &rec);
    void SetupStreamRecord(zavSoundSource &rec, bool loop);
    zavWavFile *FindWave(const char *name);
    void StopStream();
    void ReportStreamDamage();
    bool StartStreamThread(zavSoundSource &rec, const char *threadName, zavThreadFunction function,
                           const char *failure);

    static int MusicThread(void *data);
    static int MovieAudioThread(void *data);
    void MusicLoop();
    void MovieAudioLoop();
    // Takes the movie buffers the source has played off its queue; returns its state.
    ALint TakeMovieBuffers(ALuint source);
    void Lock();
    void Unlock();

    ALCdevice *m_device = nullptr;
    ALCcontext *m_context = nullptr;
    bool m_bEfxSupported = false;
    int32_t m_maxAuxSends = 0;
    zavSoundSource *m_sources = nullptr;
    // WAV files by name, case-sensitive; entries live until shutdown.
    zavHashList<zavWavFile> m_waves;
    int32_t m_numSources = 0;
    ALuint m_effects[NUM_PRESETS] = {};
    ALuint m_auxSlot = 0;
    uint32_t m_playSerial = 0;
    bool m_bLoopback = false;

    // The sound mutex (recursive) and the stream state it guards.
    void *m_mutex = nullptr;
    bool m_bStreamStop = false;
    zavSoundSource *m_streamRecord = nullptr;
    void *m_streamThread = nullptr;
    // The music thread's stream and loop flag, set before it starts.
    zavOggFile *m_musicStream = nullptr;
    bool m_bMusicLoop = false;
    // Music not found, each named once; forgotten at shutdown.
    zavMissingNames m_missingMusic{SOUND_MUSIC_MISSING_KEPT, "PlayMusic", "missing music tracks kept",
                                   "no music plays (looked for under the base path and in every package)"};
    // The name of music the streaming thread found damaged, not yet reported.
    std::string m_streamDamaged;  // filled on the streaming worker thread
    // The movie-audio stream's own buffers, and which of them are queued.
    ALuint m_movieBuffers[4] = {};
    bool m_movieQueued[4] = {};
    bool m_bMovieEnded = false;
    ALenum m_movieFormat = 0;
    int m_movieRate = 0;
};

// File access of the sound code (whole loose files and package files).
uint8_t *zavSoundLoadFile(const char *name, size_t *size);
uint8_t *zavSoundReadLooseFile(const char *path, size_t *size);
// How messages name a file zavSoundLoadFile read: "entry in package" when a
// package holds it.
zavStr zavSoundPackedName(const char *name);
void zavSoundFreeFile(uint8_t *data);
// The loose file a music name stands for under the base path; false, with a
// warning, when the name is refused (absolute, "..", too long).
bool zavSoundMusicPath(const char *name, zavStr *path);
