// The game-wide objects from scripts: zGame (the game object, the HUD through
// the play loop, the effect manager, the sound system and localisation),
// zActorFactory, zPlayLoop, zPlayer (the player object with three weapons),
// zCamera, zWorld, zCModel, GameVariables and the enumerations, each checked
// on the real object's state.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/memHeap.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/gameScripts.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/flow/playLoop.h"
#include "game/gameLocal.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "renderer/modelManager.h"
#include "rhi/rhiState.h"
#include "script/scriptGame.h"
#include "script/scriptObject.h"
#include "script/scriptString.h"
#include "scriptFixtures.h"
#include "scriptShapes.h"
#include "sound/sound.h"
#include "support/fakeSound.h"
#include "support/hubTableAccess.h"
#include "support/playerAccess.h"
#include "writers/mapWriter.h"

namespace {

class RecordingSound : public zavFakeSound {
public:
    void PlayMusic(const zavStr &name, bool loop, const char *asker) override {
        music = name.c_str();
        musicLoop = loop;
        musicAsker = asker != nullptr ? asker : "";
    }
    void StopMusic() override { stops++; }
    std::string music;
    std::string musicAsker;
    bool musicLoop = false;
    int stops = 0;
};

class FakeTranslation : public zavTranslation {
public:
    void Init() override {}
    const char *GetString(int) override { return nullptr; }
    const char *Translate(const char *text) override {
        if (text && std::strcmp(text, "$str_1") == 0) {
            return "Hello";
        }
        if (text && std::strncmp(text, "$str_", 5) == 0) {
            return nullptr;
        }
        return text;
    }
};

class ScriptGameTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        m_savedRhi = rhiState;
        rhiState = nullptr;
        m_savedSound = soundSystem;
        soundSystem = &sound;
        m_savedTranslation = translation;
        translation = &fakeTranslation;
        MountMain(CoreText());
        ASSERT_EQ(Init(), "<no fatal error>");
        ASSERT_EQ(zavScriptBinder::Failures(), 0);
        ASSERT_TRUE(world.LoadMapBuffer("test.map", m_map.data(), static_cast<int>(m_map.size())));
        m_ctx = Engine()->CreateContext();
        camera.Reset();
        GameHud().Start();
        playLoop.Init();
        // Three weapons: bare hands, a pistol on bullets, a shotgun on
        // shells with cells as its alternate.
        ParseDefs(gameDefs.AmmoDefs(), "defs/ammoInfo.txt", "bullets { max 99 } shells { max 99 } cells { max 99 }");
        gameDefs.BuildAmmoTable();
        ParseDefs(gameDefs.WeaponDefs(), "defs/weaponInfo.txt",
                  "hands 0 { }\npistol 1 { ammo \"bullets\" }\n"
                  "shotgun 2 { ammo \"shells\" altAmmo \"cells\" }\n");
        gamePlayer.SetupWeapons(3);
        levelPawn.Set(nullptr);
    }
    void TearDown() override {
        if (m_ctx) {
            m_ctx->Release();
        }
        camera.Reset();
        builtinCinematic = zavCinematic{};
        playLoop.Init();
        GameHud().Start();
        menuStack.CloseMenu(true);
        runState.SetPendingState(0);
        runState.GameVariables().Empty();
        gameDefs.MapDefs().Clear();
        hubTable.Build();
        gamePlayer.SetupWeapons(0);
        gameDefs.WeaponDefs().Clear();
        gameDefs.AmmoDefs().Clear();
        gameDefs.ActorDefs().Clear();
        gameDefs.BuildAmmoTable();
        fxManager.Shutdown();
        objectManager.RemoveAllObjects();
        world.UnloadMap();
        zavModelManager::PurgeUnused();
        translation = m_savedTranslation;
        soundSystem = m_savedSound;
        ScriptTest::TearDown();
        rhiState = m_savedRhi;
    }

    // The core scripts the fixture starts with.
    virtual const char *CoreText() const { return "void main() {}"; }

    template <typename Defs>
    static void ParseDefs(Defs &defs, const char *file, const std::string &text) {
        defs.Clear();
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.data(), text.size() + 1);
        zavLexer *lex = zavParser::OpenBuffer(file, buf, static_cast<int>(text.size()));
        defs.Parse(lex);
        zavParser::Close();
    }
    // The hubs of these map definitions; the current map is the one named.
    static void Hubs(const std::string &text, const char *currentMap = nullptr) {
        ParseDefs(gameDefs.MapDefs(), "defs/mapInfo.txt", text);
        hubTable.Build();
        if (currentMap != nullptr) {
            hubTable.EnterHubOf(currentMap);
        }
    }
    // Three effect files of one plain definition each.
    void MountEffects() {
        const std::string plain = "fx [1] = {\n{ instances = 1 lifeTime = 100 }\n}\n";
        Mount({{"fx/a.kfx", plain}, {"fx/b.kfx", plain}, {"fx/c.kfx", plain}});
    }
    // The effects alive, oldest first.
    static std::vector<zavFx *> Effects() {
        std::vector<zavFx *> out;
        for (zavFx *fx = fxManager.DrawList().Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
            out.push_back(fx);
        }
        return out;
    }

    zavActor *Spawn(int sector = -1) {
        auto *a = new zavActor;
        if (sector >= 0) {
            a->AssumeSector(world.GetSector(sector));
            a->LinkToSector();
        }
        a->CallSpawn();
        return a;
    }

    // Runs body as "void run(zActor @a)"; "" when it finished, else the
    // compile message or exception.
    std::string Run(const std::string &body, zavActor *a = nullptr) {
        const std::string text = "int r; float f; zStr s; zVec3 v;\nvoid run(zActor @a) {\n" + body + "\n}\n";
        asIScriptModule *module = nullptr;
        const std::string message = BuildModule("g", text, &module);
        if (message != "<no fatal error>") {
            return message;
        }
        asIScriptFunction *f = module->GetFunctionByDecl("void run(zActor @)");
        if (!f) {
            return "no function";
        }
        m_ctx->Prepare(f);
        m_ctx->SetArgObject(0, a);
        const int r = m_ctx->Execute();
        if (r == asEXECUTION_EXCEPTION) {
            return m_ctx->GetExceptionString();
        }
        return r == asEXECUTION_FINISHED ? "" : "not finished";
    }
    int RunInt(const std::string &body, zavActor *a = nullptr) {
        const std::string result = Run(body, a);
        EXPECT_EQ(result, "") << body;
        return result.empty() ? Global<int>(Engine()->GetModule("g"), "r") : INT_MIN;
    }
    std::string RunText(const std::string &body) {
        const std::string result = Run(body);
        EXPECT_EQ(result, "") << body;
        return result.empty() ? Global<zavScriptString>(Engine()->GetModule("g"), "s").c_str() : "<failed>";
    }
    // How many warnings hold part.
    int Warned(const std::string &part) const {
        int n = 0;
        for (const std::string &w : rec.warnings) {
            n += w.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    zavVec3 RunVec(const std::string &body) {
        const std::string result = Run(body);
        EXPECT_EQ(result, "") << body;
        return result.empty() ? Global<zavVec3>(Engine()->GetModule("g"), "v") : zavVec3(-1, -1, -1);
    }

    RecordingSound sound;
    FakeTranslation fakeTranslation;
    asIScriptContext *m_ctx = nullptr;

private:
    std::string m_map = WriteMap(SampleMap());
    zavRHIState *m_savedRhi = nullptr;
    zavSound *m_savedSound = nullptr;
    zavTranslation *m_savedTranslation = nullptr;
};

TEST_F(ScriptGameTest, DifficultyComesFromGameVariables) {
    struct Case {
        const char *setup;
        int expected;
    };
    const Case cases[] = {
        {"", 1},  // absent: normal
        {"GameVariables.Add(\"g_difficulty\", \"3\");", 3},
        {"GameVariables.Add(\"g_difficulty\", \"0\");", 0},
    };
    for (const Case &c : cases) {
        runState.GameVariables().Empty();
        EXPECT_EQ(RunInt(std::string(c.setup) + " r = Game.GetDifficulty();"), c.expected) << c.setup;
    }
    runState.GameVariables().Empty();
}

TEST_F(ScriptGameTest, MapNumbersAndTheCurrentMapIdComeFromTheHubTable) {
    Hubs("e1m2 4 { title \"four\" map_1 \"here.map\" mapid_1 -2 }\n", "here.map");
    EXPECT_EQ(RunInt("r = Game.GetMapNumberFromName(\"nowhere\");"), -1);
    EXPECT_EQ(RunInt("r = Game.GetMapNumberFromName(\"e1m2\");"), 4);
    // 16 bits, sign-extended.
    EXPECT_EQ(RunInt("r = Game.GetCurrentMapID();"), -2);
}

// Outside the game's tables: no map of that name, no hubs; the dictionary
// scripts see is the game object's own.
TEST_F(ScriptGameTest, QueriesOutsideTheTablesAnswerNothing) {
    EXPECT_EQ(RunInt("r = Game.GetMapNumberFromName(\"no/such.map\");"), -1);
    EXPECT_EQ(RunInt("r = Game.GetMapNumberFromName(\"\");"), -1);
    EXPECT_EQ(RunInt("int x, y, z; r = Game.GetHubKeyInfo(0, x, y, z) ? 1 : 0;"), 0);
    ASSERT_EQ(Run("GameVariables.Add(\"scriptKey\", \"5\");"), "");
    int value = 0;
    EXPECT_TRUE(runState.GameVariables().GetInt("scriptKey", value, 0));
    EXPECT_EQ(value, 5);
}

TEST_F(ScriptGameTest, HubKeyInfo) {
    Hubs("first 0 { title \"a\" map_1 \"a.map\" }\nsecond 1 { title \"b\" map_1 \"b.map\" }\n");
    ASSERT_EQ(hubTable.HubInfoList().Length(), 2u);
    zavHubInfo &hub = zavHubTableTestAccess::Hubs(hubTable)[1];
    hub.keyCount = 11;
    hub.remainingKeys = 12;
    hub.keyBits = 13;
    EXPECT_EQ(RunInt("int x, y, z; r = Game.GetHubKeyInfo(1, x, y, z) ? x + y + z : -1;"), 36);
    EXPECT_EQ(RunInt("int x, y, z; r = Game.GetHubKeyInfo(2, x, y, z) ? 1 : 0;"), 0);
    EXPECT_EQ(RunInt("int x, y, z; r = Game.GetHubKeyInfo(0xFFFFFFFF, x, y, z) ? 1 : 0;"), 0);
}

// Hub numbers are the blocks' numbers of defs/mapInfo.txt, from 1 in the
// demo: a number no block has (0, a gap, one past the last) is refused.
// AngelScript copies an &out back whatever the call did, from a temporary it
// leaves unset, so a refusal cannot leave the script's variables as they
// were: it sets them to 0.
TEST_F(ScriptGameTest, HubKeyInfoRefusesANumberNoBlockHasAndAnswersZeros) {
    Hubs("demo 1 { title \"a\" map_1 \"a.map\" keys 3 }\ntraining 3 { title \"c\" map_1 \"c.map\" }\n");
    ASSERT_EQ(hubTable.HubInfoList().Length(), 4u);
    const char *refused = "int x = 7, y = 8, z = 9; r = Game.GetHubKeyInfo(%s, x, y, z) ? -1 : x * 100 + y * 10 + z;";
    for (const char *hub : {"0", "2", "4", "0x80000000"}) {
        char text[160];
        std::snprintf(text, sizeof(text), refused, hub);
        EXPECT_EQ(RunInt(text), 0) << "hub " << hub;
    }
    EXPECT_EQ(RunInt("int x = 7, y = 8, z = 9; r = Game.GetHubKeyInfo(1, x, y, z) ? x * 100 + y * 10 + z : -1;"), 330);
    EXPECT_EQ(RunInt("int x = 7, y = 8, z = 9; r = Game.GetHubKeyInfo(3, x, y, z) ? x * 100 + y * 10 + z : -1;"), 0);
}

// A shader a script asks for that no package holds: one warning naming it and
// the script's line, however often it is asked for.
TEST_F(ScriptGameTest, PlaySoundOfAMissingShaderIsNamedOnceWithTheScriptsLine) {
    rec.warnings.clear();
    ASSERT_EQ(Run("Game.PlaySound(\"sounds/shaders/scriptGame_gone.zsnd\");\n"
                  "Game.PlaySound(\"sounds/shaders/scriptGame_gone.zsnd\");"),
              "");
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0],
              "Snd_FindShader: sounds/shaders/scriptGame_gone.zsnd was not found (asked for by Game.PlaySound in g, "
              "line 3); it plays no sound\n");
}

