#include "game/playLoop.h"
#include "game/gameCvars.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/fatal.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "game/actors/actor.h"
#include "game/actors/actorRenderModel.h"
#include "game/actors/animState.h"
#include "game/actors/noiseEvents.h"
#include "game/actors/pickup.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/effects/trailManager.h"
#include "game/flowEvents.h"
#include "game/gameDefs.h"
#include "game/gameObject.h"
#include "game/gameScene.h"
#include "game/gameScripts.h"
#include "game/gameSound.h"
#include "game/hubManager.h"
#include "game/hubTable.h"
#include "game/hud/hud.h"
#include "game/levelPawn.h"
#include "game/levelState.h"
#include "game/menu/menu.h"
#include "game/menu/menuCheats.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/runState.h"
#include "game/saveGame.h"
#include "game/sound/soundShaderPlay.h"
#include "game/translation.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "renderer/modelManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiState.h"
#include "sound/sound.h"

zavPlayLoop playLoop;

namespace {

constexpr const char *WARP_SOUND = "sounds/shaders/warp_inout.zsnd";
constexpr int KEY_PICKUP_MESSAGE_TICKS = 240;

// The pawn's class, looked up by name so that the loop does not pull the
// pawn's code in by itself; null until it is registered.
bool IsPawn(const zavGameObject *obj) {
    static const zavRTTI *s_class = nullptr;
    if (s_class == nullptr) {
        s_class = zavRTTI::Get("zavPuppet");
    }
    return obj != nullptr && s_class != nullptr && obj->InstanceOf(s_class);
}

// Height of a sector plane at (x, y), through the plane's normal and the
// first corner at height z0; the corners' mean heights for a vertical plane.
float PlaneHeight(const zavPlane &plane, const zavMapVertex &v0, float z0, float mean, float x, float y) {
    if (plane.c == 0.0f) {
        return mean;
    }
    return z0 + (plane.a * (v0.x - x) + plane.b * (v0.y - y)) / plane.c;
}

}  // namespace

// --- The pawn's eyes through the camera's set-up ---

void PlayLoop_PawnView(zavRenderView &view) {
    if (zavPuppet *p = levelPawn.Puppet()) {
        camera.origin = p->m_vOrigin + zavVec3(0.0f, 0.0f, p->m_viewHeight);
        camera.yaw = p->Yaw();
        camera.pitch = p->Pitch();
        camera.roll = 0.0f;
    }
    camera.SetupView(view);
}

// --- Construction, Init ---

zavPlayLoop::zavPlayLoop() = default;

// --- What the rooms below ask for ---

bool zavPlayLoop::SetAutomapOpen(bool open) {
    const bool was = m_automap.IsOpen();
    m_automap.SetOpen(open);
    return was;
}

