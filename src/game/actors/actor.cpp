/*
 * Gives the game's actors their state and their reactions to events: Spawn fills an actor from its
 * definition, InitFromSpawnRecord from a map's record, and the On... methods handle damage, death,
 * activation and level changes. Most of these events change the actor's own flags, health or
 * animation and pass the event on to its script object, if it has one. The flag words tie the
 * methods together: SetupActivation puts a placed actor on hold, Trigger starts or delays its
 * activation, and OnActivate lifts the hold. The actor owns its script and render model and holds
 * counted references to its activator and head-track target, which Remove or the destructor gives
 * up.
 */
#include "game/actors/actor.h"
#include "game/base/gameScripts.h"

#include <cmath>
#include <cstring>

#include "core/fatal.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorRenderModel.h"
#include "game/actors/animActions.h"
#include "game/animation/animation.h"
#include "game/base/gameDefs.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/achievements.h"

ZAV_LISTED_CLASS_DECLARATION(zavWorldObject, zavActor)

const zavClipFlagKey actorClipFlagKeys[26] = {
    {CF_CLIPEDGES, "clipFlag.edges"},
    {CF_IGNOREBLOCKERS, "clipFlag.ignoreBlockers"},
    {CF_DROPOFF, "clipFlag.dropOff"},
    {CF_NOENTERWATER, "clipFlag.noEnterWater"},
    {CF_NOEXITWATER, "clipFlag.noExitWater"},
    {CF_NOCLIPSTATICS, "clipFlag.noClipStatics"},
    {CF_NOCLIPACTORS, "clipFlag.noClipActors"},
    {CF_WALKWALLS, "clipFlag.walkWalls"},
    {CF_COLLIDEFLOORS, "clipFlag.collideFloors"},
    {CF_HITSCAN, "clipFlag.hitScan"},
    {CF_ALLOWCLIMB, "clipFlag.allowClimb"},
    {CF_ALLOWCRAWL, "clipFlag.allowCrawl"},
    {CF_NOSTEPDOWN, "clipFlag.noStepDown"},
    {CF_NOSLOPESTEP, "clipFlag.noSlopeStep"},
    {CF_COLLIDEHEIGHT, "clipFlag.collideHeight"},
    {CF_COLLIDECORPSES, "clipFlag.collideCorpses"},
    {CF_NOEXITWALLS, "clipFlag.noExitWalls"},
    {CF_NOCOLLIDEFUNC, "clipFlag.noCollideFunction"},
    {CF_NOFLOORADJUST, "clipFlag.noFloorAdjust"},
    {CF_NOCEILINGADJUST, "clipFlag.noCeilingAdjust"},
    {CF_COLLIDEWATER, "clipFlag.collideWater"},
    {CF_USEWALLRADIUS, "clipFlag.useWallRadius"},
    {CF_COLLIDETRIGGERS, "clipFlag.collideTriggers"},
    {CF_STANDONOBJECTS, "clipFlag.standOnObjects"},
    {CF_GREASESLIDEOBJECTS, "clipFlag.greaseSlideObjects"},
    {CF_ALLOWRESTRICTEDAREAS, "clipFlag.allowRestrictedAreas"},
};

namespace {

// Actor flags a definition can set (never clear).
struct zavActorFlagKey {
    // ParseClipFlags sets this bit when the definition gives the key a value other than 0.
    uint32_t bit;
    const char *key;
};
const zavActorFlagKey s_actorFlagKeys[] = {
    {AF_CASTSHADOW, "flags.castShadow"},
    {AF_AVOIDWATER, "flags.avoidWater"},
    {AF_STAYINWATER, "flags.stayInWater"},
    {AF_REMOVEONCOMPLETION, "flags.removeOnCompletion"},
    {AF_NOBLOOD, "flags.noBlood"},
    {0x4000, "flags.seeTargetInWater"},
    {AF_ALIGNTOFLOOR, "flags.alignToFloor"},
    {AF_HIDDEN, "flags.hidden"},
    {AF_NODRAW, "flags.noDraw"},
    {AF_FULLVOLUME, "flags.fullVolume"},
    {AF_CANBETOUCHED, "flags.canBeTouched"},
    {AF_ALWAYSACTIVE, "flags.alwaysActive"},
    {AF_ALLOWTINYENEMYCHEAT, "flags.allowTinyEnemyCheat"},
    {AF_NOMOVEMENT, "flags.noMovement"},
};

struct zavNodeFlagName {
    uint32_t bit;
    const char *name;
};
// ParseHeadTrackNodeFlags matches these words whole and with their case, so a definition must
// spell them exactly as here.
const zavNodeFlagName s_nodeFlagNames[] = {
    {HTN_REVERSECONCAT, "reverseConcat"}, {HTN_TURNFLIPDIR, "turnFlipDir"}, {HTN_TURNAXIS_X, "turnAxis_X"},
    {HTN_TURNAXIS_Y, "turnAxis_Y"},       {HTN_TURNAXIS_Z, "turnAxis_Z"},   {HTN_TILTFLIPDIR, "tiltFlipDir"},
    {HTN_TILTAXIS_X, "tiltAxis_X"},       {HTN_TILTAXIS_Y, "tiltAxis_Y"},   {HTN_TILTAXIS_Z, "tiltAxis_Z"},
};

// Where the actor's placement sits in a map's spawn record.
namespace spawnLayout {
// Each index counts within its own array of the record, so equal numbers do not clash: BBOX_MIN,
// FLAGS1 and HEALTH are all 0 but read values, words0 and shorts.
constexpr int BBOX_MIN = 0;  // values[0..2]
constexpr int BBOX_MAX = 3;  // values[3..5]
constexpr int RADIUS = 6;
constexpr int WALL_RADIUS = 7;
constexpr int HEIGHT = 8;
constexpr int STEP_HEIGHT = 9;
constexpr int FLAGS1 = 0;  // words0
constexpr int FLAGS2 = 1;
constexpr int HEALTH = 0;  // shorts
constexpr int SECOND_ID = 1;
constexpr int FLAGS3 = 3;
}  // namespace spawnLayout

// Achievements of the boss types, reported at their first death.
struct zavBossAchievement {
    int type;
    int achievement;
};
// OnDeath looks the actor's m_type up here; a type that is not listed reports nothing.
const zavBossAchievement s_bossAchievements[] = {
    {1000, ACHIEVEMENT_BOSS_2}, {1001, ACHIEVEMENT_BOSS_3}, {1002, ACHIEVEMENT_BOSS_4}, {1003, ACHIEVEMENT_BOSS_1}};

// Animation an activation number n starts.
constexpr int ACTIVATION_ANIM_BASE = 199;
// Started by OnBeginLevel for a placed actor with bit 0x20 in its third flag word, provided its
// model has this animation.
constexpr int IDLE_VARIATION_ANIM = 2801;

// Takes a long long so that the caller can subtract before anything is cut: health 100 less a hit
// of 999999 arrives as -999899 and comes back as -32768.
int16_t SaturateInt16(long long v) {
    if (v > INT16_MAX) {
        return INT16_MAX;
    }
    if (v < INT16_MIN) {
        return INT16_MIN;
    }
    return static_cast<int16_t>(v);
}

// The integer part of v, limited to the int range; NaN gives 0.
int TruncateToInt(double v) {
    // NaN is the one value that differs from itself. It must be caught first, as it would fail
    // both range tests below and reach the cast.
    if (!(v == v)) {
        return 0;
    }
    // Converting a double outside the int range is undefined in C++, so both ends are cut off
    // before the cast. Infinities end here as well.
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int>(v);
}

}  // namespace