TEST_F(ScriptGameTest, PrintLineTranslatesAndDefaultsTo120Ticks) {
    const zavHud &hud = GameHud();
    ASSERT_EQ(Run("Game.PrintLine(\"$str_1\", 3);"), "");
    EXPECT_STREQ(hud.Line(3).text.c_str(), "Hello");
    EXPECT_EQ(hud.Line(3).time, 120);
    EXPECT_EQ(hud.NextLine(), 4);
    ASSERT_EQ(Run("Game.PrintLine(\"plain\", 1, 30); Game.PrintLine(\"$str_999\", 2);"), "");
    EXPECT_STREQ(hud.Line(1).text.c_str(), "plain");
    EXPECT_EQ(hud.Line(1).time, 30);
    EXPECT_EQ(hud.Line(2).time, 120);
    EXPECT_STREQ(hud.Line(2).text.c_str(), "");
    EXPECT_EQ(hud.Line(2).state, zavHudLine::APPEARING);
    ASSERT_EQ(Run("Game.PrintHelp(\"$str_1\");"), "");
    ASSERT_EQ(HudHelpBox().lines.Length(), 1u);
    EXPECT_STREQ(HudHelpBox().lines[0].c_str(), "Hello");
    EXPECT_TRUE(HudHelpBox().active);
    EXPECT_FALSE(HudHelpBox().endGame);
}

