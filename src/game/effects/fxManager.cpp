#include "game/effects/fxManager.h"

#include "framework/cmd.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/effects/fx.h"
#include "game/gameLocal.h"
#include "game/playLoop.h"
#include "game/player/player.h"
#include "platform/system.h"
#include "renderer/lensFlare.h"
#include "renderer/renderUtils.h"
#include "renderer/sprite.h"
#include "rhi/rhiShader.h"

zavFxManager fxManager;

namespace {

// Keyword ids; the table below lists them in its own order.
enum fxKeyword_t : int32_t {
    FXK_FADEOUT = 0,
    FXK_STOPANIMONIMPACT = 1,
    FXK_OFFSETFROMFLOOR = 2,
    FXK_TEXTUREWRAPMIRRORWIDTH = 3,
    FXK_TEXTUREWRAPMIRRORHEIGHT = 4,
    FXK_DEPTHBUFFER = 5,
    FXK_LENSFLARES = 6,
    FXK_BLOOD = 7,
    FXK_ADDOFFSET = 8,
    FXK_SCALELERP = 9,
    FXK_NODIRECTION = 10,
    FXK_FLASH = 11,
    FXK_PROJECTILE = 12,
    FXK_ACTORINSTANCE = 13,
    FXK_BULLET = 14,
    FXK_WEAPONVIEW = 15,
    FXK_FULLSCREEN = 16,
    FXK_DECALOFFSET = 17,
    FXK_NOSPAWNNEAR = 18,
    FXK_NOSPAWNFAR = 19,
    FXK_ATTACHSOURCE = 20,
    FXK_DRAWONBOTTOM = 21,
    FXK_SPARKLE = 22,
    FXK_CROSSFADE = 23,
    FXK_IMPACTEFFECT = 24,
    FXK_RESTRICTAIM = 25,
    FXK_NOWALLSPAWN = 26,
    FXK_NOGROUNDSPAWN = 27,
    FXK_RETAINVELOCITY = 28,
    FXK_NOHITSOURCE = 29,
    FXK_PERPOLYCOLLISION = 30,
    FXK_MUZZLEEFFECT = 31,
    FXK_MASS = 32,
    FXK_TRANSLATIONRANDOMGLOBAL = 33,
    FXK_TRANSLATIONRANDOM = 34,
    FXK_TRANSLATION = 35,
    FXK_GRAVITY = 36,
    FXK_GRAVITYRANDOMSCALE = 37,
    FXK_FRICTION = 38,
    FXK_AIRFRICTION = 39,
    FXK_WATERFRICTION = 40,
    FXK_ANIMFRICTION = 41,
    FXK_MUZZLEOFFSET = 42,
    FXK_SCALE = 43,
    FXK_SCALERANDOM = 44,
    FXK_SCALEDEST = 45,
    FXK_SCALEDESTRANDOM = 46,
    FXK_FORWARDSPEED = 47,
    FXK_FORWARDSPEEDRANDOM = 48,
    FXK_OFFSETRANDOM = 49,
    FXK_ROTATIONOFFSET = 50,
    FXK_ROTATIONOFFSETRANDOM = 51,
    FXK_ROTATIONSPEED = 52,
    FXK_ROTATIONSPEEDRANDOM = 53,
    FXK_ROTATIONPIVOTX = 54,
    FXK_ROTATIONPIVOTY = 55,
    FXK_OFFSET = 56,
    FXK_SPRITE = 57,
    FXK_INSTANCES = 58,
    FXK_INSTANCESRANDOM = 59,
    FXK_LIFETIME = 60,
    FXK_LIFETIMERANDOM = 61,
    FXK_RESTART = 62,
    FXK_ANIMSPEED = 63,
    FXK_DRAWTYPE = 64,
    FXK_WHITECOLOR = 65,
    FXK_BLACKCOLOR = 66,
    FXK_HUERANDOM = 67,
    FXK_SATURATIONRANDOM = 68,
    FXK_BRIGHTNESSRANDOM = 69,
    FXK_FADEINTIME = 70,
    FXK_FADEOUTTIME = 71,
    FXK_ANIMTYPE = 72,
    FXK_PRIORITY = 73,
    FXK_ONCOLLIDEACTOR = 74,
    FXK_ONCOLLIDEWALL = 75,
    FXK_ONCOLLIDEFLOOR = 76,
    FXK_DESTROYONWATERSURFACE = 77,
    FXK_STICKONTARGET = 78,
    FXK_SHADER = 79,
    FXK_LENSFLARESFILE = 80,
    FXK_TRAILFILE = 81,
    FXK_TRAILDEFINITION_1 = 82,
    FXK_TRAILDEFINITION_2 = 83,
    FXK_TRAILDEFINITION_3 = 84,
    FXK_TRAILDEFINITION_4 = 85,
    FXK_VISIBILITYTYPE = 86,
    FXK_ONIMPACT = 87,
    FXK_ONEXPIRE = 88,
    FXK_ONTICK = 89,
    FXK_ONWATERIMPACT = 90,
    FXK_ONWATEREXPIRE = 91,
    FXK_ONWATERTICK = 92,
};

const zavKeyword s_keywords[zavFxManager::NUM_KEYWORDS + 1] = {
    {FXK_FADEOUT, "bFadeout"},
    {FXK_STOPANIMONIMPACT, "bStopAnimOnImpact"},
    {FXK_OFFSETFROMFLOOR, "bOffsetFromFloor"},
    {FXK_TEXTUREWRAPMIRRORWIDTH, "bTextureWrapMirrorWidth"},
    {FXK_TEXTUREWRAPMIRRORHEIGHT, "bTextureWrapMirrorHeight"},
    {FXK_DEPTHBUFFER, "bDepthBuffer"},
    {FXK_ACTORINSTANCE, "bActorInstance"},
    {FXK_SCALELERP, "bScaleLerp"},
    {FXK_LENSFLARES, "bLensFlares"},
    {FXK_BLOOD, "bBlood"},
    {FXK_ADDOFFSET, "bAddOffset"},
    {FXK_NODIRECTION, "bNoDirection"},
    {FXK_FLASH, "bFlash"},
    {FXK_PROJECTILE, "bProjectile"},
    {FXK_DESTROYONWATERSURFACE, "bDestroyOnWaterSurface"},
    {FXK_STICKONTARGET, "bStickOnTarget"},
    {FXK_BULLET, "bBullet"},
    {FXK_WEAPONVIEW, "bWeaponView"},
    {FXK_FULLSCREEN, "bFullScreen"},
    {FXK_DECALOFFSET, "bDecalOffset"},
    {FXK_NOSPAWNNEAR, "bNoSpawnNear"},
    {FXK_NOSPAWNFAR, "bNoSpawnFar"},
    {FXK_ATTACHSOURCE, "bAttachSource"},
    {FXK_DRAWONBOTTOM, "bDrawOnBottom"},
    {FXK_SPARKLE, "bSparkle"},
    {FXK_CROSSFADE, "bCrossFade"},
    {FXK_IMPACTEFFECT, "bImpactEffect"},
    {FXK_RESTRICTAIM, "bRestrictAim"},
    {FXK_NOWALLSPAWN, "bNoWallSpawn"},
    {FXK_NOGROUNDSPAWN, "bNoGroundSpawn"},
    {FXK_RETAINVELOCITY, "bRetainVelocity"},
    {FXK_NOHITSOURCE, "bNoHitSource"},
    {FXK_PERPOLYCOLLISION, "bPerPolyCollision"},
    {FXK_MUZZLEEFFECT, "bMuzzleEffect"},
    {FXK_MASS, "mass"},
    {FXK_TRANSLATIONRANDOMGLOBAL, "translationRandomGlobal"},
    {FXK_TRANSLATIONRANDOM, "translationRandom"},
    {FXK_TRANSLATION, "translation"},
    {FXK_GRAVITY, "gravity"},
    {FXK_GRAVITYRANDOMSCALE, "gravityRandomScale"},
    {FXK_FRICTION, "friction"},
    {FXK_AIRFRICTION, "airFriction"},
    {FXK_WATERFRICTION, "waterFriction"},
    {FXK_ANIMFRICTION, "animFriction"},
    {FXK_MUZZLEOFFSET, "muzzleOffset"},
    {FXK_SCALE, "scale"},
    {FXK_SCALERANDOM, "scaleRandom"},
    {FXK_SCALEDEST, "scaleDest"},
    {FXK_SCALEDESTRANDOM, "scaleDestRandom"},
    {FXK_FORWARDSPEED, "forwardSpeed"},
    {FXK_FORWARDSPEEDRANDOM, "forwardSpeedRandom"},
    {FXK_OFFSETRANDOM, "offsetRandom"},
    {FXK_ROTATIONOFFSET, "rotationOffset"},
    {FXK_ROTATIONOFFSETRANDOM, "rotationOffsetRandom"},
    {FXK_ROTATIONSPEED, "rotationSpeed"},
    {FXK_ROTATIONSPEEDRANDOM, "rotationSpeedRandom"},
    {FXK_ROTATIONPIVOTX, "rotationPivotX"},
    {FXK_ROTATIONPIVOTY, "rotationPivotY"},
    {FXK_OFFSET, "offset"},
    {FXK_SHADER, "shader"},
    {FXK_SPRITE, "sprite"},
    {FXK_LENSFLARESFILE, "lensFlares"},
    {FXK_TRAILFILE, "trailFile"},
    {FXK_TRAILDEFINITION_1, "trailDefinition_1"},
    {FXK_TRAILDEFINITION_2, "trailDefinition_2"},
    {FXK_TRAILDEFINITION_3, "trailDefinition_3"},
    {FXK_TRAILDEFINITION_4, "trailDefinition_4"},
    {FXK_INSTANCES, "instances"},
    {FXK_INSTANCESRANDOM, "instancesRandom"},
    {FXK_LIFETIME, "lifeTime"},
    {FXK_LIFETIMERANDOM, "lifeTimeRandom"},
    {FXK_RESTART, "restart"},
    {FXK_ANIMSPEED, "animSpeed"},
    {FXK_WHITECOLOR, "whiteColor"},
    {FXK_BLACKCOLOR, "blackColor"},
    {FXK_HUERANDOM, "hueRandom"},
    {FXK_SATURATIONRANDOM, "saturationRandom"},
    {FXK_BRIGHTNESSRANDOM, "brightnessRandom"},
    {FXK_FADEINTIME, "fadeInTime"},
    {FXK_FADEOUTTIME, "fadeOutTime"},
    {FXK_ONCOLLIDEACTOR, "onCollideActor"},
    {FXK_ONCOLLIDEWALL, "onCollideWall"},
    {FXK_ONCOLLIDEFLOOR, "onCollideFloor"},
    {FXK_DRAWTYPE, "drawType"},
    {FXK_VISIBILITYTYPE, "visibilityType"},
    {FXK_ANIMTYPE, "animType"},
    {FXK_PRIORITY, "priority"},
    {FXK_ONIMPACT, "onImpact"},
    {FXK_ONEXPIRE, "onExpire"},
    {FXK_ONTICK, "onTick"},
    {FXK_ONWATERIMPACT, "onWaterImpact"},
    {FXK_ONWATEREXPIRE, "onWaterExpire"},
    {FXK_ONWATERTICK, "onWaterTick"},
    {-1, nullptr},
};

// "= \"text\"": the quoted string of a string keyword.
zavStr AssignString(zavLexer *lex) {
    lex->ExpectNextToken(TT_EQUALS);
    return zavStr(lex->GetString());
}

}  // namespace