// One table for the whole program, made at the first call. Actors keep pointers to its entries in
// m_pHeadTrack, so an entry must not be removed while an actor still uses it.
zavHashList<headTrackInfo_s> &HeadTrackTable() {
    static zavHashList<headTrackInfo_s> table;
    return table;
}

// Splits the text at spaces, tabs, commas and bars and joins the bits of the words it knows:
// "turnAxis_X | tiltFlipDir" gives HTN_TURNAXIS_X | HTN_TILTFLIPDIR. Unknown words add nothing,
// and null or empty text gives 0.
uint32_t ParseHeadTrackNodeFlags(const char *text) {
    uint32_t flags = 0;
    if (text == nullptr) {
        return 0;
    }
    const char *p = text;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == '|') {
            p++;
        }
        const char *start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != ',' && *p != '|') {
            p++;
        }
        // Separators at the end of the text leave a word of length 0 here, which matches no name.
        const size_t len = static_cast<size_t>(p - start);
        for (const zavNodeFlagName &n : s_nodeFlagNames) {
            // The word is not zero-terminated, so the lengths are compared first; without that, a
            // mere beginning such as "turnAxis" would match "turnAxis_X".
            if (len == std::strlen(n.name) && std::strncmp(start, n.name, len) == 0) {
                flags |= n.bit;
            }
        }
    }
    return flags;
}

// ---- script object ----

bool zavActorScript::CallAnimAction(const animAction_s &action, zavActor *owner) {
    // The action's type leads to a definition, the definition's "decl" to a function name, and the
    // name to a function in the script module. If one of these is missing the result is false and
    // nothing was called; true says only that the call was made, not what it returned.
    const zavIndexDefManager *defs = AnimActionDefinitions();
    const zavDict *def = defs != nullptr ? defs->GetEntry(action.type) : nullptr;
    zavStr name;
    if (def == nullptr || !def->GetString("decl", name)) {
        return false;
    }
    void *fn = FindModuleFunction(name.c_str());
    if (fn == nullptr) {
        return false;
    }
    CallModuleFunction(fn, owner, action.args[0], action.args[1], action.args[2], action.args[3]);
    return true;
}

// ---- actor ----

zavActor::zavActor()
    : m_pDefinition(nullptr),
      m_stepHeight(16.0f),
      m_health(100),
      m_bbox(zavVec3(-128.0f, -128.0f, -128.0f), zavVec3(128.0f, 128.0f, 128.0f)),
      m_pSpawnRecord(nullptr),
      m_gameTicks(0),
      m_type(-1),
      m_flags(0),
      m_pRenderModel(nullptr),
      m_triggerDelay(0.0f),
      m_animSpeed(4.0f),
      m_clipFlags(0),
      m_modelVariation(0),
      m_baseHeight(0.0f),
      m_spawnFlags1(0),
      m_spawnFlags2(0),
      m_spawnFlags3(0),
      m_spawnParams{},
      m_pScriptObject(nullptr),
      m_headTrackBlend(0.0f),
      m_headTurnAngle(0.0f),
      m_headTiltAngle(0.0f),
      m_pHeadTrackTarget(nullptr),
      m_pHeadTrack(nullptr),
      m_qLerpRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_qGroundRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_bTriggering(false),
      m_pActivator(nullptr),
      m_sleepRange(16777216.0f) {
    m_traits.actor = true;
    m_traits.looks = true;
    m_traits.queryableMoves = true;
    m_radius = 40.96f;
    m_height = 76.8f;
    m_mass = 10.24f;
    m_friction = 0.5f;
    m_gravity = 0.0f;
    // Copied after m_height is set above, so that the two agree from the start; Spawn and
    // InitFromSpawnRecord copy it again once they have changed the height.
    m_baseHeight = m_height;
    m_animState.SetOwner(this);
}

