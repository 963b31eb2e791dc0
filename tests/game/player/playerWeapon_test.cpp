// The player's weapons: class and definition, the ammunition tables, the
// fire state machine (UpdateFire and the tick's states), raising and
// holstering, the idle / walk / run choice, sway, bob and landing dip,
// projectile starts, sounds through the pawn and the script callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../actors/puppetFixture.h"
#include "framework/cvar.h"
#include "framework/dict.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "game/actors/animState.h"
#include "game/actors/puppet.h"
#include "game/animation/animation.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/gameClasses.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "platform/system.h"
#include "support/actorAnimation.h"
#include "support/fatalCapture.h"
#include "support/playerAccess.h"
#include "support/posedRenderModel.h"
#include "support/puppetAccess.h"
#include "support/worldFakes.h"

namespace {

using FS = zavPlayerWeapon;
constexpr uint32_t LOOP = zavAnimState::ANF_LOOP;

// Filled by RecordLine, a plain function without a context argument, so the captured lines have to
// live at file scope. PlayerWeaponAmmo::SetUp empties the list, and each entry is one captured
// console text.
std::vector<std::string> g_lines;
void RecordLine(uint32_t, const char *text) { g_lines.emplace_back(text); }

// Each override appends its own name to the log, so the order of the strings is the order of the
// calls. The log belongs to RecordingScripts and is only pointed at, so it has to outlive the
// script object.
class RecordingScript : public zavFakeActorScript {
public:
    explicit RecordingScript(std::vector<std::string> *log) : m_log(log) {}
    void OnTick() override { m_log->push_back("OnTick"); }
    void OnBeginFire() override { m_log->push_back("OnBeginFire"); }
    void OnFire() override { m_log->push_back("OnFire"); }
    void OnEndFire() override { m_log->push_back("OnEndFire"); }
    void OnLower() override { m_log->push_back("OnLower"); }
    void OnRaise() override { m_log->push_back("OnRaise"); }
    // The spelling "OnHoldster" is what the holster test searches for, so changing it in one place
    // makes the count there drop to 0.
    void OnHoldster() override { m_log->push_back("OnHoldster"); }

private:
    std::vector<std::string> *m_log;
};

class RecordingScripts : public zavFakeGameScripts {
public:
    // The class name is noted before makeScripts is looked at, so a creation that yields null is
    // recorded as well.
    zavActorScript *CreateWeaponScript(zavPlayerWeapon *, const zavStr &className) override {
        created.push_back(className.c_str());
        return makeScripts ? new RecordingScript(&log) : nullptr;
    }

    // False makes the hook return null, which opens two other paths: a weapon with no script
    // object, and the actor's own creator as the fallback.
    bool makeScripts = true;
    std::vector<std::string> created;
    std::vector<std::string> log;
};

// Shader calls with their sources.
// A looping sound of the pawn's, which the weapon's stops end.
const char *const PAWN_LOOP = "sounds/shaders/pawn_loop.zsnd";

// Replaces the contents of m with the definitions in text. The Clear() comes first, so a second
// call on the same manager does not add to what an earlier one parsed.
void ParseDefs(zavDefManager &m, const std::string &text) {
    m.Clear();
    // One byte more than the text for the terminator: 10 characters take 11 bytes, and the copy
    // below brings the terminator along. The lexer is told the length without it, 10.
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/test.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

// A weapon works through program-wide objects: gamePlayer for command, lock and weapon slots,
// levelPawn for the body, gameScripts for its script. SetUp puts these into a known state, and
// TearDown has to undo it, or the next test would start with this one's leftovers.
class PlayerWeaponTest : public PuppetTest {
protected:
    void SetUp() override {
        PuppetTest::SetUp();
        // Tests play this shader on the pawn just before a weapon stops sounds, then look for the
        // pawn in sounds.stopped.
        zavRecordingShaderSounds::Mount(PAWN_LOOP, true);
        gameScripts.Install(&scripts);
        // With bobbing on, the idle state keeps the idle animation at walking and running speed,
        // so it is off unless a test asks for it.
        g_weaponbobbing.Set("0");
        // Done before a weapon exists, because NewWeapon hands the address of file to the weapon's
        // render model.
        MakeFile({FS::ANIM_IDLE, FS::ANIM_WALK, FS::ANIM_RUN, FS::ANIM_RAISE, FS::ANIM_LOWER});
        pawn = Spawn(zavVec3(512, 300, 0));
        ASSERT_EQ(levelPawn.Puppet(), pawn);
        // The game's player object carries the weapons: an owned one at
        // index 0, the one in hand at index 1.
        PlayerCmd_Reset(gamePlayer.cmd);
        // Both slots are pushed as null so that InHand() can write to index 1. Without the pushes
        // it would index an empty list.
        PlayerFields().m_pWeapons.Reset();
        PlayerFields().m_pWeapons.Push(nullptr);
        PlayerFields().m_pWeapons.Push(nullptr);
        PlayerFields().weaponOwned.Reset();
        PlayerFields().weaponOwned.Push(1);
        PlayerFields().weaponOwned.Push(1);
        PlayerFields().currentWeapon = IN_HAND;
        // -1 stands for no switch pending. It has to differ from 0, since SteppedBack() takes a
        // pending 0 as the step to the previous weapon.
        PlayerFields().pendingWeapon = -1;
        // A weapon whose owner is locked runs OnTick and nothing else, so a lock left on would
        // silence the tick tests.
        gamePlayer.Unlock();
    }
    // The order matters: the player's slots are emptied first, then sounds let go of the pawn,
    // then the objects go, and the animation file they may point at is freed near the end.
    void TearDown() override {
        // The weapons were never counted by the player object.
        PlayerFields().m_pWeapons.Reset();
        PlayerFields().weaponOwned.Reset();
        PlayerFields().currentWeapon = 0;
        PlayerFields().pendingWeapon = -1;
        PlayerFields().weaponSwitchTime = 0;
        gamePlayer.Unlock();
        PlayerCmd_Reset(gamePlayer.cmd);
        // A loop left playing lets go of the pawn before it goes.
        SoundShader_StopAllShaderSounds();
        objectManager.RemoveAllObjects();
        gameScripts.Install(nullptr);
        // The ammunition tables are static to the class, so entries bound by SetupAmmo would
        // otherwise still answer in the next test.
        zavPlayerWeapon::ClearAmmo();
        g_weaponbobbing.Set("0");
        file.Free();
        PuppetTest::TearDown();
    }

    // Animations of 4 frames with the given ids (ascending).
    void MakeFile(const std::vector<int> &ids) {
        // Freeing first lets a test call MakeFile again after SetUp to swap in another set of
        // animations. The animBlock_s object stays the same, so a weapon that already points at it
        // sees the new set.
        file.Free();
        // A failed ASSERT leaves only this function, not the test that called it; the test is
        // still marked as failed.
        ASSERT_TRUE(file.Allocate(static_cast<int32_t>(ids.size())));
        for (size_t i = 0; i < ids.size(); i++) {
            ASSERT_TRUE(file.animations[i].Allocate(1, 4, 0));
            file.animations[i].id = ids[i];
            // The id is kept twice, in the animation and in the file's parallel id list, and the
            // two must agree at the same index.
            file.ids[i] = ids[i];
        }
    }

    // A spawned weapon in hand, with a render model of the fixture's
    // animation file and a recording script object.
    zavPlayerWeapon *NewWeapon(zavDict *def = nullptr, bool inHand = true) {
        auto *w = new zavPlayerWeapon;
        // Before CallSpawn(), because the spawn reads offset, scale, sounds and script class from
        // the definition. The weapon keeps using the dictionary after that, so a test with a local
        // one detaches it with UseDefinition(nullptr) before it ends.
        w->UseDefinition(def);
        w->CallSpawn();
        zavPosedRenderModel::Of(w).SetInitialAnim(&file);
        w->CreateScriptObject(zavStr("Blaster"));
        // Attack button, turn deltas, lock and pending switch are read through the owner; with a
        // null owner UpdateFire and UpdateSway change nothing.
        w->SetOwner(&gamePlayer);
        // With inHand false the slot keeps its present weapon, so a test can hold one weapon and
        // tick another beside it.
        if (inHand) {
            InHand(w);
        }
        return w;
    }

    // Overwrites the slot, so in tests that make a weapon per case only the newest one is in hand.
    static void InHand(zavActor *w) { PlayerFields().m_pWeapons[IN_HAND] = w; }
    // A step to the previous weapon (the owned one at index 0) is pending.
    static bool SteppedBack() { return gamePlayer.PendingWeapon() == 0; }

    static constexpr int IN_HAND = 1;

    // Ticks with the weapon's animation flags set to flags first.
    static void TickWithFlags(zavPlayerWeapon *w, uint32_t flags) {
        // The flags are replaced, not combined: passing 0 also removes LOOP and ANF_STOPPED. This
        // puts the state machine at a chosen point of an animation without playing it up to there.
        zavAnimStateTestAccess::Fields(AnimationOf(w)).flags = flags;
        w->Tick();
    }

    std::vector<std::string> &Log() { return scripts.log; }

    animBlock_s file;
    RecordingScripts scripts;
    // Not owned here. RemoveAllObjects() in TearDown ends it, so the pointer must not be used
    // after that.
    zavPuppet *pawn = nullptr;
};

// ---- class and definition ----

TEST_F(PlayerWeaponTest, RegisteredByNameUnderTheActor) {
    // The lookup and the creation below both go by class name, so the classes are registered
    // first.
    Game_RegisterClasses();
    const zavRTTI *info = zavRTTI::Get("zavPlayerWeapon");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, &zavPlayerWeapon::Type);
    EXPECT_EQ(info->GetSuper(), &zavActor::Type);

    // The object is never spawned and gets no definition, so the values checked below are those
    // the constructor leaves.
    std::unique_ptr<zavObject> o(zavRTTI::CreateObject("zavPlayerWeapon"));
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->InstanceOf(&zavPlayerWeapon::Type));
    auto *w = static_cast<zavPlayerWeapon *>(o.get());
    EXPECT_FLOAT_EQ(w->m_weaponAnimSpeed, 4.0f);
    EXPECT_EQ(w->m_fireState, FS::FS_IDLE);
    EXPECT_EQ(w->Owner(), nullptr);
    EXPECT_EQ(w->m_pAmmo, nullptr);
    EXPECT_EQ(w->m_pAltAmmo, nullptr);
    EXPECT_FALSE(w->m_bAllowUnderwater);
    EXPECT_FLOAT_EQ(w->m_holdTime, 0.0f);
    EXPECT_FLOAT_EQ(w->m_landingDip, 0.0f);
    EXPECT_TRUE(w->m_readySound.IsEmpty());
}

