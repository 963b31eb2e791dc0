// Pickups: the classes and their definition keys, the spin and the effect of
// the tick, collecting (sound, message, persistent bit, removal, HUD flash,
// the pawn's OnPickup) and each kind's rule for taking or refusing a touch,
// with the game's player object, HUD, play loop and effect manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/dict.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "framework/zpf.h"
#include "game/actors/actorFactory.h"
#include "game/actors/pickup.h"
#include "game/base/gameDefs.h"
#include "game/base/gameRun.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/flow/hubManager.h"
#include "game/flow/playLoop.h"
#include "game/gameClasses.h"
#include "game/gameLocal.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "puppetFixture.h"
#include "renderer/rendererFixtures.h"
#include "support/gameFakes.h"
#include "support/hubTableAccess.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"

namespace {

// Replaces everything the manager held with the definitions in text. Each call clears first, so
// definitions from separate calls do not add up and a manager's whole set has to come in one
// string.
void ParsePickupDefs(zavDefManager &m, const std::string &text) {
    m.Clear();
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    // The extra byte is the zero that std::string keeps behind its data. The lexer gets the length
    // without it, but the buffer still ends in a terminator.
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/pickupTest.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

// hubA comes first and has 3 keys, hubB second with 2. The key cases index the hub table by these
// positions and count down from hubA's 3.
constexpr const char *HUBS =
    "hubA 0 { title \"A\" map_1 \"maps/pickupA.map\" map_2 \"maps/pickupA2.map\" mapid_1 1 mapid_2 2 keys 3 }\n"
    "hubB 1 { title \"B\" map_1 \"maps/pickupB.map\" mapid_1 5 keys 2 }\n";

// Shared fixture: a game in hubA with one pawn, one ammunition pool and three weapons. Much of the
// state it sets up lives in global objects, so whatever a case changes there has to be put back in
// TearDown or it reaches the next case.
class PickupTest : public PuppetTest {
protected:
    void SetUp() override {
        ParsePickupDefs(gameDefs.MapDefs(), HUBS);
        // The hub table is built from the parsed map definitions, so this has to follow the parse.
        // BuildAmmoTable below depends on the ammunition definitions in the same way.
        hubTable.Build();
        ParsePickupDefs(gameDefs.AmmoDefs(), "shells { max 100 maxBackpack 200 }\n");
        gameDefs.BuildAmmoTable();
        // The numbers are the weapon indices: the bow is 1, the index the cases pass to HasWeapon
        // and weaponOwned. Its ammunition is the shells pool, so ammunition given with the bow
        // shows up in Shells(). The three entries match SetupWeapons(3) below.
        ParsePickupDefs(gameDefs.WeaponDefs(), "fist 0 { }\nbow 1 { ammo \"shells\" }\nshotgun 2 { }\n");
        // In hub A's first map (its world load fails: there is no such file).
        hubTable.ChangeMap("maps/pickupA.map");
        hubManager.LoadNewMap();
        // Drops the state change left pending by the load, so that the play loop does not act on
        // it during a case.
        runState.SetPendingState(0);
        ASSERT_EQ(hubTable.CurrentHub(), &hubTable.HubInfoList()[0]);
        // The failed load ended its level; the cases play in one of their own.
        gameLevel.Begin();

        PuppetTest::SetUp();
        gameScripts.Install(&puppetHooks);
        playLoop.Init();
        GameHud().ClearMessages();
        GameHud().SetPickupFlash(0);
        ASSERT_TRUE(fxPak.ok);
        // The pawn stands well away from (300, 300, 0), where Make puts pickups, so a pickup is
        // touched only when a case calls OnTouch or moves the pawn there.
        pawn = Spawn(zavVec3(500, 500, 0));
        pawn->CreateScriptObject(zavStr("PlayerScript"));
        // The game's player object, as a new game leaves it: 100 health,
        // two lives, no life force, backpack, armour or spirit mode.
        gamePlayer.SetupWeapons(3);
        gamePlayer.NewGameReset();
    }
    // Undoes the set-up in the global objects. The base class goes first, then the effects and the
    // pak. The ammunition table is built again after its definitions are cleared, so it does not
    // go on describing shells. The game speed goes back to 1 because the spirit cases change it.
    void TearDown() override {
        PuppetTest::TearDown();
        fxManager.Shutdown();
        zavPakFile::Shutdown();
        gamePlayer.SetupWeapons(0);
        gamePlayer.ResetForNewGame();
        PlayerFields().bInfiniteLivesNotice = false;
        GameHud().ClearMessages();
        GameHud().SetPickupFlash(0);
        gameDefs.MapDefs().Clear();
        gameDefs.AmmoDefs().Clear();
        gameDefs.WeaponDefs().Clear();
        gameDefs.ActorDefs().Clear();
        gameDefs.BuildAmmoTable();
        runState.SetGameSpeed(1.0f, 1.0f);
    }

    // A pickup of class cls made from def (null: none) at (300, 300, 0).
    template <typename T>
    T *Make(zavDict *def = nullptr, zavSpawnRecord *record = nullptr, uint32_t flags = 0) {
        // Builds the object by class name, as the game does. Flags, definition and spawn record
        // are set before CallSpawn because the spawn routines work from them; a flag set here can
        // therefore be changed by the spawn, which the solid flag case relies on. The position
        // comes last.
        T *p = static_cast<T *>(objectManager.ConstructObject(T::Type.GetName()));
        p->ReplaceFlags(flags);
        p->UseDefinition(def);
        p->AttachSpawnRecord(record);
        p->CallSpawn();
        p->SetPosition(zavVec3(300, 300, 0));
        return p;
    }

    static zavDict &Def(std::initializer_list<std::pair<const char *, const char *>> pairs) {
        // The dictionaries stay alive until the program ends, so a pickup may go on pointing at
        // its definition. Each sits behind its own pointer, so a reference handed out earlier
        // remains valid when the vector grows.
        static std::vector<std::unique_ptr<zavDict>> s_defs;
        s_defs.emplace_back(new zavDict);
        for (const auto &kv : pairs) {
            s_defs.back()->Add(kv.first, kv.second);
        }
        return *s_defs.back();
    }

    // Looks the pool up by name at each call and dereferences the result, so it may only be used
    // while the shells definition from SetUp is loaded.
    ammoInfo_s &Shells() { return *gameDefs.FindAmmo("shells"); }

    // The play loop's tick counter at n: ticks that only count, as right
    // after a state change.
    static void SetPlayTicks(int n) {
        // Init starts the count again, then the loop ticks until it reaches n; for n = 0 the loop
        // body never runs. The two session fields are saved first and put back at the end, so the
        // borrowed tick count does not leak into the rest of the case.
        playLoop.Init();
        const int32_t planned = session.m_ticksThisFrame;
        const bool reset = session.m_bResetTiming;
        session.m_ticksThisFrame = n;
        while (levelState.Ticks() < n) {
            playLoop.Tick();
        }
        session.m_ticksThisFrame = planned;
        session.m_bResetTiming = reset;
    }

    // The live effects the effect manager spawned for source.
    static std::vector<zavFx *> EffectsOf(const zavWorldObject *source) {
        // Walks the effect manager's draw list and keeps the entries whose source is the given
        // object. Stale effects are skipped, since they can still be linked in the list.
        std::vector<zavFx *> out;
        for (zavFx *fx = fxManager.DrawList().Next(); fx != nullptr; fx = fx->m_drawLink.Next()) {
            if (fx->Source() == source && !fx->IsStale()) {
                out.push_back(fx);
            }
        }
        return out;
    }

    // The HUD's message lines since the set-up.
    static std::vector<std::pair<std::string, int>> Messages() {
        std::vector<std::pair<std::string, int>> out;
        // The HUD takes in its waiting events before the lines are read; without this a message
        // just sent would be missed. Lines are read from index 0 and not removed, so a second call
        // returns the same list.
        GameHud().TakeEvents();
        for (int i = 0; i < GameHud().NextLine(); i++) {
            out.emplace_back(GameHud().Line(i).text.c_str(), GameHud().Line(i).time);
        }
        return out;
    }

    // The player object and the pawn as the set-up left them.
    void ExpectNothingGiven() {
        // One check for each kind of gift: coins, weapon, health, backpack, armour, spirit mode
        // and ammunition. The expected values are those at the end of SetUp, so a case that
        // changes one of them beforehand cannot use this helper.
        EXPECT_EQ(gamePlayer.Coins(), 0);
        EXPECT_FALSE(gamePlayer.HasWeapon(1));
        EXPECT_EQ(pawn->Health(), 100);
        EXPECT_FALSE(gamePlayer.HasBackpack());
        EXPECT_EQ(gamePlayer.Armor(), 0);
        EXPECT_FALSE(gamePlayer.InSpiritMode());
        EXPECT_EQ(Shells().amount, 0);
    }

    RecordingPuppetScripts puppetHooks;
    // As a member this is mounted when the fixture is constructed, before SetUp runs, and SetUp
    // asserts that it worked. It supplies the one effect file that the cases name in pickup.fx.
    MountedPak fxPak{{"fx/glow.zfx", "fx [1] = { { instances = 1 lifeTime = 10 scale = 1 } }\n"}};
    zavPuppet *pawn = nullptr;
};

// --- Classes ---

TEST_F(PickupTest, EveryKindIsAPickupMadeByName) {
    const char *names[] = {"zavPickup",         "zavLifeForcePickup", "zavWeaponPickup",
                           "zavAmmoPickup",     "zavHealthPickup",    "zavKeyPickup",
                           "zavBackpackPickup", "zavSpiritualPickup", "zavArmorPickup"};
    // The classes have to be registered before zavRTTI::Get can find them by name.
    Game_RegisterClasses();
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const zavRTTI *info = zavRTTI::Get(name);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(zavRTTI::InstanceOf("zavPickup", info));
        EXPECT_TRUE(zavRTTI::InstanceOf("zavActor", info));
        zavGameObject *o = objectManager.ConstructObject(name);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->GetClassName(), name);
        // These objects never went through CallSpawn, so they are deleted directly instead of
        // being removed through the game.
        delete o;
    }
}

