// The sound system: sound effects on a fixed pool of sources, WAV samples cached
// by file name, a listener that follows the camera, EFX reverb, streamed Ogg
// Vorbis music and the audio track of a playing movie.
//
// One static implementation (zavSoundOAL, on OpenAL) is reached through
// `soundSystem`.
//
//   int index = soundSystem->PlaySound(name, origin, 1.0f, false, false, true);
//   uint32_t serial = soundSystem->GetSourceSerial(index);   // keep both
//   ...
//   if (soundSystem->GetSourceSerial(index) == serial) soundSystem->SetSourcePosition(index, origin);
//
// A source index is only meaningful while GetSourceSerial still returns the
// serial taken right after PlaySound; a different serial means the sound ended
// and its source was reused. Every operation ignores an index outside the pool.
#pragma once

#include <cstdint>

#include "core/slot.h"
#include "platform/system.h"

class zavStr;

// Where the movie-audio stream takes its decoded sound. The movie player hands
// one to the sound system before PlayMovieAudio; GetAudioBuffer is called on the
// streaming thread with the sound mutex held.
class zavMovieAudioSource {
public:
    virtual ~zavMovieAudioSource() = default;
    // The next 4096 bytes of signed 16-bit PCM, or null when none is ready yet;
    // sets *end once the movie's sound is over.
    virtual const void *GetAudioBuffer(bool *end) = 0;
};

// What the reverb choice reads of the player when a sound starts.
struct zavSoundPlayerState {
    int32_t movementState = 0;                    // the puppet's movement state (4: reverb preset 2)
    float effectTimer = 0.0f;                     // above 0: reverb preset 5
    int areaEnvironment = 0;                      // environment index of the puppet's area, 1-based, 0 none
    const int32_t *environmentReverbs = nullptr;  // reverb preset per environment entry, -1 none
    int numEnvironments = 0;
};

// Gameplay's answer to the reverb choice: the game sits above the sound
// system, so the program's wiring installs the game's into soundPlayer.
class zavSoundPlayerSource {
public:
    virtual ~zavSoundPlayerSource() = default;
    // False while there is no player puppet (the reverb is left alone).
    virtual bool GetPlayerState(zavSoundPlayerState &out) = 0;
};

extern zavSlot<zavSoundPlayerSource> soundPlayer;

// Missing music tracks named once each; past this many a new one passes
// unremarked, and one warning says so.
constexpr int SOUND_MUSIC_MISSING_KEPT = 1024;

class zavSound {
public:
    static constexpr int MAX_SOURCES = 64;
    static constexpr int STREAM_BUFFER_SIZE = 4096;

    virtual ~zavSound() = default;

    // Opens the device and its context, nothing fatal: null, or the failure
    // that Init would make fatal. Touches nothing but the sound system, so
    // the start-up runs it on a thread of its own while nothing else calls
    // the sound system.
    virtual const char *Start() = 0;
    // Start, its failure fatal.
    void Init() {
        if (const char *failure = Start()) {
            sys->Error("%s", failure);
        }
    }
    virtual void Shutdown() = 0;
    virtual void Update() = 0;
    virtual void UpdateSource(int source, float volume, const float *position) = 0;
    // The source index, or -1 when none could play it.
    virtual int PlaySound(const zavStr &name, const float *position, float volume, bool relative, bool loop,
                          bool environment) = 0;
    virtual void StopSound(int source) = 0;
    virtual bool SoundPlaying(int source) = 0;
    virtual bool SoundLooping(int source) = 0;
    virtual int GetNumSources() = 0;
    // A track no file holds is named once per name with its asker (null:
    // "the game"), and no music plays.
    virtual void PlayMusic(const zavStr &name, bool loop, const char *asker = nullptr) = 0;
    virtual void StopMusic() = 0;
    virtual void SetSourceVolume(int source, float volume) = 0;
    virtual float GetSourceVolume(int source) = 0;
    virtual void SetSourcePitch(int source, float pitch) = 0;
    virtual void SetSourcePosition(int source, const float *xyz) = 0;
    virtual uint32_t GetSourceSerial(int source) = 0;
    virtual void PlayMovieAudio(int sampleRate, int channels) = 0;
    virtual void StopMovieAudio() = 0;

    bool IsInitialized() const { return m_bInitialized; }

    // The movie player registers its audio here (null: none).
    void SetMovieAudioSource(zavMovieAudioSource *source) { m_movieAudio = source; }

    // The camera matrix, row-major: rows 0-2 hold the up axis in column 1 and
    // the backward axis in column 2, row 3 the position. The game copies it in
    // each tick; Update turns it into the listener.
    float m_listener[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

protected:
    bool m_bInitialized = false;
    zavMovieAudioSource *m_movieAudio = nullptr;
};

extern zavSound *soundSystem;
