// The demo episode's actors as the generated package defines them, run by the
// real game code: every enemy and pickup spawns by name and from a map record
// with its class, model and animations; the weapons, ammunition, effects,
// damage classes and sound shaders they name exist; a grunt that sees its
// target wakes and closes in; pistol rounds hurt and kill a grunt and a
// launcher shell's blast hurts a spitter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "demoActors.h"
#include "demoPak.h"
#include "demoRoom.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorRenderModel.h"
#include "game/actors/noiseEvents.h"
#include "game/ai/ai.h"
#include "game/animation/animation.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/collision/cmodel.h"
#include "game/effects/fxManager.h"
#include "game/effects/trailManager.h"
#include "game/player/player.h"
#include "game/sound/soundShader.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "renderer/fakeRHI.h"
#include "renderer/modelManager.h"
#include "renderer/renderModel.h"
#include "support/gameFakes.h"
#include "support/gamePak.h"
#include "support/gameSceneFakes.h"
#include "support/playerFakes.h"
#include "support/skip.h"
#include "support/worldFakes.h"
#include "world/worldFixture.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

// Every quoted string of a text that ends with the suffix.
std::vector<std::string> QuotedNames(const std::string &text, const std::string &suffix) {
    std::vector<std::string> out;
    size_t p = 0;
    while ((p = text.find('"', p)) != std::string::npos) {
        const size_t e = text.find('"', p + 1);
        if (e == std::string::npos) {
            break;
        }
        const std::string s = text.substr(p + 1, e - p - 1);
        if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(s);
        }
        p = e + 1;
    }
    return out;
}

class DemoActors : public WorldTest {
protected:
    static void SetUpTestSuite() { s_present = MountDemoPak(ZAV_GAME_PAK); }
    // Packages outlive a run: the next suites start without this one.
    static void TearDownTestSuite() { zavPakFile::Shutdown(); }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        trailManager.Init();
        levelState.SetTicks(0);
        // Flashes of the weapons' effects go to the level's scene.
        gameScene.Install(&level);
        gameScripts.Install(&pawnScripts);
        w.SetActorSpawner(&actorFactory);
        noiseEvents.Clear();
        zavMath::SetRawSeed(4242);
    }
    void TearDown() override {
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        gameScripts.Install(nullptr);
        trailManager.Shutdown();
        levelState.SetTicks(0);
        gameScene.Install(nullptr);
        noiseEvents.Clear();
        w.UnloadMap();
        zavModelManager::PurgeUnused();
    }

    // Loads the room with these records, then starts the level for every
    // actor the way the play loop does.
    void LoadRoom(std::vector<writtenActor_s> actors) {
        if (actors.empty()) {
            // A map needs an actor record: a health vial in a corner.
            actors.push_back(DemoActorRecord("healthVial", 64, 960, 0, 0, DemoRoomSector(64, 960)));
        }
        ASSERT_TRUE(Load(DemoRoom(actors)));
        for (zavActor *a : Actors()) {
            a->OnBeginLevel();
        }
    }
    std::vector<zavActor *> Actors() const {
        std::vector<zavActor *> out;
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o->InstanceOf(&zavActor::Type)) {
                out.push_back(static_cast<zavActor *>(o));
            }
        }
        return out;
    }
    // The enemy of that kind at (x, y) facing yaw: placed by the room's map
    // record, or spawned by name into a room without enemies, as a mod's
    // script spawns one (ActorFactory.Spawn) after the level began.
    // Whatever an earlier case left goes first.
    zavAI *Enemy(const char *kind, bool byName, float x, float y, float yaw) {
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        if (!byName) {
            LoadRoom({DemoActorRecord(kind, x, y, 0, yaw, DemoRoomSector(x, y))});
            return FirstAI();
        }
        LoadRoom({});
        zavActor *a = actorFactory.Spawn(zavStr(kind), x, y, 0, yaw, DemoRoomSector(x, y));
        return a != nullptr && a->InstanceOf(&zavAI::Type) ? static_cast<zavAI *>(a) : nullptr;
    }
    zavAI *FirstAI() const {
        for (zavActor *a : Actors()) {
            if (a->InstanceOf(&zavAI::Type)) {
                return static_cast<zavAI *>(a);
            }
        }
        return nullptr;
    }
    // The player: a pawn (its spawn makes it the level's, and the player
    // object takes it), solid, 100 health, player-sized, in the room.
    zavActor *SpawnTarget(float x, float y) {
        zavActor *t = actorFactory.SpawnActor("zavPuppet", nullptr, 99, x, y, 0, 0, DemoRoomSector(x, y));
        gamePlayer.TakePawn();
        t->RaiseFlags(AF_SOLID);
        t->SetRadius(30.72f);
        t->SetHeight(81.92f);
        t->SetHealth(100);
        return t;
    }
    void Tick(int n) {
        for (int i = 0; i < n; i++) {
            levelState.SetTicks(levelState.Ticks() + 1);
            objectManager.UpdateGameObjects();
        }
    }
    // A round of the effect from (x, y, z) straight toward the point.
    void Shoot(const char *fx, zavWorldObject *source, const zavVec3 &from, const zavVec3 &to) {
        const zavVec3 d = to - from;
        const float yaw = std::atan2(d.x, d.y);
        const zavQuat rotation(0.0f, 0.0f, std::sin(yaw * 0.5f), std::cos(yaw * 0.5f));
        fxManager.Spawn(zavStr(fx), source, zavVec3(), from, rotation, w.GetSector(DemoRoomSector(from.x, from.y)),
                        nullptr, true);
    }

    static inline bool s_present = false;
    FakeRHI rhi;
    zavFakeGameScene level;
    zavFakeGameScripts pawnScripts;
};

