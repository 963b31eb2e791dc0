/*
 * Reads effect files into cached definitions, and spawns, pools and counts the live effects made
 * from them. Load answers from the cache or parses the text through a table that pairs each
 * keyword with a reader for its field. Spawn filters a file's definitions by blood, distance and
 * caps, then fills an object from the free pool or the object manager; released effects return
 * through ReleaseToPool. Live effects point straight into the cached entries, so these must stay
 * in place until Shutdown has cleared the pointers. Spawn raises the live counts, CountGone lowers
 * them and RoomForOne tests them.
 */
#include "game/effects/fxManager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "framework/cmd.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/base/gameCvars.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/effects/fx.h"
#include "game/world/objectManager.h"
#include "platform/system.h"
#include "renderer/lensFlare.h"
#include "renderer/renderUtils.h"
#include "renderer/sprite.h"
#include "rhi/rhiShader.h"

zavFxManager fxManager;

namespace {

// "= \"text\"": the quoted string of a string keyword.
zavStr AssignString(zavLexer *lex) {
    lex->ExpectNextToken(TT_EQUALS);
    return zavStr(lex->GetString());
}

// Reads a keyword's value into its field, in the way the field's type is
// written: "= 1" for flags, numbers and counts, "= { x y z }" for vectors,
// "= \"text\"" for names, "{ ... }" for the slots of an event.
template <auto Field>
void Read(zavFxManager &manager, fxInfo_s &info, zavLexer *lex) {
    // The field's type picks the branch at compile time, so changing a type in fxInfo_s also
    // changes the syntax its keyword accepts. A type without a branch fails to compile.
    auto &field = info.*Field;
    using type_t = std::remove_reference_t<decltype(field)>;
    if constexpr (std::is_same_v<type_t, bool>) {
        field = lex->AssignBool();
    } else if constexpr (std::is_same_v<type_t, int32_t>) {
        field = lex->AssignInt();
    } else if constexpr (std::is_same_v<type_t, float>) {
        field = lex->AssignFloat();
    } else if constexpr (std::is_same_v<type_t, zavVec3>) {
        lex->AssignVec3(field);
    } else if constexpr (std::is_same_v<type_t, zavStr>) {
        field = AssignString(lex);
    } else {
        static_assert(std::is_same_v<std::remove_extent_t<type_t>, fxEvent_s>, "no reader for this field type");
        // The slot count comes from the array's own size: 10 for onImpact and 1 for the other
        // events. ParseEvent checks indices from the file against it.
        manager.ParseEvent(field, static_cast<int>(std::extent_v<type_t>), lex);
    }
}

// The trail names are elements of one array, which a pointer to a member cannot pick out, so they
// need their own reader. Keywords count from 1 and the index from 0: trailDefinition_1 fills
// element 0.
template <int Index>
void ReadTrail(zavFxManager &, fxInfo_s &info, zavLexer *lex) {
    info.trailDefinition[Index] = AssignString(lex);
}

void ReadShader(zavFxManager &, fxInfo_s &info, zavLexer *lex) {
    // The name is read before the manager is tested, so the lexer moves past the value even when
    // no shader can be compiled.
    const zavStr name = AssignString(lex);
    // No rendering interface (tools, fuzzing): the effect keeps no program.
    info.shader = rhiShaderManager != nullptr ? rhiShaderManager->Compile(name) : nullptr;
}

void ReadSprite(zavFxManager &, fxInfo_s &info, zavLexer *lex) { info.sprite = zavSprite::Find(AssignString(lex)); }

void ReadLensFlares(zavFxManager &, fxInfo_s &info, zavLexer *lex) {
    info.lensFlares = zavLensFlares::Load(AssignString(lex));
}

// One keyword of an entry: its id (the number the tools give it), its name
// and what reads its value.
struct fxField_s {
    // Ids do not follow the row order and play no part in parsing, which finds rows by name; they
    // are only copied to the keyword table.
    int32_t id;
    const char *name;
    void (*read)(zavFxManager &manager, fxInfo_s &info, zavLexer *lex);
};

// In the order of the keyword table.
constexpr fxField_s s_fields[] = {
    {0, "bFadeout", Read<&fxInfo_s::bFadeout>},
    {1, "bStopAnimOnImpact", Read<&fxInfo_s::bStopAnimOnImpact>},
    {2, "bOffsetFromFloor", Read<&fxInfo_s::bOffsetFromFloor>},
    {3, "bTextureWrapMirrorWidth", Read<&fxInfo_s::bTextureWrapMirrorWidth>},
    {4, "bTextureWrapMirrorHeight", Read<&fxInfo_s::bTextureWrapMirrorHeight>},
    {5, "bDepthBuffer", Read<&fxInfo_s::bDepthBuffer>},
    {13, "bActorInstance", Read<&fxInfo_s::bActorInstance>},
    {9, "bScaleLerp", Read<&fxInfo_s::bScaleLerp>},
    {6, "bLensFlares", Read<&fxInfo_s::bLensFlares>},
    {7, "bBlood", Read<&fxInfo_s::bBlood>},
    {8, "bAddOffset", Read<&fxInfo_s::bAddOffset>},
    {10, "bNoDirection", Read<&fxInfo_s::bNoDirection>},
    {11, "bFlash", Read<&fxInfo_s::bFlash>},
    {12, "bProjectile", Read<&fxInfo_s::bProjectile>},
    {77, "bDestroyOnWaterSurface", Read<&fxInfo_s::bDestroyOnWaterSurface>},
    {78, "bStickOnTarget", Read<&fxInfo_s::bStickOnTarget>},
    {14, "bBullet", Read<&fxInfo_s::bBullet>},
    {15, "bWeaponView", Read<&fxInfo_s::bWeaponView>},
    {16, "bFullScreen", Read<&fxInfo_s::bFullScreen>},
    {17, "bDecalOffset", Read<&fxInfo_s::bDecalOffset>},
    {18, "bNoSpawnNear", Read<&fxInfo_s::bNoSpawnNear>},
    {19, "bNoSpawnFar", Read<&fxInfo_s::bNoSpawnFar>},
    {20, "bAttachSource", Read<&fxInfo_s::bAttachSource>},
    {21, "bDrawOnBottom", Read<&fxInfo_s::bDrawOnBottom>},
    {22, "bSparkle", Read<&fxInfo_s::bSparkle>},
    {23, "bCrossFade", Read<&fxInfo_s::bCrossFade>},
    {24, "bImpactEffect", Read<&fxInfo_s::bImpactEffect>},
    {25, "bRestrictAim", Read<&fxInfo_s::bRestrictAim>},
    {26, "bNoWallSpawn", Read<&fxInfo_s::bNoWallSpawn>},
    {27, "bNoGroundSpawn", Read<&fxInfo_s::bNoGroundSpawn>},
    {28, "bRetainVelocity", Read<&fxInfo_s::bRetainVelocity>},
    {29, "bNoHitSource", Read<&fxInfo_s::bNoHitSource>},
    {30, "bPerPolyCollision", Read<&fxInfo_s::bPerPolyCollision>},
    {31, "bMuzzleEffect", Read<&fxInfo_s::bMuzzleEffect>},
    {32, "mass", Read<&fxInfo_s::mass>},
    {33, "translationRandomGlobal", Read<&fxInfo_s::translationRandomGlobal>},
    {34, "translationRandom", Read<&fxInfo_s::translationRandom>},
    {35, "translation", Read<&fxInfo_s::translation>},
    {36, "gravity", Read<&fxInfo_s::gravity>},
    {37, "gravityRandomScale", Read<&fxInfo_s::gravityRandomScale>},
    {38, "friction", Read<&fxInfo_s::friction>},
    {39, "airFriction", Read<&fxInfo_s::airFriction>},
    {40, "waterFriction", Read<&fxInfo_s::waterFriction>},
    {41, "animFriction", Read<&fxInfo_s::animFriction>},
    {42, "muzzleOffset", Read<&fxInfo_s::muzzleOffset>},
    {43, "scale", Read<&fxInfo_s::scale>},
    {44, "scaleRandom", Read<&fxInfo_s::scaleRandom>},
    {45, "scaleDest", Read<&fxInfo_s::scaleDest>},
    {46, "scaleDestRandom", Read<&fxInfo_s::scaleDestRandom>},
    {47, "forwardSpeed", Read<&fxInfo_s::forwardSpeed>},
    {48, "forwardSpeedRandom", Read<&fxInfo_s::forwardSpeedRandom>},
    {49, "offsetRandom", Read<&fxInfo_s::offsetRandom>},
    {50, "rotationOffset", Read<&fxInfo_s::rotationOffset>},
    {51, "rotationOffsetRandom", Read<&fxInfo_s::rotationOffsetRandom>},
    {52, "rotationSpeed", Read<&fxInfo_s::rotationSpeed>},
    {53, "rotationSpeedRandom", Read<&fxInfo_s::rotationSpeedRandom>},
    {54, "rotationPivotX", Read<&fxInfo_s::rotationPivotX>},
    {55, "rotationPivotY", Read<&fxInfo_s::rotationPivotY>},
    {56, "offset", Read<&fxInfo_s::offset>},
    {79, "shader", ReadShader},
    {57, "sprite", ReadSprite},
    {80, "lensFlares", ReadLensFlares},
    {81, "trailFile", Read<&fxInfo_s::trailFile>},
    {82, "trailDefinition_1", ReadTrail<0>},
    {83, "trailDefinition_2", ReadTrail<1>},
    {84, "trailDefinition_3", ReadTrail<2>},
    {85, "trailDefinition_4", ReadTrail<3>},
    {58, "instances", Read<&fxInfo_s::instances>},
    {59, "instancesRandom", Read<&fxInfo_s::instancesRandom>},
    {60, "lifeTime", Read<&fxInfo_s::lifeTime>},
    {61, "lifeTimeRandom", Read<&fxInfo_s::lifeTimeRandom>},
    {62, "restart", Read<&fxInfo_s::restart>},
    {63, "animSpeed", Read<&fxInfo_s::animSpeed>},
    {65, "whiteColor", Read<&fxInfo_s::whiteColor>},
    {66, "blackColor", Read<&fxInfo_s::blackColor>},
    {67, "hueRandom", Read<&fxInfo_s::hueRandom>},
    {68, "saturationRandom", Read<&fxInfo_s::saturationRandom>},
    {69, "brightnessRandom", Read<&fxInfo_s::brightnessRandom>},
    {70, "fadeInTime", Read<&fxInfo_s::fadeInTime>},
    {71, "fadeOutTime", Read<&fxInfo_s::fadeOutTime>},
    {74, "onCollideActor", Read<&fxInfo_s::onCollideActor>},
    {75, "onCollideWall", Read<&fxInfo_s::onCollideWall>},
    {76, "onCollideFloor", Read<&fxInfo_s::onCollideFloor>},
    {64, "drawType", Read<&fxInfo_s::drawType>},
    {86, "visibilityType", Read<&fxInfo_s::visibilityType>},
    {72, "animType", Read<&fxInfo_s::animType>},
    {73, "priority", Read<&fxInfo_s::priority>},
    {87, "onImpact", Read<&fxInfo_s::onImpact>},
    {88, "onExpire", Read<&fxInfo_s::onExpire>},
    {89, "onTick", Read<&fxInfo_s::onTick>},
    {90, "onWaterImpact", Read<&fxInfo_s::onWaterImpact>},
    {91, "onWaterExpire", Read<&fxInfo_s::onWaterExpire>},
    {92, "onWaterTick", Read<&fxInfo_s::onWaterTick>},
};
// A new keyword needs NUM_KEYWORDS raised along with its row, because KeywordTable copies exactly
// that many rows.
static_assert(std::size(s_fields) == zavFxManager::NUM_KEYWORDS, "one row a keyword");

// The keyword table of the fields, ended by id -1.
constexpr std::array<zavKeyword, zavFxManager::NUM_KEYWORDS + 1> KeywordTable() {
    std::array<zavKeyword, zavFxManager::NUM_KEYWORDS + 1> table = {};
    for (int i = 0; i < zavFxManager::NUM_KEYWORDS; i++) {
        table[i] = {s_fields[i].id, s_fields[i].name};
    }
    // Keywords() hands out a bare pointer without a length, so a reader of the table needs this
    // row to know where to stop.
    table[zavFxManager::NUM_KEYWORDS] = {-1, nullptr};
    return table;
}
constexpr std::array<zavKeyword, zavFxManager::NUM_KEYWORDS + 1> s_keywords = KeywordTable();

// Names must match exactly, upper and lower case included. Null means an unknown keyword, which
// ParseEntry turns into an error.
const fxField_s *FindField(const char *name) {
    for (const fxField_s &field : s_fields) {
        if (std::strcmp(field.name, name) == 0) {
            return &field;
        }
    }
    return nullptr;
}

// The file's speeds are per second and its gravity in map units; effects
// move per tick. Computed in double precision as the files were tuned with.
void ToTickUnits(fxInfo_s &info) {
    // A file gravity of 3072 becomes 1. The conversion overwrites the field, so it may run only
    // once per entry.
    info.gravity = static_cast<float>(static_cast<double>(info.gravity) / 3072.0);
    info.gravityRandomScale = static_cast<float>(static_cast<double>(info.gravityRandomScale) / 3072.0);
    // The division is done in float and then widened, so the factor keeps the float's rounding.
    // Writing 1.0 / 60.0 would shift the results slightly. A forwardSpeed of 600 becomes about 10
    // a tick.
    const double perTick = static_cast<double>(1.0f / 60.0f);
    info.forwardSpeed = static_cast<float>(static_cast<double>(info.forwardSpeed) * perTick);
    info.forwardSpeedRandom = static_cast<float>(static_cast<double>(info.forwardSpeedRandom) * perTick);
}

}  // namespace