TEST_F(ScriptGameTest, LocalizedTextLooksUpStringKeysAndPassesOthers) {
    EXPECT_EQ(RunText("s = Game.GetLocalizedText(\"$str_1\");"), "Hello");
    EXPECT_EQ(RunText("s = Game.GetLocalizedText(\"$str_77\");"), "");
    EXPECT_EQ(RunText("s = Game.GetLocalizedText(\"as is\");"), "as is");
}

TEST_F(ScriptGameTest, MapChangesAndMenus) {
    // The play loop's change fades out first; the game object's is pending at once.
    ASSERT_EQ(Run("PlayLoop.ChangeMap(\"e1m4\");"), "");
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "e1m4");
    EXPECT_EQ(runState.PendingState(), 0);
    ASSERT_EQ(Run("Game.ChangeMap(\"e1m3\"); Game.ShowMainMenu();"), "");
    EXPECT_EQ(runState.PendingState(), GS_LOADMAP);
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "e1m3");
    ASSERT_NE(zavMenu::Get(0), nullptr);
    EXPECT_EQ(menuStack.CurrentMenu(), zavMenu::Get(0));
}

// The sound system names a missing track with its asker: the script's line.
TEST_F(ScriptGameTest, MusicGoesToTheSoundSystemWithTheScriptsLine) {
    // The text's first line is the function's line 3.
    ASSERT_EQ(Run("Game.StopMusic();\nGame.PlayMusic(\"music/level1\", true);"), "");
    EXPECT_EQ(sound.music, "music/level1");
    EXPECT_TRUE(sound.musicLoop);
    EXPECT_EQ(sound.musicAsker, "Game.PlayMusic in g, line 4");
    EXPECT_EQ(sound.stops, 1);
}

TEST_F(ScriptGameTest, SpawnFxSourcesAndSectors) {
    MountEffects();
    zavActor *inSector = Spawn(1);
    struct Case {
        const char *call;
        bool withActor;
        zavSector *sector;
    };
    // A bare null matches the zActor and zPuppet forms alike; scripts pass a typed handle.
    const Case cases[] = {
        {"zActor @none; Game.SpawnFx(\"fx/a.kfx\", none, zVec3(1, 2, 3), zQuat());", false, nullptr},
        {"Game.SpawnFx(\"fx/a.kfx\", a, zVec3(1, 2, 3), zQuat());", true, world.GetSector(1)},
        {"Game.SpawnFx(\"fx/a.kfx\", zVec3(1, 2, 3), -1);", false, nullptr},
        {"Game.SpawnFx(\"fx/a.kfx\", zVec3(1, 2, 3), 0);", false, world.GetSector(0)},
        // Past the map's sectors: no sector rather than memory beyond them.
        {"Game.SpawnFx(\"fx/a.kfx\", zVec3(1, 2, 3), 2);", false, nullptr},
        {"Game.SpawnFx(\"fx/a.kfx\", zVec3(1, 2, 3), 100000);", false, nullptr},
    };
    for (const Case &c : cases) {
        fxManager.RemoveAll();
        objectManager.UpdateGameObjects();
        ASSERT_EQ(Run(c.call, inSector), "") << c.call;
        const std::vector<zavFx *> fx = Effects();
        ASSERT_EQ(fx.size(), 1u) << c.call;
        EXPECT_STREQ(fx[0]->File()->fileName.c_str(), "fx/a.kfx");
        EXPECT_EQ(fx[0]->Source(), c.withActor ? inSector : nullptr) << c.call;
        EXPECT_EQ((fx[0])->Sector(), c.sector) << c.call;
        EXPECT_EQ(fx[0]->Origin(), zavVec3(1, 2, 3));
        EXPECT_EQ(fx[0]->m_spawnVelocity, zavVec3(0, 0, 0));
    }
}

