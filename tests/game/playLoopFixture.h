// Shared set-up of the play loop's and the map changes' tests: a small map,
// recording stand-ins for the player object, the scripts, the scene, the HUD,
// the sound system and the translation, and a spawned pawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "support/cameraFakes.h"
#include "support/gameFakes.h"
#include "support/playerFakes.h"
#include "framework/session.h"
#include "game/camera.h"
#include "game/cinematic.h"
#include "game/cmodel.h"
#include "game/gameLocal.h"
#include "game/playLoop.h"
#include "game/puppet.h"
#include "game/translation.h"
#include "support/fakeInput.h"
#include "system/input.h"
#include "support/fakeSound.h"
#include "system/sound.h"
#include "worldFixture.h"

// Everything the stand-ins saw, in order.
inline std::vector<std::string> &PlayLog() {
    static std::vector<std::string> log;
    return log;
}

inline bool PlayLogged(const std::string &line) {
    for (const std::string &l : PlayLog()) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

class RecordingPlayHud : public zavFakePlayLoopHud {
public:
    void Start() override { PlayLog().push_back("hud start"); }
    void Tick() override { PlayLog().push_back("hud tick"); }
    void Draw() override { PlayLog().push_back("hud draw"); }
    void ShowLivesSlide() override { PlayLog().push_back("lives slide"); }
    void ShowLifeForceSlide() override { PlayLog().push_back("life force slide"); }
    void TickLivesSlide() override { PlayLog().push_back("tick lives slide"); }
    void TickLifeForceSlide() override { PlayLog().push_back("tick life force slide"); }
    void ClearBossActor() override { PlayLog().push_back("boss cleared"); }
    void SetGameOver(bool on) override { gameOver = on; }
    void AddMessage(const char *text, int ticks) override {
        messages.push_back(std::string(text != nullptr ? text : "(null)") + " " + std::to_string(ticks));
    }
    bool gameOver = false;
    std::vector<std::string> messages;
};

class RecordingPlayPlayer : public zavFakeGamePlayerHooks {
public:
    void NewGameReset() override { PlayLog().push_back("player new game"); }
    void LevelStart() override { PlayLog().push_back("player level start"); }
    void LevelEnd() override { PlayLog().push_back("player level end"); }
    void RebornReset() override { PlayLog().push_back("player reborn"); }
    bool PlaceAtCheckpoint() override {
        PlayLog().push_back("player checkpoint");
        return placed;
    }
    void Think() override { PlayLog().push_back("player think"); }
    void SetupView(zavRenderView &view) override {
        PlayLog().push_back("player view");
        view.origin = zavVec3(1, 2, 3);
    }
    int CheckpointMap() override { return checkpointMap; }
    void SetLocked(bool locked) override { PlayLog().push_back(locked ? "player locked" : "player unlocked"); }
    bool placed = true;
    int checkpointMap = -1;
};

class RecordingPlayScripts : public zavFakeGameScriptHooks {
public:
    void ClearLevelScript() override { PlayLog().push_back("scripts clear level"); }
    bool CallFunction(const char *decl) override {
        PlayLog().push_back(std::string("script ") + decl);
        return callsFinish;
    }
    bool LoadLevelScript(const char *file) override {
        PlayLog().push_back(std::string("level script ") + file);
        return levelScriptBuilds;
    }
    void CallDelayedMapScript(int id, zavActor *instigator, float delay) override {
        PlayLog().push_back("map script " + std::to_string(id) + (instigator != nullptr ? " pawn" : " none") +
                            " " + std::to_string(static_cast<int>(delay)));
    }
    void CallMapScript(int id, zavActor *instigator) override {
        PlayLog().push_back("map script now " + std::to_string(id) + (instigator != nullptr ? " pawn" : " none"));
    }
    void UpdateScriptThreads() override { PlayLog().push_back("script threads"); }
    // What the script manager answers: a call that fails, a level script that does not build.
    bool callsFinish = true;
    bool levelScriptBuilds = true;
};

class RecordingPlayLevel : public zavFakeGameLevelHooks {
public:
    void ShutdownScene() override { PlayLog().push_back("scene shutdown"); }
    void SetupScene(zavRenderView &) override { PlayLog().push_back("scene setup"); }
    void DrawScene(zavRenderView &) override { PlayLog().push_back("scene draw"); }
};

class RecordingPlaySound : public zavFakeSound {
public:
    void StopMusic() override { PlayLog().push_back("stop music"); }
    void PlayMusic(const zavStr &name, bool loop) override {
        PlayLog().push_back(std::string("music ") + name.c_str() + (loop ? " loop" : ""));
    }
    int GetNumSources() override { return 0; }
};

// "$str_N" becomes "text N"; string N is "text N" for N below 100.
class FakeTranslation : public zavTranslation {
public:
    void Init() override {}
    const char *GetString(int index) override {
        if (index < 0 || index >= 100) {
            return nullptr;
        }
        m_texts.push_back("text " + std::to_string(index));
        return m_texts.back().c_str();
    }
    const char *Translate(const char *text) override {
        if (text != nullptr && std::strncmp(text, "$str_", 5) == 0) {
            return GetString(std::atoi(text + 5));
        }
        return text;
    }

private:
    std::deque<std::string> m_texts;
};

// The camera with the game's draw distance and cinematic step; its overlay
// is recorded.
class RecordingPlayCamera : public zavCinematicCameraHooks {
public:
    float ExtendedDrawDistance() override { return zavGame::cLocal.ExtendedDrawDistance(); }
    void CinematicDraw(zavCamera &) override { PlayLog().push_back("camera draw"); }
};

// A pawn without a player object whose cinematics are the camera's and
// whose area events are the loaded world's, as in the game.
class PlayPuppetHooks : public zavFakePuppetHooks {
public:
    void PlayCinematic(int mode, uint32_t flags) override { camera.PlayCinematic(mode, flags); }
    void TriggerArea(zavPuppet *puppet) override {
        if (world != nullptr && world->IsLoaded()) {
            world->TriggerArea(puppet);
        }
    }
};

// The world, the game object and the play loop with every stand-in in place.
class PlayFixture : public WorldTest {
protected:
    void SetUp() override {
        PlayLog().clear();
        game.SetPlayerHooks(&player);
        game.SetScriptHooks(&scripts);
        game.SetLevelHooks(&level);
        game.SetSaveHooks(&noSaves);
        SetPickupHooks(&noPickups);
        SetPuppetHooks(&pawnHooks);
        saveGames->SetHooks(&noSaveGames);
        playLoop.SetHud(&hud);
        m_savedSound = soundSystem;
        soundSystem = &sound;
        m_savedTranslation = translation;
        translation = &texts;
        m_savedInput = inputSys;
        inputSys = &input;
        SetWorldObjectCollision(CModelCollision());
        zavPlayLoop::InstallHooks();
        // The cinematic overlay draws through the renderer: recorded here.
        SetCameraHooks(&cameraHooks);
        SetCameraSceneHooks(&noScene);
        session->m_ticksThisFrame = 1;
        session->m_bResetTiming = false;
        game.m_gameSpeed = 1.0f;
        game.m_cheatFlags = 0;
        game.GameVariables().Empty();
        game.GameVariables().Add("g_newgame", "0");
        game.GameVariables().Add("g_restartmap", "maps/restart.map");
        game.GameVariables().Add("g_startmap", "maps/start.map");
        game.GameVariables().Add("g_resetboss", "1");
        playLoop.Init();
        camera.Reset();
    }
    void TearDown() override {
        if (game.GameState() == GS_LEVEL) {
            game.SetPendingState(GS_NONE);
            game.Tick();
        }
        game.CloseMenu(true);
        game.SetPaused(false);
        game.RemoveAllObjects();
        game.m_pPlayerPuppet = nullptr;
        game.SetPendingState(0);
        game.GameVariables().Empty();
        game.MapDefs().Clear();
        game.BuildHubTable();
        game.SetPlayerHooks(nullptr);
        game.SetScriptHooks(nullptr);
        game.SetLevelHooks(nullptr);
        game.SetSaveHooks(nullptr);
        SetPickupHooks(nullptr);
        SetPuppetHooks(nullptr);
        saveGames->SetHooks(nullptr);
        playLoop.Init();
        playLoop.SetHud(nullptr);
        camera.Reset();
        builtinCinematic = zavCinematic{};
        SetCameraHooks(nullptr);
        SetCameraSceneHooks(nullptr);
        SetWorldObjectCollision(nullptr);
        soundSystem = m_savedSound;
        translation = m_savedTranslation;
        inputSys = m_savedInput;
        session->m_ticksThisFrame = 0;
        session->m_bResetTiming = false;
    }

    // A pawn standing in sector 0 of the sample map.
    zavPuppet *SpawnPawn() {
        auto *p = new zavPuppet;
        p->CallSpawn();
        p->SetPosition(zavVec3(700, 200, 0));
        game.m_pPlayerPuppet = p;
        return p;
    }
    // The sample map, a pawn and the switch into the level.
    void EnterLevel() {
        ASSERT_TRUE(Load(SampleMap()));
        SpawnPawn();
        game.SetPendingState(GS_LEVEL);
        game.Tick();
        ASSERT_EQ(game.GameState(), GS_LEVEL);
        ASSERT_EQ(game.CurrentLoop(), &playLoop);
    }
    // One play tick with one tick scheduled for the frame.
    void PlayTick() {
        session->m_ticksThisFrame = 1;
        playLoop.Tick();
    }

    zavGameLocal &game = zavGame::cLocal;
    RecordingPlayHud hud;
    RecordingPlayPlayer player;
    RecordingPlayScripts scripts;
    RecordingPlayLevel level;
    zavFakeGameSaveHooks noSaves;
    zavFakePickupHooks noPickups;
    PlayPuppetHooks pawnHooks;
    zavFakeSaveGameHooks noSaveGames;
    RecordingPlaySound sound;
    FakeTranslation texts;
    zavFakeInput input;
    RecordingPlayCamera cameraHooks;
    zavFakeCameraSceneHooks noScene;

private:
    zavSound *m_savedSound = nullptr;
    zavTranslation *m_savedTranslation = nullptr;
    zavInput *m_savedInput = nullptr;
};