void zavPlayLoop::PlayShot(int shot) {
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

void zavPlayLoop::TakeRequests() {
    if (flowRequests.creditsFinished) {
        flowRequests.creditsFinished = false;
        CreditsFinished();
    }
    hubManager.TakeRequests();
}

void zavPlayLoop::Init() {
    GameHud().Init();
    camera.Reset();
    levelState.PlayLoop().playerReborn = false;
    m_bWarpActive = false;
    m_bWarpArrived = false;
    m_bFreeWarp = false;
    m_bWarpMapChange = false;
    m_bPaused = false;
    levelState.PlayLoop().gameOver = false;
    levelState.PlayLoop().warpTID = -1;
    m_warpMapID = -1;
    levelState.PlayLoop().warpFade = 0.0f;
    m_gameOverTime = 0.0f;
    levelState.SetTicks(0);
    m_tickTime = 0.0f;
    m_bCreditsFinished = false;
    m_creditsTimer = 0.0f;
}

// --- Start ---

void zavPlayLoop::Start() {
    levelState.SetTicks(0);
    m_tickTime = 0.0f;
    levelState.PlayLoop().gameOver = false;
    m_gameOverTime = 0.0f;
    m_bCreditsFinished = false;
    m_creditsTimer = 0.0f;
    builtinCinematic = zavCinematic{};
    zavAutomap::ResetMarking();

    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->m_link.Next()) {
        if (zavActor *a = AsActor(obj)) {
            a->OnBeginLevel();
            if (world.IsPersistentMarked(a->m_pSpawnRecord)) {
                a->OnRestore();
            }
        }
    }

    if (levelPawn.Puppet() == nullptr) {
        sys->Warning("No player starts present\n");
        runState.AbandonLevel();
        return;
    }

    bool newGame = false;
    int flag = 0;
    if (runState.GameVariables().GetInt("g_newgame", flag, 0) && flag != 0) {
        sys->DPrintf("-----zavPlayLoop::Start: Initializing a new game-----\n");
        gamePlayer.NewGameReset();
        newGame = true;
    }

    if (const zavHubInfo *hub = hubTable.CurrentHub()) {
        for (unsigned k = 0; k < hub->mapIds.Length(); k++) {
            if (hub->mapIds[k] == hubTable.CurrentMapId() && k < hub->scripts.Length()) {
                // A script that is refused was named by a warning; the level
                // plays without it, its events running nothing.
                gameScripts->LoadLevelScript(hub->scripts[k].c_str());
                break;
            }
        }
    }
    if (zavSystem::QuitSignalled()) {
        // The script's build was left to the quit: the level is dropped as
        // one without a player start is, and the quit comes next.
        runState.AbandonLevel();
        return;
    }

    gamePlayer.LevelStart();
    GameHud().Start();

    if (levelState.PlayLoop().playerReborn) {
        sys->DPrintf("-----zavPlayLoop::Start: Player reborn-----\n");
        gamePlayer.RebornReset();
        const bool placed = gamePlayer.PlaceAtCheckpoint();
        if (placed && g_showplayerdeath.GetInt() > 0) {
            camera.PlayCinematic(CINEMATIC_PLAYLOOP, CINF_BEGINBLACK | CINF_LOCKGAME | CINF_UNLOCKATEND);
        } else {
            camera.StartCinematic(CINF_FADEBACKONLY);
        }
        levelState.PlayLoop().playerReborn = false;
    } else if (!m_bWarpMapChange) {
        camera.StartCinematic(CINF_FADEBACKONLY);
        GameHud().ShowLivesSlide();
        GameHud().ShowLifeForceSlide();
    }

    gameScene->SetupScene(levelState.RenderView());
    gameScripts->CallDelayedMapScript(0, levelPawn.Puppet(), 0.0f);
    m_bPaused = false;

    if (m_bWarpMapChange) {
        FinishWarp();
    }
    if (menuStack.CurrentMenu() == nullptr) {
        inputSys->grabWanted = true;
        session.m_bDrawCursor = false;
    }
    if (newGame) {
        runState.GameVariables().SetValue("g_newgame", "0");
    }

    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->m_link.Next()) {
        if (zavActor *a = AsActor(obj)) {
            a->OnPostBeginLevel();
        }
    }
    runState.GameVariables().SetValue("g_resetboss", "0");
    // What "Restart level" gives back: the player's things, the map's taken
    // pickups and the pawn's place as they are now.
    saveGames.KeepLevelStart(hubTable.CurrentMapName().c_str());
    session.m_bResetTiming = true;
    // The level's ticks run from here: what a test waits for before it acts in the level.
    sys->DPrintf("zavPlayLoop::Start: %s started\n", hubTable.CurrentMapName().c_str());
}

// --- Stop ---

