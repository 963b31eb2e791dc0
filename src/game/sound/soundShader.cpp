#include "game/sound/soundShader.h"

#include <cstring>

#include "framework/hashList.h"
#include "framework/lexer.h"
#include "framework/missingNames.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/base/gameObject.h"
#include "game/sound/soundShaderPlay.h"

namespace {

using shaderTable_t = zavHashList<soundShaderBlock_s>;

shaderTable_t &Table() {
    static shaderTable_t s_table;
    return s_table;
}

int32_t s_shaderCount = 0;
// Missing names, each kept in the table too: a script can make names without
// end, and each would be kept for good.
zavMissingNames s_missing{SOUND_SHADERS_MISSING_KEPT, "Snd_FindShader", "missing sound shaders kept",
                          "it plays no sound"};

struct flagKey_s {
    const char *name;
    uint32_t bit;
};

const flagKey_s FLAG_KEYS[] = {
    {"bOneInstancePerSource", SSF_ONE_INSTANCE_PER_SOURCE},
    {"bLoop", SSF_LOOP},
    {"bEnableVolumeEnvelope", SSF_VOLUME_ENVELOPE},
    {"bEnablePitchEnvelope", SSF_PITCH_ENVELOPE},
    {"bFadeIfObstructed", SSF_FADE_IF_OBSTRUCTED},
    {"bUpdateNoEnvelope", SSF_UPDATE_NO_ENVELOPE},
    {"bLinkToEnvelope", SSF_LINK_TO_ENVELOPE},
    {"bFullVolume", SSF_FULL_VOLUME},
};

// The next token of a "{ ... }" block; the end of the text inside a block is
// an error, as no "}" can follow.
bool NextInBlock(zavLexer *lexer) {
    if (!lexer->Find()) {
        lexer->AssureTokenType(TT_RBRACE);
    }
    return lexer->tokenType != TT_RBRACE;
}

void ParseEntry(zavLexer *lexer, soundShaderEntry_s &entry) {
    lexer->ExpectNextToken(TT_LBRACE);
    while (NextInBlock(lexer)) {
        if (lexer->Matches("wavefile")) {
            lexer->ExpectNextToken(TT_EQUALS);
            entry.wavefile = lexer->GetString();
            continue;
        }
        bool flagKey = false;
        for (const flagKey_s &key : FLAG_KEYS) {
            if (lexer->Matches(key.name)) {
                // Only ever sets: 0 or a negative number leaves the bit as it was.
                if (lexer->AssignInt() > 0) {
                    entry.flags |= key.bit;
                }
                flagKey = true;
                break;
            }
        }
        if (flagKey) {
            continue;
        }
        if (lexer->Matches("delay")) {
            entry.delay = lexer->AssignInt();
        } else if (lexer->Matches("priority")) {
            entry.priority = lexer->AssignInt();
        } else if (lexer->Matches("random")) {
            entry.random = lexer->AssignFloat();
        } else if (lexer->Matches("radioVolume")) {
            entry.radioVolume = lexer->AssignInt();
        } else if (lexer->Matches("volume_envelope")) {
            lexer->ExpectNextToken(TT_EQUALS);
            SoundShader_ParseEnvelope(lexer, entry.volumeEnvelope);
        } else if (lexer->Matches("pitch_envelope")) {
            lexer->ExpectNextToken(TT_EQUALS);
            SoundShader_ParseEnvelope(lexer, entry.pitchEnvelope);
        }
        // Anything else is skipped; the next token is read as a key.
    }
}

// Finds by the whole name: the table keeps at most 511 characters of a key,
// and two long names alike up to there must not share a shader.
soundShaderBlock_s *FindInTable(const char *name) {
    char key[shaderTable_t::MaxNameLength + 1];
    zavStr::Copy(key, name, sizeof(key));
    for (shaderTable_t::hashKey_t *node = Table().FindKey(key); node != nullptr; node = node->hidden) {
        if (std::strcmp(node->data.name.c_str(), name) == 0) {
            return &node->data;
        }
    }
    return nullptr;
}

// A sound file a shader names but no package (nor, with developer, the base
// path) holds would play silence unremarked: the shader's load names it.
void WarnMissingWavefiles(const soundShaderBlock_s &shader) {
    for (unsigned i = 0; i < shader.entries.Length(); i++) {
        const zavStr &wave = shader.entries[i].wavefile;
        bool named = false;
        for (unsigned j = 0; j < i && !named; j++) {
            named = std::strcmp(shader.entries[j].wavefile.c_str(), wave.c_str()) == 0;
        }
        if (!named && wave.Length() > 0 && !zavPakFile::FileExists(wave.c_str())) {
            sys->Warning("Snd_FindShader: %s: its wavefile %s was not found; that sound plays nothing\n",
                         shader.name.c_str(), wave.c_str());
        }
    }
}

}  // namespace