TEST_F(ScriptGameTest, SpawnFxWithVelocityAndYawPitch) {
    MountEffects();
    ASSERT_EQ(Run("zActor @none; Game.SpawnFx(\"fx/b.kfx\", none, zVec3(0, 0, 9), zVec3(1, 1, 1), zQuat());"), "");
    ASSERT_EQ(Effects().size(), 1u);
    EXPECT_EQ(Effects()[0]->m_spawnVelocity, zavVec3(0, 0, 9));

    struct Case {
        float yaw, pitch;
    };
    const Case cases[] = {{0, 0}, {1.0f, 0}, {0, 0.5f}, {-2.0f, 0.75f}};
    for (const Case &c : cases) {
        fxManager.RemoveAll();
        objectManager.UpdateGameObjects();
        ASSERT_EQ(Run("zActor @none; Game.SpawnFx(\"fx/c.kfx\", none, zVec3(), " + std::to_string(c.yaw) + ", " +
                      std::to_string(c.pitch) + ");"),
                  "");
        ASSERT_EQ(Effects().size(), 1u);
        // qa * qb with qa about z by -yaw and qb about x by -pitch.
        const float sa = std::sin(-c.yaw / 2), ca = std::cos(-c.yaw / 2);
        const float sb = std::sin(-c.pitch / 2), cb = std::cos(-c.pitch / 2);
        const zavQuat &q = (Effects()[0])->Rotation();
        EXPECT_NEAR(q.x, ca * sb, 1e-5f);
        EXPECT_NEAR(q.y, sa * sb, 1e-5f);
        EXPECT_NEAR(q.z, sa * cb, 1e-5f);
        EXPECT_NEAR(q.w, ca * cb, 1e-5f);
    }
}

TEST_F(ScriptGameTest, PlayerWeaponIndicesAreChecked) {
    struct Case {
        const char *body;
        int expected;
    };
    const Case cases[] = {
        {"r = Player.GetAmmo(1);", 51},
        {"r = Player.GetAmmo(3);", 0},
        {"r = Player.GetAmmo(-1);", 0},
        {"r = Player.GetAltAmmo(99);", 0},
        {"r = Player.HasAmmo(7) ? 1 : 0;", 0},
        {"r = Player.HasWeapon(1) ? 1 : 0;", 1},
        {"r = Player.HasWeapon(-1) ? 1 : 0;", 0},
        {"r = Player.HasAltAmmo(2) ? 1 : 0;", 1},
        {"r = Player.HasAltAmmo(5) ? 1 : 0;", 0},
        {"r = Player.HasAltAmmo() ? 1 : 0;", 1},  // current weapon 2
        {"r = Player.GiveWeapon(4, 10) ? 1 : 0;", 0},
    };
    gameDefs.FindAmmo("bullets")->amount = 51;
    gameDefs.FindAmmo("cells")->amount = 3;
    PlayerFields().weaponOwned[1] = 1;
    PlayerFields().currentWeapon = 2;
    for (const Case &c : cases) {
        EXPECT_EQ(RunInt(c.body), c.expected) << c.body;
    }
    EXPECT_EQ(RunInt("r = Player.CurrentWeapon();"), 2);
}

TEST_F(ScriptGameTest, PlayerStateAndVictory) {
    EXPECT_EQ(RunInt("Player.Armor() = 25; Player.Armor() += 5; r = Player.Armor();"), 30);
    EXPECT_EQ(gamePlayer.Armor(), 30);
    EXPECT_EQ(RunInt("Player.Lock(); r = Player.Locked() ? 1 : 0;"), 1);
    EXPECT_TRUE(gamePlayer.Locked());
    EXPECT_EQ(RunInt("Player.Unlock(); r = Player.Locked() ? 1 : 0;"), 0);
    EXPECT_FALSE(gamePlayer.Locked());
    EXPECT_EQ(RunInt("r = Player.Actor() is null ? 1 : 0;"), 1);
    zavPuppet pawn;
    levelPawn.Set(&pawn);
    EXPECT_EQ(RunInt("r = Player.Actor() is null ? 1 : 0;"), 0);
    EXPECT_EQ(RunInt("Player.Actor().Health() = 77; r = 0;"), 0);
    EXPECT_EQ(pawn.Health(), 77);
    levelPawn.Set(nullptr);
    // Without a destination (-1, -1) the victory warps nowhere.
    ASSERT_EQ(Run("Player.Victory();"), "");
    EXPECT_FALSE(gamePlayer.VictoryWarpStored());
    EXPECT_EQ(gamePlayer.VictoryWarpTag(), -1);
    EXPECT_EQ(gamePlayer.VictoryWarpMap(), -1);
    ASSERT_EQ(Run("Player.Victory(3, 4);"), "");
    EXPECT_TRUE(gamePlayer.VictoryWarpStored());
    EXPECT_EQ(gamePlayer.VictoryWarpTag(), 3);
    EXPECT_EQ(gamePlayer.VictoryWarpMap(), 4);
}

TEST_F(ScriptGameTest, PlayLoopCalls) {
    zavActor *a = Spawn();
    // A death without losing a life, then (the player born again) one that takes one.
    PlayerFields().lives = 3;
    ASSERT_EQ(Run("PlayLoop.HandlePlayerDeath(false);"), "");
    EXPECT_TRUE(levelRules.PlayerReborn());
    EXPECT_EQ(gamePlayer.Lives(), 3);
    playLoop.Init();
    ASSERT_EQ(Run("PlayLoop.HandlePlayerDeath();"), "");
    EXPECT_TRUE(levelRules.PlayerReborn());
    EXPECT_EQ(gamePlayer.Lives(), 2);
    ASSERT_EQ(Run("PlayLoop.StartFreeWarp(a, zVec3(1, 2, 3), 0.5f, 7, 9);", a), "");
    EXPECT_TRUE(levelRules.WarpActive());
    EXPECT_EQ(levelRules.FreeWarp().origin, zavVec3(1, 2, 3));
    EXPECT_FLOAT_EQ(levelRules.FreeWarp().yaw, 0.5f);
    EXPECT_EQ(levelRules.FreeWarp().sector, 7);
    EXPECT_EQ(levelRules.WarpMapID(), 9);
}

