// The sound system's console variables and commands. Reads go through these
// functions so the playing code stays free of the console's types.
#pragma once

class zavCvar;

extern zavCvar snd_volume;          // "Sound volume"
extern zavCvar snd_musicvolume;     // "Music Volume"
extern zavCvar snd_hardwarereverb;  // "Enable hardware reverb effects"

float SndVolume();
float SndMusicVolume();
float SndHardwareReverb();
