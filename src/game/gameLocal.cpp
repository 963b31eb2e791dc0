// The game object's core: construction, Init and Start, the state
// machine and the frame (tick, draw, input), Stop and the bug report.
#include "game/gameLocal.h"

#include <cmath>
#include <ctime>

#include "core/fatal.h"
#include "framework/actions.h"
#include "framework/config.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/startup.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorFx.h"
#include "game/actors/animActions.h"
#include "game/actors/puppet.h"
#include "game/animation/animation.h"
#include "game/base/flowEvents.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/gameObject.h"
#include "game/base/gameRun.h"
#include "game/base/gameScene.h"
#include "game/base/gameScripts.h"
#include "game/base/gameText.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/playerCmd.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/effects/fxManager.h"
#include "game/effects/trailManager.h"
#include "game/flow/gameCommands.h"
#include "game/flow/hubManager.h"
#include "game/flow/playLoop.h"
#include "game/gameClasses.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/save/saveGame.h"
#include "game/sound/gameSound.h"
#include "game/sound/soundShader.h"
#include "game/sound/soundShaderPlay.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "math/mathlib.h"
#include "movie/moviePlayer.h"
#include "platform/achievements.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "sound/sound.h"

zavGameLocal gameLocal;

namespace {

const char *const INTRO_MOVIE = "movies/Orvenlake.avi";

}  // namespace

// --- Construction ---

zavGameLocal::zavGameLocal() : m_pPlayLoop(&playLoop) {}

zavGameLocal::~zavGameLocal() = default;

// --- Init ---

void zavGameLocal::AddActions() {
    if (m_bActionsAdded) {
        return;
    }
    static const char *const actions[] = {"attack",      "jump",      "forward",   "backward",  "strafeleft",
                                          "straferight", "+weapnext", "+weapprev", "mapzoomin", "mapzoomout"};
    for (int i = 0; i < 10; i++) {
        Action_Add(static_cast<uint8_t>(i), actions[i]);
    }
    m_bActionsAdded = true;
}

void zavGameLocal::Init() {
    // Nothing of an earlier run (a test's, another start's) is seen by this one.
    gameRun.BeginSaying("zavGameLocal::Init");
    Game_RegisterClasses();
    saveGames.CreateSaveDirectory();
    // Before the configuration, so its bind lines find their actions.
    AddActions();
    const bool haveConfig = configFile.Read("config.cfg");
    // A setting given on the command line holds from the first thing it
    // governs: developer, for one, lets loose files in while the packages,
    // the definitions and the core scripts are read below.
    Cvar_ApplySetvarArguments();
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    // Only now: the defaults may come from a package. A quit signal may have
    // cut the mount short, so that they are not all there: the start-up
    // quits without them, and without a configuration that would hide them.
    if (!haveConfig && zavPakFile::MountCutShort()) {
        configFile.m_bHeld = true;
    } else if (!haveConfig) {
        configFile.Read("default.cfg");
        Cvar_ApplySetvarArguments();
    }
    // The intro is the first thing shown: its libraries and file are read
    // while the game, the window and GL start.
    if (ShowsIntroMovie()) {
        moviePlayer.Preload(INTRO_MOVIE);
    }

    runState.Reset();
    // The world spawns the maps' actors through the factory.
    zavWorld::SetDefaultActorSpawner(&actorFactory);

    gameDefs.LoadDefinitions();
    translation->Init();
    trailManager.Init();
    gameScripts->Init();

    fxManager.SetDamageDefinitions(&gameDefs.DamageDefs());
    SetAnimActionDefinitions(&gameDefs.AnimActionDefs());

    const int runmap = sys->CheckParam("-runmap");
    if (runmap != 0 && runmap < sys->GetArgc() - 1) {
        runState.EnableCheats();
        hubTable.ChangeMap(sys->GetArgv(runmap + 1));
        hubTable.SetGameStartMap(sys->GetArgv(runmap + 1));
    }
    // Last, silent: the first frame's pictures decode on the second core
    // while the window and the GL driver start, which leave it idle.
    gameText.ReadAhead();
}