TEST_F(PickupTest, SpawnFlagsWithAndWithoutASpawnRecord) {
    // A solid flag set before the spawn routines is cleared by the pickup's.
    zavPickup *loose = Make<zavPickup>(&Def({}), nullptr, AF_SOLID);
    EXPECT_EQ(loose->Flags() & AF_SOLID, 0u);
    EXPECT_NE(loose->Flags() & AF_CANBETOUCHED, 0u);
    EXPECT_EQ(loose->Flags() & AF_NOMOVEMENT, 0u);

    // The record is all zero, so the mere presence of a record is what turns on AF_NOMOVEMENT; the
    // loose pickup above, which has none, leaves the flag clear.
    zavSpawnRecord record = {};
    zavPickup *placed = Make<zavPickup>(nullptr, &record);
    EXPECT_NE(placed->Flags() & AF_CANBETOUCHED, 0u);
    EXPECT_NE(placed->Flags() & AF_NOMOVEMENT, 0u);
}

TEST_F(PickupTest, DefinitionKeysAndDefaults) {
    // Without a definition every field keeps its construction default.
    zavPickup *plain = Make<zavPickup>();
    EXPECT_STREQ(plain->pickupSound.c_str(), "");
    EXPECT_STREQ(plain->pickupMessage.c_str(), "");
    EXPECT_STREQ(plain->fx.c_str(), "");
    EXPECT_EQ(plain->fxOffset, 0.0f);
    EXPECT_EQ(Make<zavLifeForcePickup>()->amount, 1);
    EXPECT_EQ(Make<zavAmmoPickup>()->amount, 1);
    EXPECT_EQ(Make<zavAmmoPickup>()->ammo, nullptr);
    EXPECT_EQ(Make<zavHealthPickup>()->amount, 1);
    EXPECT_FALSE(Make<zavHealthPickup>()->mortalWound);
    EXPECT_EQ(Make<zavWeaponPickup>()->giveAmmo, 0);
    EXPECT_EQ(Make<zavArmorPickup>()->amount, 1);

    // An empty definition: armour becomes 0, the others keep 1.
    zavDict &empty = Def({});
    EXPECT_EQ(Make<zavArmorPickup>(&empty)->amount, 0);
    EXPECT_EQ(Make<zavLifeForcePickup>(&empty)->amount, 1);
    EXPECT_EQ(Make<zavHealthPickup>(&empty)->amount, 1);

    zavDict &common = Def({{"pickup.pickupSound", "sounds/shaders/a.zsnd"},
                           {"pickup.pickupMessage", "$str_7"},
                           {"pickup.fx", "fx/glow.zfx"},
                           {"pickup.fxOffset", "12.5"}});
    // The four common keys are read through a derived kind, which shows that a subclass's own
    // reading of its definition does not skip the base class's keys.
    zavPickup *p = Make<zavAmmoPickup>(&common);
    EXPECT_STREQ(p->pickupSound.c_str(), "sounds/shaders/a.zsnd");
    EXPECT_STREQ(p->pickupMessage.c_str(), "$str_7");
    EXPECT_STREQ(p->fx.c_str(), "fx/glow.zfx");
    EXPECT_FLOAT_EQ(p->fxOffset, 12.5f);

    EXPECT_EQ(Make<zavLifeForcePickup>(&Def({{"pickup.lifeforce.amount", "25"}}))->amount, 25);
    zavWeaponPickup *w =
        Make<zavWeaponPickup>(&Def({{"pickup.weapon.definition", "bow"}, {"pickup.weapon.giveAmmo", "12"}}));
    EXPECT_STREQ(w->definition.c_str(), "bow");
    EXPECT_EQ(w->giveAmmo, 12);
    zavAmmoPickup *a = Make<zavAmmoPickup>(&Def({{"pickup.ammo.definition", "shells"}, {"pickup.ammo.amount", "10"}}));
    EXPECT_EQ(a->ammo, &Shells());
    EXPECT_EQ(a->amount, 10);
    // Names are matched by case: "Shells" does not find "shells", and the pickup is left without a
    // pool.
    EXPECT_EQ(Make<zavAmmoPickup>(&Def({{"pickup.ammo.definition", "Shells"}}))->ammo, nullptr);
    zavHealthPickup *h =
        Make<zavHealthPickup>(&Def({{"pickup.health.amount", "40"}, {"pickup.health.mortalwound", "2"}}));
    EXPECT_EQ(h->amount, 40);
    // The value 2 counts as true, so the key is read as zero or not zero, not compared with 1.
    EXPECT_TRUE(h->mortalWound);
    EXPECT_STREQ(Make<zavKeyPickup>(&Def({{"pickup.key.mapDef", "hubB"}}))->mapDef.c_str(), "hubB");
    zavSpiritualPickup *s = Make<zavSpiritualPickup>(&Def({{"pickup.spiritual.speed", "0.5"},
                                                           {"pickup.spiritual.time", "10"},
                                                           {"pickup.spiritual.blendIn", "8"},
                                                           {"pickup.spiritual.blendOut", "4"}}));
    EXPECT_FLOAT_EQ(s->speed, 0.5f);
    EXPECT_FLOAT_EQ(s->time, 10.0f);
    EXPECT_FLOAT_EQ(s->blendIn, 8.0f);
    EXPECT_FLOAT_EQ(s->blendOut, 4.0f);
    EXPECT_EQ(Make<zavArmorPickup>(&Def({{"pickup.armor.amount", "50"}}))->amount, 50);
}