const zavKeyword *zavFxManager::Keywords() { return s_keywords.data(); }

fxFile_s *zavFxManager::Load(const zavStr &fileName) { return Load(fileName.c_str()); }

// The result is never null: a file that is missing or cannot be read gives a record without
// entries, from which Spawn makes nothing. A null name is looked up as the empty name.
fxFile_s *zavFxManager::Load(const char *fileName) {
    if (fileName == nullptr) {
        fileName = "";
    }
    // Names cached as missing or broken are found here too, so their warning is printed once and
    // the file is not opened again.
    if (fxFile_s *file = m_files.Find(fileName)) {
        return file;
    }
    zavLexer *lex = zavParser::Open(fileName);
    if (lex == nullptr && !m_missingCap.Allows(m_missingKept)) {
        // Past the cap a missing name is not kept (a script can make names
        // without end): it makes no effect and is looked for again each time.
        m_unkept = fxFile_s();
        m_unkept.fileName = fileName;
        return &m_unkept;
    }
    // Cached before reading, so a missing or broken file is not tried again.
    fxFile_s *file = m_files.Add(fileName);
    file->fileName = fileName;
    if (lex == nullptr) {
        // Counts only missing names that stay in the cache; this is the number the cap above is
        // tested against.
        m_missingKept++;
        sys->Warning("zavFxManager::Load: %s not found\n", fileName);
        return file;
    }
    if (ReadFile(*file, lex)) {
        return file;
    }
    // Mods ship these files: a damaged one gives way to the game's own copy,
    // and one the game has no readable copy of makes no effect.
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenOwnFile(fileName, &data, &g_heapStatic);
    // The second attempt fills the same cached record, which the failed first one left empty, so
    // callers see a single file under this name whichever copy was read.
    if (size >= 0 && data != nullptr &&
        ReadFile(*file, zavParser::OpenBuffer(fileName, reinterpret_cast<char *>(data), size))) {
        sys->Warning("zavFxManager::Load: %s cannot be read: the game's own copy is used\n", fileName);
        return file;
    }
    sys->Warning("zavFxManager::Load: %s cannot be read: it makes no effect\n", fileName);
    return file;
}

