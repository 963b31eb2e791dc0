// The game-wide objects from scripts: zGame (through the gameplay hooks, the
// sound system and localisation), zActorFactory, zPlayLoop, zPlayer, zCamera,
// zWorld, zCModel, GameVariables and the enumerations.
#include <climits>
#include <cstring>

#include "game/actors/actor.h"
#include "game/collision/cmodel.h"
#include "game/gameLocal.h"
#include "game/translation.h"
#include "game/view/camera.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "renderer/modelManager.h"
#include "rhi/rhiState.h"
#include "script/scriptGame.h"
#include "script/scriptString.h"
#include "scriptFixtures.h"
#include "sound/sound.h"
#include "support/fakeSound.h"
#include "writers/mapWriter.h"

namespace {

struct spawnedFx_t {
    std::string file;
    zavWorldObject *source;
    zavVec3 velocity;
    zavVec3 position;
    zavQuat rotation;
    zavSector *sector;
};

class RecordingGameplay : public zavFakeScriptGameplay {
public:
    void PrintLine(const char *text, int line, int ticks) override {
        lines.push_back(text);
        lineNumber = line;
        lineTicks = ticks;
    }
    void PrintHelp(const char *text, bool endGame) override {
        help = text;
        helpEndGame = endGame;
    }
    void ChangeMap(const char *name) override { changeMap = name; }
    void PlayLoopChangeMap(const char *name) override { loopChangeMap = name; }
    void ShowMenu(int menu) override { shownMenu = menu; }
    int GetMapNumberFromName(const char *name) override { return std::strcmp(name, "e1m2") == 0 ? 4 : -1; }
    int GetCurrentMapID() override { return 0xFFFE; }
    int NumHubs() override { return 2; }
    void HubKeyInfo(int hub, int &a, int &b, int &c) override {
        a = hub * 10 + 1;
        b = hub * 10 + 2;
        c = hub * 10 + 3;
    }
    zavFx *SpawnFx(const zavStr &file, zavWorldObject *source, const zavVec3 &velocity, const zavVec3 &position,
                   const zavQuat &rotation, zavSector *sector) override {
        fx.push_back({file.c_str(), source, velocity, position, rotation, sector});
        return nullptr;
    }
    void HandlePlayerDeath(bool loseLife) override { deaths.push_back(loseLife); }
    void StartFreeWarp(zavActor *actor, const zavVec3 &position, float yaw, int sector, int mapId) override {
        warpActor = actor;
        warpPosition = position;
        warpYaw = yaw;
        warpSector = sector;
        warpMap = mapId;
    }
    int NumWeapons() override { return 3; }
    int GetAmmo(int weapon) override {
        ammoAsked.push_back(weapon);
        return 50 + weapon;
    }
    bool HasWeapon(int weapon) override { return weapon == 1; }
    int CurrentWeapon() override { return current; }
    bool HasAltAmmo(int weapon) override { return weapon == 2; }
    void Victory(int a, int b) override {
        victoryA = a;
        victoryB = b;
    }

    std::vector<std::string> lines;
    int lineNumber = -1;
    int lineTicks = -1;
    std::string help;
    bool helpEndGame = true;
    std::string changeMap, loopChangeMap;
    int shownMenu = -1;
    std::vector<spawnedFx_t> fx;
    std::vector<bool> deaths;
    zavActor *warpActor = nullptr;
    zavVec3 warpPosition;
    float warpYaw = 0;
    int warpSector = 0, warpMap = 0;
    std::vector<int> ammoAsked;
    int current = 0;
    int victoryA = 0, victoryB = 0;
};

class RecordingSound : public zavFakeSound {
public:
    void PlayMusic(const zavStr &name, bool loop) override {
        music = name.c_str();
        musicLoop = loop;
    }
    void StopMusic() override { stops++; }
    std::string music;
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
        scriptManager.SetGameplay(&gameplay);
        MountMain("void main() {}");
        ASSERT_EQ(Init(), "<no fatal error>");
        ASSERT_EQ(zavScriptBinder::Failures(), 0);
        ASSERT_TRUE(world.LoadMapBuffer("test.map", m_map.data(), static_cast<int>(m_map.size())));
        m_ctx = Engine()->CreateContext();
        camera.Reset();
    }
    void TearDown() override {
        if (m_ctx) {
            m_ctx->Release();
        }
        camera.Reset();
        objectManager.RemoveAllObjects();
        world.UnloadMap();
        zavModelManager::PurgeUnused();
        translation = m_savedTranslation;
        soundSystem = m_savedSound;
        ScriptTest::TearDown();
        rhiState = m_savedRhi;
    }

