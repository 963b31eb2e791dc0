// The game's sounds without a source: stopping them all, one-shot shader
// sounds and music by number.
#include "game/sound/gameSound.h"

#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/sound/soundShaderPlay.h"
#include "sound/sound.h"

// Hands sound requests on to the shader player and the sound system and keeps no state here;
// stopping ends shader sounds before it walks the sources by index.
void Game_StopAllSounds() {
    SoundShader_StopAllShaderSounds();
    const int sources = soundSystem->GetNumSources();
    for (int i = 0; i < sources; i++) {
        soundSystem->StopSound(i);
    }
}

void Game_PlayShader(const char *shader, const char *asker) {
    if (shader != nullptr) {
        SoundShader_PlayShader(zavStr(shader), 1.0f, nullptr, nullptr, false, false, asker);
    }
}

void Game_PlayMusicByIndex(int index) {
    const zavArray<zavStr> &music = gameDefs.MusicLookup();
    // With a list of 3, indexes 0 to 2 pass and 3 returns; negatives are caught before the cast to
    // unsigned.
    if (index < 0 || static_cast<unsigned>(index) >= music.Length()) {
        return;
    }
    const zavStr &name = music[static_cast<unsigned>(index)];
    // An empty entry never reaches the sound system, so this call leaves music already playing as
    // it is.
    if (name.Length() > 0) {
        const zavStr asker = zavStr::Format("the area music of %s, entry %d of the music list (defs/fileLookup.txt)",
                                            hubTable.CurrentMapName().c_str(), index);
        soundSystem->PlayMusic(name, true, asker.c_str());
    }
}