bool zavFxManager::ReadFile(fxFile_s &file, zavLexer *lex) {
    // A syntax error is a warning naming the file and place; Recover closes
    // only the lexers opened inside it, so this one is closed here.
    if (zavParser::Recover([&] { Parse(file, lex); })) {
        // Parse closes the lexer itself when it reaches the end, so only the failure path below
        // has to do it.
        return true;
    }
    zavParser::Close();
    // Entries read before the error are dropped as well: a file either gives all its definitions
    // or none.
    file.entries.Reset();
    file.bLoaded = false;
    return false;
}

// Unlike Load, this neither opens a file nor adds to the cache, so a name not asked for before
// gives null.
fxFile_s *zavFxManager::FindCached(const char *fileName) const { return m_files.Find(fileName); }

int zavFxManager::NumCached() const {
    int count = 0;
    // Missing and unreadable files that are kept in the cache are counted along with the good
    // ones.
    m_files.ForEach([&count](const zavHashList<fxFile_s>::hashKey_t &) { count++; });
    return count;
}

void zavFxManager::Shutdown() {
    // The definitions go with the files: no effect may keep pointing at them.
    for (zavFx *fx = m_drawList.Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
        // Effects may outlive the files for a while. Tick removes an effect whose definition is
        // null, and with m_bCounted cleared the effect no longer claims a place in the count of a
        // deleted definition. This walk must come before the list is cleared, as it follows the
        // links.
        fx->m_pDefinition = nullptr;
        fx->m_pFile = nullptr;
        fx->m_bCounted = false;
    }
    m_drawList.Clear();
    // The effects just marked as uncounted will not lower this number any more, so it is reset by
    // hand.
    m_liveProjectiles = 0;
    FreePool();
    m_files.DeleteAll();
    // The missing names went with the cache, so the allowance for them starts again from nothing.
    m_missingKept = 0;
}

