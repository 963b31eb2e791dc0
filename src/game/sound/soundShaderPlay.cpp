#include "game/sound/soundShaderPlay.h"

#include <cmath>

#include "core/fatal.h"
#include "framework/cmd.h"
#include "framework/session.h"
#include "framework/stack.h"
#include "framework/str.h"
#include "game/base/gameObject.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/sound/soundShader.h"
#include "platform/system.h"
#include "sound/sound.h"

namespace {

// Milliseconds per game tick, as the delay test counts them.
constexpr double MS_PER_TICK = 16.666668;
constexpr float FADE_STEP = 1.0f / 60.0f;
constexpr float SILENT_GAIN = 0.002f;
// 1000 cents either way.
const float CHEAT_PITCH_UP = std::pow(2.0f, 1000.0f / 1200.0f);
const float CHEAT_PITCH_DOWN = std::pow(2.0f, -1000.0f / 1200.0f);

zavStack<activeShaderSound_s> s_records;
// Records in use: 0 .. s_count-1.
int s_count = 0;
float s_fade = 1.0f;

void EnsurePool() {
    if (s_records.Length() < static_cast<unsigned>(SND_SHADER_POOL_SIZE)) {
        s_records.Init(SND_SHADER_POOL_SIZE);
        s_count = 0;
    }
}

activeShaderSound_s &Record(int i) { return s_records[static_cast<unsigned>(i)]; }

zavVec3 ListenerOrigin() {
    const float *m = soundSystem->m_listener;
    return zavVec3(m[12], m[13], m[14]);
}

bool BeyondCutOff(const zavVec3 &point) { return ListenerOrigin().DistanceSq(point) >= SND_SHADER_CUTOFF_SQ; }

// Moves value toward end by |start - end| / duration; a duration of 0 or
// less jumps straight to end. True when the value changed.
bool StepEnvelope(float &value, const soundShaderEnvelope_s &env) {
    const float before = value;
    if (env.duration <= 0) {
        if (value != env.end) {
            value = env.end;
        }
    } else {
        const float step = std::fabs(env.start - env.end) / static_cast<float>(env.duration);
        if (value > env.end) {
            const float next = value - step;
            value = next > env.end ? next : env.end;
        } else if (value < env.end) {
            const float next = value + step;
            value = next < env.end ? next : env.end;
        }
    }
    // NaN compares unequal to itself; count only real moves.
    return !(value == before) && !(std::isnan(value) && std::isnan(before));
}

// The pitch handed to the sound system: the record's pitch shifted by the
// tiny-enemies or big-heads cheat when the source is an actor (only an
// actor has flags or a head track). The record keeps the unshifted pitch, so
// the shift never compounds.
float Snd_ApplyCheatPitch(const activeShaderSound_s &rec) {
    if (rec.source == nullptr) {
        return rec.pitch;
    }
    // A plain game object has neither flags nor head: its pitch stays.
    const bool tinyAllowed = (rec.source->ActorFlags() & AF_ALLOWTINYENEMYCHEAT) != 0;
    const bool hasHead = rec.source->HasHeadTrack();
    const uint32_t cheats = runState.CheatFlags();
    if ((cheats & GCF_TINYENEMIES) != 0 && tinyAllowed) {
        return rec.pitch * CHEAT_PITCH_UP;
    }
    if ((cheats & GCF_BIGHEADS) != 0 && hasHead) {
        return rec.pitch * CHEAT_PITCH_DOWN;
    }
    return rec.pitch;
}

void Snd_StopShaderSound(activeShaderSound_s &rec) {
    if (rec.source != nullptr) {
        rec.source->RemoveRef();
    }
    if (rec.handle >= 0 && rec.serial != 0 && soundSystem->GetSourceSerial(rec.handle) == rec.serial) {
        soundSystem->StopSound(rec.handle);
    }
    rec = activeShaderSound_s();
}

void Snd_UpdateShaderSound(activeShaderSound_s &rec) {
    const soundShaderEntry_s &entry = *rec.entry;
    const bool volumeEnvelope = entry.HasFlag(SSF_VOLUME_ENVELOPE);

    // 1. Start delay (negative delays start at once).
    if (static_cast<double>(session.m_time) < static_cast<double>(rec.startTime) + entry.delay * MS_PER_TICK) {
        return;
    }

    // 2. Start the wave.
    if (rec.handle == -1) {
        float gain = entry.volumeEnvelope.max * rec.volume;
        if (volumeEnvelope) {
            gain *= rec.envelopeGain;
        }
        const zavGameObject *player = levelPawn.Object();
        bool relative = !rec.keepPosition && (rec.source == nullptr || rec.source == player);
        if (entry.HasFlag(SSF_FULL_VOLUME)) {
            relative = true;
        }
        const zavVec3 position = relative ? zavVec3(0.0f, 0.0f, 0.0f) : rec.origin;
        const int handle = soundSystem->PlaySound(entry.wavefile, &position.x, gain, relative, entry.HasFlag(SSF_LOOP),
                                                  rec.environment);
        if (handle < 0) {
            Snd_StopShaderSound(rec);
            return;
        }
        rec.handle = handle;
        rec.serial = soundSystem->GetSourceSerial(handle);
        rec.sentVolume = gain;
        soundSystem->SetSourcePitch(handle, Snd_ApplyCheatPitch(rec));
        return;
    }

    // 3. The source ended or went to another sound.
    if (soundSystem->GetSourceSerial(rec.handle) != rec.serial || !soundSystem->SoundPlaying(rec.handle)) {
        Snd_StopShaderSound(rec);
        return;
    }

    // 4. Looping sounds end with their source, or once it is out of range.
    if (entry.HasFlag(SSF_LOOP) && rec.source != nullptr &&
        (rec.source->IsStale() || BeyondCutOff(rec.source->Origin()))) {
        Snd_StopShaderSound(rec);
        return;
    }

    // 5. Volume envelope.
    bool gainChanged = false;
    if (volumeEnvelope) {
        if (rec.gainWait >= 1) {
            rec.gainWait--;
        } else {
            gainChanged = StepEnvelope(rec.envelopeGain, entry.volumeEnvelope);
        }
    }

    // 6-7.
    float working = rec.volume;
    if (working < 0.0f) {
        working = 0.0f;
    } else if (working > 1.0f) {
        working = 1.0f;
    }
    if (rec.envelopeGain <= SILENT_GAIN) {
        Snd_StopShaderSound(rec);
        return;
    }

    // 8. Follow the source.
    zavGameObject *player = levelPawn.Object();
    if (!entry.HasFlag(SSF_FULL_VOLUME) && rec.source != nullptr && rec.source != player) {
        rec.origin = rec.source->Origin() + rec.offset;
        soundSystem->SetSourcePosition(rec.handle, &rec.origin.x);
    }

    // 9. Obstruction fade: the shared fade moves on even ticks; it scales
    // what is sent to the source, never the record's own volume, so the
    // sound comes back once the source sees the player again.
    float fade = 1.0f;
    if (entry.HasFlag(SSF_FADE_IF_OBSTRUCTED) && rec.source != nullptr && player != nullptr &&
        rec.source->Traits().looks) {
        if ((levelState.Ticks() & 1) == 0) {
            if (rec.source->Sees(player, 2)) {
                s_fade = s_fade + FADE_STEP < 1.0f ? s_fade + FADE_STEP : 1.0f;
            } else {
                s_fade = s_fade - FADE_STEP > FADE_STEP ? s_fade - FADE_STEP : FADE_STEP;
            }
        }
        fade = s_fade;
    }

    // 10. Send the gain when any part of it changed.
    rec.volume = working;
    float sent = entry.volumeEnvelope.max * working * fade;
    if (volumeEnvelope) {
        sent *= rec.envelopeGain;
    }
    if (gainChanged || !(sent == rec.sentVolume)) {
        rec.sentVolume = sent;
        soundSystem->SetSourceVolume(rec.handle, sent);
    }

    // 11. Pitch envelope.
    if (entry.HasFlag(SSF_PITCH_ENVELOPE)) {
        if (rec.pitchWait >= 1) {
            rec.pitchWait--;
            return;
        }
        StepEnvelope(rec.pitch, entry.pitchEnvelope);
        soundSystem->SetSourcePitch(rec.handle, Snd_ApplyCheatPitch(rec));
    }
}

void Snd_StartShaderSound(activeShaderSound_s &rec, const soundShaderEntry_s &entry, float volume,
                          const zavVec3 &origin, zavGameObject *source, bool keepPosition, bool environment) {
    rec = activeShaderSound_s();
    rec.source = source;
    rec.entry = &entry;
    rec.active = true;
    rec.startTime = session.m_time;
    rec.volume = volume;
    rec.pitch = entry.pitchEnvelope.max;
    rec.origin = origin;
    rec.envelopeGain = entry.volumeEnvelope.start;
    rec.keepPosition = keepPosition;
    rec.environment = environment;
    rec.pitchWait = entry.pitchEnvelope.envStartTime;
    rec.gainWait = entry.volumeEnvelope.envStartTime;
    if (entry.radioVolume == 0) {
        rec.volume *= 0.8f;
    } else if (entry.radioVolume == 2) {
        rec.volume *= 1.5f;
    }
    if (source != nullptr) {
        source->AddRef();
        if (!entry.HasFlag(SSF_FULL_VOLUME)) {
            rec.offset = origin - source->Origin();
        }
    }
    if (entry.HasFlag(SSF_PITCH_ENVELOPE)) {
        rec.pitch = entry.pitchEnvelope.start;
    }
    Snd_UpdateShaderSound(rec);
}

// The chance test: exactly 1 always passes; anything else only on odd
// play-loop ticks, against a draw of 0..99.
bool PassesChance(const soundShaderEntry_s &entry) {
    if (entry.random == 1.0f) {
        return true;
    }
    if ((levelState.Ticks() & 1) == 0) {
        return false;
    }
    return static_cast<float>(zavMath::Rand() % 100) < entry.random * 100.0f;
}

bool Repeats(const soundShaderEntry_s &entry, const zavGameObject *source) {
    const bool oneInstance = entry.HasFlag(SSF_ONE_INSTANCE_PER_SOURCE);
    if (!entry.HasFlag(SSF_LOOP) && !(oneInstance && source != nullptr)) {
        return false;
    }
    for (int i = 0; i < s_count; i++) {
        const activeShaderSound_s &rec = Record(i);
        if (rec.active && rec.entry == &entry && rec.source == source &&
            (oneInstance || rec.entry->HasFlag(SSF_LOOP))) {
            return true;
        }
    }
    return false;
}

// A free record, a new one while fewer than 64 are in use, or the one
// evicted for this entry; null when every record outranks it.
activeShaderSound_s *FindSlot(const soundShaderEntry_s &entry) {
    for (int i = 0; i < s_count; i++) {
        if (Record(i).IsFree()) {
            return &Record(i);
        }
    }
    if (s_count < SND_MAX_SHADER_SOUNDS) {
        activeShaderSound_s &rec = Record(s_count++);
        rec = activeShaderSound_s();
        return &rec;
    }
    int victim = -1;
    for (int i = 0; i < s_count; i++) {
        const activeShaderSound_s &rec = Record(i);
        if (rec.entry == nullptr || rec.entry->HasFlag(SSF_LOOP)) {
            continue;
        }
        const int priority = rec.entry->priority;
        if (priority >= entry.priority || priority == 100) {
            continue;
        }
        // On a tie the later record goes.
        if (victim < 0 || priority <= Record(victim).entry->priority) {
            victim = i;
        }
    }
    if (victim < 0) {
        return nullptr;
    }
    Snd_StopShaderSound(Record(victim));
    return &Record(victim);
}

void Cmd_TestSoundShader() {
    if (Cmd_Argc() != 2) {
        sys->Printf("testsoundshader <file>\n");
        return;
    }
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    SoundShader_PlayShader(zavStr(Cmd_Argv(1)), 127.0f, nullptr, zero, false, false, "testsoundshader");
}

ZAV_COMMAND(s_cmdTestSoundShader, "testsoundshader", Cmd_TestSoundShader,
            "testsoundshader <file>: plays a sound shader (.zsnd) at full volume");

// Stops the allocated records that match.
template <typename Match>
void StopMatching(Match match) {
    for (unsigned i = 0; i < s_records.Length(); i++) {
        activeShaderSound_s &rec = s_records[i];
        if (rec.active && match(rec)) {
            Snd_StopShaderSound(rec);
        }
    }
}

}  // namespace