// --- Start ---

bool zavGameLocal::ShowsIntroMovie() {
    return sys->CheckParam("-skipintromovies") == 0 && g_showintromovie.GetInt() > 0;
}

void zavGameLocal::Start() {
    // The engine's own generator until the first state change reseeds it.
    runState.Reseed(static_cast<uint32_t>(std::time(nullptr)));
    // The command line's -setvar, applied after Init, may have turned it off.
    if (ShowsIntroMovie()) {
        moviePlayer.PlayVideo(INTRO_MOVIE);
    } else {
        moviePlayer.CancelPreload();
    }
    gameText.LoadFonts();
    gameText.ShowLoadingScreen();

    zavAnimManager::Init();
    SoundShader_LoadShaders();
    fxManager.ResetObjects();
    actorFxManager.Init();

    gameDefs.BuildAmmoTable();
    gamePlayer.BuildWeaponSlots();
    hubTable.Build();
    gameDefs.BuildEnvironmentTable();

    zavMenu::InitAll();
    if (m_pPlayLoop != nullptr) {
        m_pPlayLoop->Init();
    }
    gamePlayer.ResetForNewGame();
    gameText.EndLoadingScreen();
    gameText.EndReadAhead();
}

// --- Tick ---

void zavGameLocal::SwitchState() {
    Game_StopAllSounds();
    m_pCurrentLoop->Stop();
    if (zavMenu *menu = menuStack.CurrentMenu()) {
        menu->DeselectItems();
        menuStack.CloseMenu(false);
    }
    session.m_bResetTiming = true;

    if (runState.PendingState() == GS_LOADMAP) {
        runState.SetPendingState(0);
        m_pCurrentLoop = &m_nullLoop;
        hubManager.LoadNewMap();
        return;
    }
    if (runState.PendingState() == GS_LEVEL && m_pPlayLoop != nullptr) {
        m_pCurrentLoop = m_pPlayLoop;
    } else {
        m_pCurrentLoop = &m_nullLoop;
    }
    runState.SetGameState(runState.PendingState());
    runState.SetPendingState(0);

    const int32_t ms = static_cast<int32_t>(timerSys->GetTicks());
    zavMath::SetSeed(static_cast<uint32_t>(ms >> 4));
    runState.Reseed(zavMath::GetSeed());
    if (runState.GameState() == GS_LEVEL) {
        runState.SetLevelFailed(false);
    }
    m_pCurrentLoop->Start();
    if (runState.GameState() != GS_LEVEL && runState.PendingState() == 0) {
        hubManager.ShowTitleAfterLevel();
    }
}

void zavGameLocal::Tick() {
    // What the menus' input asked for since the last tick, then after each
    // step that may ask: the play loop's one take.
    playLoop.TakeRequests();
    if (runState.PendingState() != 0) {
        SwitchState();
        return;
    }
    if (zavMenu *previous = menuStack.PreviousMenu()) {
        previous->fade -= 0.05f;
        if (previous->fade < 0.0f) {
            previous->fade = 0.0f;
        }
    }
    if (zavMenu *menu = menuStack.CurrentMenu()) {
        menu->Tick();
        playLoop.TakeRequests();
    } else {
        PlayerCmd_Build(gamePlayer.cmd);
    }
    if (!runState.Paused()) {
        m_pCurrentLoop->Tick();
    } else if (runState.GameState() == GS_LEVEL && m_pPlayLoop != nullptr) {
        m_pPlayLoop->TickPaused();
    }
    PlayerCmd_ClearTick(gamePlayer.cmd);
    runState.TickSpeed();
    // A select pressed and released within this tick was seen only as a
    // press (a button acts on the release): the release waits for the next
    // tick, so a tap or a click activates once.
    const uint32_t select = MCF_SELECT | MCF_SELECT_RELEASED;
    menuStack.SetMenuFlags((menuStack.MenuFlags() & select) == select ? MCF_SELECT_RELEASED : 0u);
    UpdateSoundListener();
    fxManager.SetPerPolyCollision(g_perpolyparticlecollision.GetInt() > 0);
    m_tickCount++;
}