void SoundShader_ParseEnvelope(zavLexer *lexer, soundShaderEnvelope_s &envelope) {
    lexer->ExpectNextToken(TT_LBRACE);
    while (NextInBlock(lexer)) {
        if (lexer->Matches("max")) {
            envelope.max = lexer->AssignFloat();
        } else if (lexer->Matches("start")) {
            envelope.start = lexer->AssignFloat();
        } else if (lexer->Matches("end")) {
            envelope.end = lexer->AssignFloat();
        } else if (lexer->Matches("duration")) {
            envelope.duration = lexer->AssignInt();
        } else if (lexer->Matches("envStartTime")) {
            envelope.envStartTime = lexer->AssignInt();
        }
    }
}

void SoundShader_ParseShader(zavLexer *lexer, soundShaderBlock_s &shader) {
    shader.entries.Reset();
    lexer->Find();
    if (!lexer->Matches("sounds")) {
        zavParser::Error("ParseShader: Expected 'sound', found %s", lexer->token);
    }
    lexer->ExpectNextToken(TT_LBRACKET);
    const int count = lexer->GetNumber();
    if (count != 0) {
        // Every entry takes at least "{}", so a count the rest of the text
        // cannot hold is refused before anything is allocated for it.
        const int room = (lexer->size - lexer->position) / 2;
        if (count < 0 || count > room) {
            zavParser::Error("Bad sound count: %s", lexer->token);
        }
        shader.entries.Resize(static_cast<unsigned>(count));
        lexer->ExpectNextToken(TT_RBRACKET);
        lexer->ExpectNextToken(TT_EQUALS);
        lexer->ExpectNextToken(TT_LBRACE);
    }
    for (unsigned i = 0; i < shader.entries.Length(); i++) {
        ParseEntry(lexer, shader.entries[i]);
    }
    lexer->ExpectNextToken(TT_RBRACE);
}

bool SoundShader_Known(const char *name) { return name != nullptr && FindInTable(name) != nullptr; }

soundShaderBlock_s *SoundShader_FindShader(const zavStr &name, const char *asker, const zavGameObject *source) {
    if (soundShaderBlock_s *found = FindInTable(name.c_str())) {
        return found;
    }
    zavLexer *lexer = zavParser::Open(name.c_str());
    if (lexer == nullptr && name.Length() > 0) {
        // Said once: the record made below stands for the name, and a sound
        // asked for every tick would flood the log.
        const zavStr who = asker != nullptr    ? zavStr(asker)
                           : source != nullptr ? source->Describe()
                                               : zavStr("the game");
        if (!s_missing.Name(name.c_str(), who.c_str())) {
            // Past the cap a missing name is not kept: it plays nothing and
            // is looked for again each time.
            static soundShaderBlock_s s_unkept;
            s_unkept.entries.Reset();
            s_unkept.name = name;
            s_unkept.loaded = false;
            return &s_unkept;
        }
    }
    soundShaderBlock_s *shader = Table().Add(name.c_str());
    shader->entries.Reset();
    shader->name = name;
    shader->loaded = false;
    shader->id = ++s_shaderCount;
    if (lexer == nullptr) {
        return shader;
    }
    // A damaged shader plays nothing: it stays in the table, empty and not
    // loaded, like one whose file is missing.
    if (!zavParser::Recover([&] { SoundShader_ParseShader(lexer, *shader); })) {
        shader->entries.Reset();
        zavParser::Close();
        sys->Warning("Snd_FindShader: %s refused, it plays no sound\n", name.c_str());
        return shader;
    }
    zavParser::Close();
    shader->loaded = true;
    WarnMissingWavefiles(*shader);
    return shader;
}

void SoundShader_LoadShaders() {
    zavArray<zavStr> files;
    zavPakFile::GetMatchingFiles(files, "sounds/shaders/");
    for (const zavStr &file : files) {
        SoundShader_FindShader(file);
    }
    SoundShader_InitShaderSounds();
}

void SoundShader_FreeShaders() {
    // Playing records point into the entries about to go.
    SoundShader_StopAllShaderSounds();
    Table().ForEach([](shaderTable_t::hashKey_t &node) {
        node.data.entries.Reset();
        node.data.loaded = false;
    });
}

void SoundShader_DeleteShaders() {
    SoundShader_FreeShaders();
    Table().DeleteAll();
    s_missing.Clear();
}

int SoundShader_NumShaders() { return s_shaderCount; }