// --- Tick ---

TEST_F(PickupTest, SpinsOneDegreePerTickAndWraps) {
    zavPickup *p = Make<zavPickup>();
    p->SetYaw(0.0f);
    p->Tick();
    // One degree in radians is pi / 180, about 0.0174533.
    EXPECT_NEAR(static_cast<float>(p->Yaw()), 0.017453292f, 1e-6f);
    p->SetYaw(3.14f);
    p->Tick();
    // 3.14 + 0.01745 = 3.15745 passes pi, so a full turn of 6.28319 is taken off and the yaw comes
    // out near -3.12573. The yaw thus stays within half a turn either side of zero.
    EXPECT_NEAR(static_cast<float>(p->Yaw()), 3.14f + 0.017453292f - 6.2831855f, 1e-5f);
}

TEST_F(PickupTest, StalePickupDoesNotTick) {
    zavPickup *p = Make<zavPickup>(&Def({{"pickup.fx", "fx/glow.zfx"}}));
    // The view sits on the pickup and the tick count is 0, which would otherwise let the effect
    // appear, so the pickup being stale is what stops it. The yaw that stays at 0 shows that the
    // spin is skipped as well.
    levelState.RenderView().origin = p->Origin();
    p->Remove();
    p->SetYaw(0.0f);
    p->Tick();
    EXPECT_EQ(static_cast<float>(p->Yaw()), 0.0f);
    EXPECT_TRUE(EffectsOf(p).empty());
}