// --- Draw and input ---

void zavGameLocal::Draw() {
    if (runState.PendingState() != 0) {
        return;
    }
    m_pCurrentLoop->Draw();
    // A menu that has faded out stays the previous one until the next opens:
    // drawn at no opacity, it would cost the window's pixels every frame.
    if (zavMenu *previous = menuStack.PreviousMenu(); previous != nullptr && previous->fade > 0.0f) {
        previous->Draw();
    }
    if (zavMenu *menu = menuStack.CurrentMenu()) {
        menu->Draw();
    }
    gameScripts->DrawStats();
    fxManager.DrawStats();
    trailManager.DrawStats();
    DrawGameStats();
}

void zavGameLocal::DrawGameStats() {
    if (gameCommandFlags.statSound) {
        int playing = 0;
        const int sources = soundSystem->GetNumSources();
        for (int i = 0; i < sources; i++) {
            if (soundSystem->SoundPlaying(i)) {
                playing++;
            }
        }
        gameText.Screen().DrawStatLine("Active Sounds", playing);
        gameText.Screen().DrawStatLine("Sound Shader Size", SoundShader_NumShaderSounds());
        gameText.Screen().MoveStatLine(16.0f);
    }
    if (gameCommandFlags.statObject) {
        gameText.Screen().DrawStatLine("Game Objects", objectManager.NumTickedObjects());
        gameText.Screen().MoveStatLine(16.0f);
    }
}

bool zavGameLocal::ProcessInput(const gameEvent_s *ev) {
    switch (ev->type) {
        case ev_keydown:
        case ev_mousedown:
        case ev_joybtndown:
            Key_HandleEvent(ev->type, ev->data1, false);
            break;
        case ev_keyup:
        case ev_mouseup:
        case ev_joybtnup:
            Key_HandleEvent(ev->type, ev->data1, true);
            break;
        case ev_mouse:
        case ev_joystick:
            PlayerCmd_ProcessEvent(gamePlayer.cmd, *ev);
            break;
        default:
            break;
    }
    if (zavMenu *menu = menuStack.CurrentMenu()) {
        return menu->ProcessInput(ev);
    }
    return m_pCurrentLoop->ProcessInput(ev);
}

// --- Stop and bug reports ---

void zavGameLocal::Stop() {
    // A quit before the loop leaves the intro's preload unplayed.
    moviePlayer.CancelPreload();
    // A quit from inside the start (a lost display at the loading screen's
    // swap) leaves its picture held: it goes before the renderer frees it,
    // and so do the pictures read ahead for it.
    gameText.EndLoadingScreen();
    gameText.EndReadAhead();
    Game_StopAllSounds();
    saveGames.CancelLoad();
    GameHud().ClearBossActor();
    gameScene->ShutdownScene();
    gamePlayer.Shutdown();
    camera.Reset();
    gameScripts->ClearLevelScript();

    zavAnimManager::Shutdown();
    // Stops the shader sounds before their entries go.
    SoundShader_FreeShaders();
    trailManager.Shutdown();
    actorFxManager.Shutdown();
    // Effect files point into the sprite and lens-flare caches, which the
    // renderer frees after the game stops.
    fxManager.Shutdown();

    configFile.Write();
    // The level's map and objects go (the run's end would take the level
    // only after the scripts and definitions are gone).
    gameLevel.EndSaying("zavGameLocal::Stop");

    // The quit purges the "static" and "object" heaps without running
    // destructors: the records kept there (and what they own) go first, once
    // no actor or menu points at them any more.
    zavMenu::DeleteAllWidgets();
    HeadTrackTable().DeleteAll();
    zavAnimManager::Clear();
    SoundShader_DeleteShaders();
    trailManager.Clear();
    actorFxManager.Clear();
    gameDefs.Clear();
    gameScripts->Shutdown();
    // The script objects the scripts' shut-down ended may have made things
    // (a destructor's Game.SpawnFx): they go too, with the effect files
    // they loaded.
    objectManager.RemoveAllObjects();
    fxManager.Shutdown();
    gameRun.EndSaying("zavGameLocal::Stop");
}