TEST_F(PlayerWeaponTest, AnimationsRunAtFullRateWhateverTheTimeScale) {
    zavPlayerWeapon *w = NewWeapon();
    runState.SetTimeScale(0.25f);
    // The time scale of 0.25 would give a step of 0.25, as the plain actor shows right after; the
    // weapon's animations ignore it.
    EXPECT_FLOAT_EQ(w->AnimState().TimeStep(), 1.0f);
    zavActor plain;
    EXPECT_FLOAT_EQ(plain.AnimState().TimeStep(), 0.25f);
    // The answer follows the owner the state is bound to and the time scale
    // of the moment, however often it was asked before.
    zavAnimState &s = AnimationOf(plain);
    // Neighbouring rows change the owner, the time scale or both, so a remembered answer would
    // fail. Row three asks for the plain actor at 0.5 right after 0.25, where a stale step would
    // still be 0.25. With no owner the step is the time scale.
    const struct {
        zavActor *owner;
        float timeScale;
        float step;
    } cases[] = {
        {w, 0.25f, 1.0f}, {&plain, 0.25f, 0.25f}, {&plain, 0.5f, 0.5f},
        {w, 0.5f, 1.0f},  {nullptr, 0.5f, 0.5f},  {&plain, 0.75f, 0.75f},
    };
    for (const auto &c : cases) {
        // It is the plain actor's state that is rebound to the weapon, which shows that the owner
        // decides the step and not the state object itself.
        s.SetOwner(c.owner);
        runState.SetTimeScale(c.timeScale);
        EXPECT_FLOAT_EQ(s.TimeStep(), c.step) << (c.owner == w ? "weapon"
                                                  : c.owner    ? "plain"
                                                               : "none")
                                              << " at " << c.timeScale;
    }
    s.SetOwner(&plain);
    // The time scale is shared by the whole program, so it goes back to 1 for the tests that
    // follow.
    runState.SetTimeScale(1.0f);
}

TEST_F(PlayerWeaponTest, SpawnReadsTheDefinitionKeys) {
    struct Case {
        const char *offset;  // null: key absent
        const char *scale;
        const char *readySound;
        const char *underwater;
        zavVec3 wantOffset;
        zavVec3 wantScale;
        bool wantUnderwater;
    };
    // A missing component reads as 0, so "4 -5" becomes (4, -5, 0). A definition without a scale
    // gives (0, 0, 0), not 1. The underwater key is read as a number: "12" turns it on, "yes" does
    // not.
    const Case cases[] = {
        {"1 2 3", "0.5 0.5 0.5", "sounds/shaders/ready.zsnd", "1", {1, 2, 3}, {0.5f, 0.5f, 0.5f}, true},
        {"4 -5", "2 2 2", nullptr, "0", {4, -5, 0}, {2, 2, 2}, false},
        {nullptr, nullptr, nullptr, nullptr, {0, 0, 0}, {0, 0, 0}, false},
        {"0 0 7", "1 1 1", "", "yes", {0, 0, 7}, {1, 1, 1}, false},
        {"0 0 0", "1 1 1", nullptr, "12", {0, 0, 0}, {1, 1, 1}, true},
    };
    for (const Case &c : cases) {
        zavDict def;
        if (c.offset)
            def.Add("offset", c.offset);
        if (c.scale)
            def.Add("scale", c.scale);
        if (c.readySound)
            def.Add("readySound", c.readySound);
        if (c.underwater)
            def.Add("allowUnderwater", c.underwater);
        zavPlayerWeapon *w = NewWeapon(&def);
        SCOPED_TRACE(c.offset ? c.offset : "(no offset)");
        EXPECT_FLOAT_EQ(w->m_vOffset.x, c.wantOffset.x);
        EXPECT_FLOAT_EQ(w->m_vOffset.y, c.wantOffset.y);
        EXPECT_FLOAT_EQ(w->m_vOffset.z, c.wantOffset.z);
        // The offset is also the starting origin. UpdateSway later builds the origin from the
        // offset plus dip and bob.
        EXPECT_FLOAT_EQ(w->Origin().x, c.wantOffset.x);
        EXPECT_FLOAT_EQ(w->Origin().y, c.wantOffset.y);
        EXPECT_FLOAT_EQ(w->Origin().z, c.wantOffset.z);
        EXPECT_FLOAT_EQ(w->Scale().x, c.wantScale.x);
        EXPECT_FLOAT_EQ(w->Scale().y, c.wantScale.y);
        EXPECT_FLOAT_EQ(w->Scale().z, c.wantScale.z);
        EXPECT_STREQ(w->m_readySound.c_str(), c.readySound ? c.readySound : "");
        EXPECT_EQ(w->m_bAllowUnderwater, c.wantUnderwater);
        EXPECT_TRUE(w->Flags() & AF_ALWAYSACTIVE);
        // No row has a "model" key, and the animation file set by NewWeapon does not count as a
        // model.
        EXPECT_FALSE(w->HasModel());
        // The dictionary ends with this pass of the loop while the weapon lives on until TearDown,
        // so the weapon must let go of it here.
        w->UseDefinition(nullptr);
    }
}

TEST_F(PlayerWeaponTest, SpawnHandsModelAndAnimToTheModelSetUp) {
    zavDict def;
    def.Add("model", "models/weapons/none.bin");
    def.Add("anim", "anims/weapons/none.bin");
    zavPlayerWeapon *w = NewWeapon(&def);
    // The table test above is the opposite case: without a "model" key HasModel() stays false.
    EXPECT_TRUE(w->HasModel());
    EXPECT_STREQ(w->ModelName().c_str(), "models/weapons/none.bin");
    EXPECT_STREQ(w->ModelAnim().c_str(), "anims/weapons/none.bin");
    w->UseDefinition(nullptr);
}

TEST_F(PlayerWeaponTest, SpawnWithoutDefinitionStillSetsOriginAndAlwaysActive) {
    // With no definition at all the scale is left untouched at 1, unlike a definition that merely
    // lacks the key, which sets it to 0.
    zavPlayerWeapon *w = NewWeapon();
    EXPECT_FLOAT_EQ(w->Origin().x, 0.0f);
    EXPECT_FLOAT_EQ(w->Origin().z, 0.0f);
    EXPECT_FLOAT_EQ(w->Scale().x, 1.0f);  // the object's own default stays
    EXPECT_TRUE(w->Flags() & AF_ALWAYSACTIVE);
}

// ---- ammunition tables ----