// One combination of the conditions for the effect. tick is the play loop's count at the time of
// the pickup's tick, viewDistance the distance along x from the pickup to the view, and spawns the
// expected outcome.
struct FxCase {
    const char *name;
    bool hidden;
    bool withFx;
    int tick;
    float viewDistance;
    bool spawns;
};

class PickupFx : public PickupTest, public ::testing::WithParamInterface<FxCase> {};

TEST_P(PickupFx, SpawnsOnlyVisibleNearAndEveryFourthTick) {
    const FxCase &c = GetParam();
    zavDict &def = c.withFx ? Def({{"pickup.fx", "fx/glow.zfx"}, {"pickup.fxOffset", "16"}}) : Def({});
    zavPickup *p = Make<zavPickup>(&def);
    if (c.hidden) {
        p->RaiseFlags(AF_HIDDEN);
    }
    // The play loop's count has to be in place before p->Tick(), which decides from it whether
    // this is a tick for the effect.
    SetPlayTicks(c.tick);
    ASSERT_EQ(levelState.Ticks(), c.tick);
    levelState.RenderView().origin = p->Origin() + zavVec3(c.viewDistance, 0, 0);
    p->Tick();
    const std::vector<zavFx *> fx = EffectsOf(p);
    // An assertion that stops the case, because fx[0] is read below.
    ASSERT_EQ(fx.size(), c.spawns ? 1u : 0u);
    if (c.spawns) {
        EXPECT_EQ(fx[0]->Sector(), p->Sector());
        // The offset of 16 is added to the height only; x stays that of the pickup.
        EXPECT_FLOAT_EQ(fx[0]->Origin().z, p->Origin().z + 16.0f);
        EXPECT_FLOAT_EQ(fx[0]->Origin().x, p->Origin().x);
    }
}

// Each refusing case breaks one condition and keeps the others met. The distance limit includes
// 4096 itself and shuts out 4097. Ticks 0, 4 and 8 are multiples of four, 5 is not.
INSTANTIATE_TEST_SUITE_P(Cases, PickupFx,
                         ::testing::Values(FxCase{"near", false, true, 8, 100.0f, true},
                                           FxCase{"exactly4096", false, true, 0, 4096.0f, true},
                                           FxCase{"beyond4096", false, true, 0, 4097.0f, false},
                                           FxCase{"oddTick", false, true, 5, 0.0f, false},
                                           FxCase{"hidden", true, true, 4, 0.0f, false},
                                           FxCase{"noFx", false, false, 4, 0.0f, false}),
                         [](const ::testing::TestParamInfo<FxCase> &i) { return std::string(i.param.name); });

// --- Collecting ---

TEST_F(PickupTest, CollectPlaysSoundShowsMessageRemovesAndFlashes) {
    zavDict &def = Def({{"pickup.pickupSound", "sounds/shaders/get.zsnd"}, {"pickup.pickupMessage", "Got it"}});
    zavPickup *p = Make<zavPickup>(&def);
    // The spawn routines have already cleared the solid flag, so it is raised again here. The
    // check below then shows that collecting clears it too.
    p->RaiseFlags(AF_SOLID);
    sounds.played.clear();
    p->OnTouch(pawn);
    EXPECT_TRUE(p->IsStale());
    EXPECT_EQ(p->Flags() & AF_SOLID, 0u);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0], "sounds/shaders/get.zsnd");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], std::make_pair(std::string("Got it"), 120));
    // Read after Messages(), whose TakeEvents call lets the HUD take in the pickup's event; the
    // flash is set from there.
    EXPECT_EQ(GameHud().PickupFlash(), 192);
    ASSERT_EQ(puppetHooks.pickups.size(), 1u);
    EXPECT_EQ(puppetHooks.pickups[0], p);

    // Once stale, another touch does nothing.
    p->OnTouch(pawn);
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(puppetHooks.pickups.size(), 1u);
}

