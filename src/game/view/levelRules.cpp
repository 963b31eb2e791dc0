// The running level's rules: death, game over, keys, map changes, warps,
// the key pickup shot and the cinematic lock.
#include "game/view/levelRules.h"

#include <cstring>

#include "game/actors/actor.h"
#include "game/actors/pickup.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/game.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/world.h"
#include "platform/system.h"
#include "rhi/rhiState.h"

zavLevelRules levelRules;

namespace {

// The pawn's class, looked up by name so that the rules do not pull the
// pawn's code in by themselves; null until it is registered.
bool IsPawn(const zavGameObject *obj) {
    static const zavRTTI *s_class = nullptr;
    if (s_class == nullptr) {
        s_class = zavRTTI::Get("zavPuppet");
    }
    return obj != nullptr && s_class != nullptr && obj->InstanceOf(s_class);
}

// Map ids are 16-bit; a warp area or script of a mod may hold anything else.
bool WarpMapIdUsable(const char *caller, int tag, int mapId) {
    if (mapId >= 0 && mapId <= 0xFFFF) {
        return true;
    }
    sys->Warning("zavLevelRules::%s: warp to tag %i of map id %i in %s refused: no such map id\n", caller, tag, mapId,
                 hubTable.CurrentMapName().c_str());
    return false;
}

// The key the player just touched (its target).
const zavKeyPickup *TouchedKey(zavActor *p) {
    zavGameObject *target = p != nullptr ? p->GetTarget() : nullptr;
    if (target == nullptr || !target->InstanceOf(&zavKeyPickup::Type)) {
        return nullptr;
    }
    return static_cast<zavKeyPickup *>(target);
}

}  // namespace

void zavLevelRules::Reset() {
    levelRequests.Clear();
    zavLevelState::playLoop_s &s = levelState.PlayLoop();
    s.playerReborn = false;
    s.warpActive = false;
    s.warpArrived = false;
    s.freeWarpActive = false;
    s.warpMapChange = false;
    s.gameOver = false;
    s.warpTID = -1;
    s.warpMapID = -1;
    s.warpFade = 0.0f;
    s.gameOverTime = 0.0f;
}

void zavLevelRules::TakeRequests() {
    for (int i = 0; i < levelRequests.Num(); i++) {
        const levelRequest_s r = levelRequests.At(i);
        switch (r.kind) {
            case LEVELREQ_PLAYER_DEATH:
                HandlePlayerDeath(r.a != 0);
                break;
            case LEVELREQ_WARP:
                StartWarp(levelPawn.Puppet(), r.a, r.b);
                break;
            case LEVELREQ_SHOT:
                PlayShot(r.a);
                break;
            default:
                break;
        }
    }
    levelRequests.Clear();
}

// --- Death, game over, keys ---

void zavLevelRules::HandlePlayerDeath(bool loseLife) {
    if (levelState.PlayLoop().playerReborn) {
        return;
    }
    if (loseLife && (runState.m_cheatFlags & GCF_INFINITELIVES) == 0) {
        gamePlayer.lives--;
        if (gamePlayer.lives < 0) {
            GameOver();
            return;
        }
    }
    const int checkpointMap = gamePlayer.currentCheckpointMap;
    const uint16_t map = checkpointMap >= 0 ? static_cast<uint16_t>(checkpointMap) : hubTable.CurrentMapId();
    levelState.PlayLoop().playerReborn = true;
    // Without a checkpoint the level starts again, also one no hub lists.
    const bool sameMap = checkpointMap < 0 && hubTable.CurrentMapName().Length() > 0;
    ChangeMap(sameMap ? hubTable.CurrentMapName().c_str() : hubTable.GetMapNameFromID(map));
}

void zavLevelRules::GameOver() {
    if (levelState.PlayLoop().gameOver) {
        return;
    }
    // The picture shows right after the step that ended the game: the play
    // loop takes the request there.
    flowRequests.gameOver = true;
    levelState.PlayLoop().gameOver = true;
    levelState.PlayLoop().gameOverTime = 0.0f;
}