class PlayerWeaponAmmo : public PlayerWeaponTest {
protected:
    void SetUp() override {
        PlayerWeaponTest::SetUp();
        // The ammunition records are built before SetupAmmo() runs in the tests, since it looks
        // them up by the names the weapon definitions give.
        ParseDefs(gameDefs.AmmoDefs(), "shells { max 50 } cells { max 20 }");
        gameDefs.BuildAmmoTable();
        // The number after each name is the weapon's index. Index 4 is left out on purpose for the
        // gap test, "broken" names ammunition that does not exist, and "plasma" uses as its
        // alternate the same shells that "shotgun" uses as its main.
        ParseDefs(gameDefs.WeaponDefs(),
                  "fist 0 { }"
                  " shotgun 1 { ammo shells initialAmmoAmount 8 }"
                  " plasma 2 { ammo cells altAmmo shells initialAltAmmoAmount 3 }"
                  " broken 3 { ammo nothing altAmmo nada initialAmmoAmount 5 }"
                  " late 5 { ammo cells initialAmmoAmount 9 }");
        // Capturing starts after the definitions are parsed, so g_lines holds only what a test's
        // own calls print.
        saved = zavSetConsoleCapture(RecordLine);
        g_lines.clear();
    }
    void TearDown() override {
        zavSetConsoleCapture(saved);
        // The managers belong to the shared gameDefs. Clearing both and building the table again
        // leaves no records of these definitions for later tests.
        gameDefs.WeaponDefs().Clear();
        gameDefs.AmmoDefs().Clear();
        gameDefs.BuildAmmoTable();
        PlayerWeaponTest::TearDown();
    }
    zavConsoleCapture saved = nullptr;
};

TEST_F(PlayerWeaponAmmo, TablesBindIndicesToSharedRecords) {
    // Six entries cover the indices 0 to 5, the highest index in the definitions.
    zavPlayerWeapon::SetupAmmo(6);
    ammoInfo_s *shells = gameDefs.FindAmmo("shells");
    ammoInfo_s *cells = gameDefs.FindAmmo("cells");
    ASSERT_NE(shells, nullptr);
    ASSERT_NE(cells, nullptr);

    struct Case {
        int index;
        ammoInfo_s *ammo;
        ammoInfo_s *alt;
    };
    // An index outside 0 to 5 gives null, as does a weapon without ammunition. Index 2 has cells
    // as main and shells as alternate, and those shells are the very record index 1 has. Index 5
    // names cells but stays null, because binding stopped at 4.
    const Case cases[] = {
        {-1, nullptr, nullptr}, {0, nullptr, nullptr}, {1, shells, nullptr},  {2, cells, shells},
        {3, nullptr, nullptr},  {4, nullptr, nullptr}, {5, nullptr, nullptr},  // the gap at 4 ends the loop
        {6, nullptr, nullptr},
    };
    // The count is the size asked for, not the number of weapons bound: it is 6 although nothing
    // was bound from index 4 on.
    EXPECT_EQ(zavPlayerWeapon::NumAmmoEntries(), 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(zavPlayerWeapon::AmmoForIndex(c.index), c.ammo);
        EXPECT_EQ(zavPlayerWeapon::AltAmmoForIndex(c.index), c.alt);
    }
    // The later weapon's amount wins on a shared record; a missing amount is 0.
    EXPECT_EQ(shells->unused, 3);
    // "plasma" gives no initialAmmoAmount, hence 0. The 9 of "late" would show here if the loop
    // went on past the gap at index 4.
    EXPECT_EQ(cells->unused, 0);
    // One line for each of the two unknown names of "broken". Neither "fist", which names no
    // ammunition, nor the gap prints anything.
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find("Undefined ammo: nothing\n"), std::string::npos);
    EXPECT_NE(g_lines[1].find("Undefined alt ammo: nada\n"), std::string::npos);
}

TEST_F(PlayerWeaponAmmo, CountLimitsTheTables) {
    // Each SetupAmmo() replaces the tables of the one before, and a negative count works like 0.
    const int counts[] = {3, 2, 1, 0, -4};
    for (int n : counts) {
        SCOPED_TRACE(n);
        zavPlayerWeapon::SetupAmmo(n);
        EXPECT_EQ(zavPlayerWeapon::NumAmmoEntries(), n > 0 ? n : 0);
        // The index asked for is one past the last entry: for 3 that is index 3, while for 0 and
        // -4 it is index 0 of an empty table.
        EXPECT_EQ(zavPlayerWeapon::AmmoForIndex(n > 0 ? n : 0), nullptr);
    }
    // Two entries reach as far as "shotgun" at index 1. "plasma" at index 2 falls outside, so its
    // alternate shells are not found.
    zavPlayerWeapon::SetupAmmo(2);
    EXPECT_EQ(zavPlayerWeapon::AmmoForIndex(1), gameDefs.FindAmmo("shells"));
    EXPECT_EQ(zavPlayerWeapon::AltAmmoForIndex(2), nullptr);
}

TEST_F(PlayerWeaponAmmo, SpawnForIndexMakesAHiddenOwnedWeaponWithItsAmmo) {
    // Three is the smallest count that includes index 2. The spawn takes its ammunition from these
    // tables, so they are set up first.
    zavPlayerWeapon::SetupAmmo(3);
    zavDict *def = gameDefs.WeaponDefs().GetEntry(2);
    zavPlayerWeapon *w = zavPlayerWeapon::SpawnForIndex(2, def, 77, 0, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Flags() & AF_HIDDEN);
    // The player's switch waits for this before raising the next weapon.
    EXPECT_TRUE(w->AnimState().Stopped());
    EXPECT_EQ(w->ActorType(), 77);
    EXPECT_EQ(w->m_pAmmo, gameDefs.FindAmmo("cells"));
    EXPECT_EQ(w->m_pAltAmmo, gameDefs.FindAmmo("shells"));
}

TEST_F(PlayerWeaponTest, ActiveAmmoPrefersAltAmmoThatHoldsSome) {
    ammoInfo_s main, alt;
    struct Case {
        bool hasMain, hasAlt;
        int altAmount;
        ammoInfo_s *want;
    };
    // The alternate wins as soon as it holds at least 1. When it is empty the answer is the main
    // record, and if there is none the answer is null, not the empty alternate.
    const Case cases[] = {
        {true, true, 1, &alt},  {true, true, 0, &main},    {true, false, 0, &main},
        {false, true, 5, &alt}, {false, true, 0, nullptr}, {false, false, 0, nullptr},
    };
    zavPlayerWeapon *w = NewWeapon();
    for (const Case &c : cases) {
        w->m_pAmmo = c.hasMain ? &main : nullptr;
        w->m_pAltAmmo = c.hasAlt ? &alt : nullptr;
        alt.amount = c.altAmount;
        EXPECT_EQ(w->ActiveAmmo(), c.want);
    }
}

// ---- UpdateFire ----

TEST_F(PlayerWeaponTest, UpdateFireTable) {
    // Each row puts the weapon into a state by hand, calls UpdateFire() once and compares the new
    // state and the script calls.
    struct Case {
        int state;
        bool stopped;
        bool attack;
        int wantState;
        std::vector<std::string> wantLog;
    };
    // Attack starts a shot from idle, or from firing and released once the animation has stopped.
    // Pressing again while a released shot still plays does not restart it. Letting go in mid
    // animation moves firing to released and calls OnEndFire ahead of OnFire. A stopped animation
    // without attack keeps its state. Raising, lowering and holstered ignore the button.
    const Case cases[] = {
        {FS::FS_IDLE, false, false, FS::FS_IDLE, {}},
        {FS::FS_IDLE, false, true, FS::FS_FIRING, {"OnBeginFire"}},
        {FS::FS_IDLE, true, true, FS::FS_FIRING, {"OnBeginFire"}},
        {FS::FS_FIRING, true, true, FS::FS_FIRING, {"OnBeginFire"}},
        {FS::FS_RELEASED, true, true, FS::FS_FIRING, {"OnBeginFire"}},
        {FS::FS_FIRING, true, false, FS::FS_FIRING, {"OnFire"}},
        {FS::FS_RELEASED, true, false, FS::FS_RELEASED, {"OnFire"}},
        {FS::FS_FIRING, false, false, FS::FS_RELEASED, {"OnEndFire", "OnFire"}},
        {FS::FS_FIRING, false, true, FS::FS_FIRING, {"OnFire"}},
        {FS::FS_RELEASED, false, false, FS::FS_RELEASED, {"OnFire"}},
        {FS::FS_RELEASED, false, true, FS::FS_RELEASED, {"OnFire"}},
        {FS::FS_RAISING, true, true, FS::FS_RAISING, {}},
        {FS::FS_LOWERING, false, true, FS::FS_LOWERING, {}},
        {FS::FS_HOLSTERED, true, true, FS::FS_HOLSTERED, {}},
    };
    zavPlayerWeapon *w = NewWeapon();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(i);
        Log().clear();
        w->m_fireState = c.state;
        zavAnimStateTestAccess::Fields(AnimationOf(w)).flags = c.stopped ? zavAnimState::ANF_STOPPED : 0;
        gamePlayer.cmd.buttons = c.attack ? BC_ATTACK : 0;
        w->UpdateFire();
        EXPECT_EQ(w->m_fireState, c.wantState);
        EXPECT_EQ(Log(), c.wantLog);
    }
    // The weapon has no ammunition records here, so none of the rows may have asked for a switch.
    EXPECT_FALSE(SteppedBack());
}