// ---- definitions ----

struct KindCase {
    const char *name;
    const char *className;
};

const KindCase s_kinds[] = {
    {"demoGrunt", "zavAI"},
    {"demoSpitter", "zavAI"},
    {"healthVial", "zavHealthPickup"},
    {"armourShard", "zavArmorPickup"},
    {"ammoPistol", "zavAmmoPickup"},
    {"ammoLauncher", "zavAmmoPickup"},
    {"weaponPistol", "zavWeaponPickup"},
    {"weaponLauncher", "zavWeaponPickup"},
    {"keyGold", "zavKeyPickup"},
    {"backpack", "zavBackpackPickup"},
    {"spiritOrb", "zavSpiritualPickup"},
    {"lifeForce", "zavLifeForcePickup"},
};

// The definition's type number is the one maps use, and the model it names is
// the one the map record names.
TEST_F(DemoActors, DefinitionsAgreeWithTheMapCatalogue) {
    int count = 0;
    DemoActorKinds(count);
    EXPECT_EQ(count, static_cast<int>(std::size(s_kinds)));
    for (const KindCase &c : s_kinds) {
        const demoActorKind *k = FindDemoActor(c.name);
        ASSERT_NE(k, nullptr) << c.name;
        const zavDict *def = gameDefs.ActorDefs().Find(c.name);
        ASSERT_NE(def, nullptr) << c.name;
        const zavDict *byType = gameDefs.ActorDefs().GetEntry(k->type);
        ASSERT_NE(byType, nullptr) << c.name;
        zavStr model;
        zavStr className;
        EXPECT_TRUE(byType->GetString("initialModel", model)) << c.name;
        EXPECT_STREQ(model.c_str(), k->model) << c.name;
        EXPECT_TRUE(def->GetString("classname", className)) << c.name;
        EXPECT_STREQ(className.c_str(), c.className) << c.name;
        EXPECT_FALSE(ReadPakEntry(k->model).empty()) << c.name;
        // A map's record gives an enemy its attack chance over the
        // definition's: the two say the same, so one spawned by name fights
        // as a placed one does.
        if (k->attackRange > 0 || k->meleeRange > 0) {
            int chance = 100;
            def->GetInt("ai.attackChance", chance, 100);
            EXPECT_EQ(chance, k->attackChance) << c.name << ": the definition's attack chance against the record's";
            // The record's ranges are squared.
            const struct {
                const char *key;
                float recordValue;
            } ranges[] = {{"ai.attackRange", k->attackRange}, {"ai.meleeRange", k->meleeRange},
                          {"ai.leashRadius", k->leashRadius}, {"ai.sightRange", k->sightRange},
                          {"ai.loudRange", k->loudRange},     {"ai.quietRange", k->quietRange}};
            for (const auto &r : ranges) {
                float value = -1.0f;
                EXPECT_TRUE(def->GetFloat(r.key, value)) << c.name << " has no " << r.key;
                EXPECT_FLOAT_EQ(value * value, r.recordValue) << c.name << ": " << r.key << " against the record's";
            }
        }
        // The first flag word a placed actor takes from its record (solid,
        // attacks ...) is the one an actor spawned by name takes from here.
        uint64_t flags1 = 0;
        def->GetInt("spawnFlags1", flags1, 0);
        EXPECT_EQ(flags1, k->flags1) << c.name << ": the definition's spawnFlags1 against the record's";
    }
}

TEST_F(DemoActors, EverythingSpawnsByNameWithItsModel) {
    LoadRoom({});
    float x = 100;
    for (const KindCase &c : s_kinds) {
        zavActor *a = actorFactory.Spawn(zavStr(c.name), x, 500, 0, 0, DemoRoomSector(x, 500));
        x += 150;
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_STREQ(a->GetInfo()->GetName(), c.className) << c.name;
        ASSERT_NE(a->RenderModel(), nullptr) << c.name;
        ASSERT_NE(a->RenderModel()->Model(), nullptr) << c.name;
        EXPECT_STREQ(a->RenderModel()->Model()->Name().c_str(), FindDemoActor(c.name)->model) << c.name;
    }
}