const zavKeyword *zavFxManager::Keywords() { return s_keywords; }

fxFile_s *zavFxManager::Load(const zavStr &fileName) { return Load(fileName.c_str()); }

fxFile_s *zavFxManager::Load(const char *fileName) {
    if (fileName == nullptr) {
        fileName = "";
    }
    if (fxFile_s *file = m_files.Find(fileName)) {
        return file;
    }
    // Cached before reading, so a missing or broken file is not tried again.
    fxFile_s *file = m_files.Add(fileName);
    file->fileName = fileName;
    zavLexer *lex = zavParser::Open(fileName);
    if (lex == nullptr) {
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
        return true;
    }
    zavParser::Close();
    file.entries.Reset();
    file.bLoaded = false;
    return false;
}

fxFile_s *zavFxManager::FindCached(const char *fileName) const { return m_files.Find(fileName); }

int zavFxManager::NumCached() const {
    int count = 0;
    m_files.ForEach([&count](const zavHashList<fxFile_s>::hashKey_t &) { count++; });
    return count;
}

void zavFxManager::Shutdown() {
    // The definitions go with the files: no effect may keep pointing at them.
    for (zavFx *fx = m_drawList.Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
        fx->m_pDefinition = nullptr;
        fx->m_pFile = nullptr;
        fx->m_bCounted = false;
    }
    m_drawList.Clear();
    FreePool();
    m_files.DeleteAll();
}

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
        const int64_t room = (static_cast<int64_t>(lex->size) - lex->position) / 2;
        if (count > room) {
            zavParser::Error("fx [%i] is more than the file holds", count);
        }
        lex->ExpectNextToken(TT_RBRACKET);
        lex->ExpectNextToken(TT_EQUALS);
        lex->ExpectNextToken(TT_LBRACE);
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
    info = fxInfo_s();
    while (true) {
        if (!lex->Find()) {
            lex->AssureTokenType(TT_RBRACE);  // the entry is not closed
        }
        if (lex->tokenType == TT_RBRACE) {
            break;
        }
        if (lex->tokenType != TT_IDENTIFIER) {
            continue;
        }
        switch (zavLexer::GetIDForTokenList(s_keywords, lex->token)) {
            case FXK_FADEOUT:
                info.bFadeout = lex->AssignBool();
                break;
            case FXK_STOPANIMONIMPACT:
                info.bStopAnimOnImpact = lex->AssignBool();
                break;
            case FXK_OFFSETFROMFLOOR:
                info.bOffsetFromFloor = lex->AssignBool();
                break;
            case FXK_TEXTUREWRAPMIRRORWIDTH:
                info.bTextureWrapMirrorWidth = lex->AssignBool();
                break;
            case FXK_TEXTUREWRAPMIRRORHEIGHT:
                info.bTextureWrapMirrorHeight = lex->AssignBool();
                break;
            case FXK_DEPTHBUFFER:
                info.bDepthBuffer = lex->AssignBool();
                break;
            case FXK_ACTORINSTANCE:
                info.bActorInstance = lex->AssignBool();
                break;
            case FXK_SCALELERP:
                info.bScaleLerp = lex->AssignBool();
                break;
            case FXK_LENSFLARES:
                info.bLensFlares = lex->AssignBool();
                break;
            case FXK_BLOOD:
                info.bBlood = lex->AssignBool();
                break;
            case FXK_ADDOFFSET:
                info.bAddOffset = lex->AssignBool();
                break;
            case FXK_NODIRECTION:
                info.bNoDirection = lex->AssignBool();
                break;
            case FXK_FLASH:
                info.bFlash = lex->AssignBool();
                break;
            case FXK_PROJECTILE:
                info.bProjectile = lex->AssignBool();
                break;
            case FXK_DESTROYONWATERSURFACE:
                info.bDestroyOnWaterSurface = lex->AssignBool();
                break;
            case FXK_STICKONTARGET:
                info.bStickOnTarget = lex->AssignBool();
                break;
            case FXK_BULLET:
                info.bBullet = lex->AssignBool();
                break;
            case FXK_WEAPONVIEW:
                info.bWeaponView = lex->AssignBool();
                break;
            case FXK_FULLSCREEN:
                info.bFullScreen = lex->AssignBool();
                break;
            case FXK_DECALOFFSET:
                info.bDecalOffset = lex->AssignBool();
                break;
            case FXK_NOSPAWNNEAR:
                info.bNoSpawnNear = lex->AssignBool();
                break;
            case FXK_NOSPAWNFAR:
                info.bNoSpawnFar = lex->AssignBool();
                break;
            case FXK_ATTACHSOURCE:
                info.bAttachSource = lex->AssignBool();
                break;
            case FXK_DRAWONBOTTOM:
                info.bDrawOnBottom = lex->AssignBool();
                break;
            case FXK_SPARKLE:
                info.bSparkle = lex->AssignBool();
                break;
            case FXK_CROSSFADE:
                info.bCrossFade = lex->AssignBool();
                break;
            case FXK_IMPACTEFFECT:
                info.bImpactEffect = lex->AssignBool();
                break;
            case FXK_RESTRICTAIM:
                info.bRestrictAim = lex->AssignBool();
                break;
            case FXK_NOWALLSPAWN:
                info.bNoWallSpawn = lex->AssignBool();
                break;
            case FXK_NOGROUNDSPAWN:
                info.bNoGroundSpawn = lex->AssignBool();
                break;
            case FXK_RETAINVELOCITY:
                info.bRetainVelocity = lex->AssignBool();
                break;
            case FXK_NOHITSOURCE:
                info.bNoHitSource = lex->AssignBool();
                break;
            case FXK_PERPOLYCOLLISION:
                info.bPerPolyCollision = lex->AssignBool();
                break;
            case FXK_MUZZLEEFFECT:
                info.bMuzzleEffect = lex->AssignBool();
                break;

            case FXK_MASS:
                info.mass = lex->AssignFloat();
                break;
            case FXK_TRANSLATIONRANDOMGLOBAL:
                info.translationRandomGlobal = lex->AssignFloat();
                break;
            case FXK_TRANSLATIONRANDOM:
                lex->AssignVec3(info.translationRandom);
                break;
            case FXK_TRANSLATION:
                lex->AssignVec3(info.translation);
                break;
            case FXK_GRAVITY:
                info.gravity = lex->AssignFloat();
                break;
            case FXK_GRAVITYRANDOMSCALE:
                info.gravityRandomScale = lex->AssignFloat();
                break;
            case FXK_FRICTION:
                info.friction = lex->AssignFloat();
                break;
            case FXK_AIRFRICTION:
                info.airFriction = lex->AssignFloat();
                break;
            case FXK_WATERFRICTION:
                info.waterFriction = lex->AssignFloat();
                break;
            case FXK_ANIMFRICTION:
                info.animFriction = lex->AssignFloat();
                break;
            case FXK_MUZZLEOFFSET:
                lex->AssignVec3(info.muzzleOffset);
                break;
            case FXK_SCALE:
                info.scale = lex->AssignFloat();
                break;
            case FXK_SCALERANDOM:
                info.scaleRandom = lex->AssignFloat();
                break;
            case FXK_SCALEDEST:
                info.scaleDest = lex->AssignFloat();
                break;
            case FXK_SCALEDESTRANDOM:
                info.scaleDestRandom = lex->AssignFloat();
                break;
            case FXK_FORWARDSPEED:
                info.forwardSpeed = lex->AssignFloat();
                break;
            case FXK_FORWARDSPEEDRANDOM:
                info.forwardSpeedRandom = lex->AssignFloat();
                break;
            case FXK_OFFSETRANDOM:
                lex->AssignVec3(info.offsetRandom);
                break;
            case FXK_ROTATIONOFFSET:
                info.rotationOffset = lex->AssignFloat();
                break;
            case FXK_ROTATIONOFFSETRANDOM:
                info.rotationOffsetRandom = lex->AssignFloat();
                break;
            case FXK_ROTATIONSPEED:
                info.rotationSpeed = lex->AssignFloat();
                break;
            case FXK_ROTATIONSPEEDRANDOM:
                info.rotationSpeedRandom = lex->AssignFloat();
                break;
            case FXK_ROTATIONPIVOTX:
                info.rotationPivotX = lex->AssignFloat();
                break;
            case FXK_ROTATIONPIVOTY:
                info.rotationPivotY = lex->AssignFloat();
                break;
            case FXK_OFFSET:
                lex->AssignVec3(info.offset);
                break;

            case FXK_SHADER: {
                const zavStr name = AssignString(lex);
                // No rendering interface (tools, fuzzing): the effect keeps no program.
                info.shader = rhiShaderManager != nullptr ? rhiShaderManager->Compile(name) : nullptr;
                break;
            }
            case FXK_SPRITE: {
                const zavStr name = AssignString(lex);
                info.sprite = zavSprite::Find(name);
                break;
            }
            case FXK_LENSFLARESFILE: {
                const zavStr name = AssignString(lex);
                info.lensFlares = zavLensFlares::Load(name);
                break;
            }
            case FXK_TRAILFILE:
                info.trailFile = AssignString(lex);
                break;
            case FXK_TRAILDEFINITION_1:
                info.trailDefinition[0] = AssignString(lex);
                break;
            case FXK_TRAILDEFINITION_2:
                info.trailDefinition[1] = AssignString(lex);
                break;
            case FXK_TRAILDEFINITION_3:
                info.trailDefinition[2] = AssignString(lex);
                break;
            case FXK_TRAILDEFINITION_4:
                info.trailDefinition[3] = AssignString(lex);
                break;

            case FXK_INSTANCES:
                info.instances = lex->AssignInt();
                break;
            case FXK_INSTANCESRANDOM:
                info.instancesRandom = lex->AssignFloat();
                break;
            case FXK_LIFETIME:
                info.lifeTime = lex->AssignInt();
                break;
            case FXK_LIFETIMERANDOM:
                info.lifeTimeRandom = lex->AssignFloat();
                break;
            case FXK_RESTART:
                info.restart = lex->AssignFloat();
                break;
            case FXK_ANIMSPEED:
                info.animSpeed = lex->AssignInt();
                break;
            case FXK_WHITECOLOR:
                lex->AssignVec3(info.whiteColor);
                break;
            case FXK_BLACKCOLOR:
                lex->AssignVec3(info.blackColor);
                break;
            case FXK_HUERANDOM:
                info.hueRandom = lex->AssignFloat();
                break;
            case FXK_SATURATIONRANDOM:
                info.saturationRandom = lex->AssignFloat();
                break;
            case FXK_BRIGHTNESSRANDOM:
                info.brightnessRandom = lex->AssignFloat();
                break;
            case FXK_FADEINTIME:
                info.fadeInTime = lex->AssignInt();
                break;
            case FXK_FADEOUTTIME:
                info.fadeOutTime = lex->AssignInt();
                break;
            case FXK_ONCOLLIDEACTOR:
                info.onCollideActor = lex->AssignInt();
                break;
            case FXK_ONCOLLIDEWALL:
                info.onCollideWall = lex->AssignInt();
                break;
            case FXK_ONCOLLIDEFLOOR:
                info.onCollideFloor = lex->AssignInt();
                break;
            case FXK_DRAWTYPE:
                info.drawType = lex->AssignInt();
                break;
            case FXK_VISIBILITYTYPE:
                info.visibilityType = lex->AssignInt();
                break;
            case FXK_ANIMTYPE:
                info.animType = lex->AssignInt();
                break;
            case FXK_PRIORITY:
                info.priority = lex->AssignInt();
                break;

            case FXK_ONIMPACT:
                ParseEvent(info.onImpact, FX_IMPACT_SLOTS, lex);
                break;
            case FXK_ONEXPIRE:
                ParseEvent(info.onExpire, EVENT_SLOTS, lex);
                break;
            case FXK_ONTICK:
                ParseEvent(info.onTick, EVENT_SLOTS, lex);
                break;
            case FXK_ONWATERIMPACT:
                ParseEvent(info.onWaterImpact, EVENT_SLOTS, lex);
                break;
            case FXK_ONWATEREXPIRE:
                ParseEvent(info.onWaterExpire, EVENT_SLOTS, lex);
                break;
            case FXK_ONWATERTICK:
                ParseEvent(info.onWaterTick, EVENT_SLOTS, lex);
                break;

            default:
                zavParser::Error("zavFXManager::Load: Unknown token: %s", lex->token);
        }
    }
    // Per-tick units, computed in double precision as the files were tuned with.
    info.gravity = static_cast<float>(static_cast<double>(info.gravity) / 3072.0);
    info.gravityRandomScale = static_cast<float>(static_cast<double>(info.gravityRandomScale) / 3072.0);
    const double perTick = static_cast<double>(1.0f / 60.0f);
    info.forwardSpeed = static_cast<float>(static_cast<double>(info.forwardSpeed) * perTick);
    info.forwardSpeedRandom = static_cast<float>(static_cast<double>(info.forwardSpeedRandom) * perTick);
}