TEST_F(PlayerWeaponTest, EmptyAmmunitionSwitchesToThePreviousWeaponInsteadOfFiring) {
    ammoInfo_s main, alt;
    struct Case {
        bool hasMain, hasAlt;
        int mainAmount, altAmount;
        bool attack;
        bool wantSwitch;
    };
    // Amounts of 0 or less count as empty, so -3 switches too. One round in the alternate is
    // enough to fire with an empty main. An empty alternate alone switches, although ActiveAmmo()
    // is null there just as for a weapon with no records; only the latter fires without limit.
    const Case cases[] = {
        {true, false, 0, 0, true, true},   {true, true, 0, 0, true, true},    {false, true, 0, 0, true, true},
        {true, false, -3, 0, true, true},  {true, true, 0, 1, true, false},   {true, false, 1, 0, true, false},
        {true, false, 0, 0, false, false}, {false, false, 0, 0, true, false},  // no ammunition: no limit
    };
    zavPlayerWeapon *w = NewWeapon();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(i);
        Log().clear();
        // A row that switched leaves the pending weapon at 0, which SteppedBack() would report
        // again for the next row.
        PlayerFields().pendingWeapon = -1;
        w->m_fireState = FS::FS_IDLE;
        w->m_pAmmo = c.hasMain ? &main : nullptr;
        w->m_pAltAmmo = c.hasAlt ? &alt : nullptr;
        main.amount = c.mainAmount;
        alt.amount = c.altAmount;
        gamePlayer.cmd.buttons = c.attack ? BC_ATTACK : 0;
        w->UpdateFire();
        EXPECT_EQ(SteppedBack(), c.wantSwitch);
        const bool fired = !Log().empty();
        // Firing and switching exclude each other: attack leads to exactly one of them, and
        // without attack neither happens.
        EXPECT_EQ(fired, c.attack && !c.wantSwitch);
        EXPECT_EQ(w->m_fireState, fired ? FS::FS_FIRING : FS::FS_IDLE);
    }
}

TEST_F(PlayerWeaponTest, WithoutScriptObjectCallbacksAreSkipped) {
    scripts.makeScripts = false;
    // Built by hand because NewWeapon calls CreateScriptObject(), which falls back to the actor's
    // own creator when the hook returns null. That would leave the weapon with a script object
    // after all.
    auto *w = new zavPlayerWeapon;
    w->CallSpawn();
    w->SetOwner(&gamePlayer);
    InHand(w);
    ASSERT_EQ(w->ScriptObject(), nullptr);
    gamePlayer.cmd.buttons = BC_ATTACK;
    w->UpdateFire();
    EXPECT_EQ(w->m_fireState, FS::FS_FIRING);
    w->Holster();
    // A holstered weapon with a completed cycle is the point where OnHoldster would be called, so
    // this tick has to get past it with no script object.
    TickWithFlags(w, zavAnimState::ANF_CYCLECOMPLETED);
    EXPECT_TRUE(Log().empty());
}

// ---- raise and holster ----

TEST_F(PlayerWeaponTest, RaiseShowsTheWeaponStartsTheRaiseAndPlaysTheReadySound) {
    zavDict def;
    def.Add("readySound", "sounds/shaders/ready.zsnd");
    zavPlayerWeapon *w = NewWeapon(&def);
    // Hidden, and below playing a looping idle at speed 1, so that each effect of Raise() shows as
    // a change: the flag, the animation, its speed and its first frame.
    w->RaiseFlags(AF_HIDDEN);
    AnimationOf(w).Set(FS::ANIM_IDLE, 1.0f, LOOP);
    w->Raise();
    EXPECT_FALSE(w->Flags() & AF_HIDDEN);
    EXPECT_EQ(w->m_fireState, FS::FS_RAISING);
    EXPECT_TRUE(w->AnimState().IsPlaying(FS::ANIM_RAISE));
    EXPECT_EQ(w->AnimState().CurrentFrame(), 0);
    EXPECT_FLOAT_EQ(w->AnimState().FrameTime(), 4.0f);
    // The raise is set outright and not blended in from the idle animation.
    EXPECT_FALSE(w->AnimState().Blending());
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.plays[0].shader, "sounds/shaders/ready.zsnd");
    // The ready sound plays without a source, while PlaySound() on the weapon names the pawn as
    // source.
    EXPECT_EQ(sounds.plays[0].source, nullptr);
    EXPECT_FLOAT_EQ(sounds.plays[0].volume, 1.0f);
    w->UseDefinition(nullptr);
}

TEST_F(PlayerWeaponTest, ModelWithoutRaiseOrLowerSkipsTheAnimationOnly) {
    // Idle is the only animation left, so both Raise() and Holster() ask for one the model does
    // not have. The state must change all the same.
    MakeFile({FS::ANIM_IDLE});
    zavPlayerWeapon *w = NewWeapon();
    AnimationOf(w).Set(FS::ANIM_IDLE, 1.0f, LOOP);
    w->Raise();
    EXPECT_EQ(w->m_fireState, FS::FS_RAISING);
    EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_IDLE);
    EXPECT_TRUE(sounds.played.empty());  // no ready sound named
    w->Holster();
    EXPECT_EQ(w->m_fireState, FS::FS_HOLSTERED);
    EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_IDLE);
}

TEST_F(PlayerWeaponTest, HolsterLowersAtThreeQuarterSpeedAndCallsOnHoldsterOnce) {
    zavPlayerWeapon *w = NewWeapon();
    w->Holster();
    EXPECT_EQ(w->m_fireState, FS::FS_HOLSTERED);
    EXPECT_TRUE(w->AnimState().IsPlaying(FS::ANIM_LOWER));
    // Three quarters of the weapon's animation speed: 4.0 * 0.75 = 3.0.
    EXPECT_FLOAT_EQ(w->AnimState().FrameTime(), 3.0f);
    Log().clear();
    // With no cycle completed the lowering is still under way. The log is searched and not
    // compared whole, because a visible tick also writes OnTick.
    TickWithFlags(w, 0);
    EXPECT_TRUE(std::find(Log().begin(), Log().end(), "OnHoldster") == Log().end());
    TickWithFlags(w, zavAnimState::ANF_CYCLECOMPLETED | zavAnimState::ANF_STOPPED);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "OnHoldster"), 1);
    // The tick takes the flag away once it has called the script, which keeps the callback from
    // coming again for the same cycle.
    EXPECT_FALSE(w->AnimState().CycleCompleted());
    EXPECT_EQ(w->m_fireState, FS::FS_HOLSTERED);
}

// ---- tick ----

TEST_F(PlayerWeaponTest, HiddenWeaponDoesNothing) {
    zavPlayerWeapon *w = NewWeapon();
    w->RaiseFlags(AF_HIDDEN);
    const int ticks = w->GameTicks();
    w->Tick();
    // Not even OnTick is called, and the unchanged tick count shows that the actor's tick was not
    // reached.
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(w->GameTicks(), ticks);
}

TEST_F(PlayerWeaponTest, LockedOwnerOnlyRunsOnTick) {
    zavPlayerWeapon *w = NewWeapon();
    gamePlayer.Lock();
    // A pending switch would make an idle weapon lower, and an idle tick would clear
    // PF_FIREDPROJECTILE. Both are set here so that their staying put proves the tick ended early.
    PlayerFields().pendingWeapon = 2;
    PawnFields(pawn).m_playerFlags |= PF_FIREDPROJECTILE;
    const int ticks = w->GameTicks();
    w->Tick();
    // One OnTick, where an unlocked weapon in hand gets two: the second comes from the actor's
    // tick, which is skipped here.
    EXPECT_EQ(Log(), std::vector<std::string>{"OnTick"});
    EXPECT_EQ(w->m_fireState, FS::FS_IDLE);
    EXPECT_EQ(w->GameTicks(), ticks);
    EXPECT_TRUE(PawnFields(pawn).m_playerFlags & PF_FIREDPROJECTILE);
}

