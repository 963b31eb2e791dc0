// Shader sounds played by the real playback onto a sound system that records
// them. Each name a test plays is mounted as a shader of one entry whose wave
// file is that name, so a started source tells which shader played; the
// record being started tells its source, position and flags.
//
//   zavRecordingShaderSounds sounds;
//   sounds.Install();                                  // becomes `soundSystem`
//   sounds.Mount({"sounds/shaders/door.zsnd"});
//   door->PlaySound(zavStr("sounds/shaders/door.zsnd"));
//   EXPECT_EQ(sounds.played, std::vector<std::string>{"sounds/shaders/door.zsnd"});
//   sounds.Uninstall();
//
// One-shots end as they start (the source is released at once) unless
// holdOneShots; looping shaders keep a source until they are stopped, which
// `stopped` records.
// Music goes on to the sound system it replaced.
// The listener stays at the origin: sources 2048 units or more away play
// nothing.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/str.h"
#include "game/base/gameObject.h"
#include "game/sound/soundShader.h"
#include "game/sound/soundShaderPlay.h"
#include "math/mathlib.h"
#include "sound/sound.h"
#include "support/fakeSound.h"

class zavRecordingShaderSounds : public zavFakeSound {
public:
    struct Played {
        std::string shader;
        float volume = 0.0f;  // the caller's volume
        zavGameObject *source = nullptr;
        zavVec3 position;  // where the record is placed
        bool keepPosition = false;
        bool environment = false;
    };

    void Install() {
        m_previous = soundSystem;
        soundSystem = this;
        SoundShader_InitShaderSounds();
    }
    // The stand-in shaders go with their fixture: the table outlives a run,
    // and a later case looking up one of those names must read its file.
    void Uninstall() {
        SoundShader_StopAllShaderSounds();
        if (s_mounted) {
            SoundShader_DeleteShaders();
            s_mounted = false;
        }
        if (soundSystem == this) {
            soundSystem = m_previous;
        }
    }

    // Shaders of one entry under these names; looping ones when loop.
    static void Mount(std::initializer_list<std::string> names, bool loop = false) {
        for (const std::string &name : names) {
            Mount(name, loop);
        }
    }
    static void Mount(const std::string &name, bool loop = false) {
        const std::string text =
            "sounds [1] = {\n{ wavefile = \"" + name + "\"" + (loop ? " bLoop = 1" : "") + " }\n}\n";
        char *buffer = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        soundShaderBlock_s *shader = SoundShader_FindShader(zavStr(name.c_str()));
        shader->entries.Reset();
        zavLexer *lexer = zavParser::OpenBuffer(name.c_str(), buffer, static_cast<int>(text.size()));
        SoundShader_ParseShader(lexer, *shader);
        zavParser::Close();
        shader->loaded = true;
        s_mounted = true;
    }

    // Music goes to the sound system this one stands in for.
    void PlayMusic(const zavStr &name, bool loop, const char *asker) override {
        if (m_previous != nullptr) {
            m_previous->PlayMusic(name, loop, asker);
        }
    }
    void StopMusic() override {
        if (m_previous != nullptr) {
            m_previous->StopMusic();
        }
    }

    int PlaySound(const zavStr &name, const float *, float, bool, bool loop, bool) override {
        Played p;
        p.shader = name.c_str();
        if (const activeShaderSound_s *rec = Starting(name)) {
            p.volume = rec->volume;
            p.source = rec->source;
            p.position = rec->origin;
            p.keepPosition = rec->keepPosition;
            p.environment = rec->environment;
        }
        plays.push_back(p);
        played.push_back(p.shader);
        sources.push_back(p.source);
        if (!loop && !holdOneShots) {
            return -1;
        }
        m_loops.push_back({p.source, static_cast<uint32_t>(m_loops.size() + 1), true});
        return static_cast<int>(m_loops.size()) - 1;
    }
    void StopSound(int handle) override {
        if (Valid(handle) && m_loops[static_cast<size_t>(handle)].playing) {
            m_loops[static_cast<size_t>(handle)].playing = false;
            stopped.push_back(m_loops[static_cast<size_t>(handle)].source);
        }
    }
    bool SoundPlaying(int handle) override { return Valid(handle) && m_loops[static_cast<size_t>(handle)].playing; }
    bool SoundLooping(int handle) override { return SoundPlaying(handle); }
    uint32_t GetSourceSerial(int handle) override {
        return Valid(handle) ? m_loops[static_cast<size_t>(handle)].serial : 0;
    }

    // One-shots keep their source too, until they are stopped.
    bool holdOneShots = false;

    std::vector<Played> plays;
    std::vector<std::string> played;       // the shaders, in order
    std::vector<zavGameObject *> sources;  // their sources, in order
    std::vector<zavGameObject *> stopped;  // the sources of the sounds stopped

    void Clear() {
        plays.clear();
        played.clear();
        sources.clear();
        stopped.clear();
    }

private:
    struct Loop {
        zavGameObject *source;
        uint32_t serial;
        bool playing;
    };

    // The record the playback is starting: active, with no source yet.
    static const activeShaderSound_s *Starting(const zavStr &wave) {
        for (int i = 0; i < SoundShader_NumShaderSounds(); i++) {
            const activeShaderSound_s *rec = SoundShader_GetShaderSound(i);
            if (rec != nullptr && rec->active && rec->handle == -1 && rec->entry != nullptr &&
                !rec->entry->wavefile.Compare(wave.c_str())) {
                return rec;
            }
        }
        return nullptr;
    }
    bool Valid(int handle) const { return handle >= 0 && static_cast<size_t>(handle) < m_loops.size(); }

    zavSound *m_previous = nullptr;
    std::vector<Loop> m_loops;
    // Stand-ins are in the shared shader table.
    static inline bool s_mounted = false;
};