void zavPlayLoop::Stop() {
    levelState.PlayLoop().gameOver = false;
    // A warp's map change keeps its fade colour on screen through the load.
    if (!m_bWarpMapChange && rhiState != nullptr) {
        rhiState->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        rhiState->Clear(RHI_CLEAR_ALL);
    }
    gameScene->ShutdownScene();
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->m_link.Next()) {
        if (zavActor *a = AsActor(obj)) {
            a->OnEndLevel();
        }
    }
    gamePlayer.LevelEnd();
    gamePlayer.Unlock();
    m_bCinematicLock = false;
    GameHud().ClearBossActor();
    camera.Reset();
    builtinCinematic = zavCinematic{};
    if (runState.PendingState() != GS_LOADMAP && runState.PendingState() != GS_LEVEL) {
        soundSystem->StopMusic();
    }
    gameScripts->ClearLevelScript();
    world.UnloadMap();
    session.m_bResetTiming = true;
}

// --- Tick ---

void zavPlayLoop::Tick() {
    // The ticks right after a state change only count.
    if (levelState.Ticks() < session.m_ticksThisFrame) {
        levelState.SetTicks(levelState.Ticks() + 1);
        session.m_bResetTiming = true;
        return;
    }

    zavModelManager::TickMorphs();

    if (m_bCreditsFinished) {
        const bool waiting = m_creditsTimer < CREDITS_END_WAIT;
        m_creditsTimer += TICK_SECONDS;
        // Nothing is left on the screen to read: ask for the key that leaves.
        if (waiting && m_creditsTimer >= CREDITS_END_WAIT) {
            AddMessage("$str_042", CREDITS_PROMPT_TICKS);
        }
    }

    if (levelState.PlayLoop().gameOver) {
        m_gameOverTime += TICK_SECONDS;
        if (m_gameOverTime >= GAME_OVER_RESTART) {
            hubManager.RestartAfterGameOver();
            levelState.PlayLoop().gameOver = false;
            return;
        }
    }

    if (camera.CinematicState() < 1 && (menuStack.MenuFlags() & MCF_ACTIVATE) != 0) {
        menuStack.ShowMenu(MENU_PAUSE);
        Game_StopAllSounds();
        return;
    }

    if (m_bShowStats) {
        m_tickProfile = timerSys->GetPerformanceCounter();
    }

    m_automap.Tick();

    if (levelState.Ticks() > SETTLE_TICKS && !m_bPaused && !m_bWarpActive) {
        WorldStep();
    } else if (m_bWarpActive) {
        levelState.PlayLoop().warpFade += WARP_FADE_STEP;
        if (levelState.PlayLoop().warpFade >= WARP_FADE_FULL) {
            levelState.PlayLoop().warpFade = WARP_FADE_FULL;
            m_bWarpActive = false;
            FinishWarp();
        }
    }

    m_tickTime += runState.m_gameSpeed;
    levelState.SetTicks(static_cast<int32_t>(m_tickTime));
    if (levelState.Ticks() % 4 == 0) {
        noiseEvents.Clear();
    }

    if (m_bShowStats) {
        m_tickProfile = timerSys->GetPerformanceCounter() - m_tickProfile;
    }
}

void zavPlayLoop::WorldStep() {
    zavSector *sector = levelPawn.Puppet() != nullptr ? levelPawn.Puppet()->Sector() : nullptr;

    // The requests of each step are taken right after it, where the calls
    // they stand for were made.
    objectManager.UpdateGameObjects();
    TakeRequests();
    gamePlayer.Tick();
    TakeRequests();
    GameHud().Tick();
    TakeRequests();

    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr || pawn->m_moveState != PMS_UNDERWATER) {
        world.PlayAmbientSounds(sector);
        world.UpdateEnvironment(sector);
    }
    // The camera drives the cinematic itself, so only the command holds it;
    // but a stopped shot always fades back to the player: a stop typed at the
    // console in a frozen world must not leave the view in the shot.
    if (!runState.m_bFreezeObjects) {
        camera.Tick();
        TakeRequests();
        gameScripts->UpdateScriptThreads();
        TakeRequests();
    } else if (camera.CinematicState() >= CINSTATE_FADEOUT_SHOT) {
        camera.Tick();
        TakeRequests();
    }

    // Warp fade-in once the world runs again; the arrival sound once.
    if (!m_bWarpActive && levelState.PlayLoop().warpFade > 0.0f) {
        levelState.PlayLoop().warpFade -= WARP_FADE_STEP;
        if (levelState.PlayLoop().warpFade < 0.0f) {
            levelState.PlayLoop().warpFade = 0.0f;
        }
    }
    if (m_bWarpArrived) {
        if (pawn != nullptr) {
            pawn->PlaySound(zavStr(WARP_SOUND));
        }
        m_bWarpArrived = false;
    }
}

