// The running level's rules: death, game over, keys, map changes, warps,
// the key pickup and their clock.
#include "game/view/levelRules.h"

#include <cstring>

#include "game/actors/actor.h"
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
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiState.h"

ZAV_RUN_OBJECT(zavLevelRules, levelRules);

namespace {

constexpr const char *WARP_SOUND = "sounds/shaders/warp_inout.zsnd";

// Map ids are 16-bit; a warp area or script of a mod may hold anything else.
bool WarpMapIdUsable(const char *caller, int tag, int mapId) {
    if (mapId >= 0 && mapId <= 0xFFFF) {
        return true;
    }
    sys->Warning("zavLevelRules::%s: warp to tag %i of map id %i in %s refused: no such map id\n", caller, tag, mapId,
                 hubTable.CurrentMapName().c_str());
    return false;
}

}  // namespace

void zavLevelRules::Reset() {
    levelRequests.Clear();
    camera.ClearShotReports();
    m_bPlayerReborn = false;
    m_bWarpActive = false;
    m_bWarpArrived = false;
    m_bFreeWarpActive = false;
    m_bWarpMapChange = false;
    m_bGameOver = false;
    m_bGameOverUntold = false;
    m_warpTID = -1;
    m_warpMapID = -1;
    m_warpFade = 0.0f;
    m_gameOverTime = 0.0f;
    m_bHasKey = false;
}

bool zavLevelRules::TellGameOver() {
    if (!m_bGameOverUntold) {
        return false;
    }
    m_bGameOverUntold = false;
    hudEvents.Add(HUDEV_GAME_OVER, 1);
    return true;
}

void zavLevelRules::TakeRequests() {
    TakeShotReports();
    for (int i = 0; i < levelRequests.Num(); i++) {
        TakeRequest(levelRequests.At(i));
        // What a request started reports before the next request is taken.
        TakeShotReports();
    }
    levelRequests.Clear();
}

void zavLevelRules::TakeRequest(const levelRequest_s &request) {
    // A copy: the list may grow while the request is carried out.
    const levelRequest_s r = request;
    switch (r.kind) {
        case LEVELREQ_PLAYER_DEATH:
            HandlePlayerDeath(r.a != 0);
            break;
        case LEVELREQ_DEATH_ANIM_ENDED:
            // Once game over has begun the death is already counted.
            if (!m_bPlayerReborn && !m_bGameOver) {
                HandlePlayerDeath(true);
            }
            break;
        case LEVELREQ_WARP:
            StartWarp(levelPawn.Puppet(), r.a, r.b);
            break;
        case LEVELREQ_SHOT:
            PlayShot(r.a);
            break;
        case LEVELREQ_KEY:
            TakeKey(r.key);
            break;
        case LEVELREQ_END_GAME:
            // The game's last help text has been read: the game starts again.
            flowRequests.restart = true;
            break;
        default:
            break;
    }
}

void zavLevelRules::TakeShotReports() {
    zavShotReport report;
    while (camera.TakeShotReport(report)) {
        TakeShotReport(report);
    }
}

void zavLevelRules::TakeShotReport(const zavShotReport &report) {
    if (report.phase == SHOTPHASE_MAP_AT_BLACK) {
        hubTable.ChangeMap(m_pendingMap.c_str());
        return;
    }
    switch (report.shot) {
        case CINEMATIC_DEATH:
        case CINEMATIC_DEATH2:
        case CINEMATIC_FALLDEATH:
            if (report.phase == SHOTPHASE_OVER) {
                // Its map change fades the shot out.
                HandlePlayerDeath(true);
            }
            break;
        case CINEMATIC_KEYPICKUP:
            if (report.phase == SHOTPHASE_STARTED) {
                KeyShotStarted();
            } else if (report.phase == SHOTPHASE_OVER) {
                KeyShotOver();
            } else if (report.phase == SHOTPHASE_ENDED) {
                CheckKeys();
            }
            break;
        case CINEMATIC_VICTORY:
            if (report.phase == SHOTPHASE_ENDED) {
                hudEvents.Add(HUDEV_GAME_OVER, 0);
            }
            break;
        default:
            break;
    }
}

// --- Death, game over, keys ---

void zavLevelRules::HandlePlayerDeath(bool loseLife) {
    if (m_bPlayerReborn) {
        return;
    }
    if (loseLife && (runState.CheatFlags() & GCF_INFINITELIVES) == 0 && !gamePlayer.TakeLife()) {
        GameOver();
        return;
    }
    const int checkpointMap = gamePlayer.CheckpointMap();
    const uint16_t map = checkpointMap >= 0 ? static_cast<uint16_t>(checkpointMap) : hubTable.CurrentMapId();
    m_bPlayerReborn = true;
    // Without a checkpoint the level starts again, also one no hub lists.
    const bool sameMap = checkpointMap < 0 && hubTable.CurrentMapName().Length() > 0;
    ChangeMap(sameMap ? hubTable.CurrentMapName().c_str() : hubTable.GetMapNameFromID(map));
}