zavActor::~zavActor() {
    if (m_bScriptSpawned) {
        actorFactory.ScriptActorGone();
    }
    Release(m_pActivator);
    Release(m_pHeadTrackTarget);
    // Normally gone with Remove; an actor deleted without it must not leak it.
    DestroyScriptObject();
    DestroyActorRenderModel(m_pRenderModel);
}

// Takes the pointer by reference and clears it, so a second call does nothing. Remove and the
// destructor rely on this: both release the same pointers, and each reference is dropped once.
template <typename T>
void zavActor::Release(T *&ptr) {
    if (ptr != nullptr) {
        ptr->RemoveRef();
        ptr = nullptr;
    }
}

void zavActor::DestroyScriptObject() {
    if (m_pScriptObject != nullptr) {
        zavActorScript *script = m_pScriptObject;
        // Cleared before the script is let go, so that an event reaching the actor during the
        // release finds no script instead of one half gone.
        m_pScriptObject = nullptr;
        script->ReleaseInstance();
        script->Dispose();
    }
}

// The definition is read first, then the script's OnSpawn runs, and last come the values derived
// from height and angles. Whether m_pSpawnRecord is set by now decides where the spawn flags come
// from, so a placed actor needs its record before this call. Without a definition the members keep
// the values they have.
void zavActor::Spawn() {
    m_gameTicks = 0;
    m_vVelocity.Clear();

    if (m_pDefinition != nullptr) {
        const zavDict &d = *m_pDefinition;
        d.GetFloat("radius", m_radius, 10.24f);
        d.GetFloat("height", m_height, 10.24f);
        d.GetFloat("stepHeight", m_stepHeight, 16.0f);
        d.GetFloat("wallRadius", m_wallRadius, 5.12f);
        d.GetFloat("mass", m_mass, 10.24f);
        d.GetFloat("friction", m_friction, 0.5f);
        d.GetFloat("airFriction", m_airFriction, 1.0f);
        d.GetFloat("waterFriction", m_waterFriction, 0.5f);
        d.GetFloat("gravity", m_gravity, 0.0f);
        d.GetFloat("bounceDamp", m_bounceDamp, 0.0f);
        d.GetFloat("animSpeed", m_animSpeed, 4.0f);
        d.GetFloat("sleepRange", m_sleepRange, 4096.0f);
        // Where the body begins above the origin, for a model drawn floating
        // over it: its shadow and the collision's height test start there.
        d.GetFloat("bottomOffset", m_bottomOffset, 0.0f);
        d.GetInt("health", m_health, static_cast<int16_t>(100));
        d.GetInt("impactType", m_impactType, 0);
        d.GetInt("modelVariation", m_modelVariation, 0);
        // Kept squared from here on, to be compared with squared distances: the default of 4096
        // becomes 16777216, the value the constructor sets. The key in the definition is the plain
        // distance.
        m_sleepRange = m_sleepRange * m_sleepRange;

        // Must come before ApplySpawnFlags below: it clears each listed clip bit that the
        // definition does not set, and would take away the CF_WALKWALLS that a spawn flag has just
        // granted.
        ParseClipFlags();
        zavStr scriptClass;
        if (d.GetString("scriptClass", scriptClass)) {
            CreateScriptObject(scriptClass);
        }
        ReadFootstepSounds();
        if (m_pSpawnRecord == nullptr) {
            // What a map's record would grant; a placed actor takes its
            // record's words instead.
            uint64_t words[3] = {0, 0, 0};
            // The 64-bit words have room for a flag word with its top bit set, such as 0x80000000;
            // the casts below keep the low 32 bits.
            d.GetInt("spawnFlags1", words[0], 0);
            d.GetInt("spawnFlags2", words[1], 0);
            d.GetInt("spawnFlags3", words[2], 0);
            m_spawnFlags1 = static_cast<uint32_t>(words[0]);
            m_spawnFlags2 = static_cast<uint32_t>(words[1]);
            // The record's third word is 16 bits, widened with its sign.
            m_spawnFlags3 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(words[2] & 0xffffu)));
            ApplySpawnFlags();
            zavStr model;
            if (d.GetString("initialModel", model)) {
                // Stays empty when the definition names no animation, and SetModel then picks the
                // plain model class.
                zavStr anim;
                d.GetString("initialAnim", anim);
                SetModel(model, anim);
            }
            // Asked for first, so that a definition without the key leaves the scale as it was.
            if (d.HasKey("initialScale")) {
                d.GetVector("initialScale", m_vScale);
            }
        }
    }

    // Runs after the definition is read, so that the script finds its values in place, and before
    // the lines below, so that a height, pitch or yaw it changes still counts in the base height
    // and rotation.
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnSpawn();
    }

    m_baseHeight = m_height;
    // A rotation quaternion is built from half angles. Pitch turns about x and yaw about z: with
    // pitch 0 and a yaw of pi/2 the product is about (0, 0, 0.707, 0.707), with w last.
    const float p = m_pitch * 0.5f;
    const float y = m_yaw * 0.5f;
    m_qRotation = zavQuat(std::sin(p), 0.0f, 0.0f, std::cos(p)) * zavQuat(0.0f, 0.0f, std::sin(y), std::cos(y));

    ReadHeadTrackDefinition();
}