    zavActor *Spawn(int sector = -1) {
        auto *a = new zavActor;
        if (sector >= 0) {
            a->m_pSector = world.GetSector(sector);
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
    zavVec3 RunVec(const std::string &body) {
        const std::string result = Run(body);
        EXPECT_EQ(result, "") << body;
        return result.empty() ? Global<zavVec3>(Engine()->GetModule("g"), "v") : zavVec3(-1, -1, -1);
    }

    RecordingGameplay gameplay;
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
        gameplay.GameVariables()->Empty();
        EXPECT_EQ(RunInt(std::string(c.setup) + " r = Game.GetDifficulty();"), c.expected) << c.setup;
    }
    gameplay.GameVariables()->Empty();
}

TEST_F(ScriptGameTest, MapQueries) {
    EXPECT_EQ(RunInt("r = Game.GetMapNumberFromName(\"nowhere\");"), -1);
    EXPECT_EQ(RunInt("r = Game.GetMapNumberFromName(\"e1m2\");"), 4);
    // 16 bits, sign-extended.
    EXPECT_EQ(RunInt("r = Game.GetCurrentMapID();"), -2);
}

TEST_F(ScriptGameTest, HubKeyInfo) {
    EXPECT_EQ(RunInt("int x, y, z; r = Game.GetHubKeyInfo(1, x, y, z) ? x + y + z : -1;"), 36);
    EXPECT_EQ(RunInt("int x, y, z; r = Game.GetHubKeyInfo(2, x, y, z) ? 1 : 0;"), 0);
    EXPECT_EQ(RunInt("int x, y, z; r = Game.GetHubKeyInfo(0xFFFFFFFF, x, y, z) ? 1 : 0;"), 0);
}

TEST_F(ScriptGameTest, PrintLineTranslatesAndDefaultsTo120Ticks) {
    ASSERT_EQ(Run("Game.PrintLine(\"$str_1\", 3);"), "");
    ASSERT_EQ(gameplay.lines.size(), 1u);
    EXPECT_EQ(gameplay.lines[0], "Hello");
    EXPECT_EQ(gameplay.lineNumber, 3);
    EXPECT_EQ(gameplay.lineTicks, 120);
    ASSERT_EQ(Run("Game.PrintLine(\"plain\", 1, 30); Game.PrintLine(\"$str_999\", 2);"), "");
    EXPECT_EQ(gameplay.lines[1], "plain");
    EXPECT_EQ(gameplay.lineTicks, 120);
    EXPECT_EQ(gameplay.lines[2], "");
    ASSERT_EQ(Run("Game.PrintHelp(\"$str_1\");"), "");
    EXPECT_EQ(gameplay.help, "Hello");
    EXPECT_FALSE(gameplay.helpEndGame);
}

TEST_F(ScriptGameTest, LocalizedText) {
    EXPECT_EQ(RunText("s = Game.GetLocalizedText(\"$str_1\");"), "Hello");
    EXPECT_EQ(RunText("s = Game.GetLocalizedText(\"$str_77\");"), "");
    EXPECT_EQ(RunText("s = Game.GetLocalizedText(\"as is\");"), "as is");
}

TEST_F(ScriptGameTest, MapChangesAndMenus) {
    ASSERT_EQ(Run("Game.ChangeMap(\"e1m3\"); PlayLoop.ChangeMap(\"e1m4\"); Game.ShowMainMenu();"), "");
    EXPECT_EQ(gameplay.changeMap, "e1m3");
    EXPECT_EQ(gameplay.loopChangeMap, "e1m4");
    EXPECT_EQ(gameplay.shownMenu, 0);
}

TEST_F(ScriptGameTest, MusicGoesToTheSoundSystem) {
    ASSERT_EQ(Run("Game.PlayMusic(\"music/level1\", true); Game.StopMusic();"), "");
    EXPECT_EQ(sound.music, "music/level1");
    EXPECT_TRUE(sound.musicLoop);
    EXPECT_EQ(sound.stops, 1);
}

TEST_F(ScriptGameTest, SpawnFxSourcesAndSectors) {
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
        gameplay.fx.clear();
        ASSERT_EQ(Run(c.call, inSector), "") << c.call;
        ASSERT_EQ(gameplay.fx.size(), 1u) << c.call;
        const spawnedFx_t &s = gameplay.fx[0];
        EXPECT_EQ(s.file, "fx/a.kfx");
        EXPECT_EQ(s.source, c.withActor ? inSector : nullptr) << c.call;
        EXPECT_EQ(s.sector, c.sector) << c.call;
        EXPECT_EQ(s.position, zavVec3(1, 2, 3));
        EXPECT_EQ(s.velocity, zavVec3(0, 0, 0));
    }
}

