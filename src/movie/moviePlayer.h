// The movie player: shows one full-screen movie with its sound and blocks the
// caller until the movie has ended or a skip key (Enter, Escape, Space) was
// pressed. The game plays its intro movie through it at start-up.
//
// The one player (zavMoviePlayer, on FFmpeg: movie/ffmpeg/) is the object
// `moviePlayer`.
//
//   moviePlayer.PlayVideo("movies/Orvenlake.avi");   // returns when done
//
// A movie that is missing or cannot be decoded gives a warning and returns at
// once. The player is also the sound system's movie-audio source: the sound
// stream pulls 4096-byte blocks of 16-bit PCM through GetAudioBuffer.
#pragma once

#include "core/slot.h"
#include "movie/ffmpeg/moviePlayerFFMpeg.h"

extern zavMoviePlayer moviePlayer;

// The renderer's statistics lines, which sit above the movie player.
class zavMovieStatLines {
public:
    virtual ~zavMovieStatLines() = default;
    // One developer statistics line ("video time", "audio time") at y pixels
    // from the top.
    virtual void DrawStatLine(float y, const char *label, const char *value) = 0;
};

extern zavSlot<zavMovieStatLines> movieStatLines;
