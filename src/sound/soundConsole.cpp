/*
 * Registers the sound settings as console variables, with getters that ask the variable on every
 * call and cache nothing here, and adds two console commands that act on the shared soundSystem.
 */
#include "sound/soundConsole.h"

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/str.h"
#include "platform/system.h"
#include "sound/openal/soundOAL.h"

ZAV_CVAR(snd_volume, "snd_volume", "1", CVF_FLOAT | CVF_ARCHIVE, "Sound volume");
ZAV_CVAR(snd_musicvolume, "snd_musicvolume", "1", CVF_FLOAT | CVF_ARCHIVE, "Music Volume");
ZAV_CVAR(snd_hardwarereverb, "snd_hardwarereverb", "1", CVF_BOOL | CVF_ARCHIVE, "Enable hardware reverb effects");

float SndVolume() { return snd_volume.GetFloat(); }
float SndMusicVolume() { return snd_musicvolume.GetFloat(); }
float SndHardwareReverb() { return snd_hardwarereverb.GetFloat(); }

namespace {

// The cast is unchecked: soundSystem must point to a zavSoundOAL when this runs.
void Cmd_PrintSoundInfo_f() { static_cast<zavSoundOAL *>(soundSystem)->PrintSoundInfo(); }

void Cmd_TestMusic_f() {
    // The count includes the command's own name, so "testmusic a.ogg" gives 2 and the file is
    // argument 1.
    if (Cmd_Argc() != 2) {
        sys->Printf("testmusic <file>\n");
        return;
    }
    soundSystem->PlayMusic(zavStr(Cmd_Argv(1)), true, "testmusic at the console");
}

}  // namespace

ZAV_COMMAND(s_cmdPrintSoundInfo, "printsoundinfo", Cmd_PrintSoundInfo_f,
            "prints the sound device, its extensions and the sources in use");
ZAV_COMMAND(s_cmdTestMusic, "testmusic", Cmd_TestMusic_f,
            "testmusic <file>: plays an Ogg Vorbis file as music, looping");