// Placed by a map, an actor takes class, model and animations from its record.
TEST_F(DemoActors, MapRecordsSpawnEveryKindWithModelAndAnimations) {
    std::vector<writtenActor_s> records;
    float x = 100;
    for (const KindCase &c : s_kinds) {
        records.push_back(DemoActorRecord(c.name, x, 500, 0, 0, DemoRoomSector(x, 500)));
        x += 150;
    }
    LoadRoom(records);
    std::vector<zavActor *> actors = Actors();
    ASSERT_EQ(actors.size(), std::size(s_kinds));
    std::set<std::string> seen;
    for (zavActor *a : actors) {
        const zavSpawnRecord *r = a->SpawnRecord();
        ASSERT_NE(r, nullptr);
        const KindCase *c = nullptr;
        for (const KindCase &k : s_kinds) {
            if (FindDemoActor(k.name)->type == r->type) {
                c = &k;
            }
        }
        ASSERT_NE(c, nullptr) << "type " << r->type;
        seen.insert(c->name);
        EXPECT_STREQ(a->GetInfo()->GetName(), c->className) << c->name;
        EXPECT_STREQ(a->ModelName().c_str(), FindDemoActor(c->name)->model) << c->name;
        EXPECT_EQ(a->Health(), FindDemoActor(c->name)->health) << c->name;
    }
    EXPECT_EQ(seen.size(), std::size(s_kinds));
}

struct AnimCase {
    const char *name;
    std::vector<int> ids;
};

TEST_F(DemoActors, EnemiesHaveTheAnimationsTheirAIPlays) {
    using namespace demoAnim;
    const AnimCase cases[] = {
        {"demoGrunt", {IDLE, WALK, RUN, CLOSE_MELEE, MELEE, DEATH, DEATH_ALT, DEATH_RUNNING, PAIN, WAKE}},
        {"demoSpitter",
         {IDLE, WALK, RUN, CLOSE_MELEE, MELEE, RANGED, DEATH, DEATH_ALT, DEATH_RUNNING, PAIN, WAKE, TELEPORT_IN,
          TELEPORT_OUT, TELEPORT_OUT_ALT}},
    };
    for (const AnimCase &c : cases) {
        const demoActorKind *k = FindDemoActor(c.name);
        animBlock_s *file = zavAnimManager::Load(k->anim);
        ASSERT_NE(file, nullptr) << c.name;
        ASSERT_TRUE(file->loaded) << c.name;
        for (int id : c.ids) {
            const zavAnimation *a = file->FindAnim(id);
            ASSERT_NE(a, nullptr) << c.name << " animation " << id;
            EXPECT_GT(a->numFrames, 1u) << c.name << " animation " << id;
            EXPECT_EQ(a->numNodes, 6u) << c.name;
        }
        // The walk's root travels toward the model's -y face (root motion
        // carries the body forward); the idle stays put.
        const zavAnimation *walk = file->FindAnim(WALK);
        EXPECT_LT(walk->GetFrameTranslation(static_cast<int>(walk->numFrames) - 1, 0).y,
                  walk->GetFrameTranslation(0, 0).y - 50.0f)
            << c.name;
        const zavAnimation *idle = file->FindAnim(IDLE);
        EXPECT_EQ(idle->GetFrameTranslation(5, 0).y, idle->GetFrameTranslation(0, 0).y) << c.name;
        // A woken guard rises where it slept (its rise plays with root
        // motion), from a pose lower than the one it ends in.
        const zavAnimation *wake = file->FindAnim(WAKE);
        const int risen = static_cast<int>(wake->numFrames) - 1;
        EXPECT_EQ(wake->GetFrameTranslation(risen, 0).x, wake->GetFrameTranslation(0, 0).x) << c.name;
        EXPECT_EQ(wake->GetFrameTranslation(risen, 0).y, wake->GetFrameTranslation(0, 0).y) << c.name;
        EXPECT_LT(wake->GetFrameTranslation(0, 0).z, wake->GetFrameTranslation(risen, 0).z) << c.name;
    }
    for (const char *weapon : {"anims/weapons/pistol.bin", "anims/weapons/launcher.bin"}) {
        animBlock_s *file = zavAnimManager::Load(weapon);
        ASSERT_NE(file, nullptr) << weapon;
        for (int id : {WEAPON_FIRE, WEAPON_IDLE, WEAPON_WALK, WEAPON_RUN, WEAPON_RAISE, WEAPON_LOWER}) {
            EXPECT_NE(file->FindAnim(id), nullptr) << weapon << " animation " << id;
        }
    }
}