void zavPlayLoop::TickPausedHud() {
    GameHud().TickLivesSlide();
    GameHud().TickLifeForceSlide();
    GameHud().Tick();
    TakeRequests();
}

// --- Draw ---

void zavPlayLoop::Draw() {
    zavCheck(runState.GameState() == GS_LEVEL);

    if (!camera.Active()) {
        if (zavPuppet *pawn = levelPawn.Puppet()) {
            gamePlayer.SetupView(pawn, levelState.RenderView());
        } else {
            PlayLoop_PawnView(levelState.RenderView());
        }
    } else {
        camera.SetupView(levelState.RenderView());
    }
    levelState.UpdateViewAligned();
    gameScene->DrawScene(levelState.RenderView());
    // A menu over the level hides the display: its panels would cut through
    // the numbers at the screen's edges.
    if (g_drawhud.GetInt() > 0 && menuStack.CurrentMenu() == nullptr) {
        GameHud().Draw();
    }
    m_automap.Draw();
    if (camera.CinematicState() >= 1) {
        camera.Draw();
    }
    DrawWarpFade();
    DrawStats();
    AI_DrawInspector();
}

void zavPlayLoop::DrawStats() {
    if (!m_bShowStats) {
        return;
    }
    zavPuppet *pawn = levelPawn.Puppet();
    const zavVec3 origin = pawn != nullptr ? pawn->m_vOrigin : zavVec3();
    const zavSector *sector = pawn != nullptr ? pawn->Sector() : nullptr;
    zavRenderUtils::DrawStatLine("Playloop Time", "%fms", timerSys->MeasureMS(m_tickProfile));
    zavRenderUtils::DrawStatLine("Game Speed", "%f", static_cast<double>(runState.m_gameSpeed));
    zavRenderUtils::DrawStatLine("Origin", "x=%f y=%f z=%f", static_cast<double>(origin.x),
                                 static_cast<double>(origin.y), static_cast<double>(origin.z));
    zavRenderUtils::DrawStatLine("Angles", "y=%f p=%f r=%f", static_cast<double>(levelState.RenderView().yaw),
                                 static_cast<double>(levelState.RenderView().pitch),
                                 static_cast<double>(levelState.RenderView().roll));
    zavRenderUtils::DrawStatLine("Sector", "%i", world.SectorIndex(sector));
    zavGridCell *cell = world.IsLoaded() ? world.GetGridCellAtPoint(origin) : nullptr;
    zavRenderUtils::DrawStatLine("Grid Cell", "%i", cell != nullptr ? static_cast<int>(cell - world.GridCells()) : -1);
    zavRenderUtils::DrawStatLine("On Ground", "%i", pawn != nullptr && pawn->OnGround() ? 1 : 0);
    zavRenderUtils::DrawStatLine("Player State", "%i", pawn != nullptr ? pawn->m_moveState : 0);
    float floorGap = 0.0f;
    float ceilingGap = 0.0f;
    int inside = 0;
    if (sector != nullptr && sector->vertex[0] != nullptr && sector->vertex[1] != nullptr &&
        sector->vertex[2] != nullptr) {
        const zavMapVertex &v0 = *sector->vertex[0];
        const float floorMean = (v0.floorZ + sector->vertex[1]->floorZ + sector->vertex[2]->floorZ) / 3.0f;
        const float ceilMean = (v0.ceilingZ + sector->vertex[1]->ceilingZ + sector->vertex[2]->ceilingZ) / 3.0f;
        floorGap = origin.z - PlaneHeight(sector->floorPlane, v0, v0.floorZ, floorMean, origin.x, origin.y);
        ceilingGap = PlaneHeight(sector->ceilingPlane, v0, v0.ceilingZ, ceilMean, origin.x, origin.y) - origin.z;
        inside = sector->ContainsPoint(origin) ? 1 : 0;
    }
    zavRenderUtils::DrawStatLine("Floor Height", "%f", static_cast<double>(floorGap));
    zavRenderUtils::DrawStatLine("Ceiling Height", "%f", static_cast<double>(ceilingGap));
    zavRenderUtils::DrawStatLine("Inside Sector", "%i", inside);
    zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + 16.0f);
}

