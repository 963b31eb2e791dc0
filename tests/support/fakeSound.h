// An explicit fake of the sound system for tests that put their own in
// `soundSystem`: it has no sources, so nothing plays, and every question about
// a source gets "not playing". Tests derive from it and override only what
// they record or answer.
#pragma once

#include <cstdint>

#include "sound/sound.h"

class zavFakeSound : public zavSound {
public:
    const char *Start() override { return nullptr; }
    void Shutdown() override {}
    void Update() override {}
    void UpdateSource(int, float, const float *) override {}
    int PlaySound(const zavStr &, const float *, float, bool, bool, bool) override { return -1; }
    void StopSound(int) override {}
    bool SoundPlaying(int) override { return false; }
    bool SoundLooping(int) override { return false; }
    int GetNumSources() override { return 0; }
    void PlayMusic(const zavStr &, bool, const char *) override {}
    void StopMusic() override {}
    void SetSourceVolume(int, float) override {}
    float GetSourceVolume(int) override { return 0.0f; }
    void SetSourcePitch(int, float) override {}
    void SetSourcePosition(int, const float *) override {}
    uint32_t GetSourceSerial(int) override { return 0; }
    void PlayMovieAudio(int, int) override {}
    void StopMovieAudio() override {}
};