// Looks for "fx [N] = { ... }" blocks and passes over anything else at the top level. Errors do
// not return here: they leave through Recover in ReadFile, so the last two lines run only for a
// file read to its end.
void zavFxManager::Parse(fxFile_s &file, zavLexer *lex) {
    while (lex->Find()) {
        if (lex->tokenType != TT_IDENTIFIER || !lex->Matches("fx")) {
            continue;
        }
        lex->ExpectNextToken(TT_LBRACKET);
        const int count = lex->GetNumber();
        // The count comes from the file: every entry takes at least its two
        // braces, so a count the rest of the text cannot hold is refused
        // before anything is allocated.
        if (count < 0) {
            zavParser::Error("fx [%i] is not a count of entries", count);
        }
        // With 100 characters left there is room for at most 50 entries, so a count of 51 is
        // refused.
        const int64_t room = (static_cast<int64_t>(lex->size) - lex->position) / 2;
        if (count > room) {
            zavParser::Error("fx [%i] is more than the file holds", count);
        }
        lex->ExpectNextToken(TT_RBRACKET);
        lex->ExpectNextToken(TT_EQUALS);
        lex->ExpectNextToken(TT_LBRACE);
        // A second block in the same file reuses this array and ParseEntry rewrites each entry, so
        // the last block is the one that counts.
        file.entries.Resize(static_cast<unsigned>(count));
        for (unsigned i = 0; i < static_cast<unsigned>(count); i++) {
            ParseEntry(file.entries[i], lex);
        }
        lex->ExpectNextToken(TT_RBRACE);
    }
    zavParser::Close();
    file.bLoaded = true;
}