// --- Input ---

bool zavPlayLoop::ProcessInput(const gameEvent_s *ev) {
    if (runState.PendingState() == GS_LOADMAP) {
        return false;
    }
    const bool press = ev->type == ev_keydown || ev->type == ev_mousedown || ev->type == ev_joybtndown;
    if (levelState.PlayLoop().gameOver && m_gameOverTime >= GAME_OVER_KEY_WAIT && press) {
        if (camera.CinematicState() < 1 || camera.CinematicState() == CINSTATE_RUNNING) {
            hubManager.RestartAfterGameOver();
            levelState.PlayLoop().gameOver = false;
            return true;
        }
        return false;
    }
    if (m_bCreditsFinished && m_creditsTimer >= CREDITS_END_WAIT && press) {
        m_bCreditsFinished = false;
        m_creditsTimer = 0.0f;
        camera.StopCinematic();
        // Out of the level next tick to the title menu, as at start-up; the
        // state change shows the title once no menu is open.
        menuStack.CloseMenu(true);
        runState.SetPendingState(GS_NONE);
        return true;
    }
    if (camera.CinematicState() == CINSTATE_RUNNING && (camera.flags & CINF_LOCKGAME) != 0) {
        return camera.CheckUserInterrupt(*ev);
    }
    return false;
}

void zavPlayLoop::CreditsFinished() {
    m_bCreditsFinished = true;
    m_creditsTimer = 0.0f;
}

// --- Death, game over, keys, boss bar, messages ---

void zavPlayLoop::TagActorForBossBar(zavActor *actor) { GameHud().SetBossActor(actor); }

void zavPlayLoop::RemoveBossActor() { GameHud().ClearBossActor(); }