void zavLevelRules::GameOver() {
    if (m_bGameOver) {
        return;
    }
    m_bGameOver = true;
    m_bGameOverUntold = true;
    m_gameOverTime = 0.0f;
}

zavRulesPress zavLevelRules::GameOverPress() {
    if (!m_bGameOver || m_gameOverTime < GAME_OVER_KEY_WAIT) {
        return RULESPRESS_NONE;
    }
    // A shot fading in or out keeps the picture.
    if (camera.CinematicState() >= 1 && camera.CinematicState() != CINSTATE_RUNNING) {
        return RULESPRESS_HELD;
    }
    m_bGameOver = false;
    return RULESPRESS_RESTART;
}

// --- The clock ---

zavRulesTick zavLevelRules::Tick(zavLevelTick &level) {
    // The wait runs before anything of the level: its last tick is the
    // restart's alone.
    if (m_bGameOver) {
        m_gameOverTime += TICK_SECONDS;
        if (m_gameOverTime >= GAME_OVER_RESTART) {
            m_bGameOver = false;
            return RULESTICK_RESTART;
        }
    }
    if (!level.BeginTick()) {
        return RULESTICK_ENDED;
    }
    // The world waits out the warp's fade.
    if (level.WorldMayStep() && !m_bWarpActive) {
        level.StepWorld();
        StepWarpFadeBack();
    } else {
        StepWarpFadeOut();
    }
    return RULESTICK_PLAYED;
}

zavLevelRules::pawnEntry zavLevelRules::BeginLevel() {
    m_bGameOver = false;
    m_bGameOverUntold = false;
    m_gameOverTime = 0.0f;
    if (m_bPlayerReborn) {
        m_bPlayerReborn = false;
        return ENTRY_REBORN;
    }
    return m_bWarpMapChange ? ENTRY_WARP : ENTRY_NEW;
}

void zavLevelRules::LevelBegun() {
    if (m_bWarpMapChange) {
        FinishWarp();
    }
}

void zavLevelRules::EndLevel() {
    m_bGameOver = false;
    m_bGameOverUntold = false;
    // The pawn that picked it up goes with the level.
    m_bHasKey = false;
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
    m_pendingMap = mapName != nullptr ? mapName : "";
    uint32_t flags = CINF_CHANGEMAP | CINF_NOBARS;
    if (camera.Active() && (camera.CinematicFlags() & CINF_NOBARS) == 0) {
        flags = CINF_CHANGEMAP;
    }
    camera.StartCinematic(flags);
}

void zavLevelRules::StartWarp(zavActor *actor, int tag, int mapId) {
    if (actor == nullptr || actor->Sector() == nullptr || tag == m_warpTID) {
        return;
    }
    if (!WarpMapIdUsable("StartWarp", tag, mapId)) {
        return;
    }
    m_bWarpActive = true;
    m_bFreeWarpActive = false;
    m_warpFade = 0.0f;
    m_warpMapID = mapId;
    m_warpTID = tag;
}

void zavLevelRules::StartFreeWarp(zavActor * /*actor*/, const zavVec3 &position, float yaw, int sector, int mapId) {
    if (!WarpMapIdUsable("StartFreeWarp", -1, mapId)) {
        return;
    }
    m_bWarpActive = true;
    m_bFreeWarpActive = true;
    m_warpMapID = mapId;
    m_warpFade = 0.0f;
    m_warpTID = -1;
    m_freeWarp.origin = position;
    m_freeWarp.yaw = yaw;
    m_freeWarp.sector = sector;
}

void zavLevelRules::FinishWarp() {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr || pawn->Sector() == nullptr) {
        return;
    }
    const bool sameMap = m_warpMapID == static_cast<int>(hubTable.CurrentMapId());
    bool placed = false;
    if (!m_bFreeWarpActive) {
        zavActor *dest = world.GetActorByTID(m_warpTID, WARP_DESTINATION_TYPE);
        if (dest != nullptr && sameMap) {
            pawn->PlaceAt(dest->Origin(), dest->Yaw(), dest->Sector());
            placed = true;
        } else if (sameMap && m_bWarpMapChange) {
            // The destination map has no such tag: asking for the map again
            // would load it forever. The warp ends where the pawn stands.
            sys->Warning("zavLevelRules::FinishWarp: no warp destination %i in this map\n", m_warpTID);
            placed = true;
        }
    } else if (sameMap) {
        if (m_freeWarp.sector >= 0 && m_freeWarp.sector < static_cast<int>(world.NumSectors())) {
            pawn->PlaceAt(m_freeWarp.origin, m_freeWarp.yaw, world.GetSector(m_freeWarp.sector));
        } else {
            // A script's sector index this map does not have: the warp ends
            // where the pawn stands.
            sys->Warning("zavLevelRules::FinishWarp: free warp to sector %i refused: %s has %u sectors\n",
                         m_freeWarp.sector, hubTable.CurrentMapName().c_str(), world.NumSectors());
        }
        placed = true;
    }
    if (placed) {
        m_bWarpArrived = true;
        ClearWarpTarget();
        return;
    }
    m_bWarpMapChange = true;
    if (m_warpMapID >= 0 && m_warpMapID <= 0xFFFF) {
        hubTable.ChangeMapFromID(static_cast<uint16_t>(m_warpMapID));
    }
    if (runState.PendingState() != GS_LOADMAP) {
        // No hub lists the map: the warp ends here and the fade comes back.
        ClearWarpTarget();
        return;
    }
    if (rhiState != nullptr) {
        rhiState->SetClearColor(m_fadeColor[0] / 255.0f, m_fadeColor[1] / 255.0f, m_fadeColor[2] / 255.0f, 1.0f);
    }
}