TEST_F(PlayerWeaponTest, WeaponNotInHandHidesAndStopsThePawnsLoopingSounds) {
    zavPlayerWeapon *w = NewWeapon();
    // Left out of the slot, so the first weapon stays the one in hand and this one must hide
    // itself on its first tick.
    zavPlayerWeapon *other = NewWeapon(nullptr, false);
    (void)w;
    pawn->PlaySound(zavStr(PAWN_LOOP));
    other->Tick();
    EXPECT_TRUE(other->Flags() & AF_HIDDEN);
    ASSERT_EQ(sounds.stopped.size(), 1u);
    EXPECT_EQ(sounds.stopped[0], pawn);
}

TEST_F(PlayerWeaponTest, VisibleTickRunsOnTickAndTheActorTick) {
    zavPlayerWeapon *w = NewWeapon();
    const int ticks = w->GameTicks();
    w->Tick();
    // Once from the weapon's own step, once from the actor's tick.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "OnTick"), 2);
    EXPECT_EQ(w->GameTicks(), ticks + 1);
}

TEST_F(PlayerWeaponTest, FiredProjectileFlagClearedUnlessFiring) {
    const int states[] = {FS::FS_IDLE,   FS::FS_RAISING,   FS::FS_LOWERING,
                          FS::FS_FIRING, FS::FS_HOLSTERED, FS::FS_RELEASED};
    zavPlayerWeapon *w = NewWeapon();
    for (int s : states) {
        SCOPED_TRACE(s);
        // A pass may end with the weapon hidden, and a hidden weapon's tick returns before it
        // touches the pawn's flag. The next state would then fail for the wrong reason.
        w->ClearFlags(AF_HIDDEN);
        w->m_fireState = s;
        PawnFields(pawn).m_playerFlags |= PF_FIREDPROJECTILE;
        TickWithFlags(w, LOOP);
        // Released does not count as firing here: the flag survives the tick in FS_FIRING alone.
        EXPECT_EQ((PawnFields(pawn).m_playerFlags & PF_FIREDPROJECTILE) != 0, s == FS::FS_FIRING);
    }
}

TEST_F(PlayerWeaponTest, IdlePicksIdleWalkOrRunFromTheForwardSpeed) {
    struct Case {
        float speed;
        bool bobbing;
        int waterLevel;
        int want;
    };
    // The sign of the speed is ignored. Below 0.1 the weapon idles, from 0.1 to 3.83 it walks, and
    // from 3.84 it runs. Bobbing on or water level 2 gives idle even at speed 10, while levels 1
    // and 3 still run, the latter because this file has no underwater idle.
    const Case cases[] = {
        {0.0f, false, 0, FS::ANIM_IDLE},  {0.05f, false, 0, FS::ANIM_IDLE}, {0.1f, false, 0, FS::ANIM_WALK},
        {-0.5f, false, 0, FS::ANIM_WALK}, {3.83f, false, 0, FS::ANIM_WALK}, {3.84f, false, 0, FS::ANIM_RUN},
        {-10.0f, false, 0, FS::ANIM_RUN}, {1.0f, true, 0, FS::ANIM_IDLE},   {10.0f, true, 0, FS::ANIM_IDLE},
        {10.0f, false, 2, FS::ANIM_IDLE}, {10.0f, false, 1, FS::ANIM_RUN},  {10.0f, false, 3, FS::ANIM_RUN},
    };
    zavPlayerWeapon *w = NewWeapon();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        g_weaponbobbing.Set(c.bobbing ? "1" : "0");
        PawnFields(pawn).m_moveSpeed.y = c.speed;
        PawnFields(pawn).m_waterLevel = c.waterLevel;
        w->m_fireState = FS::FS_IDLE;
        // Starts from an animation that is not among the wanted ones, so each row has to show a
        // real change.
        AnimationOf(w).Set(FS::ANIM_RAISE, 4.0f, 0);
        TickWithFlags(w, zavAnimState::ANF_STOPPED);
        EXPECT_EQ(w->AnimState().PlayingID(), c.want);
        EXPECT_TRUE(w->AnimState().Looping());
        EXPECT_FLOAT_EQ(w->AnimState().FrameTime(), 4.0f);
        EXPECT_FLOAT_EQ(w->AnimState().BlendTime(), 16.0f);  // blend time 8, kept in half ticks
    }
}

TEST_F(PlayerWeaponTest, IdleWaitsForARunningBlend) {
    zavPlayerWeapon *w = NewWeapon();
    PawnFields(pawn).m_moveSpeed.y = 5.0f;
    AnimationOf(w).Set(FS::ANIM_RAISE, 4.0f, 0);
    // At speed 5 the idle state would pick the run animation. While the blend to walk is under way
    // it must leave the choice alone, or each tick could restart the blend.
    AnimationOf(w).Blend(FS::ANIM_WALK, 4.0f, 8.0f, LOOP);
    w->Tick();
    EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_WALK);
}

TEST_F(PlayerWeaponTest, UnderwaterIdleNeedsTheAnimationAndNoAntiGravity) {
    MakeFile({FS::ANIM_IDLE, FS::ANIM_WALK, FS::ANIM_RUN, FS::ANIM_RAISE, FS::ANIM_LOWER, FS::ANIM_UNDERWATER_IDLE});
    zavPlayerWeapon *w = NewWeapon();
    PawnFields(pawn).m_waterLevel = 3;
    PawnFields(pawn).m_moveSpeed.y = 10.0f;
    // IdleAnim() chooses only between idle and underwater idle and takes no notice of speed. The
    // tick below shows that at water level 3 the underwater idle also goes before running,
    // although the speed is 10.
    EXPECT_EQ(w->IdleAnim(), FS::ANIM_UNDERWATER_IDLE);
    TickWithFlags(w, zavAnimState::ANF_STOPPED);
    EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_UNDERWATER_IDLE);

    zavArea *area = pawn->CurrentArea();
    ASSERT_NE(area, nullptr);
    // Anti-gravity rules out the underwater idle even at water level 3. The flag sits on the area
    // and not on the pawn, so it is taken off again before the next checks.
    area->flags |= AAF_ANTIGRAVITY;
    EXPECT_EQ(w->IdleAnim(), FS::ANIM_IDLE);
    area->flags &= ~AAF_ANTIGRAVITY;

    PawnFields(pawn).m_waterLevel = 2;
    EXPECT_EQ(w->IdleAnim(), FS::ANIM_IDLE);
    // The file is rebuilt under the living weapon, without the underwater animation. Level 3 alone
    // is then not enough, and the answer falls back to idle.
    MakeFile({FS::ANIM_IDLE, FS::ANIM_RAISE});
    PawnFields(pawn).m_waterLevel = 3;
    EXPECT_EQ(w->IdleAnim(), FS::ANIM_IDLE);
}

TEST_F(PlayerWeaponTest, PendingSwitchLowersFromIdleThenHides) {
    zavPlayerWeapon *w = NewWeapon();
    AnimationOf(w).Set(FS::ANIM_IDLE, 4.0f, LOOP);
    // A pending index other than -1 is enough to start the lowering; slot 3 does not even exist in
    // the player's list here.
    PlayerFields().pendingWeapon = 3;
    TickWithFlags(w, LOOP);
    EXPECT_EQ(w->m_fireState, FS::FS_LOWERING);
    EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_LOWER);
    // From idle the weapon lowers at three quarters of its speed, 4.0 * 0.75. The animation does
    // not loop, so it can reach the end that hides the weapon.
    EXPECT_FLOAT_EQ(w->AnimState().FrameTime(), 3.0f);
    EXPECT_FALSE(w->AnimState().Looping());

    // Runs the real lowering animation to its end.
    Log().clear();
    pawn->PlaySound(zavStr(PAWN_LOOP));
    // The limit of 200 ticks keeps the test from running forever if the weapon never hides; the
    // check after the loop then fails instead.
    for (int i = 0; i < 200 && !(w->Flags() & AF_HIDDEN); i++) {
        w->Tick();
    }
    EXPECT_TRUE(w->Flags() & AF_HIDDEN);
    // Several ticks pass while lowering, yet the script hears of it once.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "OnLower"), 1);
    ASSERT_FALSE(sounds.stopped.empty());
    EXPECT_EQ(sounds.stopped.back(), pawn);
}

TEST_F(PlayerWeaponTest, RaisingSwitchedAwayLowersAtFullSpeed) {
    zavPlayerWeapon *w = NewWeapon();
    w->Raise();
    // This is the weapon's own index, and the lowering starts all the same.
    PlayerFields().pendingWeapon = 1;
    w->Tick();
    EXPECT_EQ(w->m_fireState, FS::FS_LOWERING);
    EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_LOWER);
    // A raise that is broken off lowers at the full 4.0, not at the 3.0 used from idle.
    EXPECT_FLOAT_EQ(w->AnimState().FrameTime(), 4.0f);
}