// Slots 1 and 2 hold the pistol and the launcher, each with ammunition the
// ammunition table knows and a script class; the ammunition pickups name
// those pools.
TEST_F(DemoActors, WeaponsHaveSlotsAmmunitionAndScripts) {
    const struct {
        const char *weapon;
        int slot;
        const char *ammo;
        const char *pickup;
    } cases[] = {{"pistol", 1, "pistolRounds", "ammoPistol"}, {"launcher", 2, "launcherShells", "ammoLauncher"}};
    for (const auto &c : cases) {
        const zavDict *def = gameDefs.WeaponDefs().GetEntry(c.slot);
        ASSERT_NE(def, nullptr) << c.weapon;
        ASSERT_NE(gameDefs.WeaponDefs().Find(c.weapon), nullptr) << c.weapon;
        zavStr ammo;
        EXPECT_TRUE(def->GetString("ammo", ammo));
        EXPECT_STREQ(ammo.c_str(), c.ammo);
        EXPECT_NE(gameDefs.FindAmmo(c.ammo), nullptr) << c.ammo;
        zavStr text;
        EXPECT_TRUE(def->GetString("scriptClass", text)) << c.weapon;
        EXPECT_TRUE(def->GetString("model", text)) << c.weapon;
        EXPECT_FALSE(ReadPakEntry(text.c_str()).empty()) << text.c_str();
        const zavDict *pickup = gameDefs.ActorDefs().Find(c.pickup);
        ASSERT_NE(pickup, nullptr);
        EXPECT_TRUE(pickup->GetString("pickup.ammo.definition", text));
        EXPECT_STREQ(text.c_str(), c.ammo);
    }
}