void zavLevelRules::ClearWarpTarget() {
    m_bFreeWarpActive = false;
    m_bWarpMapChange = false;
    m_warpTID = -1;
    m_warpMapID = -1;
}

void zavLevelRules::StepWarpFadeOut() {
    if (!m_bWarpActive) {
        return;
    }
    m_warpFade += WARP_FADE_STEP;
    if (m_warpFade >= WARP_FADE_FULL) {
        m_warpFade = WARP_FADE_FULL;
        m_bWarpActive = false;
        FinishWarp();
    }
}

void zavLevelRules::StepWarpFadeBack() {
    if (!m_bWarpActive && m_warpFade > 0.0f) {
        m_warpFade -= WARP_FADE_STEP;
        if (m_warpFade < 0.0f) {
            m_warpFade = 0.0f;
        }
    }
    if (m_bWarpArrived) {
        if (zavPuppet *pawn = levelPawn.Puppet()) {
            pawn->PlaySound(zavStr(WARP_SOUND));
        }
        m_bWarpArrived = false;
    }
}

void zavLevelRules::Draw() {
    // Below a whole step the fade's alpha is 0: a quad that changes nothing
    // would still cost a software rasterizer the whole window.
    if (!(m_warpFade >= 1.0f) || rhiState == nullptr) {
        return;
    }
    zavRenderUtils::SetOrtho(0.0f, 0.0f, static_cast<float>(sys->m_width), static_cast<float>(sys->m_height));
    rhiState->SetBlend(true);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    // The colour is kept: a warp's map change clears the screen with it.
    if (!camera.Active()) {
        m_fadeColor[0] = m_fadeColor[1] = m_fadeColor[2] = 255;
    } else {
        m_fadeColor[0] = 0;
        m_fadeColor[1] = 40;
        m_fadeColor[2] = 140;
    }
    const float fade = m_warpFade < WARP_FADE_FULL ? m_warpFade : WARP_FADE_FULL;
    const int alpha = static_cast<int>(fade) * 425 / 100;
    zavRenderUtils::DrawFullscreenPic(renderResources.whiteTexture.Get(), 0.0f, 0.0f, static_cast<float>(sys->m_width),
                                      static_cast<float>(sys->m_height), m_fadeColor[0], m_fadeColor[1], m_fadeColor[2],
                                      static_cast<uint8_t>(alpha > 255 ? 255 : alpha));
}

// --- The key pickup ---

void zavLevelRules::TakeKey(const levelKey_s &key) {
    if (!hubTable.TakeKey(key.hub, key.bit)) {
        return;
    }
    m_key = key;
    m_bHasKey = true;
    PlayShot(LEVELSHOT_KEY);
}

// The key's message names its hub; the pawn floats for the shot.
void zavLevelRules::KeyShotStarted() {
    zavPuppet *pawn = levelPawn.Puppet();
    if (!m_bHasKey || pawn == nullptr) {
        return;
    }
    const zavArray<zavHubInfo> &hubs = hubTable.HubInfoList();
    const unsigned hub = static_cast<unsigned>(m_key.hub);
    const char *title = hub < hubs.Length() ? hubs[hub].title.c_str() : "";
    hudEvents.AddMessage(KeyFoundMessage(title).c_str(), KEY_PICKUP_MESSAGE_TICKS);
    pawn->FloatForKeyPickup();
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
void zavLevelRules::KeyShotOver() {
    zavPuppet *pawn = levelPawn.Puppet();
    if (!m_bHasKey || pawn == nullptr || !m_key.exitWarp) {
        return;
    }
    if (m_key.exitWarpFromMap < 0 || m_key.exitWarpFromMap == static_cast<int>(hubTable.CurrentMapId())) {
        StartWarp(pawn, m_key.exitWarpTID, m_key.exitWarpToMap);
    }
}

// --- The built-in shots ---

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