void zavFxManager::ParseEntry(fxInfo_s &info, zavLexer *lex) {
    lex->ExpectNextToken(TT_LBRACE);
    // Starts from defaults, so nothing an earlier block left in this element shows through.
    info = fxInfo_s();
    while (true) {
        if (!lex->Find()) {
            lex->AssureTokenType(TT_RBRACE);  // the entry is not closed
        }
        if (lex->tokenType == TT_RBRACE) {
            break;
        }
        // Numbers and punctuation between fields are skipped without an error; only an unknown
        // name is refused.
        if (lex->tokenType != TT_IDENTIFIER) {
            continue;
        }
        const fxField_s *field = FindField(lex->token);
        if (field == nullptr) {
            // One unknown keyword costs the whole file, not just this entry, because ReadFile
            // drops everything after an error.
            zavParser::Error("zavFXManager::Load: Unknown token: %s", lex->token);
        }
        field->read(*this, info, lex);
    }
    // Done after the closing brace, when the values are final. A keyword given twice simply
    // overwrites the first value and is still converted once.
    ToTickUnits(info);
}

// Fields go to the current slot, which is 0 until a "[M] {" names another. In { fx = "a" [2] {
// sound = "b" } } the effect lands in slot 0 and the sound in slot 2. An event with one slot
// therefore needs no index.
void zavFxManager::ParseEvent(fxEvent_s *slots, int numSlots, zavLexer *lex) {
    lex->ExpectNextToken(TT_LBRACE);
    int current = 0;
    int depth = 0;  // open "[M] { }" sub-blocks
    while (true) {
        lex->Find();
        if (lex->tokenType == TT_RBRACE) {
            // Only the brace that matches the event's own opening one ends the reading; the others
            // close a sub-block and lower the depth.
            if (depth == 0) {
                return;
            }
            // The slot stays current after its sub-block closes.
            depth--;
            continue;
        }
        if (lex->tokenType == TT_LBRACKET) {
            const int index = lex->GetNumber();
            // The index comes from the file; it must name one of this event's slots.
            if (index < 0 || index >= numSlots) {
                zavParser::Error("zavFxManager::ParseEvent: slot [%i] is out of range (0 to %i)", index, numSlots - 1);
            }
            lex->ExpectNextToken(TT_RBRACKET);
            lex->ExpectNextToken(TT_LBRACE);
            current = index;
            depth++;
            continue;
        }
        if (lex->tokenType == TT_IDENTIFIER) {
            fxEvent_s &slot = slots[current];
            if (lex->Matches("fx")) {
                slot.fx = AssignString(lex);
                continue;
            }
            if (lex->Matches("sound")) {
                slot.sound = AssignString(lex);
                continue;
            }
            if (lex->Matches("damageClass")) {
                const zavStr name = AssignString(lex);
                // An unknown damage class is only a warning: the event keeps its effect and sound
                // and deals no damage.
                slot.damage = m_damageDefs != nullptr ? m_damageDefs->Find(name) : nullptr;
                if (slot.damage == nullptr) {
                    sys->Warning("Unknown damage class: %s\n", name.c_str());
                } else {
                    // Copied out at load so that a hit on an actor can choose between direct and
                    // radius damage without searching the dictionary.
                    slot.bExplode = slot.damage->GetBool("bExplode");
                }
                continue;
            }
        }
        zavParser::Error("zavFxManager::ParseEvent: Unknown token: %s", lex->token);
    }
}