// The HUD's weapon wheel and ammunition box draw the pictures the
// definitions name: a name without a picture draws as the placeholder.
TEST_F(DemoActors, HudIconsNamePicturesOfThePackage) {
    const struct {
        int slot;
        const char *ammo;
    } cases[] = {{0, nullptr}, {1, "pistolRounds"}, {2, "launcherShells"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        const zavDict *def = gameDefs.WeaponDefs().GetEntry(c.slot);
        ASSERT_NE(def, nullptr);
        zavStr icon;
        EXPECT_TRUE(def->GetString("icon", icon));
        EXPECT_FALSE(ReadPakEntry(icon.c_str()).empty()) << icon.c_str();
        if (c.ammo == nullptr) {
            continue;
        }
        const ammoInfo_s *ammo = gameDefs.FindAmmo(c.ammo);
        ASSERT_NE(ammo, nullptr);
        EXPECT_FALSE(ReadPakEntry(ammo->icon.c_str()).empty()) << ammo->icon.c_str();
        EXPECT_GT(ammo->iconWidth, 0.0f);
        EXPECT_GT(ammo->iconHeight, 0.0f);
    }
}

// Every effect the package names loads whole, with its damage classes known;
// the projectiles leave trails and the muzzle flash and the blast light the scene.
TEST_F(DemoActors, EffectsLoadWithDamageTrailsAndFlashes) {
    std::set<std::string> files;
    for (const char *source : {"defs/actors/pickups.txt", "scripts/actors.txt", "defs/fileLookup.txt"}) {
        for (const std::string &n : QuotedNames(ReadPakEntry(source), ".zfx")) {
            files.insert(n);
        }
    }
    for (const std::string &f : std::set<std::string>(files)) {
        for (const std::string &n : QuotedNames(ReadPakEntry(f.c_str()), ".zfx")) {
            files.insert(n);
        }
    }
    for (const char *engine :
         {"fx/regeneration_start.zfx", "fx/regeneration_appearance.zfx", "fx/object_dissolve.zfx"}) {
        files.insert(engine);
    }
    EXPECT_GE(files.size(), 10u);
    for (const std::string &f : files) {
        fxFile_s *file = fxManager.Load(zavStr(f.c_str()));
        ASSERT_NE(file, nullptr) << f;
        EXPECT_TRUE(file->bLoaded) << f;
        EXPECT_GT(file->entries.Length(), 0u) << f;
        for (unsigned i = 0; i < file->entries.Length(); i++) {
            EXPECT_NE(file->entries[i].sprite, nullptr) << f << " entry " << i;
            EXPECT_GT(file->entries[i].scale, 0.0f) << f << " entry " << i;
        }
    }
    const struct {
        const char *file;
        const char *damage;
        bool explode;
        const char *trail;
    } projectiles[] = {
        {"fx/pistol_bullet.zfx", "pistolBullet", false, ""},
        {"fx/launcher_shell.zfx", "launcherBlast", true, "shellTrail"},
        {"fx/spitter_glob.zfx", "spitterGlob", false, "globTrail"},
    };
    for (const auto &p : projectiles) {
        const fxInfo_s &def = fxManager.Load(zavStr(p.file))->entries[0];
        EXPECT_EQ(def.onImpact[0].damage, gameDefs.GetDamageDef(p.damage)) << p.file;
        EXPECT_NE(def.onImpact[0].damage, nullptr) << p.file;
        EXPECT_EQ(def.onImpact[0].bExplode, p.explode) << p.file;
        EXPECT_STREQ(def.trailDefinition[0].c_str(), p.trail) << p.file;
        if (p.trail[0] != '\0') {
            const trailInfo_s *trail = trailManager.Load(p.trail);
            ASSERT_NE(trail, nullptr) << p.trail;
            // A ribbon needs two vertices per row, and a new row must show:
            // colours and alpha are bytes, not fractions.
            EXPECT_GE(trail->edges.Length(), 2u) << p.trail;
            EXPECT_GT(trail->lifeTime, 0.0f) << p.trail;
            for (unsigned i = 0; i < trail->edges.Length(); i++) {
                EXPECT_GE(trail->edges[i].startAlpha, 64.0f) << p.trail << " vertex " << i;
                EXPECT_GE(trail->edges[i].startColor.x + trail->edges[i].startColor.y + trail->edges[i].startColor.z,
                          96.0f)
                    << p.trail << " vertex " << i;
            }
        }
    }
    EXPECT_TRUE(fxManager.Load(zavStr("fx/muzzle_flash.zfx"))->entries[0].bFlash);
    EXPECT_TRUE(fxManager.Load(zavStr("fx/muzzle_flash.zfx"))->entries[0].bMuzzleEffect);
    EXPECT_TRUE(fxManager.Load(zavStr("fx/launcher_blast.zfx"))->entries[0].bFlash);
}

// Every sound shader the actors, weapons, effects and damage classes name is
// in the package and plays a sound file of the episode's agreed names.
TEST_F(DemoActors, SoundShadersPlayTheAgreedSoundFiles) {
    const std::set<std::string> agreed = {
        "sounds/weapons/pistol_fire.wav",  "sounds/weapons/launcher_fire.ogg", "sounds/weapons/impact.wav",
        "sounds/weapons/explode.ogg",      "sounds/weapons/empty.wav",         "sounds/weapons/switch.wav",
        "sounds/enemies/grunt_alert.wav",  "sounds/enemies/grunt_attack.wav",  "sounds/enemies/grunt_pain.wav",
        "sounds/enemies/grunt_death.wav",  "sounds/enemies/spitter_alert.ogg", "sounds/enemies/spitter_attack.ogg",
        "sounds/enemies/spitter_pain.ogg", "sounds/enemies/spitter_death.ogg", "sounds/pickups/health.wav",
        "sounds/pickups/armour.wav",       "sounds/pickups/ammo.wav",          "sounds/pickups/weapon.wav",
        "sounds/pickups/key.ogg",          "sounds/pickups/powerup.ogg",       "sounds/player/jump.wav",
        "sounds/player/land.wav",          "sounds/player/pain.wav",           "sounds/player/death.wav",
        "sounds/player/footstep.wav",
    };
    std::set<std::string> shaders;
    for (const char *source : {"defs/actors/pickups.txt", "defs/weaponInfo.txt", "defs/damageInfo.txt",
                               "defs/footstepInfo.txt", "defs/fileLookup.txt", "scripts/actors.txt",
                               "fx/pistol_bullet.zfx", "fx/launcher_shell.zfx", "fx/spitter_glob.zfx"}) {
        for (const std::string &n : QuotedNames(ReadPakEntry(source), ".zsnd")) {
            shaders.insert(n);
        }
    }
    EXPECT_GE(shaders.size(), 20u);
    std::set<std::string> played;
    for (const std::string &s : shaders) {
        const std::vector<std::string> waves = QuotedNames(ReadPakEntry(s.c_str()), std::string());
        ASSERT_FALSE(waves.empty()) << s << " is missing or plays nothing";
        for (const std::string &wave : waves) {
            EXPECT_EQ(agreed.count(wave), 1u) << s << " plays " << wave;
            played.insert(wave);
        }
    }
    EXPECT_GE(played.size(), 20u);
}

// ---- behaviour ----

// A grunt facing its target across the room sees it, becomes fully agitated
// and walks toward it.
// The player takes a pickup once he walks within its radius plus his own
// (the collision model's touch), from every side, as maps place it: the
// record's box, which the model looks at before it measures, is no slimmer
// than that reach (a slim key was missed 40 units off).
TEST_F(DemoActors, PickupsAreTakenWithinTheirTouchReachFromEverySide) {
    const zavDict *player = gameDefs.ActorDefs().Find("player");
    ASSERT_NE(player, nullptr);
    float playerRadius = 0.0f, playerHeight = 0.0f;
    player->GetFloat("radius", playerRadius, 0.0f);
    player->GetFloat("height", playerHeight, 0.0f);
    ASSERT_GT(playerRadius, 0.0f);
    gamePlayer.BuildWeaponSlots();
    hubTable.Build();
    const zavVec3 at(1024.0f, 512.0f, 0.0f);
    for (const KindCase &c : s_kinds) {
        if (std::strcmp(c.className, "zavAI") == 0) {
            continue;
        }
        for (int degrees = 0; degrees < 360; degrees += 45) {
            SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(degrees) + " degrees");
            // A new game wants every pickup; the key needs its hub.
            gamePlayer.NewGameReset();
            // Maps face their pickups as the hub's are (yaw 0 in the drawing).
            LoadRoom({DemoActorRecord(c.name, at.x, at.y, 0, zavMath::pi * 0.5f, DemoRoomSector(at.x, at.y))});
            hubTable.EnterHubOf("maps/hub.map");
            zavActor *pickup = Actors().front();
            zavActor *pawn = SpawnTarget(at.x, at.y - 200.0f);
            pawn->SetRadius(playerRadius);
            pawn->SetHeight(playerHeight);
            pawn->SetHealth(50);
            const float reach = pickup->Radius() + playerRadius;
            const float a = zavMath::Deg2Rad(static_cast<float>(degrees));
            const zavVec3 dir(std::cos(a), std::sin(a), 0.0f);
            // Step by step toward it, one unit a move.
            float takenAt = -1.0f;
            for (float d = reach + 8.0f; d > 1.0f && takenAt < 0.0f; d -= 1.0f) {
                pawn->SetPosition(at + dir * d);
                pawn->SetMovement(dir * -1.0f);
                cmodel.MoveObject(CF_CLIPEDGES, pawn);
                if (pickup->IsStale()) {
                    takenAt = pawn->Origin().Distance(at);
                }
            }
            EXPECT_GT(takenAt, reach - 1.5f) << "taken at " << takenAt << " units, its touch reaches " << reach;
            camera.Reset();
            builtinCinematic = zavCinematic{};
            objectManager.RemoveAllObjects();
            levelPawn.Set(nullptr);
            w.UnloadMap();
        }
    }
}