void zavFxManager::ParseEvent(fxEvent_s *slots, int numSlots, zavLexer *lex) {
    lex->ExpectNextToken(TT_LBRACE);
    int current = 0;
    int depth = 0;  // open "[M] { }" sub-blocks
    while (true) {
        lex->Find();
        if (lex->tokenType == TT_RBRACE) {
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
                slot.damage = m_damageDefs != nullptr ? m_damageDefs->Find(name) : nullptr;
                if (slot.damage == nullptr) {
                    sys->Warning("Unknown damage class: %s\n", name.c_str());
                } else {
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

bool SourceHasNoBlood(const zavWorldObject *source) {
    return source != nullptr && source->InstanceOf(&zavActor::Type) &&
           (static_cast<const zavActor *>(source)->m_flags & AF_NOBLOOD) != 0;
}

void ReleaseToPool(zavGameObject *obj) { fxManager.FreeFx(static_cast<zavFx *>(obj)); }

}  // namespace

zavFxManager::~zavFxManager() { delete[] m_pFreeFx; }

zavFx *zavFxManager::Spawn(const zavStr &fileName, zavWorldObject *source, const zavVec3 &velocity,
                           const zavVec3 &position, const zavQuat &rotation, zavSector *sector, zavWorldObject *parent,
                           bool bloodAllowed) {
    fxFile_s *file = Load(fileName);
    const float distSq = (playLoop.RenderView().origin - position).UnitSq();
    const int violence = g_violencelevel.GetInt();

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
                if (!fx->IsStale() && fx->m_pSource == source && fx->m_pDefinition == &def) {
                    running = fx;
                    break;
                }
            }
            if (running != nullptr) {
                running->m_bRestart = true;
                continue;
            }
        }

        const int count = def.instances > 1 ? def.instances : 1;
        for (int n = 0; n < count; n++) {
            if (def.liveCount >= MAX_LIVE_PER_DEFINITION && !def.bProjectile && !def.bBullet) {
                continue;
            }
            zavFx *fx = AllocFx();
            last = fx;
            if (fx == nullptr) {
                continue;
            }
            fx->m_vOrigin = position;
            fx->m_pFile = file;
            fx->m_pDefinition = &def;
            fx->m_qRotation = rotation;
            fx->m_spawnVelocity = velocity;
            fx->m_pSector = sector;
            if (sector != nullptr) {
                fx->LinkToSector();
            } else {
                fx->m_sectorLink.Remove();
            }
            fx->SetSource(source);
            fx->SetParent(parent);
            fx->CallSpawn();
            def.liveCount++;
            fx->m_bCounted = true;
        }
    }
    return last;
}