void zavLevelRules::CheckKeys() {
    const zavHubInfo *hub = hubTable.CurrentHub();
    if (hub == nullptr || hub->keyCount <= 0) {
        return;
    }
    const int r = hub->remainingKeys;
    if (r < 1) {
        hudEvents.AddTranslatedMessage("$str_005", KEY_MESSAGE_TICKS);
        hudEvents.AddTranslatedMessage("$str_004", KEY_MESSAGE_TICKS);
    } else if (r == 1) {
        hudEvents.AddTranslatedMessage("$str_003", KEY_MESSAGE_TICKS);
        hudEvents.AddTranslatedMessage("$str_002", KEY_MESSAGE_TICKS);
    } else {
        hudEvents.AddTranslatedMessage("$str_001", KEY_MESSAGE_TICKS);
        const char *keys = translation->Translate("$str_000");
        hudEvents.AddMessage(zavStr::Format("%i %s", r, keys != nullptr ? keys : ""), KEY_MESSAGE_TICKS);
    }
}

// --- Map changes and warps ---

void zavLevelRules::ChangeMap(const char *mapName) {
    if (runState.PendingState() == GS_LOADMAP) {
        return;
    }
    // The name first: the fade's end reads it.
    levelState.PlayLoop().pendingMap = mapName != nullptr ? mapName : "";
    uint32_t flags = CINF_CHANGEMAP | CINF_NOBARS;
    if (camera.Active() && (camera.flags & CINF_NOBARS) == 0) {
        flags = CINF_CHANGEMAP;
    }
    camera.StartCinematic(flags);
}

void zavLevelRules::StartWarp(zavActor *actor, int tag, int mapId) {
    zavLevelState::playLoop_s &s = levelState.PlayLoop();
    if (actor == nullptr || actor->Sector() == nullptr || tag == s.warpTID) {
        return;
    }
    if (!WarpMapIdUsable("StartWarp", tag, mapId)) {
        return;
    }
    s.warpActive = true;
    s.freeWarpActive = false;
    s.warpFade = 0.0f;
    s.warpMapID = mapId;
    s.warpTID = tag;
}

void zavLevelRules::StartFreeWarp(zavActor * /*actor*/, const zavVec3 &position, float yaw, int sector, int mapId) {
    if (!WarpMapIdUsable("StartFreeWarp", -1, mapId)) {
        return;
    }
    zavLevelState::playLoop_s &s = levelState.PlayLoop();
    s.warpActive = true;
    s.freeWarpActive = true;
    s.warpMapID = mapId;
    s.warpFade = 0.0f;
    s.warpTID = -1;
    s.freeWarp.origin = position;
    s.freeWarp.yaw = yaw;
    s.freeWarp.sector = sector;
}

void zavLevelRules::FinishWarp() {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr || pawn->Sector() == nullptr) {
        return;
    }
    zavLevelState::playLoop_s &s = levelState.PlayLoop();
    const bool sameMap = s.warpMapID == static_cast<int>(hubTable.CurrentMapId());
    bool placed = false;
    if (!s.freeWarpActive) {
        zavActor *dest = world.GetActorByTID(s.warpTID, WARP_DESTINATION_TYPE);
        if (dest != nullptr && sameMap) {
            pawn->PlaceAt(dest->Origin(), dest->Yaw(), dest->Sector());
            placed = true;
        } else if (sameMap && s.warpMapChange) {
            // The destination map has no such tag: asking for the map again
            // would load it forever. The warp ends where the pawn stands.
            sys->Warning("zavLevelRules::FinishWarp: no warp destination %i in this map\n", s.warpTID);
            placed = true;
        }
    } else if (sameMap) {
        if (s.freeWarp.sector >= 0 && s.freeWarp.sector < static_cast<int>(world.NumSectors())) {
            pawn->PlaceAt(s.freeWarp.origin, s.freeWarp.yaw, world.GetSector(s.freeWarp.sector));
        } else {
            // A script's sector index this map does not have: the warp ends
            // where the pawn stands.
            sys->Warning("zavLevelRules::FinishWarp: free warp to sector %i refused: %s has %u sectors\n",
                         s.freeWarp.sector, hubTable.CurrentMapName().c_str(), world.NumSectors());
        }
        placed = true;
    }
    if (placed) {
        s.warpArrived = true;
        s.freeWarpActive = false;
        s.warpMapChange = false;
        s.warpTID = -1;
        s.warpMapID = -1;
        return;
    }
    s.warpMapChange = true;
    if (s.warpMapID >= 0 && s.warpMapID <= 0xFFFF) {
        hubTable.ChangeMapFromID(static_cast<uint16_t>(s.warpMapID));
    }
    if (runState.PendingState() != GS_LOADMAP) {
        // No hub lists the map: the warp ends here and the fade comes back.
        s.warpMapChange = false;
        s.freeWarpActive = false;
        s.warpTID = -1;
        s.warpMapID = -1;
        return;
    }
    if (rhiState != nullptr) {
        rhiState->SetClearColor(s.fadeColor[0] / 255.0f, s.fadeColor[1] / 255.0f, s.fadeColor[2] / 255.0f, 1.0f);
    }
}