// Placed by a map or spawned by name as a mod's script does: the grunt is
// the same enemy either way.
const struct {
    const char *how;
    bool byName;
} s_origins[] = {{"placed by the map", false}, {"spawned by name", true}};

TEST_F(DemoActors, GruntThatSeesItsTargetWakesAndChases) {
    for (const auto &o : s_origins) {
        SCOPED_TRACE(o.how);
        // Yaw pi/2 looks down +x; the target lies at -x, so face -x.
        zavAI *grunt = Enemy("demoGrunt", o.byName, 1800, 512, -1.5707964f);
        zavActor *target = SpawnTarget(700, 512);
        ASSERT_NE(grunt, nullptr);
        ASSERT_NE(grunt->RenderModel(), nullptr);
        EXPECT_EQ(grunt->AgitationState(), 0);
        const float before = std::sqrt(grunt->DistanceToPoint(target->Origin()));
        Tick(240);
        EXPECT_EQ(grunt->GetTarget(), target);
        EXPECT_EQ(grunt->AgitationState(), 2);
        EXPECT_NE(grunt->AIFlags() & AIF_SEETARGET, 0u) << "it does not see its target";
        const float after = std::sqrt(grunt->DistanceToPoint(target->Origin()));
        EXPECT_LT(after, before - 200.0f) << "from " << before << " to " << after;
        EXPECT_GT(grunt->Health(), 0);
    }
}

// A grunt with its back turned and nothing heard stays idle: by sight alone,
// so its record does not send it hunting the player.
TEST_F(DemoActors, GruntFacingAwaySeesNothing) {
    writtenActor_s record = DemoActorRecord("demoGrunt", 1800, 512, 0, 1.5707964f, DemoRoomSector(1800, 512));
    record.words0[0] &= ~demoSpawnFlag::HUNTS_PLAYER;
    LoadRoom({record});
    SpawnTarget(700, 512);
    zavAI *grunt = FirstAI();
    ASSERT_NE(grunt, nullptr);
    const zavVec3 start = grunt->Origin();
    Tick(120);
    EXPECT_EQ(grunt->AgitationState(), 0);
    EXPECT_EQ(grunt->AIFlags() & AIF_SEETARGET, 0u);
    EXPECT_LT(std::fabs(grunt->Origin().x - start.x), 200.0f);
}

// Pistol rounds take 12 a hit off the grunt's 30 and the third kills it: the
// body is marked dead and the death animation plays.
TEST_F(DemoActors, PistolRoundsHurtAndKillAGrunt) {
    for (const auto &o : s_origins) {
        SCOPED_TRACE(o.how);
        zavAI *grunt = Enemy("demoGrunt", o.byName, 1500, 512, -1.5707964f);
        zavActor *shooter = SpawnTarget(400, 512);
        ASSERT_NE(grunt, nullptr);
        ASSERT_EQ(grunt->Health(), 30);
        const zavVec3 muzzle(480, 512, 60);
        std::vector<int> health;
        for (int shot = 0; shot < 3; shot++) {
            const zavVec3 aim(grunt->Origin().x, grunt->Origin().y, grunt->Origin().z + 50);
            Shoot("fx/pistol_bullet.zfx", shooter, muzzle, aim);
            Tick(40);
            health.push_back(grunt->Health());
        }
        EXPECT_EQ(health, (std::vector<int>{18, 6, -6})) << "the rounds' health after each";
        EXPECT_NE(grunt->Flags() & AF_DEAD, 0u);
        const int playing = grunt->AnimState().PlayingID();
        EXPECT_TRUE(playing == demoAnim::DEATH || playing == demoAnim::DEATH_ALT || playing == demoAnim::DEATH_RUNNING)
            << playing;
    }
}

