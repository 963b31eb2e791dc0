// Sound shaders: named sound events read from ".zsnd" text files.
//
// A shader is a list of sound entries, each a wave file with its playback
// rules (looping, one instance per source, chance, delay, priority, volume and
// pitch envelopes, obstruction fade). Game code plays shaders by their file
// name; the playback code turns their entries into sound-system sources.
// The table keeps every shader looked up, loaded or not, until the program
// ends, so pointers to shaders and their entries stay valid meanwhile
// (SoundShader_FreeShaders empties the entries themselves).
//
//   SoundShader_LoadShaders();                                   // every "sounds/shaders/" file
//   soundShaderBlock_s *s = SoundShader_FindShader("sounds/shaders/ready_pistol.zsnd");
//   for (const soundShaderEntry_s &e : s->entries) ...   // never null; empty when missing
//
// File format:
//   sounds [2] = {
//       { wavefile = "sounds/pistol.wav" bLoop = 1 priority = 80
//         volume_envelope = { max = 1.0 start = 1.0 end = 0.0 duration = 60 envStartTime = 0 } }
//       { wavefile = "sounds/click.wav" random = 0.5 }
//   }
// A count of 0 is written "sounds [0 }". Unknown keys are skipped token by
// token; syntax errors are fatal parse errors naming the file, line and
// column. Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/str.h"

class zavGameObject;
class zavLexer;

// Behaviour bits of a sound entry, each set by its boolean key.
enum zavSoundShaderFlags : uint32_t {
    SSF_LOOP = 0x01,                    // bLoop
    SSF_PITCH_ENVELOPE = 0x02,          // bEnablePitchEnvelope
    SSF_VOLUME_ENVELOPE = 0x04,         // bEnableVolumeEnvelope
    SSF_FADE_IF_OBSTRUCTED = 0x08,      // bFadeIfObstructed
    SSF_UPDATE_NO_ENVELOPE = 0x10,      // bUpdateNoEnvelope (kept, unused)
    SSF_FULL_VOLUME = 0x20,             // bFullVolume: played at the listener
    SSF_LINK_TO_ENVELOPE = 0x40,        // bLinkToEnvelope (kept, unused)
    SSF_ONE_INSTANCE_PER_SOURCE = 0x80  // bOneInstancePerSource
};

// A gain or pitch ramp; times are in game ticks (60 per second). Start and
// end default to 1, so an envelope not given holds its value: playback stops
// a sound whose volume-envelope value is at or below 0.002, and a pitch of 0
// is silence.
struct soundShaderEnvelope_s {
    float max = 1.0f;          // base value; the gain multiplier of a volume envelope
    float start = 1.0f;        // first value of the ramp
    float end = 1.0f;          // last value of the ramp
    int32_t duration = 0;      // ticks from start to end
    int32_t envStartTime = 0;  // ticks before the ramp begins
};

// One "sound" entry of a shader.
struct soundShaderEntry_s {
    zavStr wavefile;        // handed to the sound system; empty when not given
    int32_t delay = 0;      // start delay in game ticks
    int32_t priority = 50;  // eviction rank; 100 is never evicted
    float random = 1.0f;    // play chance 0..1; exactly 1 always plays
    soundShaderEnvelope_s volumeEnvelope;
    soundShaderEnvelope_s pitchEnvelope;
    int32_t radioVolume = 1;  // 0: volume x 0.8, 2: volume x 1.5, else unchanged
    uint32_t flags = 0;       // zavSoundShaderFlags

    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
};

// One shader of the table.
struct soundShaderBlock_s {
    zavArray<soundShaderEntry_s> entries;  // in file order
    zavStr name;                           // the name it was looked up by
    bool loaded = false;                   // its file was found and parsed
    int32_t id = 0;                        // serial of creation, from 1
};

// Looks up every file under "sounds/shaders/" in the mounted packages (and
// loose files in developer mode), in listing order, then sets up the pool of
// playing-sound records (SoundShader_InitShaderSounds).
void SoundShader_LoadShaders();
// The shader of that name, created (and its file parsed) on first use; never
// null. A name without a file, or whose file is damaged (a warning names it),
// stays an empty, not loaded shader: its file is not looked for again. A
// missing file is named once, in every mode, with who asked for it: asker,
// else the source object (zavGameObject::Describe), else "the game".
soundShaderBlock_s *SoundShader_FindShader(const zavStr &name, const char *asker = nullptr,
                                           const zavGameObject *source = nullptr);
// Missing shaders kept as empty records (each named once); past this many a
// missing name is not kept, and one warning says so.
constexpr int SOUND_SHADERS_MISSING_KEPT = 1024;
// Whether the shader of that name was looked for already (found, or missing
// and named then): a caller may skip working out who asks.
bool SoundShader_Known(const char *name);
// Parses one shader file from the lexer into the shader's entries (which it
// replaces). Syntax errors are fatal.
void SoundShader_ParseShader(zavLexer *lexer, soundShaderBlock_s &shader);
// Parses "{ key = value ... }" into the envelope; keys not given keep their values.
void SoundShader_ParseEnvelope(zavLexer *lexer, soundShaderEnvelope_s &envelope);
// Stops every playing shader sound, then frees every shader's entries and
// marks it not loaded; the shaders stay in the table.
void SoundShader_FreeShaders();
// FreeShaders, then the records themselves go: the game's quit, when no
// pointer to one is left.
void SoundShader_DeleteShaders();
// Shaders created so far (the last id handed out).
int SoundShader_NumShaders();
