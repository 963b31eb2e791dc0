// The game object's sounds: stopping them all, the listener that follows
// the camera or the pawn, one-shot shader sounds and music by number.
#include <cmath>

#include "game/actors/puppet.h"
#include "game/gameDefs.h"
#include "game/gameLocal.h"
#include "game/player/player.h"
#include "game/sound/soundShaderPlay.h"
#include "game/view/camera.h"
#include "sound/sound.h"

void zavGameLocal::StopAllSounds() {
    Snd_StopAllShaderSounds();
    const int sources = soundSystem->GetNumSources();
    for (int i = 0; i < sources; i++) {
        soundSystem->StopSound(i);
    }
}

void zavGameLocal::UpdateSoundListener() {
    zavVec3 origin;
    float yaw = 0.0f;
    float pitch = 0.0f;
    if (camera.Active()) {
        origin = camera.origin;
        yaw = camera.yaw;
        pitch = camera.pitch;
    } else if (zavPuppet *pawn = gamePlayer.Pawn()) {
        origin = pawn->m_vOrigin;
        yaw = pawn->Yaw();
        pitch = pawn->Pitch();
    }
    // The sound system reads rows 0-2 as the listener's right, up and
    // backward axes in columns 0, 1 and 2 (OpenAL's at is minus column 2).
    // Facing (sin yaw, cos yaw) in the z-up world; a positive pitch looks
    // down.
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const zavVec3 forward(sy * cp, cy * cp, -sp);
    const zavVec3 right(cy, -sy, 0.0f);
    const zavVec3 up(sy * sp, cy * sp, cp);
    float *m = soundSystem->m_listener;
    for (int row = 0; row < 3; row++) {
        m[row * 4 + 0] = right[row];
        m[row * 4 + 1] = up[row];
        m[row * 4 + 2] = -forward[row];
        m[row * 4 + 3] = 0.0f;
    }
    m[12] = origin.x;
    m[13] = origin.y;
    m[14] = origin.z;
    m[15] = 1.0f;
    Snd_UpdateShaderSounds();
}

void zavGameLocal::PlaySound(const char *shader) {
    if (shader != nullptr) {
        Snd_PlayShader(zavStr(shader), 1.0f, nullptr, nullptr, false, false);
    }
}

void zavGameLocal::PlayMusicByIndex(int index) {
    const zavArray<zavStr> &music = gameDefs.MusicLookup();
    if (index < 0 || static_cast<unsigned>(index) >= music.Length()) {
        return;
    }
    const zavStr &name = music[static_cast<unsigned>(index)];
    if (name.Length() > 0) {
        soundSystem->PlayMusic(name, true);
    }
}