// ---------------------------------------------------------------------------
// Live effects: spawning, the pool and the draw list.

namespace {

// A null source, or one that is not an actor, does not hold blood back.
bool SourceHasNoBlood(const zavWorldObject *source) {
    return source != nullptr && source->IsActor() && (source->ActorFlags() & AF_NOBLOOD) != 0;
}

// The object manager calls back with the base type. The cast holds because InstallPool registers
// this function for zavFx::Type.
void ReleaseToPool(zavGameObject *obj) { fxManager.FreeFx(static_cast<zavFx *>(obj)); }

}  // namespace

// Returns the last effect made, or null when every definition was passed over. Callers that adjust
// the result therefore reach one effect, even if the file made several.
zavFx *zavFxManager::Spawn(const zavStr &fileName, zavWorldObject *source, const zavVec3 &velocity,
                           const zavVec3 &position, const zavQuat &rotation, zavSector *sector, zavWorldObject *parent,
                           bool bloodAllowed) {
    fxFile_s *file = Load(fileName);
    const float distSq = (levelState.RenderView().origin - position).UnitSq();
    const int violence = g_violencelevel.GetInt();

    // These two flags choose between blood and its replacement. For a file with sparks, blood and
    // dust in that order, the sparks ignore the blood rules; the dust is passed over if the blood
    // was allowed and considered if it was refused, for instance at violence level 2.
    bool bloodSeen = false;
    bool bloodShown = true;
    zavFx *last = nullptr;
    // Children spawned from here never load into this file, so its entries stay put.
    for (unsigned i = 0; i < file->entries.Length(); i++) {
        fxInfo_s &def = file->entries[i];
        if (def.bBlood) {
            bloodSeen = true;
            if (SourceHasNoBlood(source) || !bloodAllowed || violence >= 2) {
                bloodShown = false;
                continue;
            }
        } else if (bloodSeen && bloodShown) {
            // Replacement shown only when the blood before it was not.
            continue;
        }

        // Both distance rules use the same limit, and an effect exactly on it is refused by either
        // one.
        if (def.bNoSpawnNear && distSq <= NEAR_DIST_SQ) {
            continue;
        }
        if (def.bNoSpawnFar && distSq >= NEAR_DIST_SQ) {
            continue;
        }

        // extra only decides whether the definition spawns at all.
        const int64_t extra = Fx_RandInt(Fx_TruncToInt(def.instancesRandom));
        if (static_cast<int64_t>(def.instances) + extra <= 0) {
            continue;
        }

        if (source != nullptr && def.bActorInstance) {
            zavFx *running = nullptr;
            for (zavFx *fx = m_drawList.Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
                // Comparing the definition's address is enough, because entries keep their place
                // while effects live. Stale effects can still be in the draw list and must not be
                // restarted.
                if (!fx->IsStale() && fx->m_pSource == source && fx->m_pDefinition == &def) {
                    running = fx;
                    break;
                }
            }
            if (running != nullptr) {
                // The running effect is not rebuilt: it plays on and uses the flag when its
                // animation or its life next runs out.
                running->m_bRestart = true;
                continue;
            }
        }

        // Each instance counts against the caps: past one, the rest of this
        // definition's instances are cut (nothing frees one meanwhile).
        const int count = def.instances > 1 ? def.instances : 1;
        // Room is tested anew for each instance, because every pass raises the counts that
        // RoomForOne reads.
        for (int n = 0; n < count && RoomForOne(def); n++) {
            zavFx *fx = AllocFx();
            last = fx;
            if (fx == nullptr) {
                continue;
            }
            fx->SetOrigin(position);
            fx->m_pFile = file;
            fx->m_pDefinition = &def;
            fx->TurnTo(rotation);
            fx->m_spawnVelocity = velocity;
            fx->EnterSector(sector);
            fx->SetSource(source);
            fx->SetParent(parent);
            // The definition, source, parent and spawn velocity must be in place by now, since the
            // spawn routine does its set-up from them.
            fx->CallSpawn();
            def.liveCount++;
            if (def.bProjectile || def.bBullet) {
                m_liveProjectiles++;
            }
            // Set once the counts above include this effect. CountGone has to undo the same two
            // counts, so a change to one side needs the other.
            fx->m_bCounted = true;
        }
    }
    return last;
}