// A launcher shell bursting next to a spitter hurts it through the blast.
TEST_F(DemoActors, LauncherBlastHurtsASpitter) {
    LoadRoom({DemoActorRecord("demoSpitter", 1500, 512, 0, -1.5707964f, DemoRoomSector(1500, 512))});
    zavActor *shooter = SpawnTarget(400, 512);
    zavAI *spitter = FirstAI();
    ASSERT_NE(spitter, nullptr);
    const int16_t before = spitter->Health();
    Shoot("fx/launcher_shell.zfx", shooter, zavVec3(480, 512, 40), zavVec3(1500, 512, 40));
    Tick(90);
    EXPECT_LT(spitter->Health(), before);
}

// The hub as the package draws it, with only its enemies spawned, woken, and
// a target standing in the courtyard south of the pool: each kind closes in
// across the grass and the pool and starts a melee swing, and the target
// never stands behind it. A mirrored root motion ran them into the north
// wall; a teleport that never ended its wait kept the spitter still. The
// spitter keeps its distance and spits: it came to its claws 4 to 38 s after
// it woke in fifteen games. The target lives through all they deal.
class EnemiesOnly : public zavWorldActorSpawner {
public:
    bool SpawnMapActor(zavSpawnRecord &record, const char *model, const char *model2) override {
        const demoActorKind *grunt = FindDemoActor("demoGrunt");
        const demoActorKind *spitter = FindDemoActor("demoSpitter");
        if (record.type != grunt->type && record.type != spitter->type) {
            return true;
        }
        return actorFactory.SpawnMapActor(record, model, model2);
    }
};

// A new player in the hall, on his way to its weapons or to the courtyard
// door, does not wake the hub's enemies (asleep until the courtyard door's
// event): the grunt, awake from the start, faced the door and came for him
// before he had reached the pistol, and the spitter, facing it too, spat at
// him by the backpack.
TEST_F(DemoActors, HubEnemiesDoNotSeeIntoTheHall) {
    const struct {
        const char *where;
        float x, y;
    } spots[] = {{"the start", 320, 832},       {"the pistol", 576, 960},
                 {"the launcher", 832, 960},    {"the hall's middle", 700, 1150},
                 {"the backpack", 832, 1344},   {"the hall's north-east corner", 960, 1440},
                 {"before the door", 960, 1216}};
    for (const auto &spot : spots) {
        objectManager.RemoveAllObjects();
        EnemiesOnly spawner;
        w.SetActorSpawner(&spawner);
        ASSERT_TRUE(w.LoadMap("maps/hub.map"));
        for (zavActor *a : Actors()) {
            a->OnBeginLevel();
        }
        zavSector *sector = w.FindSector(nullptr, zavVec3(spot.x, spot.y, 10));
        ASSERT_NE(sector, nullptr) << spot.where;
        zavActor *target = actorFactory.SpawnActor("zavPuppet", nullptr, 99, spot.x, spot.y, 0, 0,
                                                   static_cast<int>(sector - w.GetSector(0)));
        gamePlayer.TakePawn();
        target->RaiseFlags(AF_SOLID);
        target->SetRadius(30.72f);
        target->SetHeight(81.92f);
        target->SetHealth(100);
        Tick(180);
        for (zavActor *a : Actors()) {
            if (a->InstanceOf(&zavAI::Type)) {
                const zavAI *ai = static_cast<zavAI *>(a);
                EXPECT_EQ(ai->AIFlags() & AIF_SEETARGET, 0u)
                    << "type " << a->ActorType() << " sees a player at " << spot.where;
                EXPECT_EQ(ai->AgitationState(), 0)
                    << "type " << a->ActorType() << " woke to a player at " << spot.where;
            }
        }
    }
}