zavFx *zavFxManager::AllocFx() {
    InstallPool();
    if (m_numFree > 0) {
        return m_pFreeFx[--m_numFree];
    }
    // Fatal when the class is missing or makes nothing.
    zavGameObject *obj = gameLocal.ConstructObject("zavFx");
    if (!obj->InstanceOf(&zavFx::Type)) {
        delete obj;
        sys->Error("zavGameLocal::ConstructObject: could not spawn (\"%s\")\n", "zavFx");
    }
    return static_cast<zavFx *>(obj);
}

void zavFxManager::FreeFx(zavFx *fx) {
    if (fx == nullptr) {
        return;
    }
    if (m_numFree == m_poolAlloc) {
        const unsigned grown = m_poolAlloc + POOL_STEP;
        zavFx **block = new zavFx *[grown];
        for (unsigned i = 0; i < m_numFree; i++) {
            block[i] = m_pFreeFx[i];
        }
        delete[] m_pFreeFx;
        m_pFreeFx = block;
        m_poolAlloc = grown;
    }
    m_pFreeFx[m_numFree++] = fx;
}

void zavFxManager::RemoveAll() {
    for (zavFx *fx = m_drawList.Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
        fx->Remove();
    }
}

void zavFxManager::DrawStats() {
    if (!m_bStatFx) {
        return;
    }
    zavRenderUtils::DrawStatLine("Fx Pool Size:", ": %i", static_cast<int>(m_poolAlloc));
    zavRenderUtils::DrawStatLine("Free Fx In Pool:", ": %i", static_cast<int>(m_numFree));
    zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + 16.0f);
}