// Mirrors the counting in Spawn. Neither count goes below 0, even if the totals were reset in the
// meantime.
void zavFxManager::CountGone(fxInfo_s &def) {
    if (def.liveCount > 0) {
        def.liveCount--;
    }
    if ((def.bProjectile || def.bBullet) && m_liveProjectiles > 0) {
        m_liveProjectiles--;
    }
}

// Projectiles and bullets are free of the limit per definition but have a cap of their own; the
// cap on all live effects applies to both kinds.
bool zavFxManager::RoomForOne(const fxInfo_s &def) {
    const bool projectile = def.bProjectile || def.bBullet;
    if (!projectile && def.liveCount >= MAX_LIVE_PER_DEFINITION) {
        return false;
    }
    if (!m_fxCap.Allows(NumLiveFx())) {
        return false;
    }
    return !projectile || m_projectileCap.Allows(m_liveProjectiles);
}

// Any projectile definition in the file lets the request through, as it has no limit per
// definition. Otherwise the emptiest definition decides: if one is full and another has 3 alive,
// the test is made with 3.
bool zavFxManager::RoomForScriptFx(const char *fileName) {
    const fxFile_s *file = Load(fileName);
    int fewest = MAX_LIVE_PER_DEFINITION;  // alive of the emptiest capped definition
    for (const fxInfo_s &def : file->entries) {
        if (def.bProjectile || def.bBullet) {
            return true;
        }
        fewest = std::min(fewest, static_cast<int>(def.liveCount));
    }
    // Refused only when every capped definition is full: Spawn passes over
    // the full ones of a file that still spawns.
    return file->entries.Length() == 0 || m_definitionCap.Allows(fewest);
}

// Every effect object that is not in the pool counts as live, including removed ones the object
// tick has yet to hand back. With 50 objects and 20 pooled the result is 30.
int zavFxManager::NumLiveFx() const { return zavFx::Instances() - static_cast<int>(NumFreeFx()); }