// The two tables follow different rules. A clip flag whose key is absent or 0 is cleared, so the
// definition has the full say over the listed clip bits; an actor flag is only ever added, and
// bits set earlier stay.
void zavActor::ParseClipFlags() {
    if (m_pDefinition == nullptr) {
        return;
    }
    for (const zavClipFlagKey &k : actorClipFlagKeys) {
        int v = 0;
        if (m_pDefinition->GetInt(k.key, v) && v != 0) {
            m_clipFlags |= k.bit;
        } else {
            m_clipFlags &= ~k.bit;
        }
    }
    for (const zavActorFlagKey &k : s_actorFlagKeys) {
        int v = 0;
        if (m_pDefinition->GetInt(k.key, v) && v != 0) {
            m_flags |= k.bit;
        }
    }
}

// The definition's "footStepSound" names a block of sounds, with the keys "surface_0", "surface_1"
// and so on. A surface without a key can stay empty, since PlayFootstep then turns to surface 0.
void zavActor::ReadFootstepSounds() {
    zavStr name;
    if (m_pDefinition == nullptr || !m_pDefinition->GetString("footStepSound", name)) {
        return;
    }
    const zavDict *block = gameDefs.FootstepDefs().Find(name.c_str());
    if (block == nullptr) {
        return;
    }
    for (int i = 0; i < NUM_FOOTSTEP_SOUNDS; i++) {
        char key[16];
        std::snprintf(key, sizeof(key), "surface_%i", i);
        block->GetString(key, m_footstepSounds[i]);
    }
}

// Reads each head-track definition once, for the first actor that names it; later actors share the
// entry. An actor whose definition names none keeps m_pHeadTrack as it was, and while that is null
// SetHeadTrackTarget ignores every target.
void zavActor::ReadHeadTrackDefinition() {
    zavStr name;
    if (m_pDefinition == nullptr || !m_pDefinition->GetString("headTrackDefinition", name)) {
        return;
    }
    zavHashList<headTrackInfo_s> &table = HeadTrackTable();
    headTrackInfo_s *info = table.Find(name.c_str());
    if (info == nullptr) {
        info = table.Add(name.c_str());
        info->name = name;
        // A name with no definition still keeps its new entry, with the values such an entry
        // starts with, and is not looked up again for the next actor.
        if (const zavDict *d = gameDefs.HeadTrackDefs().Find(name.c_str())) {
            d->GetFloat("eyeHeight", info->eyeHeight);
            d->GetFloat("turnOffset", info->turnOffset);
            d->GetFloat("maxTurn", info->maxTurn);
            d->GetFloat("maxTurnSpeed", info->maxTurnSpeed);
            d->GetFloat("minLookUp", info->minLookUp);
            d->GetFloat("minLookDown", info->minLookDown);
            d->GetFloat("minLookSpeed", info->minLookSpeed);
            d->GetFloat("bigHeadScale", info->bigHeadScale);
            d->GetInt("minHeadNode", info->minHeadNode);
            d->GetInt("maxHeadNode", info->maxHeadNode);
            zavArray<zavStr> nodes;
            d->GetStringArray("nodeInfo", nodes);
            for (unsigned i = 0; i < nodes.Length(); i++) {
                // One flag word for each "nodeInfo" string, pushed even when it is 0, so that the
                // index in nodeFlags stays the index in the definition's list.
                info->nodeFlags.Push(ParseHeadTrackNodeFlags(nodes[i].c_str()));
            }
        }
    }
    m_pHeadTrack = info;
}

// Takes placement, size, health and flags from a map's record; null changes nothing. The actor
// keeps the pointer and goes on reading ids, activation and delay through it, so the record must
// outlive the actor.
void zavActor::InitFromSpawnRecord(zavSpawnRecord *record) {
    if (record == nullptr) {
        return;
    }
    using namespace spawnLayout;
    m_pSpawnRecord = record;
    m_vScale.Set(record->scale[0], record->scale[1], record->scale[2]);
    m_modelVariation = record->ModelVariation();

    // Turns the record's box by the actor's yaw about axis 2 (z) and scales it, so m_yaw must be
    // set before this call and m_vScale before this line.
    zavMatrix m(static_cast<float>(m_yaw), 2);
    m.Scale(m_vScale);
    const zavBBox box(zavVec3(record->values[BBOX_MIN], record->values[BBOX_MIN + 1], record->values[BBOX_MIN + 2]),
                      zavVec3(record->values[BBOX_MAX], record->values[BBOX_MAX + 1], record->values[BBOX_MAX + 2]));
    m_bbox = box * m;

    m_radius = record->values[RADIUS];
    m_wallRadius = record->values[WALL_RADIUS];
    m_height = record->values[HEIGHT];
    m_stepHeight = record->values[STEP_HEIGHT];
    m_health = record->shorts[HEALTH];
    m_spawnFlags1 = record->words0[FLAGS1];
    m_spawnFlags2 = record->words0[FLAGS2];
    // Widened with its sign: a short of -32768 becomes 0xFFFF8000, so a set top bit also sets the
    // upper 16.
    m_spawnFlags3 = static_cast<uint32_t>(static_cast<int32_t>(record->shorts[FLAGS3]));

    // SpawnParams hands these out by index, so their order must stay. They are copies: slot 2
    // still holds the starting health after damage has lowered m_health.
    m_spawnParams[0] = record->TargetId();
    m_spawnParams[1] = record->Activation();
    m_spawnParams[2] = record->shorts[HEALTH];
    m_spawnParams[3] = record->shorts[SECOND_ID];
    m_spawnParams[4] = record->ubytes[0];
    m_spawnParams[5] = record->sbytes[1];
    m_spawnParams[6] = record->sbytes[2];
    m_spawnParams[7] = record->sbytes[3];

    m_baseHeight = m_height;
    ApplySpawnFlags();
}