TEST_F(PlayerWeaponTest, RaisingWaitsFourTicksAfterTheCycleThenGoesIdle) {
    zavPlayerWeapon *w = NewWeapon();
    w->Raise();
    TickWithFlags(w, 0);
    // The hold time does not start to count until the raise has completed its cycle.
    EXPECT_FLOAT_EQ(w->m_holdTime, 0.0f);
    // Each tick after the cycle adds 0.5. The first three give 0.5, 1.0 and 1.5 and stay in
    // raising; the fourth would reach 2.0, which ends the wait, calls OnRaise and sets the time
    // back to 0.
    const float want[] = {0.5f, 1.0f, 1.5f};
    for (float h : want) {
        // The flags are written again before each tick, so the wait does not depend on what the
        // previous tick made of them.
        TickWithFlags(w, zavAnimState::ANF_CYCLECOMPLETED | zavAnimState::ANF_STOPPED);
        EXPECT_FLOAT_EQ(w->m_holdTime, h);
        EXPECT_EQ(w->m_fireState, FS::FS_RAISING);
    }
    Log().clear();
    TickWithFlags(w, zavAnimState::ANF_CYCLECOMPLETED | zavAnimState::ANF_STOPPED);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "OnRaise"), 1);
    EXPECT_FLOAT_EQ(w->m_holdTime, 0.0f);
    EXPECT_EQ(w->m_fireState, FS::FS_IDLE);
    EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_IDLE);
    EXPECT_TRUE(w->AnimState().Looping());
}

TEST_F(PlayerWeaponTest, FiringReturnsToIdle) {
    zavPlayerWeapon *w = NewWeapon();
    // Running, and the script already went back to the idle animation.
    w->m_fireState = FS::FS_FIRING;
    // A remainder from an earlier wait, to show that going back to idle clears it.
    w->m_holdTime = 0.5f;
    // A firing weapon that plays its idle animation is taken as finished, with no wait.
    AnimationOf(w).Set(FS::ANIM_IDLE, 4.0f, LOOP);
    w->Tick();
    EXPECT_EQ(w->m_fireState, FS::FS_IDLE);
    EXPECT_FLOAT_EQ(w->m_holdTime, 0.0f);

    // Running another animation: stays.
    w->m_fireState = FS::FS_RELEASED;
    AnimationOf(w).Set(FS::ANIM_RUN, 4.0f, 0);
    TickWithFlags(w, 0);
    EXPECT_EQ(w->m_fireState, FS::FS_RELEASED);

    // Stopped: two waits, then idle.
    TickWithFlags(w, zavAnimState::ANF_STOPPED);
    // The first stopped tick brings the hold time to 0.5. The second reaches 1.0, which ends the
    // wait and resets the time to 0: half as long as after a raise.
    EXPECT_FLOAT_EQ(w->m_holdTime, 0.5f);
    EXPECT_EQ(w->m_fireState, FS::FS_RELEASED);
    TickWithFlags(w, zavAnimState::ANF_STOPPED);
    EXPECT_FLOAT_EQ(w->m_holdTime, 0.0f);
    EXPECT_EQ(w->m_fireState, FS::FS_IDLE);
    EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_IDLE);
    EXPECT_TRUE(w->AnimState().Looping());
}

TEST_F(PlayerWeaponTest, FiringWeaponThatCannotGoUnderwaterLowersInWater) {
    zavPuppet *swimmer = Spawn(zavVec3(1300, 512, 0));
    swimmer->SetHeight(10.0f);  // below the surface at 64
    ASSERT_TRUE(swimmer->InWater());
    // The weapon finds its body through levelPawn, so the swimmer has to take the place of the
    // fixture's pawn on dry ground.
    levelPawn.Set(swimmer);
    struct Case {
        bool allow;
        int state;
        int want;
    };
    // Both firing states give way to lowering in water, unless the weapon allows being used there.
    const Case cases[] = {
        {false, FS::FS_FIRING, FS::FS_LOWERING},
        {false, FS::FS_RELEASED, FS::FS_LOWERING},
        {true, FS::FS_FIRING, FS::FS_FIRING},
    };
    for (const Case &c : cases) {
        zavPlayerWeapon *w = NewWeapon();
        w->m_bAllowUnderwater = c.allow;
        w->m_fireState = c.state;
        // It must not be the idle animation, since a firing weapon that plays idle returns to
        // FS_IDLE and would never show the effect of the water.
        AnimationOf(w).Set(FS::ANIM_RUN, 4.0f, 0);
        TickWithFlags(w, 0);
        EXPECT_EQ(w->m_fireState, c.want);
        if (c.want == FS::FS_LOWERING) {
            EXPECT_EQ(w->AnimState().PlayingID(), FS::ANIM_LOWER);
            EXPECT_FLOAT_EQ(w->AnimState().FrameTime(), 3.0f);
        }
    }
}

TEST_F(PlayerWeaponTest, FireCycleCallsTheScriptInOrder) {
    zavPlayerWeapon *w = NewWeapon();
    // Fire: the script would play a firing animation; the engine's states follow.
    gamePlayer.cmd.buttons = BC_ATTACK;
    // Four calls, traced: attack from idle gives OnBeginFire; attack held with the animation
    // running gives OnFire; the button let go gives OnEndFire and OnFire and moves to released;
    // the last call gives OnFire again.
    w->UpdateFire();
    AnimationOf(w).Set(FS::ANIM_RUN, 4.0f, 0);
    w->UpdateFire();
    gamePlayer.cmd.buttons = 0;
    w->UpdateFire();
    w->UpdateFire();
    std::vector<std::string> calls;
    for (const std::string &s : Log()) {
        if (s != "OnTick")
            calls.push_back(s);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"OnBeginFire", "OnFire", "OnEndFire", "OnFire", "OnFire"}));
    EXPECT_EQ(w->m_fireState, FS::FS_RELEASED);
}

// ---- sway, bob and landing dip ----

TEST_F(PlayerWeaponTest, SwayEasesTowardTheTurnAndStaysInsideItsLimits) {
    struct Case {
        float yawDelta, pitchDelta, pawnRoll, strafeRoll;
    };
    // The deltas lie far beyond the limits: a yaw delta of 10 would add 10 * 0.075 = 0.75 in the
    // first step, against a limit of 0.06.
    const Case cases[] = {
        {10.0f, -10.0f, 3.0f, 1.0f},
        {-10.0f, 10.0f, -3.0f, -1.0f},
        {0.5f, 0.5f, 0.2f, 0.3f},
        {3.0f, -3.0f, 0.0f, 5.0f},
    };
    for (const Case &c : cases) {
        zavPlayerWeapon *w = NewWeapon();
        gamePlayer.cmd.yawDelta = c.yawDelta;
        gamePlayer.cmd.pitchDelta = c.pitchDelta;
        pawn->SetRoll(c.pawnRoll);
        PawnFields(pawn).m_strafeRoll = c.strafeRoll;
        // After 100 steps only 0.925^100, about 0.0004, of the starting value is left, so without
        // limits the angles would have settled at the full turn. The limits are checked after each
        // step and not just at the end.
        for (int i = 0; i < 100; i++) {
            w->UpdateSway();
            ASSERT_LE(std::fabs(static_cast<float>(w->Yaw())), 0.06f);
            ASSERT_LE(std::fabs(static_cast<float>(w->Pitch())), 0.06f);
            ASSERT_LE(std::fabs(static_cast<float>(w->Roll())), 0.03f);
        }
    }
    pawn->SetRoll(0.0f);
    PawnFields(pawn).m_strafeRoll = 0.0f;
}

TEST_F(PlayerWeaponTest, SwayOneStep) {
    zavPlayerWeapon *w = NewWeapon();
    w->SetYaw(0.04f);
    w->SetPitch(-0.02f);
    w->SetRoll(0.01f);
    gamePlayer.cmd.yawDelta = 0.1f;
    gamePlayer.cmd.pitchDelta = 0.2f;
    pawn->SetRoll(0.1f);
    PawnFields(pawn).m_strafeRoll = 0.05f;
    w->UpdateSway();
    // Each step keeps 0.925 of the old angle and takes 0.075 of the new. Yaw: 0.037 + 0.0075 =
    // 0.0445. Pitch: -0.0185 + 0.015 = -0.0035. All results stay inside the limits, so no clamping
    // hides the formula.
    EXPECT_NEAR(w->Yaw(), 0.04f * 0.925f + 0.1f * 0.075f, 1e-6f);
    EXPECT_NEAR(w->Pitch(), -0.02f * 0.925f + 0.2f * 0.075f, 1e-6f);
    // Roll works against the pawn's: half of its roll, 0.1 / 2, plus the strafe roll 0.05, is
    // subtracted. That gives 0.00925 - 0.0075 = 0.00175.
    EXPECT_NEAR(w->Roll(), 0.01f * 0.925f - (0.05f + 0.05f) * 0.075f, 1e-6f);
    pawn->SetRoll(0.0f);
    PawnFields(pawn).m_strafeRoll = 0.0f;
}