void zavFxManager::ResetObjects() {
    m_drawList.Clear();
    // Dropping the pooled effects without freeing them would leak one object
    // per effect ever pooled on every game start.
    for (unsigned i = 0; i < m_numFree; i++) {
        delete m_pFreeFx[i];
    }
    m_numFree = 0;
}

void zavFxManager::FreePool() {
    ResetObjects();
    delete[] m_pFreeFx;
    m_pFreeFx = nullptr;
    m_poolAlloc = 0;
}

void zavFxManager::InstallPool() { gameLocal.SetObjectPool(&zavFx::Type, ReleaseToPool); }

// ---------------------------------------------------------------------------
// Console commands.

namespace {

void Cmd_StatFx_f() { fxManager.ToggleStatFx(); }

void Cmd_SpawnFx_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("spawnfx <file>\n");
        return;
    }
    zavQuat rotation(0.0f, 0.0f, 0.0f, 1.0f);
    zavSector *sector = nullptr;
    if (zavPuppet *pawn = gamePlayer.Pawn()) {
        rotation = playLoop.RenderView().rotation;
        sector = pawn->Sector();
    }
    const zavMatrix m = rotation.ToMatrix();
    const zavVec3 forward(m.m[4], m.m[5], m.m[6]);
    const zavVec3 position = playLoop.RenderView().origin + forward * 409.6f;
    zavFx *fx = fxManager.Spawn(zavStr(Cmd_Argv(1)), nullptr, zavVec3(0.0f, 0.0f, 0.0f), position, rotation, nullptr,
                                nullptr, true);
    if (fx != nullptr && sector != nullptr) {
        fx->m_pSector = sector;
        fx->LinkToSector();
    }
}

}  // namespace

ZAV_COMMAND(s_cmdStatFx, "statfx", Cmd_StatFx_f, "toggles the particle effects' statistics overlay");
ZAV_COMMAND(s_cmdSpawnFx, "spawnfx", Cmd_SpawnFx_f,
            "spawnfx <file>: spawns a particle effect (.zfx) in front of the player");