// Turns the map's flag words into actor and clip flags. It only sets bits, so running it twice
// changes nothing more, and a bit absent from the words does not take away what the definition
// granted. For example, 0x20009 in the first word sets AF_SOLID, AF_SNAPTOFLOOR and AF_CASTSHADOW.
void zavActor::ApplySpawnFlags() {
    if (m_spawnFlags1 & 0x1)
        m_flags |= AF_SOLID;
    if (m_spawnFlags1 & 0x8)
        m_flags |= AF_SNAPTOFLOOR;
    if (m_spawnFlags1 & 0x20000)
        m_flags |= AF_CASTSHADOW;
    if (m_spawnFlags1 & 0x8000000)
        m_flags |= AF_TRIGGERSTUFF | AF_STAYINWATER;
    if (m_spawnFlags1 & 0x200000)
        m_flags |= AF_STATIONARY;
    if (m_spawnFlags1 & 0x800000)
        m_flags |= AF_AVOIDWATER;
    if (m_spawnFlags2 & 0x8000)
        m_flags |= AF_NOBLOOD;
    if (m_spawnFlags2 & 0x4000)
        m_flags |= AF_REMOVEONCOMPLETION;
    if (m_spawnFlags1 & 0x20)
        m_clipFlags |= CF_WALKWALLS;
}

// The first model wins: until Remove clears m_bHasModel, later calls are ignored. To exchange the
// model of a living actor, use ReplaceRenderModel.
void zavActor::SetModel(const zavStr &model, const zavStr &anim) {
    if (m_bHasModel) {
        return;
    }
    // The animation name "_morph" is a marker that selects the morph class; every other name, the
    // empty one included, gives the plain class.
    m_modelClass = std::strcmp(anim.c_str(), "_morph") == 0 ? "zavRenderModelMorph" : "zavRenderModel";
    m_modelName = model;
    m_modelAnim = anim;
    m_bHasModel = true;
    m_pRenderModel = CreateActorRenderModel(this, m_modelClass, model, anim);
}

void zavActor::CreateScriptObject(const zavStr &className) {
    DestroyScriptObject();
    m_pScriptObject = gameScripts->CreateActorScript(this, className);
}

// Takes over a script object made elsewhere; from here on the actor releases it. The script passed
// in must not be the one the actor already holds, because the old one is destroyed first.
void zavActor::AdoptScriptObject(zavActorScript *script, const zavStr &className) {
    if (script == nullptr) {
        // The class is named in the call so that it runs this version and not a derived class's
        // own.
        zavActor::CreateScriptObject(className);
        return;
    }
    DestroyScriptObject();
    m_pScriptObject = script;
}

// Takes ownership of the new model and destroys the old one. Passing the model already in use must
// not destroy it, hence the comparison; null leaves the actor without a model. The names SetModel
// stored are not touched.
void zavActor::ReplaceRenderModel(zavRenderModel *model) {
    if (model != m_pRenderModel) {
        DestroyActorRenderModel(m_pRenderModel);
    }
    m_pRenderModel = model;
}

// Gives up what the actor holds before the base class takes its turn. Clearing m_bHasModel lets
// SetModel work again afterwards.
void zavActor::Remove() {
    DestroyActorRenderModel(m_pRenderModel);
    if (m_bHasModel) {
        m_bHasModel = false;
        m_modelName.Clear();
        m_modelAnim.Clear();
        m_modelClass = nullptr;
    }
    Release(m_pActivator);
    Release(m_pHeadTrackTarget);
    DestroyScriptObject();
    zavWorldObject::Remove();
}

void zavActor::OnTouch(zavWorldObject *toucher) {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnTouch(AsActor(toucher));
    }
}