void zavGameLocal::PrintInfo(FILE *f) {
    if (runState.GameState() != GS_LEVEL) {
        sys->Warning("zavGameLocal::PrintInfo: No level is loaded!\n");
        return;
    }
    std::fprintf(f, "------------Bugit Debug Command-------------\n");
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    int sector = -1;
    if (zavWorldObject *puppet = levelPawn.Puppet()) {
        x = puppet->Origin().x;
        y = puppet->Origin().y;
        z = puppet->Origin().z;
        sector = puppet->SectorIndex();
        yaw = puppet->Yaw();
        pitch = puppet->Pitch();
        roll = puppet->Roll();
    }
    std::fprintf(f, "bugitgo %f %f %f %i %f %f %f\n", static_cast<double>(x), static_cast<double>(y),
                 static_cast<double>(z), sector, static_cast<double>(yaw), static_cast<double>(pitch),
                 static_cast<double>(roll));
    std::fprintf(f, "\n");
    gamePlayer.PrintInfo(f);

    std::fprintf(f, "\n------------Game Info-------------\n");
    std::fprintf(f, "Map = %s\n", hubTable.GetMapNameFromID(hubTable.CurrentMapId()));
    std::fprintf(f, "Hub = %s\n", hubTable.GetHubNameFromID(hubTable.CurrentMapId()));
    std::fprintf(f, "Difficulty = %i\n", runState.GetDifficulty());

    std::fprintf(f, "\n------------Game Variables-------------\n");
    for (unsigned b = 0; b < runState.GameVariables().BucketCount(); b++) {
        const zavArray<zavKeyValue> &bucket = runState.GameVariables().Bucket(b);
        for (unsigned i = 0; i < bucket.Length(); i++) {
            std::fprintf(f, "%s = ", bucket[i].key.c_str());
            std::fprintf(f, "%s\n", bucket[i].value.c_str());
        }
    }

    std::fprintf(f, "\n------------Game Objects-------------\n");
    int number = 0;
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        std::fprintf(f, "\n\n------------%04d (%s)-------------\n", number++, zavPointerText(obj).text);
        obj->PrintInfo(f);
    }
}

// --- Sounds ---

void zavGameLocal::UpdateSoundListener() {
    zavVec3 origin;
    float yaw = 0.0f;
    float pitch = 0.0f;
    if (camera.Active()) {
        origin = camera.Origin();
        yaw = camera.Yaw();
        pitch = camera.Pitch();
    } else if (zavPuppet *pawn = levelPawn.Puppet()) {
        origin = pawn->Origin();
        yaw = pawn->Yaw();
        pitch = pawn->Pitch();
    }
    // The sound system reads rows 0-2 as the listener's right, up and
    // backward axes in columns 0, 1 and 2 (OpenAL's at is minus column 2).
    // Facing (sin yaw, cos yaw) in the z-up world; a positive pitch looks
    // down.
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const zavVec3 forward(sy * cp, cy * cp, -sp);
    const zavVec3 right(cy, -sy, 0.0f);
    const zavVec3 up(sy * sp, cy * sp, cp);
    float *m = soundSystem->m_listener;
    for (int row = 0; row < 3; row++) {
        m[row * 4 + 0] = right[row];
        m[row * 4 + 1] = up[row];
        m[row * 4 + 2] = -forward[row];
        m[row * 4 + 3] = 0.0f;
    }
    m[12] = origin.x;
    m[13] = origin.y;
    m[14] = origin.z;
    m[15] = 1.0f;
    SoundShader_UpdateShaderSounds();
}