// The pawn walking over a pickup touches it through the collision model and
// the game's collision link; a dead pawn walks over it untouched.
TEST_F(PickupTest, ALivingPawnWalkingOverAPickupTakesItADeadOneDoesNot) {
    for (bool dead : {true, false}) {
        SCOPED_TRACE(dead ? "dead" : "living");
        pawn->SetHealth(50);
        zavHealthPickup *h = Make<zavHealthPickup>(&Def({{"pickup.health.amount", "5"}}));
        // The pawn starts at x = 240 and moves 100 along x, so its path to 340 crosses the pickup
        // at 300.
        pawn->SetPosition(zavVec3(240, 300, 0));
        PawnFields(pawn).m_playerFlags = dead ? PF_DEAD : 0;
        pawn->SetMovement(zavVec3(100, 0, 0));
        // The touch comes out of the collision move here, not from a direct OnTouch call, so the
        // pickup's touch flag and the collision link are tested as well.
        cmodel.MoveObject(CF_CLIPEDGES, pawn);
        EXPECT_NEAR(pawn->Origin().x, 340.0f, 0.01f) << "a pickup never stops the move";
        EXPECT_EQ(h->IsStale(), !dead);
        EXPECT_EQ(pawn->Health(), dead ? 50 : 55);
        // The dead pawn leaves its pickup lying there. Without this the living pawn of the next
        // round would walk over two pickups and gain 10 health instead of 5.
        h->Remove();
    }
    PawnFields(pawn).m_playerFlags = 0;
}