void SoundShader_InitShaderSounds() {
    // A second game start must not leave sources playing or objects held.
    SoundShader_StopAllShaderSounds();
    s_records.Init(SND_SHADER_POOL_SIZE);
    s_count = 0;
    s_fade = 1.0f;
}

void SoundShader_PlayShader(const zavStr &name, float volume, zavGameObject *source, const float *origin,
                            bool keepPosition, bool environment, const char *asker) {
    zavVec3 at(0.0f, 0.0f, 0.0f);
    if (origin != nullptr) {
        at = zavVec3(origin[0], origin[1], origin[2]);
    } else if (source != nullptr) {
        at = source->Origin();
    }
    if (source != nullptr && BeyondCutOff(at)) {
        source->StopLoopingSounds();
        return;
    }
    if (name.Length() == 0) {
        return;
    }
    EnsurePool();
    const soundShaderBlock_s *shader = SoundShader_FindShader(name, asker, source);
    for (const soundShaderEntry_s &entry : shader->entries) {
        if (!PassesChance(entry) || Repeats(entry, source)) {
            continue;
        }
        activeShaderSound_s *rec = FindSlot(entry);
        if (rec == nullptr) {
            continue;
        }
        Snd_StartShaderSound(*rec, entry, volume, at, source, keepPosition, environment);
    }
}