// A hit passes through in a fixed order: impact scaling, knockback, OnDeath, the script's
// OnDamage, and only then the loss of health. Both script calls therefore still see the health
// from before the hit. With health 30 and a hit of 45, OnDeath runs, then OnDamage with 45, and
// health ends at -15.
void zavActor::OnDamage(zavWorldObject *instigator, zavDict *def, int amount) {
    if (m_flags & (AF_INVINCIBLE | AF_HOLDTRIGGERANIM | AF_TRIGGERNAIMDELAY)) {
        return;
    }
    if (def != nullptr && def->GetBool("bImpact")) {
        float damp = 1.0f;
        def->GetFloat("impactDamp", damp, 1.0f);
        // Written as a negation so that NaN is caught too, along with 0 and negative values; the
        // division below then always has a divisor of at least 1.
        if (!(damp >= 1.0f)) {
            damp = 1.0f;
        }
        float falloff = 1.0f;
        def->GetFloat("impactFalloff", falloff, 1.0f);
        // An impact is scaled by the instigator's speed. At speed 10 with damp 1, s is 600; an
        // amount of 5 with a falloff of 100 then becomes 5 * 600 / 100 = 30.
        const float speed = instigator != nullptr ? std::sqrt(instigator->Velocity().UnitSq()) : 0.0f;
        const float s = speed * 60.0f / damp;
        // A falloff of 0 from a definition must not turn into an undefined conversion.
        amount = TruncateToInt(static_cast<double>(amount) * s / falloff);
        // An instigator that is missing or at rest gives s = 0; such a hit still costs one point
        // of health.
        if (amount == 0) {
            amount = 1;
        }
        // With this spawn flag, an impact fast enough for its falloff kills outright: 999999 is
        // more than a 16-bit health can hold. A falloff of 600 is met from s = 598 on.
        if ((m_spawnFlags1 & 0x4000000) && s + 2.0f >= falloff) {
            m_flags |= AF_WOUNDEDMORTALLY;
            amount = 999999;
        }
    }
    if (instigator != nullptr && def != nullptr && def->GetBool("bKnockback")) {
        float force = 10.0f;
        def->GetFloat("knockBackForce", force, 10.0f);
        ApplyKnockback(force, instigator->Origin());
    }
    // True only for the hit that takes health from above 0 to 0 or below, so further hits on a
    // dead actor do not call OnDeath again.
    if (m_health > 0 && m_health <= amount) {
        OnDeath(instigator, def);
    }
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnDamage(AsActor(instigator), def, amount);
    }
    // Saturated: a huge hit must not wrap round to positive health.
    m_health = SaturateInt16(static_cast<long long>(m_health) - amount);
}

// Pushes the actor away from a point, in x and y only. The strength depends on the distance to the
// middle of the body and ends at force * 10.24 units: force 10 reaches 102.4 units, and with the
// middle 61.44 away push is sqrt(102.4² - 61.44²) * 0.3 = 24.576.
void zavActor::ApplyKnockback(float force, const zavVec3 &from) {
    const zavVec3 d = m_vOrigin - from;
    const zavVec3 c = zavVec3(m_vOrigin.x, m_vOrigin.y, m_vOrigin.z + m_height * 0.5f) - from;
    const float len = std::sqrt(d.UnitSq());
    if (len == 0.0f) {
        // No direction to push in.
        return;
    }
    const float dist = len > 650.0f ? 650.0f : len;
    const float f10 = force * 10.24f;
    // The difference is negative beyond the reach; fmax makes it 0 there, so the root stays
    // defined and the push is none.
    const float push = std::sqrt(std::fmax(0.0f, f10 * f10 - c.UnitSq())) * 0.3f;
    // The divisor grows with the square of the distance: 1 up to 65 units, 4 at 130, and at most
    // 100, since dist is capped at 650.
    float f = (dist / 65.0f) * (dist / 65.0f);
    if (f < 1.0f) {
        f = 1.0f;
    }
    m_vVelocity.x += (d.x / len) * push * 3.75f / f;
    m_vVelocity.y += (d.y / len) * push * 3.75f / f;
}

void zavActor::OnDeath(zavWorldObject *killer, zavDict *def) {
    if (m_pSpawnRecord != nullptr) {
        world.TriggerActorsByTID(this, m_pSpawnRecord->TargetId());
    }
    // Tested before AF_DEAD is set below, so that a second death of the same actor does not report
    // the achievement again.
    if ((m_flags & AF_DEAD) == 0) {
        for (const zavBossAchievement &b : s_bossAchievements) {
            if (b.type == m_type) {
                socialAchievements->SetAchievement(b.achievement);
            }
        }
    }
    // Set before the script is called, so that its OnDeath already finds the actor marked dead.
    m_flags |= AF_DEAD;
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnDeath(AsActor(killer), def);
    }
}

void zavActor::OnActivate(zavWorldObject *instigator) {
    (void)instigator;
    m_flags |= AF_ACTIVATED;
    // Activation number 1 plays animation 200. An actor without a record counts as 0 and starts no
    // animation, but is still shown and enabled below.
    const int n = m_pSpawnRecord != nullptr ? m_pSpawnRecord->Activation() : 0;
    if (m_animState.HasAnimations() && n >= 1) {
        m_animState.AllowInterrupt();
        // AF_HIDDEN must be read before it is cleared further down: a hidden actor starts the
        // animation directly, one already in view blends into it.
        if (m_flags & AF_HIDDEN) {
            m_animState.Set(ACTIVATION_ANIM_BASE + n, 4.0f, zavAnimState::ANF_ROOTMOTION);
        } else {
            m_animState.Blend(ACTIVATION_ANIM_BASE + n, 4.0f, 8.0f, zavAnimState::ANF_ROOTMOTION);
        }
    }
    m_flags &= ~(AF_HIDDEN | AF_DISABLED | AF_HOLDTRIGGERANIM);
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnActivate();
    }
    if (m_spawnFlags3 & 0x2) {
        world.MarkPersistentBit(m_pSpawnRecord, false);
    }
}

void zavActor::OnDeactivate(zavWorldObject *) {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnDeactivate();
    }
}

bool zavActor::OnCollide(zavCModel *cmodel) {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnCollide(cmodel);
    }
    return true;
}

