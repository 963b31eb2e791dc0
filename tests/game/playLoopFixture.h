// Shared set-up of the play loop's, the level's rules' and the map changes'
// tests: a small map, recording stand-ins for the scripts, the scene, the
// sound system and the translation, the game's HUD afresh and watched, the
// player object with one weapon slot (watched where a test asks), and a
// spawned pawn; PlayLevelFixture adds the weapon's definition, the watch
// and the pause and title menus standing in.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "freshGameHud.h"
#include "game/actors/puppet.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/collision/cmodel.h"
#include "game/flow/playLoop.h"
#include "game/gameLocal.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/objectManager.h"
#include "platform/input.h"
#include "renderer/font.h"
#include "sound/sound.h"
#include "support/fakeInput.h"
#include "support/fakeSound.h"
#include "support/gameFakes.h"
#include "support/menuStandIn.h"
#include "support/playerAccess.h"
#include "support/playerFakes.h"
#include "world/worldFixture.h"

// What the game's HUD did, told by its own state: every look at the play log
// first adds what changed since the last look. A start empties the lines
// that held text, a tick moves a held line on, a draw takes the opacity the
// last look set; the slides coming in and the boss bar's end show as they are.
class HudWatch {
public:
    static HudWatch &Get() {
        static HudWatch watch;
        return watch;
    }
    // The HUD's present state counts as seen (null log); otherwise its changes are logged.
    void Look(std::vector<std::string> *log) {
        zavHud &hud = GameHud();
        State now;
        for (int i = 0; i < zavHud::NUM_LINES; i++) {
            const zavHudLine &l = hud.Line(i);
            now.lines[i] = {l.text.c_str(), l.state, l.time, l.alpha};
        }
        now.lives = hud.LivesSlide().active;
        now.lifeForce = hud.LifeForceSlide().active;
        now.boss = hud.BossActor() != nullptr;
        if (log != nullptr) {
            if (m_seen.Held() && !now.Held() && hud.NextLine() == 0) {
                log->push_back("hud start");
            } else if (Moved(m_seen, now)) {
                log->push_back("hud tick");
            }
            if (hud.Opacity() == m_armed) {
                log->push_back("hud draw");
            }
            if (now.lives && !m_seen.lives) {
                log->push_back("lives slide");
            }
            if (now.lifeForce && !m_seen.lifeForce) {
                log->push_back("life force slide");
            }
            if (m_seen.boss && !now.boss) {
                log->push_back("boss cleared");
            }
        }
        m_seen = now;
        m_armed = hud.Opacity() == 200 ? 201 : 200;
        hud_opacity.Set(static_cast<int>(m_armed));
    }

private:
    struct Line {
        std::string text;
        int state = zavHudLine::FREE;
        int time = 0;
        float alpha = 0.0f;
    };
    struct State {
        Line lines[zavHud::NUM_LINES];
        bool lives = false, lifeForce = false, boss = false;
        bool Held() const {
            for (const Line &l : lines) {
                if (l.state != zavHudLine::FREE) {
                    return true;
                }
            }
            return false;
        }
    };
    // A line that kept its text went on showing, holding or vanishing.
    static bool Moved(const State &a, const State &b) {
        for (int i = 0; i < zavHud::NUM_LINES; i++) {
            const Line &x = a.lines[i];
            const Line &y = b.lines[i];
            if (x.state != zavHudLine::FREE && x.text == y.text &&
                (x.state != y.state || x.time != y.time || x.alpha != y.alpha)) {
                return true;
            }
        }
        return false;
    }
    State m_seen;
    uint8_t m_armed = 0;
};

