// The sound system's console variables and commands. Reads go through these
// functions so the playing code stays free of the console's types.
#pragma once

// "snd_volume", "snd_musicvolume", "snd_hardwarereverb".
float SndVolume();
float SndMusicVolume();
float SndHardwareReverb();