zavFx *zavFxManager::AllocFx() {
    // Repeated on each call, so the release function is registered before any effect handed out
    // here can be released.
    InstallPool();
    // A pooled effect is not constructed again and still holds values from its last use; Spawn and
    // the spawn routine have to set whatever the new one depends on.
    if (zavFx *fx = m_freeFx.Pop()) {
        return fx;
    }
    // Fatal when the class is missing or makes nothing.
    zavGameObject *obj = objectManager.ConstructObject("zavFx");
    // The object is made by class name, so its type is checked before the cast below relies on it.
    if (!obj->InstanceOf(&zavFx::Type)) {
        delete obj;
        sys->Error("zavObjectManager::ConstructObject: could not spawn (\"%s\")\n", "zavFx");
    }
    return static_cast<zavFx *>(obj);
}

// Hand an effect in once per release: one pushed twice would be popped for two spawns, which would
// then share the object.
void zavFxManager::FreeFx(zavFx *fx) {
    if (fx == nullptr) {
        return;
    }
    m_freeFx.Push(fx);
}

void zavFxManager::RemoveAll() {
    for (zavFx *fx = m_drawList.Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
        // Remove only marks the effect for the next object tick, so its link is still good when
        // the loop steps on.
        fx->Remove();
    }
}

void zavFxManager::DrawStats() {
    if (!m_bStatFx) {
        return;
    }
    zavRenderUtils::DrawStatLine("Fx Pool Size:", ": %i", static_cast<int>(PoolSize()));
    zavRenderUtils::DrawStatLine("Free Fx In Pool:", ": %i", static_cast<int>(NumFreeFx()));
    zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + 16.0f);
}

// Live effects are only taken off the draw list here; the objects deleted are the ones waiting in
// the pool.
void zavFxManager::ResetObjects() {
    m_drawList.Clear();
    // Dropping the pooled effects without freeing them would leak one object
    // per effect ever pooled on every game start.
    for (zavFx *fx : m_freeFx) {
        delete fx;
    }
    // The list still holds the addresses of the deleted effects and must be emptied before AllocFx
    // pops from it again.
    m_freeFx.Reset();
}

void zavFxManager::FreePool() {
    ResetObjects();
    m_freeFx.Empty();
}

void zavFxManager::InstallPool() { objectManager.SetObjectPool(&zavFx::Type, ReleaseToPool); }

// ---------------------------------------------------------------------------
// Console commands.

namespace {

void Cmd_StatFx_f() { fxManager.ToggleStatFx(); }

void Cmd_SpawnFx_f() {
    // The command's own name counts as an argument, so 2 means exactly one file name.
    if (Cmd_Argc() != 2) {
        sys->Printf("spawnfx <file>\n");
        return;
    }
    // Without a player object the effect keeps this identity rotation and gets no sector.
    zavQuat rotation(0.0f, 0.0f, 0.0f, 1.0f);
    zavSector *sector = nullptr;
    if (zavGameObject *pawn = levelPawn.Object()) {
        rotation = levelState.RenderView().rotation;
        sector = static_cast<zavWorldObject *>(pawn)->Sector();
    }
    const zavMatrix m = rotation.ToMatrix();
    // The second row of the matrix is the view's y axis, which points forward, so the effect
    // appears 409.6 units ahead of the eye.
    const zavVec3 forward(m.m[4], m.m[5], m.m[6]);
    const zavVec3 position = levelState.RenderView().origin + forward * 409.6f;
    zavFx *fx = fxManager.Spawn(zavStr(Cmd_Argv(1)), nullptr, zavVec3(0.0f, 0.0f, 0.0f), position, rotation, nullptr,
                                nullptr, true);
    if (fx != nullptr && sector != nullptr) {
        // Spawned without a sector and put into the player's afterwards; as Spawn returns the last
        // effect, that is the one moved.
        fx->EnterSector(sector);
    }
}

}  // namespace

ZAV_COMMAND(s_cmdStatFx, "statfx", Cmd_StatFx_f, "toggles the particle effects' statistics overlay");
ZAV_COMMAND(s_cmdSpawnFx, "spawnfx", Cmd_SpawnFx_f,
            "spawnfx <file>: spawns a particle effect (.zfx) in front of the player");