// What the player object did, told by its own state once a test starts the
// watch: a new game empties the secret count the last look set, a level
// start spawns the weapon actor of slot 0 and a level end drops it, a think
// takes the pawn's health (the last look gave the pawn a health of its own
// and the player another), and the lock shows as it is. Each look logs
// before the HUD's.
class PlayerWatch {
public:
    static PlayerWatch &Get() {
        static PlayerWatch watch;
        return watch;
    }
    void Start() {
        m_bOn = true;
        Look(nullptr);
    }
    void Stop() { m_bOn = false; }
    void Look(std::vector<std::string> *log) {
        if (!m_bOn) {
            return;
        }
        zavPlayer &p = gamePlayer;
        zavPuppet *pawn = levelPawn.Puppet();
        const bool weapon = p.Weapon(0) != nullptr;
        if (log != nullptr) {
            const bool newGame = p.Secrets() != ARMED_SECRETS;
            if (newGame) {
                log->push_back("player new game");
            }
            if (weapon && !m_bWeapon) {
                log->push_back("player level start");
            }
            if (!weapon && m_bWeapon) {
                log->push_back("player level end");
            }
            // A new game's reset puts the same health.
            if (pawn != nullptr && pawn == m_pawn && !newGame && p.Health() == PAWN_HEALTH) {
                log->push_back("player think");
            }
            if (p.Locked() != m_bLocked) {
                log->push_back(p.Locked() ? "player locked" : "player unlocked");
            }
        }
        m_bWeapon = weapon;
        m_bLocked = p.Locked();
        m_pawn = pawn;
        PlayerFields(p).secretCount = ARMED_SECRETS;
        PlayerFields(p).health = PAWN_HEALTH - 1;
        if (pawn != nullptr) {
            pawn->SetHealth(PAWN_HEALTH);
        }
    }

private:
    static constexpr int16_t ARMED_SECRETS = 77;
    static constexpr int16_t PAWN_HEALTH = 100;
    bool m_bOn = false;
    bool m_bWeapon = false;
    bool m_bLocked = false;
    zavPuppet *m_pawn = nullptr;
};

// Everything the stand-ins, the player and the HUD did, in order.
inline std::vector<std::string> &PlayLog() {
    static std::vector<std::string> log;
    PlayerWatch::Get().Look(&log);
    HudWatch::Get().Look(&log);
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

class RecordingPlayScripts : public zavFakeGameScripts {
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
        PlayLog().push_back("map script " + std::to_string(id) + (instigator != nullptr ? " pawn" : " none") + " " +
                            std::to_string(static_cast<int>(delay)));
    }
    void CallMapScript(int id, zavActor *instigator) override {
        PlayLog().push_back("map script now " + std::to_string(id) + (instigator != nullptr ? " pawn" : " none"));
    }
    void UpdateScriptThreads() override { PlayLog().push_back("script threads"); }
    // What the script manager answers: a call that fails, a level script that does not build.
    bool callsFinish = true;
    bool levelScriptBuilds = true;
};

class RecordingPlayLevel : public zavFakeGameScene {
public:
    void ShutdownScene() override { PlayLog().push_back("scene shutdown"); }
    void SetupScene(zavRenderView &) override { PlayLog().push_back("scene setup"); }
    void SetupView(const zavRenderView &, const zavQuat &) override { PlayLog().push_back("scene view"); }
    void DrawScene(const zavRenderView &) override { PlayLog().push_back("scene draw"); }
};