TEST_F(PlayerWeaponTest, BobFollowsTheSessionClockOnTheGround) {
    zavDict def;
    def.Add("offset", "10 20 30");
    zavPlayerWeapon *w = NewWeapon(&def);
    g_weaponbobbing.Set("1");
    ASSERT_TRUE(pawn->OnGround());
    const int32_t savedTime = session.m_time;
    // The bob is a sine of the session time, so the clock is fixed to make the expected values
    // computable.
    session.m_time = 1234;
    struct Case {
        float speed;
        float a;  // expected amplitude; 0: bob unchanged
    };
    const float cap = 22.5f * 3.14159265f / 180.0f;
    // The amplitude is 0.06 times the speed without its sign: 2 gives 0.12 and -3 gives 0.18.
    // Speed 100 would give 6.0 and is cut to 22.5 degrees in radians, about 0.393. At 0.01 the
    // pawn counts as standing and the bob is left as it was.
    const Case cases[] = {{2.0f, 0.12f}, {-3.0f, 0.18f}, {100.0f, cap}, {0.01f, 0.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        // Values other than 0, so that the row that leaves the bob unchanged can be told from one
        // that clears it.
        w->m_bobOffset[0] = 0.25f;
        w->m_bobOffset[1] = -0.5f;
        PawnFields(pawn).m_moveSpeed.y = c.speed;
        w->UpdateSway();
        // The sideways part has twice the height of the vertical one and half its rate. At speed 2
        // it is about 0.708 * 16 * 0.12 = 1.36, and the vertical part about -0.96.
        const float h = c.a > 0 ? std::sin(1234.0f * 0.007f) * 16.0f * c.a : 0.25f;
        const float v = c.a > 0 ? std::sin(1234.0f * 0.014f) * 8.0f * c.a : -0.5f;
        EXPECT_NEAR(w->m_bobOffset[0], h, 1e-4f);
        EXPECT_NEAR(w->m_bobOffset[1], v, 1e-4f);
        EXPECT_NEAR(w->Origin().x, 10.0f + h, 1e-4f);
        // The same sideways value goes into x and y, while z takes the landing dip and the
        // vertical part.
        EXPECT_NEAR(w->Origin().y, 20.0f + h, 1e-4f);
        EXPECT_NEAR(w->Origin().z, 30.0f + w->m_landingDip + v, 1e-4f);
    }
    // The session clock is shared with the other tests, so it gets its old value back.
    session.m_time = savedTime;
    w->UseDefinition(nullptr);
}

TEST_F(PlayerWeaponTest, BobDecaysInTheAirAndHoldsWithBobbingOff) {
    zavPlayerWeapon *w = NewWeapon();
    pawn->SetOrigin(zavVec3(pawn->Origin().x, pawn->Origin().y, 100.0f));  // well above the floor
    ASSERT_FALSE(pawn->OnGround());
    g_weaponbobbing.Set("1");
    w->m_bobOffset[0] = 2.0f;
    w->m_bobOffset[1] = -4.0f;
    w->UpdateSway();
    // One step in the air keeps 0.995 of the bob: 2.0 becomes 1.99 and -4.0 becomes -3.98.
    EXPECT_FLOAT_EQ(w->m_bobOffset[0], 2.0f * 0.995f);
    EXPECT_FLOAT_EQ(w->m_bobOffset[1], -4.0f * 0.995f);
    g_weaponbobbing.Set("0");
    // Still in the air, but with bobbing off the values are neither decayed nor cleared.
    w->UpdateSway();
    EXPECT_FLOAT_EQ(w->m_bobOffset[0], 2.0f * 0.995f);
    EXPECT_FLOAT_EQ(w->m_bobOffset[1], -4.0f * 0.995f);
}

TEST_F(PlayerWeaponTest, LandingDipFollowsTheViewOffsetAndRisingVelocity) {
    struct Case {
        float landing, vz, want;
    };
    // The dip is a quarter of the view offset minus half of the upward speed. -8 gives -2, a rise
    // of 4 gives -2, and -4 with a rise of 2 gives -1 - 1 = -2. Falling at -5 adds nothing.
    const Case cases[] = {
        {-8.0f, 0.0f, -2.0f}, {-8.0f, -5.0f, -2.0f}, {0.0f, 4.0f, -2.0f}, {-4.0f, 2.0f, -2.0f}, {0.0f, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        zavPlayerWeapon *w = NewWeapon();
        PawnFields(pawn).m_landingViewOffset = c.landing;
        pawn->SetVelocity(zavVec3(pawn->Velocity().x, pawn->Velocity().y, c.vz));
        w->UpdateSway();
        EXPECT_FLOAT_EQ(w->m_landingDip, c.want);
        // With no definition offset and bobbing off, the dip is all that is left in the height.
        EXPECT_FLOAT_EQ(w->Origin().z, c.want);
    }
    PawnFields(pawn).m_landingViewOffset = 0.0f;
    pawn->SetVelocity(zavVec3(pawn->Velocity().x, pawn->Velocity().y, 0.0f));
}

// ---- projectiles, positions, sounds, script object ----

TEST_F(PlayerWeaponTest, ProjectileStartsAtTheEyeTurnedWithThePawn) {
    zavPlayerWeapon *w = NewWeapon();
    PawnFields(pawn).m_viewHeight = 40.0f;
    PawnFields(pawn).m_landingViewOffset = -2.0f;
    pawn->TurnTo(zavQuat(0, 0, 0, 1));
    zavVec3 start;
    zavSector *sector = nullptr;
    ASSERT_TRUE(w->ProjectileStart(10.0f, 20.0f, 5.0f, false, start, sector));
    EXPECT_NEAR(start.x, pawn->Origin().x + 10.0f, 1e-3f);
    EXPECT_NEAR(start.y, pawn->Origin().y + 20.0f, 1e-3f);
    // The start is measured from the eye: view height 40, lowered by the landing offset of 2, plus
    // the 5 asked for, 43 above the pawn's origin.
    EXPECT_NEAR(start.z, pawn->Origin().z + 40.0f - 2.0f + 5.0f, 1e-3f);
    EXPECT_EQ(sector, pawn->Sector());
    // A successful start marks the pawn. The weapon's tick takes the mark away again unless it is
    // firing.
    EXPECT_TRUE(PawnFields(pawn).m_playerFlags & PF_FIREDPROJECTILE);

    // Turned: the same offset follows the pawn's rotation.
    pawn->TurnTo(zavQuat(0, 0, std::sin(0.5f), std::cos(0.5f)));
    ASSERT_TRUE(w->ProjectileStart(10.0f, 0.0f, 0.0f, false, start, sector));
    // The expected offset is taken from the pawn's own rotation, so the check does not depend on
    // which way a positive angle turns.
    const zavVec3 turned = zavVec3(10.0f, 0.0f, 0.0f) * pawn->Rotation();
    EXPECT_NEAR(start.x, pawn->Origin().x + turned.x, 1e-3f);
    EXPECT_NEAR(start.y, pawn->Origin().y + turned.y, 1e-3f);
    PawnFields(pawn).m_landingViewOffset = 0.0f;
}

TEST_F(PlayerWeaponTest, ProjectileNeverStartsBeyondAWall) {
    zavPuppet *p = Spawn(zavVec3(900, 500, 0));
    levelPawn.Set(p);
    p->TurnTo(zavQuat(0, 0, 0, 1));
    zavPlayerWeapon *w = NewWeapon();
    zavVec3 start;
    zavSector *sector = nullptr;
    // Asks for a point 400 ahead of x = 900, on the far side of the wall at 1024. The call still
    // succeeds, but with a start pulled back to the near side.
    ASSERT_TRUE(w->ProjectileStart(400.0f, 0.0f, 0.0f, false, start, sector));
    EXPECT_LE(start.x, 1024.0f);  // the wall, not the asked-for 1300
    EXPECT_GT(start.x, 900.0f);
    EXPECT_NEAR(start.y, 500.0f, 1e-3f);
    EXPECT_NE(sector, nullptr);
}

TEST_F(PlayerWeaponTest, ProjectileFovAdjustment) {
    // The scene renderer registers r_fov; a game-only program makes its own.
    zavCvar *fov = Cvar_Find("r_fov");
    if (fov == nullptr) {
        fov = zavCvar::Create("r_fov", "74.0", CVF_FLOAT, "Field of view");
    }
    ASSERT_NE(fov, nullptr);
    zavPlayerWeapon *w = NewWeapon();
    // With the eye at the origin, the height difference below comes from the offset and the field
    // of view alone.
    PawnFields(pawn).m_viewHeight = 0.0f;
    pawn->TurnTo(zavQuat(0, 0, 0, 1));
    struct Case {
        float fov;
    };
    // At 47.5 the factor k is 1 and nothing changes. At 74 it is about 0.579, so the sideways 30
    // shrinks to about 17.4 and the height of 1 grows to about 1.84.
    const Case cases[] = {{74.0f}, {47.5f}, {90.0f}};
    for (const Case &c : cases) {
        // The variable is program-wide, so its text is saved and put back in each pass.
        const std::string saved = fov->GetString();
        fov->Set(std::to_string(c.fov).c_str());
        const float k = std::pow(47.5f / c.fov, c.fov / 60.0f);
        zavVec3 start;
        zavSector *sector = nullptr;
        ASSERT_TRUE(w->ProjectileStart(0.0f, 30.0f, 1.0f, true, start, sector));
        EXPECT_NEAR(start.y - pawn->Origin().y, 30.0f * k, 1e-3f);
        EXPECT_NEAR(start.z - pawn->Origin().z, 1.0f + 2.0f * (1.0f - k), 1e-3f);
        fov->Set(saved.c_str());
    }
    // Whatever r_fov says, the unadjusted start ignores it.
    zavVec3 start;
    zavSector *sector = nullptr;
    ASSERT_TRUE(w->ProjectileStart(0.0f, 30.0f, 1.0f, false, start, sector));
    EXPECT_NEAR(start.y - pawn->Origin().y, 30.0f, 1e-3f);
}

TEST_F(PlayerWeaponTest, NoPawnNoProjectile) {
    zavPlayerWeapon *w = NewWeapon();
    levelPawn.Set(nullptr);
    zavVec3 start(1, 2, 3);
    zavSector *sector = nullptr;
    EXPECT_FALSE(w->ProjectileStart(1, 1, 1, true, start, sector));
    // There is nothing to check afterwards: without a pawn the call only has to return.
    w->FireProjectile(zavStr("fx/none.zfx"), 1, 2, 3, true);
    // With no pawn to transform it, the plain offset is the answer.
    EXPECT_EQ(w->TransformToOwnerPosition().x, w->m_vOffset.x);
    pawn->PlaySound(zavStr(PAWN_LOOP));
    // Forgets the sound just started, so the two checks below see only what the weapon itself
    // causes.
    sounds.Clear();
    w->PlaySound(zavStr("sounds/shaders/x.zsnd"));
    w->StopSounds();
    w->StopLoopingSounds();
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(sounds.stopped.empty());  // the old pawn's loop plays on
    pawn->StopSounds();
    // The state machine still runs without a pawn.
    gamePlayer.cmd.buttons = BC_ATTACK;
    w->UpdateFire();
    w->Tick();
    w->UpdateSway();
    EXPECT_EQ(w->m_fireState, FS::FS_FIRING);
}

TEST_F(PlayerWeaponTest, TransformToOwnerPositionUsesThePawn) {
    zavDict def;
    def.Add("offset", "5 6 7");
    zavPlayerWeapon *w = NewWeapon(&def);
    // A turned pawn is needed here: with no turn, adding a point before or after the pawn's
    // transform would give the same result.
    pawn->SetYaw(0.7f);
    const zavVec3 a = w->TransformToOwnerPosition();
    const zavVec3 wantA = pawn->GetTransformedVector(zavVec3(5, 6, 7));
    EXPECT_FLOAT_EQ(a.x, wantA.x);
    EXPECT_FLOAT_EQ(a.y, wantA.y);
    EXPECT_FLOAT_EQ(a.z, wantA.z);
    const zavVec3 b = w->TransformToOwnerPosition(zavVec3(1, -1, 2));
    // The point is added to the offset first, (5, 6, 7) + (1, -1, 2) = (6, 5, 9), and the sum is
    // transformed by the pawn.
    const zavVec3 wantB = pawn->GetTransformedVector(zavVec3(6, 5, 9));
    EXPECT_FLOAT_EQ(b.x, wantB.x);
    EXPECT_FLOAT_EQ(b.y, wantB.y);
    EXPECT_FLOAT_EQ(b.z, wantB.z);
    w->UseDefinition(nullptr);
}

TEST_F(PlayerWeaponTest, SoundsComeFromThePawn) {
    zavPlayerWeapon *w = NewWeapon();
    w->PlaySound(zavStr("sounds/shaders/shot.zsnd"));
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.plays[0].source, pawn);
    EXPECT_EQ(sounds.plays[0].shader, "sounds/shaders/shot.zsnd");
    pawn->PlaySound(zavStr(PAWN_LOOP));
    w->StopSounds();
    EXPECT_EQ(sounds.stopped, std::vector<zavGameObject *>{pawn});
    // StopSounds() ended the first loop, so another is needed for StopLoopingSounds() to have
    // something to stop. The list of stops keeps growing, hence two entries at the end.
    pawn->PlaySound(zavStr(PAWN_LOOP));
    w->StopLoopingSounds();
    EXPECT_EQ(sounds.stopped, (std::vector<zavGameObject *>{pawn, pawn}));
}

TEST_F(PlayerWeaponTest, ScriptObjectComesFromTheWeaponHookOrTheActor) {
    zavDict def;
    def.Add("scriptClass", "Shotgun");
    scripts.created.clear();
    // NewWeapon is not used, because its own CreateScriptObject("Blaster") would add a second name
    // to the list. Here the one creation comes from the spawn and its "scriptClass" key.
    auto *w = new zavPlayerWeapon;
    w->UseDefinition(&def);
    w->CallSpawn();
    EXPECT_EQ(scripts.created, std::vector<std::string>{"Shotgun"});
    EXPECT_NE(dynamic_cast<RecordingScript *>(w->ScriptObject()), nullptr);

    // From here the weapon's hook yields null, so the same call has to end up at the actor's
    // creator and give an object of another class.
    scripts.makeScripts = false;
    w->CreateScriptObject(zavStr("Other"));
    ASSERT_NE(w->ScriptObject(), nullptr);  // the actor's own creator
    EXPECT_EQ(dynamic_cast<RecordingScript *>(w->ScriptObject()), nullptr);
    w->UseDefinition(nullptr);
}

TEST_F(PlayerWeaponTest, AWeaponWithoutAnOwnerActsAsForNoPlayer) {
    zavPlayerWeapon *w = NewWeapon(nullptr, false);
    w->SetOwner(nullptr);
    // levelPawn still has its puppet; the weapon has no pawn because it has no owner.
    EXPECT_EQ(w->Pawn(), nullptr);
    // The player object's command, lock and switch are not this weapon's.
    ammoInfo_s empty;
    // Empty ammunition, attack, a turn and the lock would each have an effect through an owner: a
    // switch, a shot, a yaw, a tick cut short. None of them may reach this weapon.
    empty.amount = 0;
    w->m_pAmmo = &empty;
    gamePlayer.cmd.buttons = BC_ATTACK;
    gamePlayer.cmd.yawDelta = 1.0f;
    gamePlayer.Lock();
    w->UpdateFire();
    EXPECT_EQ(w->m_fireState, FS::FS_IDLE);
    EXPECT_FALSE(SteppedBack());
    w->UpdateSway();
    EXPECT_FLOAT_EQ(w->Yaw(), 0.0f);
    // In nobody's hand: a visible tick hides it.
    w->ClearFlags(AF_HIDDEN);
    w->Tick();
    EXPECT_TRUE(w->Flags() & AF_HIDDEN);
}

TEST_F(PlayerWeaponTest, OnlyThePlayersCurrentWeaponIsInHand) {
    zavPlayerWeapon *w = NewWeapon();
    // Index 0 holds null, 2 lies past the end of the two slots and -1 before their start. In all
    // three cases the weapon in slot 1 is not the current one and hides.
    const struct {
        int current;
        bool inHand;
    } cases[] = {{IN_HAND, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        PlayerFields().currentWeapon = c.current;
        // The pass before may have hidden the weapon, and a hidden weapon's tick does nothing, so
        // the flag has to be cleared for each row to mean something.
        w->ClearFlags(AF_HIDDEN);
        w->Tick();
        EXPECT_EQ((w->Flags() & AF_HIDDEN) == 0, c.inHand);
    }
}

}  // namespace