TEST_F(ScriptGameTest, CameraFieldsAndViews) {
    ASSERT_EQ(Run("Camera.fov = 50; Camera.origin = zVec3(1, 2, 3); Camera.yaw = 7.0f; Camera.lookZOffset = 4;"
                  " Camera.Tremor().x = 0.25f;"),
              "");
    EXPECT_FLOAT_EQ(camera.Fov(), 50.0f);
    EXPECT_EQ(camera.Origin(), zavVec3(1, 2, 3));
    EXPECT_NEAR(camera.Yaw(), 7.0f - 2.0f * zavMath::pi, 1e-5f);
    EXPECT_FLOAT_EQ(camera.LookZOffset(), 4.0f);
    EXPECT_FLOAT_EQ(camera.Tremor().x, 0.25f);

    // No current view: the zero vector, and setting does nothing.
    EXPECT_EQ(RunVec("Camera.SetEyeView(zVec3(5, 5, 5)); v = Camera.GetEyeView();"), zavVec3(0, 0, 0));
    EXPECT_EQ(RunVec("v = Camera.GetFocusView();"), zavVec3(0, 0, 0));

    EXPECT_EQ(RunVec("Camera.SetPositionTrack(1, zVec3(0, 0, 0), zVec3(10, 0, 0), zVec3(), zVec3(0, 20, 0));"
                     " Camera.TweenPositionTrack(1, 0.5f); Camera.SetFinalView(1); v = Camera.GetEyeView();"),
              zavVec3(5, 0, 0));
    // A track number out of range is ignored.
    EXPECT_EQ(RunVec("Camera.SetFinalView(5); Camera.TweenPositionTrack(-1, 1); v = Camera.GetFocusView();"),
              zavVec3(0, 10, 0));
    EXPECT_EQ(RunVec("Camera.ClearFinalView(); v = Camera.GetFocusView();"), zavVec3(0, 0, 0));
}

TEST_F(ScriptGameTest, CameraStateAndLookAt) {
    zavActor *a = Spawn();
    EXPECT_EQ(RunInt("Camera.SetLookAtActor(a); r = Camera.ViewingFromCamera() ? 1 : 0;", a), 0);
    EXPECT_EQ(camera.LookAtActor(), a);
    EXPECT_EQ(a->RefCount(), 1);
    ASSERT_EQ(Run("Camera.ClearLookAtActor();"), "");
    EXPECT_EQ(camera.LookAtActor(), nullptr);
    EXPECT_EQ(a->RefCount(), 0);
    EXPECT_EQ(RunInt("Camera.StopCinematic(); r = Camera.CinematicState();"), 4);
}

TEST_F(ScriptGameTest, CameraCannotBeDeclaredByScripts) { EXPECT_NE(Run("zCamera c; c.fov = 1;"), ""); }

TEST_F(ScriptGameTest, AreaQueriesAnswerForValidAreasAndZeroOtherwise) {
    struct Case {
        const char *body;
        int expected;
    };
    const Case cases[] = {
        {"r = World.GetAreaFlags(1);", 1},
        {"r = World.GetAreaFlags(99);", 0},
        {"r = World.GetAreaFlags(-1);", 0},
        {"World.ChangeAreaFlag(0, AAF_CLIMB, true); r = World.GetAreaFlags(0);", 16},
        {"World.ChangeAreaArg(1, 2, 77); r = World.GetAreaArg(1, 2);", 77},
        {"r = World.GetAreaArg(1, 6);", 0},
        {"r = World.GetActorByTID(12345) is null ? 1 : 0;", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RunInt(c.body), c.expected) << c.body;
    }
}

TEST_F(ScriptGameTest, CModelResultsAreReadable) {
    cmodel.InterceptVector().Set(4, 5, 6);
    EXPECT_EQ(RunVec("v = CModel.InterceptVector(); f = CModel.Fraction(); @CModel.ContactActor();"), zavVec3(4, 5, 6));
}

TEST_F(ScriptGameTest, ActorFactorySpawnsByTypeAndName) {
    ASSERT_EQ(Run("zActor @s = ActorFactory.Spawn(77, 10, 20, 30, 0.5f); s.Health() = 9;"
                  " zActor @t = ActorFactory.Spawn(\"nothing\", 1, 2, 3, 0, 1); t.Health() = 8;"),
              "");
    int found = 0;
    for (zavGameObject *o = gameObjectList.Next(); o; o = o->NextObject()) {
        auto *actor = static_cast<zavActor *>(o);
        if (actor->Health() == 9) {
            EXPECT_EQ(actor->Origin(), zavVec3(10, 20, 30));
            EXPECT_EQ(actor->ActorType(), 77);
            found++;
        } else if (actor->Health() == 8) {
            EXPECT_EQ(actor->Sector(), world.GetSector(1));
            found++;
        }
    }
    EXPECT_EQ(found, 2);
}

TEST_F(ScriptGameTest, GameEnumerationsHaveTheirValuesForScripts) {
    const std::vector<ScriptEnumCase> cases = {
        {"EnumPlayerButtons", 10, "BC_MAPZOOMOUT", 512},   {"EnumDifficulty", 4, "DIFFICULTY_HARDCORE", 3},
        {"EnumClipFlags", 21, "CF_COLLIDEWATER", 1048576}, {"EnumWaterLevel", 4, "WLT_UNDER", 3},
        {"EnumCameraLerpType", 5, "CMLT_COSINE_POW", 4},   {"EnumCameraFlags", 8, "CMF_SHOW_HIDDEN_OBJECTS", 128},
        {"EnumAreaFlags", 30, "AAF_RESTRICTED", 4096},     {"EnumAreaFlags", 30, "AAF_DRAWSUN", 1073741824},
    };
    ExpectScriptEnums(Engine(), cases);
}

}  // namespace

