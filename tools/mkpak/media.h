// The demo episode's media, generated: sounds and music, the HUD's and menus'
// pictures, and the intro movie. Everything is synthesised here from fixed
// recipes, so every build writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mkpak.h"

// Every sound effect (WAV and Ogg Vorbis) and music track, under the names the
// sound shaders and areas use.
std::vector<mkpakFile> MakeDemoSounds();

// The HUD's, menus' and loading screen's pictures (TGA or PNG, as named).
std::vector<mkpakFile> MakeDemoPictures();

// A mono 16-bit PCM WAV file with the fixed 44-byte header.
std::vector<uint8_t> EncodeWAV(const std::vector<int16_t> &samples, int rate);

// The intro movie: `seconds` of pictures (MPEG-4 part 2) and sound (16-bit
// PCM) in an AVI file at path; false with a message in error.
bool WriteIntroMovie(const std::string &path, double seconds, std::string &error);