TEST_F(DemoActors, HubEnemiesCloseInOnTheirTargetAndSwing) {
    EnemiesOnly spawner;
    w.SetActorSpawner(&spawner);
    ASSERT_TRUE(w.LoadMap("maps/hub.map"));
    for (zavActor *a : Actors()) {
        a->OnBeginLevel();
    }
    const zavVec3 at(1536, 576, 0);
    zavSector *sector = w.FindSector(nullptr, zavVec3(at.x, at.y, 10));
    ASSERT_NE(sector, nullptr);
    zavActor *target =
        actorFactory.SpawnActor("zavPuppet", nullptr, 99, at.x, at.y, 0, 0, static_cast<int>(sector - w.GetSector(0)));
    gamePlayer.TakePawn();
    target->RaiseFlags(AF_SOLID);
    target->SetRadius(30.72f);
    target->SetHeight(81.92f);
    target->SetHealth(10000);  // alive whatever both deal
    // Woken as the courtyard door's event wakes them, each after its
    // record's trigger delay (0.05 of it a tick).
    int asleep = 0;
    for (zavActor *a : Actors()) {
        if (a->InstanceOf(&zavAI::Type)) {
            w.TriggerActorsByTID(target, a->TID());
            asleep = std::max(asleep, static_cast<int>(a->SpawnRecord()->TriggerDelay() / 0.05f));
        }
    }

    struct Seen {
        const char *name;
        zavAI *ai = nullptr;
        float start = 0.0f;
        float nearest = 1e9f;
        int swungAt = -1;
    };
    Seen seen[2] = {{"demoGrunt"}, {"demoSpitter"}};
    for (zavActor *a : Actors()) {
        for (Seen &s : seen) {
            if (a->InstanceOf(&zavAI::Type) && a->ActorType() == FindDemoActor(s.name)->type) {
                s.ai = static_cast<zavAI *>(a);
                s.start = std::sqrt(a->DistanceToPoint(at));
            }
        }
    }
    for (int tick = 0; tick < asleep + 3600; tick++) {
        Tick(1);
        for (Seen &s : seen) {
            ASSERT_NE(s.ai, nullptr) << s.name;
            s.nearest = std::min(s.nearest, std::sqrt(s.ai->DistanceToPoint(at)));
            if (s.swungAt < 0 && s.ai->AnimState().PlayingID() == demoAnim::MELEE) {
                s.swungAt = tick;
                // The swing faces the target: within the claw's reach ahead.
                EXPECT_LT(std::fabs(static_cast<float>(s.ai->GetTurnYaw(at))), 0.5f) << s.name;
            }
        }
    }
    for (const Seen &s : seen) {
        EXPECT_GT(s.start, 700.0f) << s.name;
        EXPECT_LT(s.nearest, 96.0f + 31.0f) << s.name << " came no nearer than " << s.nearest << " from " << s.start;
        EXPECT_GE(s.swungAt, 0) << s.name << " never swung its claws";
    }
}

// Each enemy kind awake in a room with a player standing still at 90 units,
// inside its claw's reach (the record's melee range, 96 from its middle):
// it claws at him for much of the time, whatever its attack chance; it may
// vanish and come back (the spitter teleports), but it never stands idle
// within reach for longer than one of its swings. The spitter passes up
// its attack chance (40) most times and then claws from its close-melee
// list; without those animations it stood there doing nothing.
TEST_F(DemoActors, AnEnemyAtClawReachKeepsAttacking) {
    for (const auto &o : s_origins) {
        for (const char *kind : {"demoGrunt", "demoSpitter"}) {
            SCOPED_TRACE(std::string(kind) + " " + o.how);
            objectManager.RemoveAllObjects();
            levelPawn.Set(nullptr);
            zavAI *ai = Enemy(kind, o.byName, 1500, 512, -1.5707964f);
            const zavVec3 at(1410, 512, 0);
            zavActor *target = SpawnTarget(at.x, at.y);
            target->SetHealth(10000);
            ASSERT_NE(ai, nullptr);
            const float reach = ai->MeleeRange();
            int clawing = 0, away = 0, idle = 0, longestIdle = 0, idleFrom = -1, longestFrom = -1;
            for (int tick = 0; tick < 1800; tick++) {
                target->SetOrigin(at);  // he stands his ground
                Tick(1);
                const int id = ai->AnimState().PlayingID();
                const bool claw = id == demoAnim::MELEE || id == demoAnim::CLOSE_MELEE;
                clawing += claw ? 1 : 0;
                // A spitter teleports away from a player at its claws now and
                // then (its definition's teleport): those ticks it is not there.
                away += id == demoAnim::TELEPORT_IN || id == demoAnim::TELEPORT_OUT || id == demoAnim::TELEPORT_OUT_ALT
                            ? 1
                            : 0;
                const zavVec3 goal(at.x, at.y, at.z + target->Height() * 0.5f);
                const bool withinReach = ai->DistanceToPoint(goal) <= reach;
                if (withinReach && id == demoAnim::IDLE && ai->AgitationState() != 0) {
                    idleFrom = idle == 0 ? tick : idleFrom;
                    idle++;
                    if (idle > longestIdle) {
                        longestIdle = idle;
                        longestFrom = idleFrom;
                    }
                } else {
                    idle = 0;
                }
            }
            // A quarter of the ticks it is there, whatever its random numbers.
            EXPECT_GE(clawing * 4, 1800 - away) << "it clawed at the player " << clawing << " ticks of " << 1800 - away
                                                << " there (" << away << " teleporting) at 90 units";
            if (std::string(kind) == "demoGrunt") {
                EXPECT_EQ(away, 0) << "a grunt has no teleport";
            }
            EXPECT_LE(longestIdle, 20) << "it stood idle within reach of the player for " << longestIdle
                                       << " ticks from tick " << longestFrom;
        }
    }
}

}  // namespace
