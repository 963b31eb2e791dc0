#include "game/flow/playLoop.h"
#include "game/base/gameCvars.h"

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
#include "game/base/flowEvents.h"
#include "game/base/gameDefs.h"
#include "game/base/gameObject.h"
#include "game/base/gameRun.h"
#include "game/base/gameScene.h"
#include "game/base/gameScripts.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/effects/trailManager.h"
#include "game/flow/hubManager.h"
#include "game/hud/automap.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuCheats.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/save/saveGame.h"
#include "game/sound/gameSound.h"
#include "game/sound/soundShaderPlay.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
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
        camera.FollowEyes(p->Origin() + zavVec3(0.0f, 0.0f, p->ViewHeight()), p->Yaw(), p->Pitch());
    }
    camera.SetupView(view);
}

// --- Construction, Init ---

zavPlayLoop::zavPlayLoop() = default;

// --- What the rooms below ask for ---

void zavPlayLoop::TakeRequests() {
    if (flowRequests.creditsFinished) {
        flowRequests.creditsFinished = false;
        CreditsFinished();
    }
    if (levelRules.TellGameOver()) {
        GameHud().TakeEvents();
    }
    levelRules.TakeRequests();
    hubManager.TakeRequests();
}

void zavPlayLoop::Step(void (*step)()) {
    step();
    TakeRequests();
}

void zavPlayLoop::Init() {
    GameHud().Init();
    camera.Reset();
    levelRules.Reset();
    m_bPaused = false;
    levelState.SetTicks(0);
    m_tickTime = 0.0f;
    m_bCreditsFinished = false;
    m_creditsTimer = 0.0f;
}

// --- Start ---

void zavPlayLoop::Start() {
    // The map's load began the level; a map put into the world otherwise (a
    // test's own) begins its level here, so the level's stop has one to end.
    if (!gameLevel.Live()) {
        gameLevel.BeginSaying("zavPlayLoop::Start");
    }
    levelState.SetTicks(0);
    m_tickTime = 0.0f;
    const zavLevelRules::pawnEntry entry = levelRules.BeginLevel();
    m_bCreditsFinished = false;
    m_creditsTimer = 0.0f;
    zavAutomap::ResetMarking();

    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        if (zavActor *a = AsActor(obj)) {
            a->OnBeginLevel();
            if (world.IsPersistentMarked(a->SpawnRecord())) {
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

    if (entry == zavLevelRules::ENTRY_REBORN) {
        sys->DPrintf("-----zavPlayLoop::Start: Player reborn-----\n");
        gamePlayer.RebornReset();
        const bool placed = gamePlayer.PlaceAtCheckpoint();
        if (placed && g_showplayerdeath.GetInt() > 0) {
            camera.PlayCinematic(CINEMATIC_PLAYLOOP, CINF_BEGINBLACK | CINF_LOCKGAME | CINF_UNLOCKATEND);
        } else {
            camera.StartCinematic(CINF_FADEBACKONLY);
        }
    } else if (entry == zavLevelRules::ENTRY_NEW) {
        camera.StartCinematic(CINF_FADEBACKONLY);
        GameHud().ShowLivesSlide();
        GameHud().ShowLifeForceSlide();
    }

    gameScene->SetupScene(levelState.RenderView());
    gameScripts->CallDelayedMapScript(0, levelPawn.Puppet(), 0.0f);
    m_bPaused = false;

    levelRules.LevelBegun();
    if (menuStack.CurrentMenu() == nullptr) {
        inputSys->grabWanted = true;
        session.ShowCursor(false);
    }
    if (newGame) {
        runState.GameVariables().SetValue("g_newgame", "0");
    }

    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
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
    levelRules.EndLevel();
    // A warp's map change keeps its fade colour on screen through the load.
    if (!levelRules.WarpMapChange() && rhiState != nullptr) {
        rhiState->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        rhiState->Clear(RHI_CLEAR_ALL);
    }
    gameScene->ShutdownScene();
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        if (zavActor *a = AsActor(obj)) {
            a->OnEndLevel();
        }
    }
    gamePlayer.LevelEnd();
    camera.LockGame(false);
    GameHud().ClearBossActor();
    camera.Reset();
    if (runState.PendingState() != GS_LOADMAP && runState.PendingState() != GS_LEVEL) {
        soundSystem->StopMusic();
    }
    gameScripts->ClearLevelScript();
    // The map, its objects and the level's shot go with it.
    gameLevel.EndSaying("zavPlayLoop::Stop");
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

    switch (levelRules.Tick(*this)) {
        case RULESTICK_RESTART:
            hubManager.RestartAfterGameOver();
            return;
        case RULESTICK_ENDED:
            return;
        default:
            break;
    }

    m_tickTime += runState.GameSpeed();
    levelState.SetTicks(static_cast<int32_t>(m_tickTime));
    if (levelState.Ticks() % 4 == 0) {
        noiseEvents.Clear();
    }

    if (m_bShowStats) {
        m_tickProfile = timerSys->GetPerformanceCounter() - m_tickProfile;
    }
}

// --- The level's tick, as the rules run it ---

bool zavPlayLoop::BeginTick() {
    if (camera.CinematicState() < 1 && (menuStack.MenuFlags() & MCF_ACTIVATE) != 0) {
        menuStack.ShowMenu(MENU_PAUSE);
        Game_StopAllSounds();
        return false;
    }
    if (m_bShowStats) {
        m_tickProfile = timerSys->GetPerformanceCounter();
    }
    automap.Tick();
    return true;
}

bool zavPlayLoop::WorldMayStep() const { return levelState.Ticks() > SETTLE_TICKS && !m_bPaused; }

void zavPlayLoop::StepWorld() {
    zavSector *sector = levelPawn.Puppet() != nullptr ? levelPawn.Puppet()->Sector() : nullptr;

    // The requests of each step are taken right after it, where the calls
    // they stand for were made.
    Step([] { objectManager.UpdateGameObjects(); });
    Step([] { gamePlayer.Tick(); });
    Step([] { GameHud().Tick(); });

    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr || pawn->MoveState() != PMS_UNDERWATER) {
        world.PlayAmbientSounds(sector);
        world.UpdateEnvironment(sector);
    }
    // The camera drives the cinematic itself, so only the command holds it;
    // but a stopped shot always fades back to the player: a stop typed at the
    // console in a frozen world must not leave the view in the shot.
    if (!runState.ObjectsFrozen()) {
        Step([] { camera.Tick(); });
        Step([] { gameScripts->UpdateScriptThreads(); });
    } else if (camera.CinematicState() >= CINSTATE_FADEOUT_SHOT) {
        Step([] { camera.Tick(); });
    }
}