// --- The key pickup shot ---

// The key's message names the hub its touch found; the pawn floats for the shot.
void zavLevelRules::KeyPickupStart(zavActor *p) {
    const zavKeyPickup *key = TouchedKey(p);
    if (key == nullptr) {
        return;
    }
    const zavArray<zavHubInfo> &hubs = hubTable.HubInfoList();
    const unsigned hub = static_cast<unsigned>(key->hubIndex);
    const char *title = key->hubIndex >= 0 && hub < hubs.Length() ? hubs[hub].title.c_str() : key->mapDef.c_str();
    hudEvents.AddMessage(KeyFoundMessage(title).c_str(), KEY_PICKUP_MESSAGE_TICKS);
    if (IsPawn(p)) {
        static_cast<zavPuppet *>(p)->FloatForKeyPickup();
    }
}

zavStr zavLevelRules::KeyFoundMessage(const char *mapTitle) {
    const char *title = mapTitle != nullptr ? mapTitle : "";
    const char *sentence = translation != nullptr ? translation->Translate("$str_007") : nullptr;
    sentence = sentence != nullptr ? sentence : "";
    // Each language puts the name where its word order wants it. The text
    // comes from a package: it is never a format, only its first "%s" is
    // replaced.
    if (const char *at = std::strstr(sentence, "%s")) {
        zavStr line(sentence, static_cast<int>(at - sentence));
        line += title;
        line += at + 2;
        return line;
    }
    // A package of texts from before the whole sentence: "found", "for", name.
    const char *of = translation != nullptr ? translation->Translate("$str_006") : nullptr;
    return zavStr::Format("%s %s %s", sentence, of != nullptr ? of : "", title);
}

// The key's exit warp, when it has one for this map.
void zavLevelRules::KeyPickupWarp() {
    zavPuppet *pawn = levelPawn.Puppet();
    const zavKeyPickup *key = TouchedKey(pawn);
    const zavDict *def = key != nullptr ? key->Definition() : nullptr;
    if (def == nullptr) {
        return;
    }
    int exitWarp = 0;
    int fromMap = -1;
    int tid = -1;
    int toMap = -1;
    def->GetInt("pickup.key.bExitWarp", exitWarp, 0);
    def->GetInt("pickup.key.exitWarpFromMap", fromMap, -1);
    def->GetInt("pickup.key.exitWarpTID", tid, -1);
    def->GetInt("pickup.key.exitWarpToMap", toMap, -1);
    if (exitWarp != 0 && (fromMap < 0 || fromMap == static_cast<int>(hubTable.CurrentMapId()))) {
        StartWarp(pawn, tid, toMap);
    }
}

// --- The lock and the built-in shots ---

void zavLevelRules::SetCinematicLock(bool on) {
    levelState.PlayLoop().cinematicLock = on;
    gamePlayer.bLocked = on;
}

void zavLevelRules::PlayShot(int shot) {
    switch (shot) {
        case LEVELSHOT_DEATH:
            camera.PlayCinematic(CINEMATIC_DEATH, CINF_SCRIPTDEFAULT);
            break;
        case LEVELSHOT_DEATH_WATER:
            camera.PlayCinematic(CINEMATIC_DEATH2, CINF_SCRIPTDEFAULT);
            break;
        case LEVELSHOT_FALL:
            camera.PlayCinematic(CINEMATIC_FALLDEATH, CINF_SCRIPTDEFAULT);
            break;
        case LEVELSHOT_KEY:
            camera.PlayCinematic(CINEMATIC_KEYPICKUP, CINF_SCRIPTDEFAULT);
            break;
        case LEVELSHOT_VICTORY:
            camera.PlayCinematic(CINEMATIC_VICTORY, CINF_LOCKGAME | CINF_UNLOCKATEND | CINF_CULL);
            break;
        default:
            break;
    }
}