// Activates the actor at once or, when its record gives a delay, only notes the delay and the
// activator and sets m_bTriggering. While that is set further triggers are ignored, so they
// neither restart the delay nor replace the activator.
void zavActor::Trigger(zavWorldObject *activator) {
    if (m_bTriggering) {
        return;
    }
    m_triggerDelay = m_pSpawnRecord != nullptr ? m_pSpawnRecord->TriggerDelay() : 0.0f;
    // A delay that is not a positive number (NaN from a broken map too) fires now.
    if (!(m_triggerDelay > 0.0f)) {
        OnActivate(activator);
        return;
    }
    // Holds a reference so that the activator lasts through the delay. The comparison keeps an
    // activator that is already held from being released and then taken up again, which could free
    // it in between.
    if (activator != m_pActivator) {
        Release(m_pActivator);
        if (activator != nullptr) {
            activator->AddRef();
        }
        m_pActivator = activator;
    }
    m_bTriggering = true;
}

void zavActor::OnOutOfBounds() {
    // A dead actor has already triggered its targets in OnDeath, so they are not triggered a
    // second time here.
    if (m_pSpawnRecord != nullptr && (m_flags & AF_DEAD) == 0) {
        world.TriggerActorsByTID(this, m_pSpawnRecord->TargetId());
    }
    Remove();
}

int zavActor::GetWaterLevel() {
    // An area flagged as shallow water gives WLT_INVALID before the base class looks at the actual
    // level.
    if (m_pSector != nullptr && m_pSector->area != nullptr && (m_pSector->area->flags & AAF_SHALLOWWATER) != 0) {
        return WLT_INVALID;
    }
    return zavWorldObject::GetWaterLevel();
}

// The listener a sound fades for is the player's body, a world object.
bool zavActor::Sees(zavGameObject *other, int clipFlags) {
    return CanSee(static_cast<zavWorldObject *>(other), static_cast<uint32_t>(clipFlags));
}

bool zavActor::RidesMovingFloor() const { return (m_flags & (AF_SOLID | AF_SNAPTOFLOOR | AF_CANBETOUCHED)) != 0; }

// The order of the steps matters, as the first discards the caller's mask and the rest edit the
// result. With both spawn flags set and neither clip flag, 0x1C02328D becomes 0x14023209 and,
// without the restricted-area bit, 0x10023209.
uint32_t zavActor::MoveToMask(uint32_t mask) const {
    if (m_spawnFlags1 & 0x2000000) {
        mask = 0x1C02328D;
    }
    if (m_spawnFlags1 & 0x4000000) {
        mask = (mask & ~(0x8000000u | 0x80u | 0x4u)) | 0x2000u;
    }
    if (m_clipFlags & CF_USEWALLRADIUS) {
        mask |= 0x200000;
    }
    if ((m_clipFlags & CF_ALLOWRESTRICTEDAREAS) == 0) {
        mask &= ~0x4000000u;
    }
    return mask;
}

void zavActor::OnBeginLevel() {
    if (m_pSpawnRecord != nullptr) {
        SetupActivation();
        if ((m_spawnFlags3 & 0x20) && m_animState.CheckAnimID(IDLE_VARIATION_ANIM)) {
            m_animState.Set(IDLE_VARIATION_ANIM, zavMath::RandRange(2.0f, 4.0f), 0x1A);
        }
    }
    // The height is settled before the floor rotation is read and the script is called, so
    // OnBeginLevel in the script finds the actor in its starting place.
    if ((m_flags & AF_SNAPTOFLOOR) && m_pSector != nullptr) {
        m_vOrigin.z = m_floorHeight;
    }
    m_qGroundRotation = GetFloorRotation();
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnBeginLevel();
    }
}

// Prepares a placed actor to wait for its trigger. Activation number 0 means there is nothing to
// wait for, and the actor is shown and enabled at once.
void zavActor::SetupActivation() {
    if (m_pSpawnRecord == nullptr) {
        return;
    }
    const int n = m_pSpawnRecord->Activation();
    if (n == 0) {
        m_flags &= ~(AF_HIDDEN | AF_DISABLED);
        return;
    }
    m_flags |= AF_TRIGGERANIMATION;
    // While AF_TRIGGERNAIMDELAY is set, OnDamage ignores hits. A NaN delay fails this test and
    // counts as none, as it does in Trigger.
    if (m_pSpawnRecord->TriggerDelay() > 0.0f) {
        m_flags |= AF_TRIGGERNAIMDELAY;
    } else {
        m_flags &= ~AF_TRIGGERNAIMDELAY;
    }
    // Without bit 0x400 the actor waits hidden and disabled until OnActivate; with it, the actor
    // is in view while it waits.
    if ((m_spawnFlags3 & 0x400) == 0) {
        m_flags |= AF_HIDDEN | AF_DISABLED;
    } else {
        m_flags &= ~(AF_HIDDEN | AF_DISABLED);
    }
    // Holds the actor in its activation animation, if the model has it: number 2 means animation
    // 201. AF_HOLDTRIGGERANIM also makes OnDamage ignore hits until OnActivate clears it.
    if (m_spawnFlags2 & 0x10000) {
        m_flags |= AF_HOLDTRIGGERANIM;
        if (m_animState.CheckAnimID(ACTIVATION_ANIM_BASE + n)) {
            m_animState.Set(ACTIVATION_ANIM_BASE + n, 4.0f, 0x38);
        }
    } else {
        m_flags &= ~AF_HOLDTRIGGERANIM;
    }
}