TEST_F(PickupTest, PlainPickupIsCollectedByAnyToucherWithoutOnPickup) {
    zavPickup *p = Make<zavPickup>(&Def({{"pickup.pickupMessage", "$str_999999"}}));
    zavPickup *other = Make<zavPickup>();
    // The toucher is another pickup, not the pawn. The base class takes it all the same, but the
    // script hook belongs to the pawn and is not called.
    p->OnTouch(other);
    EXPECT_TRUE(p->IsStale());
    // A text key past the language table shows nothing.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(puppetHooks.pickups.empty());
    // No toucher at all is still a collection, without a sound.
    zavPickup *q = Make<zavPickup>(&Def({{"pickup.pickupSound", "s.zsnd"}}));
    sounds.played.clear();
    q->OnTouch(nullptr);
    EXPECT_TRUE(q->IsStale());
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(PickupTest, KindsIgnoreTouchersOtherThanThePawn) {
    // These kinds give something to the player and so need the pawn as toucher, unlike the plain
    // pickup above. Both another object and a null toucher must leave them in place.
    zavPickup *kinds[] = {Make<zavLifeForcePickup>(), Make<zavWeaponPickup>(),    Make<zavHealthPickup>(),
                          Make<zavBackpackPickup>(),  Make<zavSpiritualPickup>(), Make<zavArmorPickup>()};
    zavPickup *other = Make<zavPickup>();
    for (zavPickup *k : kinds) {
        SCOPED_TRACE(k->GetClassName());
        k->OnTouch(other);
        k->OnTouch(nullptr);
        EXPECT_FALSE(k->IsStale());
    }
    ExpectNothingGiven();
}

TEST_F(PickupTest, KindsRefuseAPawnWithoutAPlayerObject) {
    // The pawn is still the toucher but has no player object behind it, so there is nobody to
    // receive the gift. The ammunition pickup gets a valid definition so that a missing pool
    // cannot be the reason it stays.
    PawnFields(pawn).m_pPlayer = nullptr;
    zavPickup *kinds[] = {Make<zavLifeForcePickup>(),
                          Make<zavWeaponPickup>(),
                          Make<zavHealthPickup>(),
                          Make<zavBackpackPickup>(),
                          Make<zavSpiritualPickup>(),
                          Make<zavArmorPickup>(),
                          Make<zavAmmoPickup>(&Def({{"pickup.ammo.definition", "shells"}}))};
    for (zavPickup *k : kinds) {
        SCOPED_TRACE(k->GetClassName());
        k->OnTouch(pawn);
        EXPECT_FALSE(k->IsStale());
    }
    ExpectNothingGiven();
}

struct GiveCase {
    const char *name;
    bool accept;
};

class PickupGive : public PickupTest, public ::testing::WithParamInterface<GiveCase> {};

// A pickup goes only if the player could use it. Accepted: coins 0 + 5 = 5, shells 0 + 3 = 3, and
// health 90 + 25 stops at 100. Refused: all three pickups stay, and the coins, shells and health
// keep their earlier values.
TEST_P(PickupGive, LifeForceWeaponAndHealthFollowThePlayersAnswer) {
    const bool accept = GetParam().accept;
    if (accept) {
        pawn->SetHealth(90);
    } else {
        // Nine lives and a life force that would pass the last one; the bow
        // owned with its shells full; health at the extra-health ceiling.
        PlayerFields().lives = zavPlayer::MAX_LIVES;
        PlayerFields().coins = zavPlayer::COINS_PER_LIFE - 2;
        PlayerFields().weaponOwned[1] = 1;
        Shells().amount = Shells().max;
    }
    zavPickup *life = Make<zavLifeForcePickup>(&Def({{"pickup.lifeforce.amount", "5"}}));
    zavPickup *bow =
        Make<zavWeaponPickup>(&Def({{"pickup.weapon.definition", "bow"}, {"pickup.weapon.giveAmmo", "3"}}));
    zavPickup *health =
        Make<zavHealthPickup>(&Def({{"pickup.health.amount", "25"}, {"pickup.health.mortalwound", "1"}}));
    for (zavPickup *p : {life, bow, health}) {
        p->OnTouch(pawn);
        EXPECT_EQ(p->IsStale(), accept) << p->GetClassName();
    }
    EXPECT_EQ(gamePlayer.Coins(), accept ? 5 : zavPlayer::COINS_PER_LIFE - 2);
    // Holds in both rounds: the bow is either given by the pickup or owned beforehand.
    EXPECT_TRUE(gamePlayer.HasWeapon(1));
    EXPECT_EQ(Shells().amount, accept ? 3 : Shells().max);
    // A mortal wound heals no further than the extra health (100).
    EXPECT_EQ(pawn->Health(), 100);
    // A weapon the table does not know is never given.
    zavPickup *unknown = Make<zavWeaponPickup>(&Def({{"pickup.weapon.definition", "laser"}}));
    unknown->OnTouch(pawn);
    EXPECT_FALSE(unknown->IsStale());
}

INSTANTIATE_TEST_SUITE_P(Cases, PickupGive, ::testing::Values(GiveCase{"accepted", true}, GiveCase{"refused", false}),
                         [](const ::testing::TestParamInfo<GiveCase> &i) { return std::string(i.param.name); });

// pool and amount are the shells held and offered, poolAfter and taken the expected result.
// backpack chooses which of the two limits from SetUp applies, 100 or 200.
struct AmmoCase {
    const char *name;
    bool backpack;
    int pool;
    int amount;
    int poolAfter;
    bool taken;
};

class PickupAmmo : public PickupTest, public ::testing::WithParamInterface<AmmoCase> {};

TEST_P(PickupAmmo, FillsThePoolUpToTheLimit) {
    const AmmoCase &c = GetParam();
    PlayerFields().bBackpack = c.backpack;
    Shells().amount = c.pool;
    // Kept in a local variable because Def is handed a bare character pointer, which has to stay
    // valid for the whole call.
    const std::string amount = std::to_string(c.amount);
    zavPickup *p =
        Make<zavAmmoPickup>(&Def({{"pickup.ammo.definition", "shells"}, {"pickup.ammo.amount", amount.c_str()}}));
    p->OnTouch(pawn);
    EXPECT_EQ(Shells().amount, c.poolAfter);
    EXPECT_EQ(p->IsStale(), c.taken);
}

// A pickup is used up even if only part of it fits: 95 + 10 stops at 100 and the rest is lost.
// Only a full pool refuses it. In the huge case 50 + 2147483647 does not fit a 32-bit int, and the
// pool must still end at 100, not wrap to a negative number.
INSTANTIATE_TEST_SUITE_P(Cases, PickupAmmo,
                         ::testing::Values(AmmoCase{"fillsTo100", false, 95, 10, 100, true},
                                           AmmoCase{"fullStays", false, 100, 10, 100, false},
                                           AmmoCase{"adds", false, 10, 10, 20, true},
                                           AmmoCase{"backpackLimit", true, 100, 10, 110, true},
                                           AmmoCase{"backpackFull", true, 200, 10, 200, false},
                                           AmmoCase{"hugeAmountCaps", false, 50, 2147483647, 100, true}),
                         [](const ::testing::TestParamInfo<AmmoCase> &i) { return std::string(i.param.name); });

TEST_F(PickupTest, UnknownAmmunitionIsInert) {
    // There is no definition for darts, so the pickup has no pool to fill and stays, whatever its
    // amount.
    zavPickup *p = Make<zavAmmoPickup>(&Def({{"pickup.ammo.definition", "darts"}, {"pickup.ammo.amount", "10"}}));
    p->OnTouch(pawn);
    EXPECT_FALSE(p->IsStale());
}

TEST_F(PickupTest, BackpackRaisesTheLimitForLaterAmmo) {
    // 100 is the limit without a backpack, so the first touch is refused. The same pickup is
    // touched again once the backpack has raised the limit to 200, and 100 + 50 = 150 then fits.
    Shells().amount = 100;
    zavPickup *ammo = Make<zavAmmoPickup>(&Def({{"pickup.ammo.definition", "shells"}, {"pickup.ammo.amount", "50"}}));
    ammo->OnTouch(pawn);
    EXPECT_FALSE(ammo->IsStale());

    zavPickup *backpack = Make<zavBackpackPickup>();
    backpack->OnTouch(pawn);
    EXPECT_TRUE(backpack->IsStale());
    EXPECT_TRUE(gamePlayer.HasBackpack());

    ammo->OnTouch(pawn);
    EXPECT_TRUE(ammo->IsStale());
    EXPECT_EQ(Shells().amount, 150);

    // A second backpack stays.
    zavPickup *second = Make<zavBackpackPickup>();
    second->OnTouch(pawn);
    EXPECT_FALSE(second->IsStale());
}

// Armour has no refusal for the pawn. 30000 + 100 gives 30100; adding 5000 would make 35100, past
// the 16-bit maximum of 32767, so the value stops there and does not wrap to a negative one.
TEST_F(PickupTest, ArmourAlwaysGoesAndSaturates) {
    PlayerFields().armor = 30000;
    zavPickup *a = Make<zavArmorPickup>(&Def({{"pickup.armor.amount", "100"}}));
    a->OnTouch(pawn);
    EXPECT_TRUE(a->IsStale());
    EXPECT_EQ(gamePlayer.Armor(), 30100);
    zavPickup *b = Make<zavArmorPickup>(&Def({{"pickup.armor.amount", "5000"}}));
    b->OnTouch(pawn);
    EXPECT_TRUE(b->IsStale());
    EXPECT_EQ(gamePlayer.Armor(), INT16_MAX);
}

// speed and blendIn are strings because they go into the definition as text, which also allows
// "nan". target and blend are the values expected in the run state after the touch.
struct SpiritCase {
    const char *name;
    const char *speed;
    const char *blendIn;
    float target;
    float blend;
};

class PickupSpirit : public PickupTest, public ::testing::WithParamInterface<SpiritCase> {};

TEST_P(PickupSpirit, StartsSpiritModeAndSlowsTheGame) {
    const SpiritCase &c = GetParam();
    zavPickup *p = Make<zavSpiritualPickup>(&Def({{"pickup.spiritual.speed", c.speed},
                                                  {"pickup.spiritual.time", "12"},
                                                  {"pickup.spiritual.blendIn", c.blendIn},
                                                  {"pickup.spiritual.blendOut", "6"}}));
    p->OnTouch(pawn);
    EXPECT_TRUE(p->IsStale());
    EXPECT_TRUE(gamePlayer.InSpiritMode());
    EXPECT_FLOAT_EQ(gamePlayer.SpiritTime(), 12.0f);
    EXPECT_FLOAT_EQ(gamePlayer.SpiritBlendOut(), 6.0f);
    EXPECT_FLOAT_EQ(runState.TargetGameSpeed(), c.target);
    EXPECT_FLOAT_EQ(runState.GameSpeedBlend(), c.blend);
}

// The speed is held to the range 0 to 1: 3 becomes 1, -1 becomes 0, and a value that is not a
// number falls back to normal speed, 1. The blend has a lower limit of 1, so 0.2 is raised to 1
// while 2, 4 and 8 pass unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, PickupSpirit,
                         ::testing::Values(SpiritCase{"half", "0.5", "8", 0.5f, 8.0f},
                                           SpiritCase{"clampedHigh", "3", "0.2", 1.0f, 1.0f},
                                           SpiritCase{"clampedLow", "-1", "2", 0.0f, 2.0f},
                                           SpiritCase{"notANumber", "nan", "4", 1.0f, 4.0f}),
                         [](const ::testing::TestParamInfo<SpiritCase> &i) { return std::string(i.param.name); });

