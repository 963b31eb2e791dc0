// The movie player: shows one full-screen movie with its sound and blocks the
// caller until the movie has ended or a skip key (Enter, Escape, Space) was
// pressed. The game plays its intro movie through it at start-up.
//
// One static implementation (zavMoviePlayerFFMpeg, on FFmpeg) is reached
// through `moviePlayer`.
//
//   moviePlayer->PlayVideo("movies/Orvenlake.avi");   // returns when done
//
// A movie that is missing or cannot be decoded gives a warning and returns at
// once. The player is also the sound system's movie-audio source: the sound
// stream pulls 4096-byte blocks of 16-bit PCM through GetAudioBuffer.
#pragma once

#include "system/sound.h"

class zavMoviePlayer : public zavMovieAudioSource {
public:
    ~zavMoviePlayer() override = default;

    // Plays the movie named relative to the base path; no result.
    virtual void PlayVideo(const char *file) = 0;
    // The next block of movie sound, or null; *finished once none is left.
    const void *GetAudioBuffer(bool *finished) override = 0;
    // True while the audio position the picture follows is at or below 0.
    virtual bool IsAudioClockZero() = 0;

    // Draws one developer statistics line ("video time", "audio time") at y
    // pixels from the top. A wiring slot: the program installs the renderer's;
    // a movie frame drawn with developer statistics and none installed fails
    // its check.
    using StatLineFn = void (*)(float y, const char *label, const char *value);
    void SetStatLineDrawer(StatLineFn fn) { m_statLine = fn; }
    StatLineFn StatLineDrawer() const { return m_statLine; }

protected:
    StatLineFn m_statLine = nullptr;
};

extern zavMoviePlayer *moviePlayer;