void zavPlayLoop::TickPausedHud() {
    GameHud().TickLivesSlide();
    GameHud().TickLifeForceSlide();
    Step([] { GameHud().Tick(); });
}

// --- Draw ---

void zavPlayLoop::Draw() {
    zavCheck(runState.GameState() == GS_LEVEL);

    if (!camera.Active()) {
        if (zavPuppet *pawn = levelPawn.Puppet()) {
            gamePlayer.SetupView(pawn, levelState.RenderView(), levelRules.WarpFade());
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
    automap.Draw();
    if (camera.CinematicState() >= 1) {
        camera.Draw();
    }
    levelRules.Draw();
    DrawStats();
    AI_DrawInspector();
}

void zavPlayLoop::DrawStats() {
    if (!m_bShowStats) {
        return;
    }
    zavPuppet *pawn = levelPawn.Puppet();
    const zavVec3 origin = pawn != nullptr ? pawn->Origin() : zavVec3();
    const zavSector *sector = pawn != nullptr ? pawn->Sector() : nullptr;
    zavRenderUtils::DrawStatLine("Playloop Time", "%fms", timerSys->MeasureMS(m_tickProfile));
    zavRenderUtils::DrawStatLine("Game Speed", "%f", static_cast<double>(runState.GameSpeed()));
    zavRenderUtils::DrawStatLine("Origin", "x=%f y=%f z=%f", static_cast<double>(origin.x),
                                 static_cast<double>(origin.y), static_cast<double>(origin.z));
    zavRenderUtils::DrawStatLine("Angles", "y=%f p=%f r=%f", static_cast<double>(levelState.RenderView().yaw),
                                 static_cast<double>(levelState.RenderView().pitch),
                                 static_cast<double>(levelState.RenderView().roll));
    zavRenderUtils::DrawStatLine("Sector", "%i", world.SectorIndex(sector));
    zavGridCell *cell = world.IsLoaded() ? world.GetGridCellAtPoint(origin) : nullptr;
    zavRenderUtils::DrawStatLine("Grid Cell", "%i", cell != nullptr ? static_cast<int>(cell - world.GridCells()) : -1);
    zavRenderUtils::DrawStatLine("On Ground", "%i", pawn != nullptr && pawn->OnGround() ? 1 : 0);
    zavRenderUtils::DrawStatLine("Player State", "%i", pawn != nullptr ? pawn->MoveState() : 0);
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
    switch (press ? levelRules.GameOverPress() : RULESPRESS_NONE) {
        case RULESPRESS_RESTART:
            hubManager.RestartAfterGameOver();
            return true;
        case RULESPRESS_HELD:
            return false;
        default:
            break;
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
    if (camera.CinematicState() == CINSTATE_RUNNING && (camera.CinematicFlags() & CINF_LOCKGAME) != 0) {
        return camera.CheckUserInterrupt(*ev);
    }
    return false;
}

void zavPlayLoop::CreditsFinished() {
    m_bCreditsFinished = true;
    m_creditsTimer = 0.0f;
}

// --- Boss bar, messages, the warp's fade ---

void zavPlayLoop::TagActorForBossBar(zavActor *actor) { GameHud().SetBossActor(actor); }

void zavPlayLoop::RemoveBossActor() { GameHud().ClearBossActor(); }

void zavPlayLoop::AddMessage(const char *key, int ticks) { GameHud().AddMessage(translation->Translate(key), ticks); }

void zavPlayLoop::PrintLine(const char *key, int line, int ticks) {
    GameHud().PrintLine(translation->Translate(key), line, ticks);
}

void zavPlayLoop::PrintHelp(const char *key, bool endGame) {
    GameHud().PrintHelp(translation->Translate(key), endGame);
}