// --- Keys ---

struct KeyCase {
    const char *name;
    const char *mapDef;
    bool withRecord;
    // The key's bit number, taken modulo 32 when the bit is set.
    uint8_t keyByte;
    int32_t bitsBefore;
    size_t hub;  // the hub whose bits change
    int32_t bitsAfter;
    int remainingAfter;  // of the current hub (A, 3 keys)
    bool taken;
};

class PickupKey : public PickupTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PickupKey, SetsTheHubBitOncePlaysTheCinematicAndGoes) {
    const KeyCase &c = GetParam();
    zavArray<zavHubInfo> &hubs = zavHubTableTestAccess::Hubs(hubTable);
    // Written straight into the table, so the count of remaining keys is not touched and still
    // starts at 3, even where the key's bit is already set.
    hubs[c.hub].keyBits = c.bitsBefore;
    zavSpawnRecord record = {};
    // The definition names only the hub; which key it is comes from a byte of the spawn record.
    // That is why a key without a record cannot be taken.
    record.ubytes[zavKeyPickup::KEY_INDEX_BYTE] = c.keyByte;
    zavKeyPickup *key = Make<zavKeyPickup>(&Def({{"pickup.key.mapDef", c.mapDef}}), c.withRecord ? &record : nullptr);
    key->OnTouch(pawn);
    // The touch only files a request; the cinematic starts when the level rules take it. Without
    // this call the checks on the cinematic and camera below would find nothing started.
    levelRules.TakeRequests();  // as the play loop after the step
    EXPECT_EQ(key->IsStale(), c.taken);
    EXPECT_EQ(hubs[c.hub].keyBits, c.bitsAfter);
    // Hub 0 is checked whichever hub the key belongs to, since the count that goes down is that of
    // the hub being played.
    EXPECT_EQ(hubs[0].remainingKeys, c.remainingAfter);
    // The pickup shot names the hub the touch found, without a second look-up.
    EXPECT_EQ(key->hubIndex, c.taken ? static_cast<int32_t>(c.hub) : -1);
    // The key travels in its request, not as the pawn's target.
    EXPECT_EQ(pawn->GetTarget(), nullptr);
    if (c.taken) {
        EXPECT_EQ(builtinCinematic.entry, &cinematicTable[CINEMATIC_KEYPICKUP]);
        EXPECT_EQ(camera.CinematicFlags(), 0xCu);
        GameHud().TakeEvents();
        EXPECT_EQ(GameHud().PickupFlash(), 192);
    } else {
        EXPECT_EQ(builtinCinematic.entry, nullptr);
    }
}