void zavActor::OnPostBeginLevel() {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnPostBeginLevel();
    }
}

void zavActor::OnEndLevel() {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnEndLevel();
    }
}

void zavActor::OnSleep() {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnSleep();
    }
}

void zavActor::OnWake() {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnWake();
    }
}

void zavActor::OnRestore() {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnRestore();
    }
    // Comes last because Remove destroys the script, which must have had its OnRestore by then.
    if ((m_flags & AF_REMOVEONCOMPLETION) && IsPersistentMarked()) {
        Remove();
    }
}

void zavActor::PlayFootstep() {
    if (m_pSector == nullptr || m_pSector->area == nullptr) {
        return;
    }
    const unsigned s = m_pSector->area->FootstepSurface();
    if (s >= static_cast<unsigned>(NUM_FOOTSTEP_SOUNDS)) {
        return;
    }
    // A surface without its own sound uses that of surface 0; when that is empty too, the step is
    // silent.
    if (m_footstepSounds[s].Length() > 0) {
        PlaySound(m_footstepSounds[s]);
    } else if (m_footstepSounds[0].Length() > 0) {
        PlaySound(m_footstepSounds[0]);
    }
}

const zavStr &zavActor::FootstepSound(int index) const {
    // The method returns a reference, so the empty answer for a bad index must be an object that
    // outlives the call.
    static const zavStr none;
    return index >= 0 && index < NUM_FOOTSTEP_SOUNDS ? m_footstepSounds[index] : none;
}

int zavActor::TID() const { return m_pSpawnRecord != nullptr ? m_pSpawnRecord->TargetId() : -1; }

int16_t zavActor::SpawnParams(int index) const {
    // A bad index gives -1, which a parameter may also hold, so the result alone does not tell the
    // two apart.
    return index >= 0 && index < NUM_ACTOR_PARAMS ? m_spawnParams[index] : static_cast<int16_t>(-1);
}

void zavActor::MarkPersistentBit(bool clear) {
    if (m_pSpawnRecord != nullptr) {
        world.MarkPersistentBit(m_pSpawnRecord, clear);
    }
}

bool zavActor::IsPersistentMarked() const {
    return m_pSpawnRecord != nullptr && world.IsPersistentMarked(m_pSpawnRecord);
}

void zavActor::SetHeadTrackTarget(zavActor *target) {
    // The same target again is left alone, so its reference is not dropped and retaken. Null is
    // accepted and ends the tracking.
    if (m_pHeadTrack == nullptr || target == m_pHeadTrackTarget) {
        return;
    }
    Release(m_pHeadTrackTarget);
    if (target != nullptr) {
        target->AddRef();
    }
    m_pHeadTrackTarget = target;
}

zavStr zavActor::Describe() const {
    const char *file = gameDefs.ActorDefs().FileOf(m_type);
    return zavStr::Format("actor of type %d (%s%s%s)", m_type, GetClassName(), file != nullptr ? ", " : "",
                          file != nullptr ? file : "");
}

void zavActor::PrintInfo(FILE *f) {
    zavWorldObject::PrintInfo(f);
    std::fprintf(f, "stepHeight = %f\n", static_cast<double>(m_stepHeight));
    std::fprintf(f, "health = %i\n", m_health);
    std::fprintf(f, "gameTicks = %i\n", m_gameTicks);
    std::fprintf(f, "defType = %i\n", m_type);
    // The flag words are printed as signed numbers: with bit 31 alone set, the line shows
    // -2147483648.
    std::fprintf(f, "flags = %i\n", static_cast<int>(m_flags));
    std::fprintf(f, "triggerDelay = %f\n", static_cast<double>(m_triggerDelay));
    std::fprintf(f, "animSpeed = %f\n", static_cast<double>(m_animSpeed));
    std::fprintf(f, "clipFlags = %i\n", static_cast<int>(m_clipFlags));
    std::fprintf(f, "modelVariation = %i\n", m_modelVariation);
    std::fprintf(f, "baseHeight = %f\n", static_cast<double>(m_baseHeight));
    std::fprintf(f, "spawnFlags1 = %i\n", static_cast<int>(m_spawnFlags1));
    std::fprintf(f, "spawnFlags2 = %i\n", static_cast<int>(m_spawnFlags2));
    std::fprintf(f, "spawnFlags3 = %i\n", static_cast<int>(m_spawnFlags3));
    for (int i = 0; i < NUM_ACTOR_PARAMS; i++) {
        std::fprintf(f, "spawnParams%i = %i\n", i, m_spawnParams[i]);
    }
    std::fprintf(f, "headTrackTarget = %s\n", zavPointerText(m_pHeadTrackTarget).text);
    std::fprintf(f, "qLerpRotation = %s\n", m_qLerpRotation.ToString().c_str());
    std::fprintf(f, "qGroundRotation = %s\n", m_qGroundRotation.ToString().c_str());
    std::fprintf(f, "bTriggering = %i\n", m_bTriggering ? 1 : 0);
    std::fprintf(f, "activator = %s\n", zavPointerText(m_pActivator).text);
    std::fprintf(f, "sleepRange = %f\n", static_cast<double>(m_sleepRange));
    std::fprintf(f, "on ground = %i\n", OnGround() ? 1 : 0);
    m_animState.PrintInfo(f);
}