TEST_F(ScriptGameTest, SpawnFxWithVelocityAndYawPitch) {
    ASSERT_EQ(Run("zActor @none; Game.SpawnFx(\"fx/b.kfx\", none, zVec3(0, 0, 9), zVec3(1, 1, 1), zQuat());"), "");
    ASSERT_EQ(gameplay.fx.size(), 1u);
    EXPECT_EQ(gameplay.fx[0].velocity, zavVec3(0, 0, 9));

    struct Case {
        float yaw, pitch;
    };
    const Case cases[] = {{0, 0}, {1.0f, 0}, {0, 0.5f}, {-2.0f, 0.75f}};
    for (const Case &c : cases) {
        gameplay.fx.clear();
        ASSERT_EQ(Run("zActor @none; Game.SpawnFx(\"fx/c.kfx\", none, zVec3(), " + std::to_string(c.yaw) + ", " +
                      std::to_string(c.pitch) + ");"),
                  "");
        ASSERT_EQ(gameplay.fx.size(), 1u);
        // qa * qb with qa about z by -yaw and qb about x by -pitch.
        const float sa = std::sin(-c.yaw / 2), ca = std::cos(-c.yaw / 2);
        const float sb = std::sin(-c.pitch / 2), cb = std::cos(-c.pitch / 2);
        const zavQuat &q = gameplay.fx[0].rotation;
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
    gameplay.current = 2;
    for (const Case &c : cases) {
        EXPECT_EQ(RunInt(c.body), c.expected) << c.body;
    }
    // Out-of-range numbers never reached gameplay.
    EXPECT_EQ(gameplay.ammoAsked, std::vector<int>({1}));
}

TEST_F(ScriptGameTest, PlayerStateAndVictory) {
    EXPECT_EQ(RunInt("Player.Armor() = 25; Player.Armor() += 5; r = Player.Armor();"), 30);
    EXPECT_EQ(gameplay.Armor(), 30);
    EXPECT_EQ(RunInt("Player.Lock(); r = Player.Locked() ? 1 : 0;"), 1);
    EXPECT_EQ(RunInt("Player.Unlock(); r = Player.Locked() ? 1 : 0;"), 0);
    EXPECT_EQ(RunInt("r = Player.Actor() is null ? 1 : 0;"), 1);
    ASSERT_EQ(Run("Player.Victory();"), "");
    EXPECT_EQ(gameplay.victoryA, -1);
    EXPECT_EQ(gameplay.victoryB, -1);
    ASSERT_EQ(Run("Player.Victory(3, 4);"), "");
    EXPECT_EQ(gameplay.victoryA, 3);
}

TEST_F(ScriptGameTest, PlayLoopCalls) {
    zavActor *a = Spawn();
    ASSERT_EQ(Run("PlayLoop.HandlePlayerDeath(); PlayLoop.HandlePlayerDeath(false);"
                  " PlayLoop.StartFreeWarp(a, zVec3(1, 2, 3), 0.5f, 7, 9);",
                  a),
              "");
    EXPECT_EQ(gameplay.deaths, std::vector<bool>({true, false}));
    EXPECT_EQ(gameplay.warpActor, a);
    EXPECT_EQ(gameplay.warpPosition, zavVec3(1, 2, 3));
    EXPECT_FLOAT_EQ(gameplay.warpYaw, 0.5f);
    EXPECT_EQ(gameplay.warpSector, 7);
    EXPECT_EQ(gameplay.warpMap, 9);
}

TEST_F(ScriptGameTest, CameraFieldsAndViews) {
    ASSERT_EQ(Run("Camera.fov = 50; Camera.origin = zVec3(1, 2, 3); Camera.yaw = 7.0f; Camera.lookZOffset = 4;"
                  " Camera.Tremor().x = 0.25f;"),
              "");
    EXPECT_FLOAT_EQ(camera.fov, 50.0f);
    EXPECT_EQ(camera.origin, zavVec3(1, 2, 3));
    EXPECT_NEAR(camera.yaw, 7.0f - 2.0f * zavMath::pi, 1e-5f);
    EXPECT_FLOAT_EQ(camera.lookZOffset, 4.0f);
    EXPECT_FLOAT_EQ(camera.tremor.x, 0.25f);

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

TEST_F(ScriptGameTest, WorldAreas) {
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
    for (zavGameObject *o = gameObjectList.Next(); o; o = o->m_link.Next()) {
        auto *actor = static_cast<zavActor *>(o);
        if (actor->m_health == 9) {
            EXPECT_EQ(actor->m_vOrigin, zavVec3(10, 20, 30));
            EXPECT_EQ(actor->m_type, 77);
            found++;
        } else if (actor->m_health == 8) {
            EXPECT_EQ(actor->Sector(), world.GetSector(1));
            found++;
        }
    }
    EXPECT_EQ(found, 2);
}

TEST_F(ScriptGameTest, Enumerations) {
    struct Case {
        const char *enumeration;
        int count;
        const char *name;
        int value;
    };
    const Case cases[] = {
        {"EnumPlayerButtons", 10, "BC_MAPZOOMOUT", 512},   {"EnumDifficulty", 4, "DIFFICULTY_HARDCORE", 3},
        {"EnumClipFlags", 21, "CF_COLLIDEWATER", 1048576}, {"EnumWaterLevel", 4, "WLT_UNDER", 3},
        {"EnumCameraLerpType", 5, "CMLT_COSINE_POW", 4},   {"EnumCameraFlags", 8, "CMF_SHOW_HIDDEN_OBJECTS", 128},
        {"EnumAreaFlags", 30, "AAF_RESTRICTED", 4096},     {"EnumAreaFlags", 30, "AAF_DRAWSUN", 1073741824},
    };
    for (const Case &c : cases) {
        asITypeInfo *type = Engine()->GetTypeInfoByName(c.enumeration);
        ASSERT_NE(type, nullptr) << c.enumeration;
        EXPECT_EQ(static_cast<int>(type->GetEnumValueCount()), c.count) << c.enumeration;
        bool found = false;
        for (asUINT i = 0; i < type->GetEnumValueCount(); i++) {
            int value = 0;
            if (std::strcmp(type->GetEnumValueByIndex(i, &value), c.name) == 0) {
                found = true;
                EXPECT_EQ(value, c.value) << c.name;
            }
        }
        EXPECT_TRUE(found) << c.name;
    }
}

}  // namespace