// Bit 2 is 0x4 and brings the count from 3 to 2. A bit already set leaves the count at 3, yet the
// key still goes. Byte 33 gives 33 % 32 = 1, so 0x2. Bit 31 is the sign bit of the 32-bit field,
// hence the cast.
INSTANTIATE_TEST_SUITE_P(Cases, PickupKey,
                         ::testing::Values(KeyCase{"firstKey", "hubA", true, 2, 0, 0, 0x4, 2, true},
                                           KeyCase{"alreadySetCountsOnce", "hubA", true, 2, 0x4, 0, 0x4, 3, true},
                                           KeyCase{"byteModulo32", "hubA", true, 33, 0, 0, 0x2, 2, true},
                                           KeyCase{"bit31", "hubA", true, 31, 0, 0, static_cast<int32_t>(0x80000000u),
                                                   2, true},
                                           // The rule, not a slip: the bit goes to the key's own hub
                                           // (the key display reads it there), the count to the hub
                                           // being played (the keys left to find here, CheckKeys' lines).
                                           KeyCase{"otherHub", "hubB", true, 0, 0, 1, 0x1, 2, true},
                                           KeyCase{"unknownHub", "hubC", true, 0, 0, 0, 0, 3, false},
                                           KeyCase{"noSpawnRecord", "hubA", false, 0, 0, 0, 0, 3, false}),
                         [](const ::testing::TestParamInfo<KeyCase> &i) { return std::string(i.param.name); });

TEST_F(PickupTest, KeyWithoutACurrentHubStays) {
    // That load empties the world: the objects go first, the map comes back after.
    objectManager.RemoveAllObjects();
    // This map is in neither hub of HUBS, so the hub table ends up with no current hub.
    hubTable.ChangeMap("maps/nowhere.map");
    hubManager.LoadNewMap();
    runState.SetPendingState(0);
    ASSERT_EQ(hubTable.CurrentHub(), nullptr);
    ASSERT_TRUE(Load(PuppetMap()));
    // The set-up's pawn went with the other objects, so the member has to point at a new one
    // before it is used again.
    pawn = Spawn(zavVec3(500, 500, 0));
    zavSpawnRecord record = {};
    zavKeyPickup *key = Make<zavKeyPickup>(&Def({{"pickup.key.mapDef", "hubA"}}), &record);
    key->OnTouch(pawn);
    EXPECT_FALSE(key->IsStale());
    // The named hub exists, but the touch is refused before anything is changed, so its key bit
    // stays clear too.
    EXPECT_EQ(hubTable.HubInfoList()[0].keyBits, 0);
}

// --- Persistence ---

TEST_F(PickupTest, TakenPickupIsGoneOnTheNextVisit) {
    // With the factory as spawner, loading a map creates an object for each of its actors. The
    // definition's number 700 is what links the map's actor type to the shell box.
    world.SetActorSpawner(&actorFactory);
    ParsePickupDefs(gameDefs.ActorDefs(),
                    "shellBox 700 { \"classname\" \"zavAmmoPickup\" \"pickup.ammo.definition\" \"shells\" "
                    "\"pickup.ammo.amount\" \"10\" }\n");

    writtenMap_s m = PuppetMap();
    m.actors.resize(3);
    for (int i = 0; i < 3; i++) {
        m.actors[i] = writtenActor_s{};
        m.actors[i].type = 700;
        // The three boxes stand at x = 100, 300 and 500; the middle one, record 1, is the one
        // taken.
        m.actors[i].origin[0] = 100.0f + 200.0f * static_cast<float>(i);
        m.actors[i].origin[1] = 100.0f;
        m.actors[i].sector = 0;
    }
    auto pickups = [] {
        std::vector<zavAmmoPickup *> out;
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            // Stale objects can still be in the list, so they are left out; the count is that of
            // pickups still in play.
            if (o->InstanceOf(&zavAmmoPickup::Type) && !o->IsStale()) {
                out.push_back(static_cast<zavAmmoPickup *>(o));
            }
        }
        return out;
    };
    // What the play loop's start does for the actors of a map entered again.
    auto restore = [] {
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o->InstanceOf(&zavActor::Type) && static_cast<zavActor *>(o)->IsPersistentMarked()) {
                static_cast<zavActor *>(o)->OnRestore();
            }
        }
    };

    ASSERT_TRUE(Load(m));
    std::vector<zavAmmoPickup *> first = pickups();
    ASSERT_EQ(first.size(), 3u);
    pawn = Spawn(zavVec3(500, 500, 0));
    zavAmmoPickup *taken = nullptr;
    for (zavAmmoPickup *p : first) {
        EXPECT_NE(p->Flags() & AF_NOMOVEMENT, 0u);
        // The box is found by its spawn record, not by its place in the list, because the object
        // list need not follow the order of the map's actors.
        if (p->SpawnRecord() == &world.SpawnRecords()[1]) {
            taken = p;
        }
    }
    ASSERT_NE(taken, nullptr);
    taken->OnTouch(pawn);
    EXPECT_TRUE(taken->IsStale());
    // The mark is kept by the world for the spawn record, not in the pickup object, which does not
    // outlive the level.
    EXPECT_TRUE(world.IsPersistentMarked(&world.SpawnRecords()[1]));

    // Leave and come back.
    ASSERT_TRUE(Load(m));
    // Loading creates all three boxes again, the taken one included. It is OnRestore, called for
    // marked actors, that removes it afterwards.
    ASSERT_EQ(pickups().size(), 3u);
    restore();
    std::vector<zavAmmoPickup *> second = pickups();
    ASSERT_EQ(second.size(), 2u);
    for (zavAmmoPickup *p : second) {
        EXPECT_NE(p->SpawnRecord(), &world.SpawnRecords()[1]);
    }
    // Still the 10 shells of the first touch: removing the box on the return visit does not give
    // its content a second time.
    EXPECT_EQ(Shells().amount, 10);
}

}  // namespace