namespace {

// What scripts make is counted: past each cap one warning naming it, and no
// more is made until fewer are alive.
TEST_F(ScriptGameTest, ScriptSpawnsStopAtTheirCapsWithOneWarning) {
    const int actorCap = zavActorFactory::MAX_SCRIPT_ACTORS;
    int before = 0;
    for (zavGameObject *o = gameObjectList.Next(); o; o = o->NextObject()) {
        before++;
    }
    ASSERT_EQ(Run("for (int i = 0; i < " + std::to_string(actorCap + 10) +
                  "; i++) { if (ActorFactory.Spawn(\"nothing\", 1, 2, 3, 0) !is null) { r++; } }"),
              "");
    EXPECT_EQ(Global<int>(Engine()->GetModule("g"), "r"), actorCap);
    int actors = 0;
    for (zavGameObject *o = gameObjectList.Next(); o; o = o->NextObject()) {
        actors++;
    }
    EXPECT_EQ(actors, before + actorCap);
    EXPECT_EQ(Warned("ActorFactory.Spawn: at most " + std::to_string(actorCap) + " "), 1);
    // Freed, they make room again.
    objectManager.RemoveAllObjects();
    EXPECT_EQ(RunInt("r = ActorFactory.Spawn(12, 1, 2, 3, 0) is null ? 0 : 1;"), 1);
    objectManager.RemoveAllObjects();

    // 64 definitions of one effect each a spawn: the cap is met after
    // MAX_LIVE_FX / 64 spawns, below each definition's own cap.
    std::string file = "fx [64] = {\n";
    for (int i = 0; i < 64; i++) {
        file += "{ instances = 1 lifeTime = 100 }\n";
    }
    Mount({{"fx/many.kfx", file + "}\n"}});
    rec.warnings.clear();
    const int fxCap = zavFxManager::MAX_LIVE_FX;
    ASSERT_EQ(Run("for (int i = 0; i < " + std::to_string(fxCap / 64 + 20) +
                  "; i++) { Game.SpawnFx(\"fx/many.kfx\", zVec3(1, 2, 3), 0); }"),
              "");
    EXPECT_EQ(static_cast<int>(Effects().size()), fxCap);
    EXPECT_EQ(Warned("zavFxManager::Spawn: at most " + std::to_string(fxCap) + " effects alive"), 1);
}

// Every binding that makes an effect for a script meets the same caps, each
// with one warning naming it: the effects of one definition (a file of one
// plain definition), and projectiles and bullets, which the definition's cap
// spares but which each sweep past every other on every tick.
TEST_F(ScriptGameTest, EveryScriptEffectMeetsItsCapsWithOneWarning) {
    const std::string plain = "fx [1] = {\n{ instances = 1 lifeTime = 100 }\n}\n";
    const std::string glob = "fx [1] = {\n{ instances = 1 lifeTime = 100 bProjectile = 1 }\n}\n";
    const std::string bullet = "fx [1] = {\n{ instances = 1 lifeTime = 100 bBullet = 1 }\n}\n";
    const std::string burst = "fx [1] = {\n{ instances = 5000 lifeTime = 100 bProjectile = 1 }\n}\n";
    Mount({{"fx/plain.kfx", plain}, {"fx/glob.kfx", glob}, {"fx/bullet.kfx", bullet}, {"fx/burst.kfx", burst}});
    zavActor *actor = Spawn(1);
    const std::string perDefinition = "SpawnFx: at most 200 effects of one definition";
    const std::string projectiles = "zavFxManager::Spawn: at most 256 projectiles and bullets alive";
    const struct {
        const char *call;
        const char *file;
        int alive;  // the cap, read from the guide's table
        const std::string &warning;
    } cases[] = {
        {"Game.SpawnFx(F, zVec3(1, 2, 3), 0);", "fx/plain.kfx", 200, perDefinition},
        {"a.SpawnFx(F, zVec3(1, 2, 3));", "fx/plain.kfx", 200, perDefinition},
        {"a.SpawnFx(F, zVec3(1, 2, 3), zQuat());", "fx/plain.kfx", 200, perDefinition},
        {"a.SpawnProjectile(F, zVec3(0, 0, 1), zVec3(0, 500, 1), 1.0);", "fx/glob.kfx", 256, projectiles},
        {"Game.SpawnFx(F, zVec3(1, 2, 3), 0);", "fx/glob.kfx", 256, projectiles},
        {"a.SpawnFx(F, zVec3(1, 2, 3));", "fx/bullet.kfx", 256, projectiles},
        {"Game.SpawnFx(F, zVec3(1, 2, 3), 0);", "fx/burst.kfx", 256, projectiles},
        {"a.SpawnProjectile(F, zVec3(0, 0, 1), zVec3(0, 500, 1), 1.0);", "fx/burst.kfx", 256, projectiles},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " of " + c.file);
        fxManager.RemoveAll();
        objectManager.UpdateGameObjects();
        ASSERT_TRUE(Effects().empty());
        rec.warnings.clear();
        ASSERT_EQ(
            Run(std::string("zStr F = \"") + c.file + "\"; for (int i = 0; i < 5000; i++) { " + c.call + " }", actor),
            "");
        EXPECT_EQ(static_cast<int>(Effects().size()), c.alive);
        EXPECT_EQ(Warned(c.warning), 1);
        EXPECT_EQ(static_cast<int>(rec.warnings.size()), 1);
    }
    // Gone, they make room again: a projectile spawns.
    fxManager.RemoveAll();
    objectManager.UpdateGameObjects();
    EXPECT_EQ(fxManager.NumLiveProjectiles(), 0);
    ASSERT_EQ(Run("a.SpawnProjectile(\"fx/glob.kfx\", zVec3(0, 0, 1), zVec3(0, 500, 1), 1.0);", actor), "");
    EXPECT_EQ(Effects().size(), 1u);
}

// Script objects whose making or ending makes things: nothing is left
// behind (the sanitizer build's leak check sees what is).
class ScriptMadeThings : public ScriptGameTest {
protected:
    const char *CoreText() const override {
        return R"(
class Breeder : ScriptObject {
    Breeder(zActor @a) { ActorFactory.Spawn("breeder", 0, 0, 0, 0); }
    void OnTick() {}
    void OnSpawn() {}
}
class Smoker {
    ~Smoker() { Game.SpawnFx("fx/a.kfx", zVec3(1, 2, 3), 0); }
}
Smoker @kept = Smoker();
void main() {}
)";
    }
};

