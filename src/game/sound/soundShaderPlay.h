// Sound shader playback: turns the entries of a sound shader into sources of
// the sound system and looks after each started entry once per game tick
// (start delay, volume and pitch envelopes, following a moving source, fading
// while the source cannot see the player, the 2048-unit cut-off for looping
// sounds, eviction by priority once every slot is busy). It reads the game's
// player pawn, the play loop's tick counter, line of sight through the world
// and the actor fields behind the cheat pitches.
//
// A pool of records, one per playing or waiting entry; at most 64 are in use.
// A record with a source holds one count of the source's reference count, so
// the object outlives the sound.
//
//   SoundShader_LoadShaders();                        // shaders and the record pool
//   SoundShader_PlayShader("sounds/shaders/door.zsnd", 1.0f, door, &door->m_vOrigin.x, false, false);
//   SoundShader_UpdateShaderSounds();                 // once per game tick
//   SoundShader_StopObjectSounds(door);               // or SoundShader_StopAllShaderSounds()
//
// Main thread only.
#pragma once

#include <cstdint>

#include "math/mathlib.h"

class zavGameObject;
class zavStr;
struct soundShaderEntry_s;

// One playing (or waiting) shader entry.
struct activeShaderSound_s {
    const soundShaderEntry_s *entry = nullptr;  // null when free
    int32_t startTime = 0;                      // millisecond clock at the start; 0 when free
    int32_t handle = -1;                        // sound-system source; -1 until started
    uint32_t serial = 0;                        // the source's play serial when taken
    float volume = 1.0f;                        // play volume (caller's x radio class)
    float pitch = 1.0f;                         // envelope pitch, before any cheat shift
    float envelopeGain = 1.0f;                  // current value of the volume envelope
    bool active = false;
    zavGameObject *source = nullptr;  // counted
    zavVec3 origin;
    zavVec3 offset;             // origin minus the source's origin at start
    bool keepPosition = false;  // placed at origin even with no source
    bool environment = false;   // reverb requested
    int32_t pitchWait = 0;      // ticks before the pitch envelope moves
    int32_t gainWait = 0;       // ticks before the volume envelope moves
    float sentVolume = 0.0f;    // the last gain handed to the sound system

    bool IsFree() const { return !active && handle == -1 && startTime == 0 && source == nullptr; }
};

// The pool size set up at game start, and the most records in use at once.
constexpr int SND_SHADER_POOL_SIZE = 128;
constexpr int SND_MAX_SHADER_SOUNDS = 64;
// Squared cut-off distance from the listener (2048 units).
constexpr float SND_SHADER_CUTOFF_SQ = 4194304.0f;

// Stops every record and sets the pool to SND_SHADER_POOL_SIZE free records
// with none in use. SoundShader_LoadShaders calls it.
void SoundShader_InitShaderSounds();
// Plays every entry of the shader that passes its chance and repeat tests.
// origin: the source's origin, or the zero vector without a source (null
// means the same). A source 2048 units or more from the listener loses its
// looping sounds and starts nothing. asker: who plays it, for the warning a
// missing shader gets (SoundShader_FindShader); null names the source.
void SoundShader_PlayShader(const zavStr &name, float volume, zavGameObject *source, const float *origin,
                            bool keepPosition, bool environment, const char *asker = nullptr);
// Stops the records whose source is obj / of those only the looping ones.
void SoundShader_StopObjectSounds(zavGameObject *obj);
void SoundShader_StopObjectLoopingSounds(zavGameObject *obj);
void SoundShader_StopAllShaderSounds();
// Once per game tick.
void SoundShader_UpdateShaderSounds();

// Records counted in use (0..64; free ones may sit below the top).
int SoundShader_NumShaderSounds();
// Record index of the allocated pool; null outside it.
const activeShaderSound_s *SoundShader_GetShaderSound(int index);
// The obstruction fade shared by all sounds, 1/60 .. 1.
float SoundShader_ObstructionFade();