void SoundShader_StopObjectSounds(zavGameObject *obj) {
    if (obj == nullptr) {
        return;
    }
    StopMatching([obj](const activeShaderSound_s &rec) { return rec.source == obj; });
}

void SoundShader_StopObjectLoopingSounds(zavGameObject *obj) {
    if (obj == nullptr) {
        return;
    }
    StopMatching([obj](const activeShaderSound_s &rec) {
        return rec.source == obj && rec.entry != nullptr && rec.entry->HasFlag(SSF_LOOP);
    });
}

void SoundShader_StopAllShaderSounds() {
    StopMatching([](const activeShaderSound_s &) { return true; });
}

void SoundShader_UpdateShaderSounds() {
    for (int i = 0; i < s_count; i++) {
        activeShaderSound_s &rec = Record(i);
        if (rec.active && rec.entry != nullptr) {
            Snd_UpdateShaderSound(rec);
        }
    }
    if (s_count > 0 && !Record(s_count - 1).active) {
        Record(s_count - 1) = activeShaderSound_s();
        s_count--;
    }
}

int SoundShader_NumShaderSounds() { return s_count; }

const activeShaderSound_s *SoundShader_GetShaderSound(int index) {
    if (index < 0 || static_cast<unsigned>(index) >= s_records.Length()) {
        return nullptr;
    }
    return &s_records[static_cast<unsigned>(index)];
}

float SoundShader_ObstructionFade() { return s_fade; }