void zavPlayLoop::HandlePlayerDeath(bool loseLife) {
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

void zavPlayLoop::GameOver() {
    if (levelState.PlayLoop().gameOver) {
        return;
    }
    GameHud().SetGameOver(true);
    levelState.PlayLoop().gameOver = true;
    m_gameOverTime = 0.0f;
}

void zavPlayLoop::CheckKeys() {
    const zavHubInfo *hub = hubTable.CurrentHub();
    if (hub == nullptr || hub->keyCount <= 0) {
        return;
    }
    const int r = hub->remainingKeys;
    if (r < 1) {
        AddMessage("$str_005", KEY_MESSAGE_TICKS);
        AddMessage("$str_004", KEY_MESSAGE_TICKS);
    } else if (r == 1) {
        AddMessage("$str_003", KEY_MESSAGE_TICKS);
        AddMessage("$str_002", KEY_MESSAGE_TICKS);
    } else {
        AddMessage("$str_001", KEY_MESSAGE_TICKS);
        const char *keys = translation->Translate("$str_000");
        GameHud().AddMessage(zavStr::Format("%i %s", r, keys != nullptr ? keys : ""), KEY_MESSAGE_TICKS);
    }
}

void zavPlayLoop::AddMessage(const char *key, int ticks) { GameHud().AddMessage(translation->Translate(key), ticks); }

void zavPlayLoop::PrintLine(const char *key, int line, int ticks) {
    GameHud().PrintLine(translation->Translate(key), line, ticks);
}

void zavPlayLoop::PrintHelp(const char *key, bool endGame) {
    GameHud().PrintHelp(translation->Translate(key), endGame);
}

// --- Map changes and warps ---

void zavPlayLoop::ChangeMap(const char *mapName) {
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

// Map ids are 16-bit; a warp area or script of a mod may hold anything else.
static bool WarpMapIdUsable(const char *caller, int tag, int mapId) {
    if (mapId >= 0 && mapId <= 0xFFFF) {
        return true;
    }
    sys->Warning("zavPlayLoop::%s: warp to tag %i of map id %i in %s refused: no such map id\n", caller, tag, mapId,
                 hubTable.CurrentMapName().c_str());
    return false;
}

void zavPlayLoop::StartWarp(zavActor *actor, int tag, int mapId) {
    if (actor == nullptr || actor->Sector() == nullptr || tag == levelState.PlayLoop().warpTID) {
        return;
    }
    if (!WarpMapIdUsable("StartWarp", tag, mapId)) {
        return;
    }
    m_bWarpActive = true;
    m_bFreeWarp = false;
    levelState.PlayLoop().warpFade = 0.0f;
    m_warpMapID = mapId;
    levelState.PlayLoop().warpTID = tag;
}

void zavPlayLoop::StartFreeWarp(zavActor * /*actor*/, const zavVec3 &position, float yaw, int sector, int mapId) {
    if (!WarpMapIdUsable("StartFreeWarp", -1, mapId)) {
        return;
    }
    m_bWarpActive = true;
    m_bFreeWarp = true;
    m_warpMapID = mapId;
    levelState.PlayLoop().warpFade = 0.0f;
    levelState.PlayLoop().warpTID = -1;
    m_freeWarpInfo.origin = position;
    m_freeWarpInfo.yaw = yaw;
    m_freeWarpInfo.sector = sector;
}

void zavPlayLoop::FinishWarp() {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr || pawn->Sector() == nullptr) {
        return;
    }
    const bool sameMap = m_warpMapID == static_cast<int>(hubTable.CurrentMapId());
    bool placed = false;
    if (!m_bFreeWarp) {
        zavActor *dest = world.GetActorByTID(levelState.PlayLoop().warpTID, WARP_DESTINATION_TYPE);
        if (dest != nullptr && sameMap) {
            pawn->PlaceAt(dest->m_vOrigin, dest->Yaw(), dest->Sector());
            placed = true;
        } else if (sameMap && m_bWarpMapChange) {
            // The destination map has no such tag: asking for the map again
            // would load it forever. The warp ends where the pawn stands.
            sys->Warning("zavPlayLoop::FinishWarp: no warp destination %i in this map\n",
                         levelState.PlayLoop().warpTID);
            placed = true;
        }
    } else if (sameMap) {
        if (m_freeWarpInfo.sector >= 0 && m_freeWarpInfo.sector < static_cast<int>(world.NumSectors())) {
            pawn->PlaceAt(m_freeWarpInfo.origin, m_freeWarpInfo.yaw, world.GetSector(m_freeWarpInfo.sector));
        } else {
            // A script's sector index this map does not have: the warp ends
            // where the pawn stands.
            sys->Warning("zavPlayLoop::FinishWarp: free warp to sector %i refused: %s has %u sectors\n",
                         m_freeWarpInfo.sector, hubTable.CurrentMapName().c_str(), world.NumSectors());
        }
        placed = true;
    }
    if (placed) {
        m_bWarpArrived = true;
        m_bFreeWarp = false;
        m_bWarpMapChange = false;
        levelState.PlayLoop().warpTID = -1;
        m_warpMapID = -1;
        return;
    }
    m_bWarpMapChange = true;
    if (m_warpMapID >= 0 && m_warpMapID <= 0xFFFF) {
        hubTable.ChangeMapFromID(static_cast<uint16_t>(m_warpMapID));
    }
    if (runState.PendingState() != GS_LOADMAP) {
        // No hub lists the map: the warp ends here and the fade comes back.
        m_bWarpMapChange = false;
        m_bFreeWarp = false;
        levelState.PlayLoop().warpTID = -1;
        m_warpMapID = -1;
        return;
    }
    if (rhiState != nullptr) {
        rhiState->SetClearColor(m_fadeColor[0] / 255.0f, m_fadeColor[1] / 255.0f, m_fadeColor[2] / 255.0f, 1.0f);
    }
}

void zavPlayLoop::DrawWarpFade() {
    // Below a whole step the fade's alpha is 0: a quad that changes nothing
    // would still cost a software rasterizer the whole window.
    if (!(levelState.PlayLoop().warpFade >= 1.0f) || rhiState == nullptr) {
        return;
    }
    zavRenderUtils::SetOrtho(0.0f, 0.0f, static_cast<float>(sys->m_width), static_cast<float>(sys->m_height));
    rhiState->SetBlend(true);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    if (!camera.Active()) {
        m_fadeColor[0] = m_fadeColor[1] = m_fadeColor[2] = 255;
    } else {
        m_fadeColor[0] = 0;
        m_fadeColor[1] = 40;
        m_fadeColor[2] = 140;
    }
    float fade = levelState.PlayLoop().warpFade < WARP_FADE_FULL ? levelState.PlayLoop().warpFade : WARP_FADE_FULL;
    const int alpha = static_cast<int>(fade) * 425 / 100;
    zavRenderUtils::DrawFullscreenPic(renderResources.whiteTexture.Get(), 0.0f, 0.0f, static_cast<float>(sys->m_width),
                                      static_cast<float>(sys->m_height), m_fadeColor[0], m_fadeColor[1], m_fadeColor[2],
                                      static_cast<uint8_t>(alpha > 255 ? 255 : alpha));
}

// --- The key pickup shot ---

namespace {

// The key the player just touched (its target).
const zavKeyPickup *TouchedKey(zavActor *p) {
    zavGameObject *target = p != nullptr ? p->GetTarget() : nullptr;
    if (target == nullptr || !target->InstanceOf(&zavKeyPickup::Type)) {
        return nullptr;
    }
    return static_cast<zavKeyPickup *>(target);
}

}  // namespace

// The key's message names the map of its hub; the player shows the pickup.
void zavPlayLoop::KeyPickupStart(zavActor *p) {
    const zavKeyPickup *key = TouchedKey(p);
    if (key == nullptr) {
        return;
    }
    // The hub as the key's touch found it.
    const zavArray<zavHubInfo> &hubs = hubTable.HubInfoList();
    const unsigned hub = static_cast<unsigned>(key->hubIndex);
    const char *title = key->hubIndex >= 0 && hub < hubs.Length() ? hubs[hub].title.c_str() : key->mapDef.c_str();
    GameHud().AddMessage(KeyFoundMessage(title), KEY_PICKUP_MESSAGE_TICKS);
    if (IsPawn(p)) {
        static_cast<zavPuppet *>(p)->FloatForKeyPickup();
    }
}

zavStr zavPlayLoop::KeyFoundMessage(const char *mapTitle) {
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
void zavPlayLoop::KeyPickupWarp() {
    zavPuppet *pawn = levelPawn.Puppet();
    const zavKeyPickup *key = TouchedKey(pawn);
    const zavDict *def = key != nullptr ? key->m_pDefinition : nullptr;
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

void zavPlayLoop::SetCinematicLock(bool on) {
    m_bCinematicLock = on;
    gamePlayer.bLocked = on;
}