class RecordingPlaySound : public zavFakeSound {
public:
    void StopMusic() override { PlayLog().push_back("stop music"); }
    void PlayMusic(const zavStr &name, bool loop, const char *) override {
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

// The world, the game object and the play loop with every stand-in in place.
class PlayFixture : public WorldTest {
protected:
    void SetUp() override {
        gameScripts.Install(&scripts);
        gameScene.Install(&level);
        m_savedSound = soundSystem;
        soundSystem = &sound;
        m_savedTranslation = translation;
        translation = &texts;
        m_savedInput = inputSys;
        inputSys = &input;
        session.m_ticksThisFrame = 1;
        session.m_bResetTiming = false;
        runState.SetCurrentGameSpeed(1.0f);
        runState.SetCheatFlags(0);
        runState.GameVariables().Empty();
        runState.GameVariables().Add("g_newgame", "0");
        runState.GameVariables().Add("g_restartmap", "maps/restart.map");
        runState.GameVariables().Add("g_startmap", "maps/start.map");
        runState.GameVariables().Add("g_resetboss", "1");
        // A level start and a new game need a weapon slot.
        gamePlayer.SetupWeapons(1);
        gamePlayer.ResetForNewGame();
        playLoop.Init();
        FreshGameHud();
        HudWatch::Get().Look(nullptr);
        PlayLog().clear();
    }
    void TearDown() override {
        if (runState.GameState() == GS_LEVEL) {
            runState.SetPendingState(GS_NONE);
            game.Tick();
        }
        PlayerWatch::Get().Stop();
        // The weapon actors are let go before the objects are removed.
        gamePlayer.LevelEnd();
        menuStack.CloseMenu(true);
        runState.SetPaused(false);
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        gamePlayer.SetupWeapons(0);
        gamePlayer.ResetForNewGame();
        runState.SetPendingState(0);
        runState.GameVariables().Empty();
        gameDefs.MapDefs().Clear();
        gameScripts.Install(nullptr);
        gameScene.Install(nullptr);
        playLoop.Init();
        FreshGameHud();
        // The HUD's start cached its number font from what this case mounted
        // (empty without one); the font table lives for the program, and a
        // later case would get that font, not the one of its own package.
        zavFont::PurgeAll();
        hud_opacity.Set("255");
        soundSystem = m_savedSound;
        translation = m_savedTranslation;
        inputSys = m_savedInput;
        session.m_ticksThisFrame = 0;
        session.m_bResetTiming = false;
    }

    // A pawn standing in sector 0 of the sample map.
    zavPuppet *SpawnPawn() {
        auto *p = new zavPuppet;
        p->CallSpawn();
        p->SetPosition(zavVec3(700, 200, 0));
        levelPawn.Set(p);
        gamePlayer.TakePawn();
        return p;
    }
    // The sample map, a pawn and the switch into the level.
    void EnterLevel() {
        ASSERT_TRUE(Load(SampleMap()));
        SpawnPawn();
        runState.SetPendingState(GS_LEVEL);
        game.Tick();
        ASSERT_EQ(runState.GameState(), GS_LEVEL);
        ASSERT_EQ(game.CurrentLoop(), &playLoop);
    }
    // One play tick with one tick scheduled for the frame.
    void PlayTick() {
        session.m_ticksThisFrame = 1;
        playLoop.Tick();
    }

    zavGameLocal &game = gameLocal;
    zavHud &hud = GameHud();
    RecordingPlayScripts scripts;
    RecordingPlayLevel level;
    RecordingPlaySound sound;
    FakeTranslation texts;
    zavFakeInput input;

private:
    zavSound *m_savedSound = nullptr;
    zavTranslation *m_savedTranslation = nullptr;
    zavInput *m_savedInput = nullptr;
};

// Definitions from text, read as the game reads its files.
inline void PlayParseDefs(zavDefManager &defs, const char *file, const std::string &text) {
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer(file, buf, static_cast<int>(text.size()));
    defs.Parse(lex);
    zavParser::Close();
}

inline void PlayParseMapDefs(const std::string &text) { PlayParseDefs(gameDefs.MapDefs(), "defs/mapInfo.txt", text); }

// A menu in a table slot that only records its opening.
class LoopMenu : public zavMenu {
public:
    explicit LoopMenu(const char *shown) : m_shown(shown) {}
    void Show() override { PlayLog().push_back(m_shown); }
    void DeselectItems() override {}
    void Tick() override {}
    void Draw() override {}

private:
    const char *m_shown;
};
// Kept past a test: the menu stack may still name the last one shown.
inline LoopMenu s_loopPauseMenu("pause menu");
inline LoopMenu s_loopTitleMenu("title menu");

// The player object watched, its weapon slot a weapon that spawns an actor
// at the level start; the pause and title menus record their opening.
class PlayLevelFixture : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        PlayParseDefs(gameDefs.WeaponDefs(), "defs/weaponInfo.txt", "hands 0 { owned 1 defaultWeapon 0 }");
        PlayerWatch::Get().Start();
    }
    void TearDown() override {
        PlayFixture::TearDown();
        gameDefs.WeaponDefs().Clear();
    }

    zavMenuStandIn m_pauseMenu{MENU_PAUSE, s_loopPauseMenu};
    zavMenuStandIn m_titleMenu{MENU_MAIN, s_loopTitleMenu};
};