// Each spawn makes one more nested in it: refused at the cap of nesting with
// an exception the scripts unwind from, long before the engine's own limit
// of nested calls (past which it kept the actors it was handed for ever).
TEST_F(ScriptMadeThings, SpawnsNestedInSpawnsStopBeforeTheEnginesLimit) {
    UseScriptObjects();
    ParseDefs(gameDefs.ActorDefs(), "defs/actors/breeder.txt", "breeder 50 { scriptClass Breeder }\n");
    EXPECT_EQ(Run("ActorFactory.Spawn(\"breeder\", 0, 0, 0, 0);"), "");
    EXPECT_EQ(Warned("Exception: ActorFactory.Spawn: more than 32 spawns nested in one another"), 1);
    EXPECT_EQ(Warned("Too many nested calls"), 0);
}

// A script object that spawns an effect as it ends, at the scripts' shut-down
// after the effects': the effect made then is freed too.
TEST_F(ScriptMadeThings, AnEffectSpawnedByADestructorAtQuitLeavesNothing) {
    // The core scripts keep a Smoker from their start.
    MountEffects();
    EXPECT_TRUE(Effects().empty());
}

}  // namespace

namespace {

// Names from outside that are no script names: a definition's scriptClass,
// a script's map script name. Each shape once stopped the game (the script
// library's declaration parser asserts on "Foo[]") or hung it (nested
// templates, time doubling with each level).
using scriptShapes::Repeat;

const std::vector<std::string> &HostileNames() {
    static const std::vector<std::string> names = {
        "Good[]",
        Repeat("array<", 60) + "int" + Repeat(">", 60),
        "f(" + Repeat("array<", 40) + "int" + Repeat(">", 40) + " a) void g",
        "Good@",
        "const Good",
        "ns::Good",
        "Good ",
        "",
        std::string(zavScriptLimits::MAX_NAME_LENGTH + 1, 'G'),
        std::string(600, 'G'),
    };
    return names;
}

// Those a definition file can hold: its reader refuses a string of 512
// characters or more itself.
std::vector<std::string> DefinitionNames() {
    std::vector<std::string> out;
    for (const std::string &name : HostileNames()) {
        if (name.size() < 512) {
            out.push_back(name);
        }
    }
    return out;
}

// What a warning shows of a name: its first 64 characters, and its length
// when longer.
std::string Shown(const std::string &name) {
    return name.size() <= 64 ? name : name.substr(0, 64) + "... (" + std::to_string(name.size()) + " characters)";
}

class HostileScriptNames : public ScriptGameTest {
protected:
    // The script instance an actor's definition gave it, or null.
    static asIScriptObject *Instance(zavActor *actor) {
        auto *object = actor != nullptr ? dynamic_cast<zavScriptObject *>(actor->ScriptObject()) : nullptr;
        return object != nullptr ? object->Instance() : nullptr;
    }
    const char *CoreText() const override {
        return R"(
class Good : ScriptObject {
    Good(zActor @a) {}
    void OnSpawn() {}
    void OnTick() {}
}
class GoodGun : ScriptObjectWeapon {
    GoodGun(zWeapon @w) {}
    void OnBeginFire() {}
    void OnFire() {}
    void OnEndFire() {}
    void OnLower() {}
    void OnRaise() {}
    void OnHoldster() {}
}
class Bare : ScriptObject {
    Bare() {}
    void OnSpawn() {}
    void OnTick() {}
}
void main() {}
)";
    }
};

// A class of the wrong kind binds nothing: one without a constructor taking
// the actor, a weapon's class on an actor, an actor's class on a weapon. Each
// is a warning naming the class and the definition, and the actor or weapon
// goes on without a script.
TEST_F(HostileScriptNames, AClassOfTheWrongKindIsAWarningNamingTheDefinition) {
    UseScriptObjects();
    ParseDefs(gameDefs.ActorDefs(), "defs/actors/kinds.txt",
              "good 1 { scriptClass \"Good\" }\nbare 2 { scriptClass \"Bare\" }\n"
              "gunOnActor 3 { scriptClass \"GoodGun\" }\n");
    ParseDefs(gameDefs.WeaponDefs(), "defs/weaponInfo.txt",
              "hands 0 { scriptClass \"GoodGun\" }\nactorOnGun 1 { scriptClass \"Good\" }\n");
    gamePlayer.SetupWeapons(2);
    const struct {
        const char *what;
        std::function<zavActor *()> make;
        std::string warning;  // empty: none
    } cases[] = {
        {"an actor class on an actor", [] { return actorFactory.Spawn(zavStr("good"), 0, 0, 0, 0, -1); }, ""},
        {"no constructor taking the actor", [] { return actorFactory.Spawn(zavStr("bare"), 0, 0, 0, 0, -1); },
         "zavScriptObject::Spawn: class Bare has no constructor taking a zActor@ (defs/actors/kinds.txt, "
         "definition bare); the actor has no script\n"},
        {"a weapon class on an actor", [] { return actorFactory.Spawn(zavStr("gunOnActor"), 0, 0, 0, 0, -1); },
         "zavScriptObject::Spawn: class GoodGun has no constructor taking a zActor@ (defs/actors/kinds.txt, "
         "definition gunOnActor); the actor has no script\n"},
        {"an actor class on a weapon",
         [] {
             gamePlayer.SpawnWeapons();
             return gamePlayer.Weapon(1);
         },
         "zavScriptObject::Spawn: class Good has no constructor taking a zWeapon@ (defs/weaponInfo.txt, "
         "definition actorOnGun); the actor has no script\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rec.warnings.clear();
        zavActor *actor = c.make();
        ASSERT_NE(actor, nullptr);
        EXPECT_FALSE(actor->IsStale());
        EXPECT_EQ(Instance(actor) != nullptr, c.warning.empty());
        if (c.warning.empty()) {
            EXPECT_EQ(Warned("zavScriptObject::Spawn"), 0);
        } else {
            EXPECT_EQ(rec.warnings, std::vector<std::string>{c.warning});
        }
    }
    // The weapon of the right kind beside it has its script.
    EXPECT_NE(Instance(gamePlayer.Weapon(0)), nullptr);
}

// A definition whose scriptClass is no class name: the actor spawns without
// a script, with a warning naming the definition's file, its name and the
// text; "int" (a name, but no class) is the core's lack, named the same way.
TEST_F(HostileScriptNames, AnActorsScriptClassThatIsNoNameIsAWarningNamingTheDefinition) {
    UseScriptObjects();
    const std::vector<std::string> names = DefinitionNames();
    std::string defs = "good 1 { scriptClass \"Good\" }\nnoClass 2 { scriptClass \"int\" }\n";
    for (size_t i = 0; i < names.size(); i++) {
        defs += "bad" + std::to_string(i) + " " + std::to_string(10 + i) + " { scriptClass \"" + names[i] + "\" }\n";
    }
    ParseDefs(gameDefs.ActorDefs(), "defs/actors/hostile.txt", defs);
    EXPECT_NE(Instance(actorFactory.Spawn(zavStr("good"), 0, 0, 0, 0, -1)), nullptr);
    EXPECT_EQ(Warned("zavScriptObject::Spawn"), 0);
    EXPECT_EQ(Instance(actorFactory.Spawn(zavStr("noClass"), 0, 0, 0, 0, -1)), nullptr);
    EXPECT_EQ(Warned("zavScriptObject::Spawn: the core scripts hold no class int (defs/actors/hostile.txt, "
                     "definition noClass); the actor has no script\n"),
              1);
    for (size_t i = 0; i < names.size(); i++) {
        const std::string name = names[i];
        SCOPED_TRACE(name);
        rec.warnings.clear();
        const std::string def = "bad" + std::to_string(i);
        zavActor *actor = actorFactory.Spawn(zavStr(def.c_str()), 0, 0, 0, 0, -1);
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(Instance(actor), nullptr);
        ASSERT_EQ(Warned("zavScriptObject::Spawn"), 1);
        EXPECT_EQ(rec.warnings.back(), "zavScriptObject::Spawn: defs/actors/hostile.txt, definition " + def +
                                           ": scriptClass \"" + Shown(name) +
                                           "\" is not a class name; the actor has no script\n");
    }
}

// The same in a weapon's definition, when the player's weapons are made.
TEST_F(HostileScriptNames, AWeaponsScriptClassThatIsNoNameIsAWarningNamingTheDefinition) {
    // The script manager makes the weapons' script objects, as in the game.
    gameScripts.Install(&scriptManager);
    const std::vector<std::string> names = DefinitionNames();
    std::string defs = "hands 0 { scriptClass \"GoodGun\" }\n";
    const size_t count = names.size();
    for (size_t i = 0; i < count; i++) {
        defs += "gun" + std::to_string(i) + " " + std::to_string(1 + i) + " { scriptClass \"" + names[i] + "\" }\n";
    }
    ParseDefs(gameDefs.WeaponDefs(), "defs/weaponInfo.txt", defs);
    gamePlayer.SetupWeapons(static_cast<int>(count) + 1);
    rec.warnings.clear();
    gamePlayer.SpawnWeapons();
    ASSERT_NE(gamePlayer.Weapon(0), nullptr);
    EXPECT_NE(Instance(gamePlayer.Weapon(0)), nullptr);
    std::vector<std::string> expected;
    for (size_t i = 0; i < count; i++) {
        ASSERT_NE(gamePlayer.Weapon(static_cast<int>(i) + 1), nullptr) << i;
        EXPECT_EQ(Instance(gamePlayer.Weapon(static_cast<int>(i) + 1)), nullptr) << i;
        expected.push_back("zavScriptObject::Spawn: defs/weaponInfo.txt, definition gun" + std::to_string(i) +
                           ": scriptClass \"" + Shown(names[i]) + "\" is not a class name; the actor has no script\n");
    }
    std::vector<std::string> warned;
    for (const std::string &w : rec.warnings) {
        if (w.find("zavScriptObject::Spawn") != std::string::npos) {
            warned.push_back(w);
        }
    }
    std::sort(warned.begin(), warned.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warned, expected);
}

// A level script's Game.CallDelayedMapScript with a text that is no name
// starts nothing and warns naming the call; a name starts a thread whether
// or not the level has that function (a missing one ends quietly).
TEST_F(HostileScriptNames, CallDelayedMapScriptWithATextThatIsNoNameStartsNothing) {
    Mount({{"maps/l.txt", "$script 1 { }\n"}});
    ASSERT_TRUE(scriptManager.LoadLevelScript("maps/l.txt"));
    for (const std::string &name : HostileNames()) {
        SCOPED_TRACE(name);
        rec.warnings.clear();
        const int threads = scriptManager.NumScriptThreads();
        EXPECT_EQ(Run("Game.CallDelayedMapScript(\"" + name + "\", null, 0);"), "");
        EXPECT_EQ(scriptManager.NumScriptThreads(), threads);
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_EQ(rec.warnings[0],
                  "Game.CallDelayedMapScript: \"" + Shown(name) + "\" is not a function name; no map script started\n");
    }
    rec.warnings.clear();
    for (const char *name : {"mapscript_1_root", "nothere"}) {
        const int threads = scriptManager.NumScriptThreads();
        EXPECT_EQ(Run(std::string("Game.CallDelayedMapScript(\"") + name + "\", null, 0);"), "");
        EXPECT_EQ(scriptManager.NumScriptThreads(), threads + 1) << name;
    }
    scriptManager.UpdateScriptThreads();
    scriptManager.UpdateScriptThreads();
    EXPECT_EQ(scriptManager.NumScriptThreads(), 0);
    EXPECT_TRUE(rec.warnings.empty());
    scriptManager.ClearLevelScript();
}

}  // namespace
