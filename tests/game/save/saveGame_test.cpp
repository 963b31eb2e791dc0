// Save games: slots and file names, the file's blocks (checked byte for byte
// against an independent writer), save -> load round trips, the load
// request and its apply step inside the map load, the check codes, and
// truncated and crafted files that must be refused whole without touching
// the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/dict.h"
#include "framework/lumpFile.h"
#include "framework/session.h"
#include "framework/zpf.h"
#include "game/actors/actorFactory.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/gameRun.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/demoWeaponSlots.h"
#include "game/flow/hubManager.h"
#include "game/flow/playLoop.h"
#include "game/gameLocal.h"
#include "game/player/player.h"
#include "game/player/playerFixture.h"
#include "game/save/saveGame.h"
#include "game/saveWriter.h"
#include "game/world/world.h"
#include "platform/achievements.h"
#include "platform/system.h"
#include "support/fakeSystem.h"
#include "support/hubTableAccess.h"
#include "support/linkTrap.h"
#include "support/playerAccess.h"
#include "support/scratchBasePath.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons need. A
// file that can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// return and can be read back at once. Old contents are dropped.
void WriteFile(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Fixed local time; warnings kept.
class TestSystem : public zavRecordingSystem {
public:
    // The text keeps its trailing newline, and Expected() repeats it character for character as
    // the save's description. Change one and the other must follow. The remaining members of the
    // time stay zeroed.
    void GetLocalTime(zavLocalTime &time) override {
        time = {};
        std::snprintf(time.text, sizeof(time.text), "%s", "Tue Mar  4 05:06:07 2025\n");
    }
};

// The running game the save games read and write: the game object with 3
// weapons (the gun on bullets with grenades as its alternate, the rifle on
// shells, the fist on nothing) and 2 hubs, the player object and its pawn in
// the puppet map, and checkpoint actors 17 and 33 in that map.
constexpr uint16_t MAP_ID = 7;

// Builds a hub as it is before play: no key taken, so the remaining keys equal the key count, and
// the secrets cleared. The hub owns the array of persist records, but the masks in them have no
// bytes yet. Tests that need a made mask call CreateBytes themselves.
void AddHub(zavHubInfo &hub, const char *title, int keyCount, int secrets, uint32_t persist) {
    hub.title = title;
    hub.keyCount = keyCount;
    hub.remainingKeys = keyCount;
    hub.secrets.Resize(static_cast<unsigned>(secrets));
    for (int j = 0; j < secrets; j++) {
        hub.secrets[static_cast<unsigned>(j)] = 0;
    }
    hub.persistData.reset(new zavWorldPersistentMasks[persist]);
    hub.numPersistData = persist;
}

// Frees the bytes held by the masks, not the record arrays, which stay with their hubs. It has to
// run while the hubs still exist, so TearDown calls it before the hub table is built again.
void FreeHubMasks(zavArray<zavHubInfo> &hubs) {
    for (zavHubInfo &hub : hubs) {
        for (uint32_t k = 0; k < hub.numPersistData; k++) {
            hub.persistData[k].sectorMask.Free();
            hub.persistData[k].actorMask.Free();
        }
    }
}

// The three counters by name: bullets, grenades, shells.
std::vector<int32_t> Counters() {
    // The order bullets, grenades, shells is relied on by Expected() and by each comparison with a
    // literal list. FindAmmo's result is used unchecked, so these three names must be in the ammo
    // table; SetUp defines them and then builds it.
    std::vector<int32_t> out;
    for (const char *name : {"bullets", "grenades", "shells"}) {
        out.push_back(gameDefs.FindAmmo(name)->amount);
    }
    return out;
}

// Writes the amounts directly, past the maximum of 500 the definitions give, so a test can put in
// whatever count it wants.
void SetCounters(int32_t bullets, int32_t grenades, int32_t shells) {
    gameDefs.FindAmmo("bullets")->amount = bullets;
    gameDefs.FindAmmo("grenades")->amount = grenades;
    gameDefs.FindAmmo("shells")->amount = shells;
}

// Turns the stored flags into plain bools, so that a test can compare the whole set with one
// literal list, one entry for each weapon slot.
std::vector<bool> Owned() {
    std::vector<bool> out;
    for (unsigned i = 0; i < PlayerFields().weaponOwned.Length(); i++) {
        out.push_back(PlayerFields().weaponOwned[i] != 0);
    }
    return out;
}

// Touches as many slots as the list has entries. The list must not be longer than the number of
// weapons set up, three in this fixture.
void SetOwned(const std::vector<bool> &owned) {
    for (size_t i = 0; i < owned.size(); i++) {
        PlayerFields().weaponOwned[static_cast<unsigned>(i)] = owned[i] ? 1 : 0;
    }
}

// Asks the player object for the same state structure that SetPlayerState takes, so a test can
// keep a copy, change the player and compare afterwards.
zavSavePlayerState PlayerState() {
    zavSavePlayerState out;
    gamePlayer.GetSavedState(out);
    return out;
}

// Sets the fields one by one, so a field added to the saved state has to be added here and in
// Expected() too. A default-constructed state wipes the player: health becomes 0, which the round
// trip uses to see when a load takes effect.
void SetPlayerState(const zavSavePlayerState &s) {
    PlayerFields().health = s.health;
    PlayerFields().extraHealth = s.extraHealth;
    PlayerFields().armor = s.armor;
    PlayerFields().secretCount = s.secretCount;
    PlayerFields().coins = s.coins;
    PlayerFields().lives = s.lives;
    PlayerFields().bBackpack = s.backpack;
    PlayerFields().currentCheckpoint = s.currentCheckpoint;
    PlayerFields().currentCheckpointMap = s.currentCheckpointMap;
    PlayerFields().currentWeapon = s.currentWeapon;
}

// The saveWriter form of what the running game must save as.
saveWriter::Save Expected() {
    // Takes its values from the live game, so call it while the game is still in the state that
    // was saved. Health or counters changed between SaveGame and this call would show up as a
    // false difference.
    const zavSavePlayerState player = PlayerState();
    saveWriter::Save s;
    s.description = "Tue Mar  4 05:06:07 2025\n";
    s.mapId = hubTable.CurrentMapId();
    s.ticks = static_cast<uint32_t>(levelState.Ticks());
    // Walks the dictionary bucket by bucket, since the file groups the variables that way. Each
    // bucket with entries becomes one group and empty ones leave no trace, so both the order of
    // buckets and the order inside them matter to the byte comparison.
    for (unsigned i = 0; i < runState.GameVariables().BucketCount(); i++) {
        const zavArray<zavKeyValue> &bucket = runState.GameVariables().Bucket(i);
        if (bucket.Length() == 0) {
            continue;
        }
        s.gameVariables.emplace_back();
        for (unsigned k = 0; k < bucket.Length(); k++) {
            s.gameVariables.back().emplace_back(bucket[k].key.c_str(), bucket[k].value.c_str());
        }
    }
    s.health = player.health;
    s.extraHealth = player.extraHealth;
    s.armor = player.armor;
    s.coins = player.coins;
    s.lives = player.lives;
    s.backpack = player.backpack ? 1 : 0;
    s.checkpoint = player.currentCheckpoint;
    s.checkpointMap = player.currentCheckpointMap;
    s.weapon = player.currentWeapon;
    s.secretCount = player.secretCount;
    s.cheats = runState.CheatsUsed() ? 1 : 0;
    // Each weapon has a pair, main ammo then alternate, and a weapon without a pool has 0 there.
    // With SetUp's counters of 50, 7 and 20 the list becomes 50, 7, 20, 0, 0, 0. The table has
    // three rows, so it serves only the fixture's own three weapons.
    const std::vector<int32_t> c = Counters();
    const std::vector<bool> owned = Owned();
    const int32_t ammo[3][2] = {{c[0], c[1]}, {c[2], 0}, {0, 0}};
    for (size_t i = 0; i < owned.size(); i++) {
        s.weaponsOwned.push_back(owned[i] ? 1 : 0);
        s.ammo.push_back(ammo[i][0]);
        s.ammo.push_back(ammo[i][1]);
    }
    // Reads the hubs from the table itself through the test access. Each persist record yields one
    // sector mask and one actor mask, kept in two parallel lists.
    for (zavHubInfo &hub : zavHubTableTestAccess::Hubs(hubTable)) {
        saveWriter::Hub h;
        h.keys = static_cast<uint32_t>(hub.keyBits);
        h.remainingKeys = static_cast<uint32_t>(hub.remainingKeys);
        for (unsigned j = 0; j < hub.secrets.Length(); j++) {
            h.secrets.push_back(hub.secrets[j]);
        }
        for (uint32_t k = 0; k < hub.numPersistData; k++) {
            const zavBitMask &sm = hub.persistData[k].sectorMask;
            const zavBitMask &am = hub.persistData[k].actorMask;
            // The size is passed along because masks are raw bytes and may hold zeros, at which a
            // plain C string would end.
            h.sectorMasks.emplace_back(reinterpret_cast<const char *>(sm.Mask()), sm.Size());
            h.actorMasks.emplace_back(reinterpret_cast<const char *>(am.Mask()), am.Size());
        }
        s.hubs.push_back(h);
    }
    return s;
}

// A save that fits the running game: 3 weapons, hubs of 2 and 3 secrets, 2 and 1
// persistent records, map 7.
saveWriter::Save Fitting() {
    // The values differ from those SetUp gives the running game, so a field that a load forgets is
    // noticed: health 40 against 75, checkpoint 33 against 17, weapon 2 against 1. Tests change
    // single members of the result to make a save wrong in one way.
    saveWriter::Save s;
    s.mapId = 7;
    // Two groups, as from two buckets. The key g_removed is not among the running game's
    // variables, so a load has to pass over it and still reach veskPieceFlags behind it in the
    // same group.
    s.gameVariables = {{{"g_difficulty", "3"}}, {{"g_removed", "x"}, {"veskPieceFlags", "9"}}};
    s.health = 40;
    s.extraHealth = 1;
    s.armor = 25;
    s.coins = 99;
    s.lives = 2;
    s.backpack = 0;
    s.checkpoint = 33;
    s.checkpointMap = 1;
    s.weapon = 2;
    s.secretCount = 1;
    s.weaponsOwned = {1, 0, 1};
    // Main and alternate ammo in pairs: 11 and 22 for the gun, 33 and 44 for the rifle, 55 and 66
    // for the fist. The rifle has no alternate and the fist no ammo at all, so 44, 55 and 66 must
    // not land in any counter.
    s.ammo = {11, 22, 33, 44, 55, 66};
    saveWriter::Hub h0;
    h0.keys = 0x5;
    h0.remainingKeys = 2;
    // The second secret is wider than 16 bits on purpose: 0x10002 must come back as 2.
    h0.secrets = {1, 0x10002};
    // The explicit lengths are needed because the literals contain zero bytes. Bits count from the
    // lowest of each byte: 0x0F sets sectors 0 to 3, and the 0x02 in the second byte of the last
    // actor mask is bit 8 + 1 = 9. The empty strings stand for masks that were never made.
    h0.sectorMasks = {std::string("\x0F\x00", 2), ""};
    h0.actorMasks = {"\x81", std::string("\x00\x02\x00", 3)};
    saveWriter::Hub h1;
    h1.secrets = {0, 0, 7};
    h1.sectorMasks = {""};
    h1.actorMasks = {""};
    s.hubs = {h0, h1};
    return s;
}

// Fixture with a complete running game, whose saved fields each get a recognisable value. Tests
// either save that state and compare the file, or feed in bytes from saveWriter and look at what
// reaches the game. A load has three steps that tests can take one at a time: the request,
// ApplySaveGame before the map load, and FinishMapLoad after it.
class SaveGames : public PlayerTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty());
        // The recording system goes in first, so that warnings from the rest of the set-up go to
        // it and not to the real one. The previous system is kept for TearDown.
        m_previousSys = sys;
        sys = &m_sys;
        // Map 7 of hub two is the one being played (its world load fails:
        // there is no such file).
        hubs.Resize(2);
        // The hubs differ in every count: 4 keys, 2 secrets and 2 persist records against 0, 3 and
        // 1. A save that mixes up the hubs therefore doesn't fit.
        AddHub(hubs[0], "Hub One", 4, 2, 2);
        AddHub(hubs[1], "Hub Two", 0, 3, 1);
        // Name and id are pushed as a pair and share an index. The id goes into the save, and a
        // load uses it to find the map name to ask for.
        hubs[1].maps.Push(zavStr("maps/map07.map"));
        hubs[1].mapIds.Push(MAP_ID);
        hubTable.ChangeMap("maps/map07.map");
        hubManager.LoadNewMap();
        // Clears the request left by the map change above, so that Changes() later reports only
        // what the test itself caused.
        runState.SetPendingState(0);
        ASSERT_EQ(hubTable.CurrentMapId(), MAP_ID);
        // The failed load ended its level; the cases play in one of their own.
        gameLevel.Begin();

        PlayerTest::SetUp();
        // The player's test map loaded as map 7 and made that map's masks; a
        // save's empty mask leaves a mask as it is, so every test starts
        // without them.
        hubs[1].persistData[0].actorMask.Free();
        hubs[1].persistData[0].sectorMask.Free();
        // The definitions come first, then the ammo table, then the weapons that name the ammo,
        // and SetupWeapons last. Counters() and SetCounters() work only from here on.
        PlayerParseDefs(gameDefs.AmmoDefs(), "bullets { max 500 } grenades { max 500 } shells { max 500 }");
        gameDefs.BuildAmmoTable();
        PlayerParseDefs(gameDefs.WeaponDefs(),
                        "gun 0 { ammo \"bullets\" altAmmo \"grenades\" }\n"
                        "rifle 1 { ammo \"shells\" }\n"
                        "fist 2 { }\n");
        gamePlayer.SetupWeapons(3);
        levelPawn.Set(Spawn(zavVec3(100.0f, 100.0f, 0.0f)));
        for (int i = 0; i < 2; i++) {
            m_checkpointRecords[i] = {};
            // This short carries the checkpoint's number, 17 or 33, by which a load finds the
            // actor. The records are members of the fixture, so the pointer handed to SpawnActor
            // stays valid for the whole test.
            m_checkpointRecords[i].shorts[2] = static_cast<int16_t>(CHECKPOINTS[i]);
            const zavVec3 &at = CHECKPOINT_PLACES[i];
            actorFactory.SpawnActor("zavActor", nullptr, 4000, at.x, at.y, at.z, 0.0f, 0, &m_checkpointRecords[i]);
        }

        // Starts from an empty dictionary so that the file holds exactly these three variables,
        // whatever set-up before this put there.
        runState.GameVariables().Empty();
        runState.GameVariables().Add("g_difficulty", "2");
        runState.GameVariables().Add("g_startmap", "maps/map01.map");
        runState.GameVariables().Add("veskPieceFlags", "5");
        SetCounters(50, 7, 20);
        SetOwned({true, true, false});
        // Every number is different, so two swapped fields can't cancel out. Armor is negative to
        // show that the sign survives the file, and the coins need more than 16 bits.
        zavSavePlayerState player;
        player.health = 75;
        player.extraHealth = 5;
        player.armor = -3;
        player.secretCount = 2;
        player.coins = 123456;
        player.lives = 4;
        player.backpack = true;
        player.currentCheckpoint = 17;
        player.currentCheckpointMap = 2;
        player.currentWeapon = 1;
        SetPlayerState(player);
        runState.SetCheatsUsed(false);
        // A marker: an accepted load request sets the flags to 0, while a refused one must leave
        // 0x41 standing.
        runState.SetCheatFlags(0x41);
        // The play loop's ticks: the first ticks of a frame only count.
        session.m_ticksThisFrame = 4321;
        for (int i = 0; i < 4321; i++) {
            playLoop.Tick();
        }
        // Puts the frame counter back after the ticks are counted, so that the test starts between
        // frames. The 4321 ticks remain in the level state and end up in the save.
        session.m_ticksThisFrame = 0;
        session.m_bResetTiming = false;
        ASSERT_EQ(levelState.Ticks(), 4321);

        // Every test finds the folder in place. The warnings are cleared last, as the failed map
        // load and the rest of the set-up may have left some, and many tests expect an empty list.
        saves.CreateSaveDirectory();
        m_sys.warnings.clear();
    }
    // Drops a load that a test left unfinished, since the request would otherwise wait for the
    // next map load. The masks are freed before the hub table is built again, and the recording
    // system is taken out last, so that warnings from the steps before still go to it.
    void TearDown() override {
        saves.CancelLoad();
        runState.SetPendingState(0);
        runState.SetCheatsUsed(false);
        runState.GameVariables().Empty();
        PlayerTest::TearDown();
        FreeHubMasks(hubs);
        gameDefs.MapDefs().Clear();
        hubTable.Build();
        sys = m_previousSys;
    }

    // Spells the name out here and doesn't ask SaveGame_FileName, so a wrong name in the game
    // can't hide itself. Slot 3 gives /saves/save_03.sav under the scratch folder. The slot is not
    // range-checked.
    std::string SlotPath(int slot) const {
        char name[32];
        std::snprintf(name, sizeof(name), "/saves/save_%02d.sav", slot);
        return m_dir + name;
    }
    void PutSlot(int slot, const std::string &bytes) const { WriteFile(SlotPath(slot), bytes); }

    // Makes only the request, straight from memory without a slot file. True means that the save
    // was accepted and a map change asked for; the game's state is still the old one.
    bool LoadBytes(const std::string &bytes) {
        return saves.LoadBuffer(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()),
                                "test.sav");
    }
    // Takes the bytes by value because CheckBuffer wants a writable buffer; the caller's copy
    // stays as it was. The tests see 1 for a save that fits, 0 for another version, -2 for one
    // that doesn't fit, and -1 where there is nothing to read.
    int Check(std::string bytes) {
        return saves.CheckBuffer(reinterpret_cast<uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    }

    // A full load: request, then the map load's two steps (the game takes
    // the map change the request asked for).
    bool LoadAndApply(const std::string &bytes) {
        // A refused save returns here, with neither later step run, so the caller sees the game as
        // the refusal left it.
        if (!LoadBytes(bytes)) {
            return false;
        }
        // The result is dropped; the call matters because it takes the pending map change. Tests
        // that load several times in a row thus start each round without one.
        Changes();
        saves.ApplySaveGame();
        saves.FinishMapLoad(true);
        return true;
    }

    // The maps the game object was asked for since the last call (out of a
    // level the request is pending at once).
    std::vector<std::string> Changes() {
        // Reading consumes: a second call gives an empty list until something asks for a map
        // again. Only one change can be pending, so the list never has more than one name.
        std::vector<std::string> out;
        if (runState.PendingState() == GS_LOADMAP) {
            out.emplace_back(hubTable.PendingMapName().c_str());
            runState.SetPendingState(0);
        }
        return out;
    }
    // The pawn stands where checkpoint actor tid stands.
    bool AtCheckpoint(int tid) const {
        // Compares x and y exactly and leaves the height out. A number that isn't one of the two
        // checkpoints gives false, not an error.
        for (int i = 0; i < 2; i++) {
            if (CHECKPOINTS[i] == tid) {
                const zavVec3 &o = levelPawn.Puppet()->Origin();
                return o.x == CHECKPOINT_PLACES[i].x && o.y == CHECKPOINT_PLACES[i].y;
            }
        }
        return false;
    }
    // The place where SetUp spawned the pawn. Tests use it to show that nobody has been moved yet.
    bool AtStart() const {
        const zavVec3 &o = levelPawn.Puppet()->Origin();
        return o.x == 100.0f && o.y == 100.0f;
    }

    static constexpr int CHECKPOINTS[2] = {17, 33};
    // Two places away from each other and from the start at (100, 100), so that the pawn's
    // position alone tells which checkpoint a load picked.
    inline static const zavVec3 CHECKPOINT_PLACES[2] = {zavVec3(300.0f, 200.0f, 0.0f), zavVec3(600.0f, 400.0f, 0.0f)};

    // Declared ahead of m_dir, which refers to the string inside it and is no copy. Keep them in
    // this order, as members are set up in the order of declaration.
    zavScratchBasePath m_base;
    const std::string &m_dir = m_base.dir;
    TestSystem m_sys;
    zavSystem *m_previousSys = nullptr;
    zavGameLocal &game = gameLocal;
    // Refers to the hub table's own array, so what a test writes here is what the save games read,
    // and a load's results can be seen here.
    zavArray<zavHubInfo> &hubs = zavHubTableTestAccess::Hubs(hubTable);
    zavSaveGames saves;
    zavSpawnRecord m_checkpointRecords[2];
};

// --- Slots and file names ---

TEST(SaveGameNames, SlotsMapToTwoDigitFileNames) {
    // Both ends of the range and the first slot past each: 0 and 15 have names, -1 and 16 have
    // none.
    const struct {
        int slot;
        const char *name;
    } cases[] = {
        {0, "saves/save_00.sav"}, {7, "saves/save_07.sav"}, {15, "saves/save_15.sav"}, {16, nullptr}, {-1, nullptr},
        {1000, nullptr},
    };
    for (const auto &c : cases) {
        const char *name = SaveGame_FileName(c.slot);
        // The null case is split off so that a missing name is reported with its slot and never
        // reaches the string comparison.
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.slot;
        } else {
            ASSERT_NE(name, nullptr) << c.slot;
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST_F(SaveGames, CreateSaveDirectoryMakesSavesFolder) {
    EXPECT_TRUE(fs::is_directory(m_dir + "/saves"));
    EXPECT_TRUE(m_sys.warnings.empty());
}

TEST_F(SaveGames, CreateSaveDirectoryWarnsWhenItCannot) {
    // SetUp has made the folder, so it must go before a plain file can take its name. With that
    // file there, the directory can't be created.
    fs::remove_all(m_dir + "/saves");
    WriteFile(m_dir + "/saves", "a file in the way");
    saves.CreateSaveDirectory();
    EXPECT_TRUE(m_sys.Warned("Couldn't create")) << (m_sys.warnings.empty() ? "" : m_sys.warnings[0]);
    EXPECT_TRUE(m_sys.Warned("No save games will be stored."));
    // Later saves fail without harm.
    EXPECT_EQ(saves.SaveGameExists(0), -1);
    EXPECT_FALSE(saves.SaveGame(0));
}

// A link at a slot's name is never written through: the save it leads to
// keeps its bytes, and the save is refused with a warning.
TEST_F(SaveGames, ALinkAtTheSlotsNameIsRefused) {
    // The trap must be set before the save and looked at after it: slot 3's name is taken by the
    // link, and the file behind it shows whether anything was written through.
    zavLinkTrap trap(m_dir);
    trap.LinkFile("saves/save_03.sav");
    EXPECT_FALSE(saves.SaveGame(3));
    EXPECT_TRUE(trap.Untouched());
    EXPECT_TRUE(m_sys.Warned("refusing saves/save_03.sav: it is a link: files are not written through links"))
        << (m_sys.warnings.empty() ? "" : m_sys.warnings[0]);
}

TEST_F(SaveGames, InvalidSlotsFailQuietly) {
    // Just outside the range at both ends, further out, and the smallest int. That one is written
    // as a subtraction because 2147483648 itself doesn't fit an int.
    for (int slot : {-1, 16, 99, -2147483647 - 1}) {
        zavStr title;
        zavStr description;
        EXPECT_EQ(saves.SaveGameExists(slot), -1) << slot;
        EXPECT_EQ(saves.CheckSaveGame(slot), -1) << slot;
        EXPECT_FALSE(saves.SaveGame(slot)) << slot;
        EXPECT_FALSE(saves.GetSaveGameInfo(slot, title, description)) << slot;
        EXPECT_FALSE(saves.LoadGame(slot)) << slot;
    }
    // A refused slot leaves no file, no warning and no map request behind.
    EXPECT_TRUE(fs::is_empty(m_dir + "/saves"));
    EXPECT_TRUE(m_sys.warnings.empty());
    EXPECT_TRUE(Changes().empty());
}

TEST_F(SaveGames, ExistsListsOnlyThatSlotsFile) {
    // Three answers are told apart: 0 when the folder lacks the file, 1 when it has it, and -1
    // once the folder itself is gone.
    EXPECT_EQ(saves.SaveGameExists(3), 0);
    WriteFile(m_dir + "/saves/SAVE_03.sav", "x");  // names compare case-sensitively
    WriteFile(m_dir + "/saves/save_3.sav", "x");
    EXPECT_EQ(saves.SaveGameExists(3), 0);
    ASSERT_TRUE(saves.SaveGame(3));
    EXPECT_EQ(saves.SaveGameExists(3), 1);
    EXPECT_EQ(saves.SaveGameExists(4), 0);
    fs::remove_all(m_dir + "/saves");
    EXPECT_EQ(saves.SaveGameExists(3), -1);
}

// Loading says why nothing happened; the listing of the slots stays quiet.
TEST_F(SaveGames, MissingOrEmptyFiles) {
    // The strings start with a known text so that the end of the test can show that a failed
    // summary leaves its outputs alone.
    zavStr title("kept");
    zavStr description("kept");
    EXPECT_EQ(saves.CheckSaveGame(5), -1);
    EXPECT_FALSE(saves.GetSaveGameInfo(5, title, description));
    EXPECT_TRUE(m_sys.warnings.empty());
    EXPECT_FALSE(saves.LoadGame(5));
    EXPECT_TRUE(m_sys.Warned("zavSaveGames::LoadGame: saves/save_05.sav can't be loaded: there is no such file"))
        << (m_sys.warnings.empty() ? "" : m_sys.warnings.back());
    // Needed because the quiet calls below expect an empty list, and the warning about the missing
    // file is still in it.
    m_sys.warnings.clear();
    PutSlot(5, "");
    EXPECT_EQ(saves.CheckSaveGame(5), -1);
    EXPECT_FALSE(saves.GetSaveGameInfo(5, title, description));
    EXPECT_TRUE(m_sys.warnings.empty());
    EXPECT_FALSE(saves.LoadGame(5));
    EXPECT_TRUE(m_sys.Warned("zavSaveGames::LoadGame: saves/save_05.sav can't be loaded: the file is empty"))
        << (m_sys.warnings.empty() ? "" : m_sys.warnings.back());
    EXPECT_STREQ(title.c_str(), "kept");
    EXPECT_TRUE(Changes().empty());
    EXPECT_FALSE(saves.LoadRequested());
}

// --- The file ---

TEST_F(SaveGames, FileMatchesTheFormatByteForByte) {
    // Changes something in most of the hub parts of the file, so that the comparison doesn't rest
    // on zeros alone. Sector bit 9 is bit 1 of the second of three bytes; actor bit 63 is the very
    // last bit of eight bytes. The two masks left alone are saved as empty.
    hubs[0].keyBits = 0x6;
    hubs[0].remainingKeys = 1;
    hubs[0].secrets[1] = 0xFFFF;
    hubs[0].persistData[0].sectorMask.CreateBytes(3);
    hubs[0].persistData[0].sectorMask.Set(9);
    hubs[0].persistData[1].actorMask.CreateBytes(8);
    hubs[0].persistData[1].actorMask.Set(63);
    runState.SetCheatsUsed(true);
    ASSERT_TRUE(saves.SaveGame(2));
    const std::string file = ReadFile(SlotPath(2));
    const std::string expected = saveWriter::Write(Expected());
    // The size is compared first because it gives a readable failure. The contents go through a
    // plain ==, which keeps binary data out of the test's output.
    EXPECT_EQ(file.size(), expected.size());
    EXPECT_TRUE(file == expected);
    EXPECT_EQ(file.size() % 8, 0u);
}

TEST_F(SaveGames, WithoutPlayerNothingIsWritten) {
    // Taking away only the pawn is enough to refuse the save; the player object and its fields are
    // still there.
    levelPawn.Set(nullptr);
    EXPECT_FALSE(saves.SaveGame(1));
    EXPECT_FALSE(fs::exists(SlotPath(1)));
}

TEST_F(SaveGames, SavingTwiceReplacesTheFileWhole) {
    // Makes the first file clearly longer than the second. If the second save merely wrote over
    // the start of the first, the old tail would remain and the comparison below would fail.
    for (int i = 0; i < 20; i++) {
        runState.GameVariables().Add(zavStr::Format("g_extra%i", i), "a long value that makes the file bigger");
    }
    ASSERT_TRUE(saves.SaveGame(4));
    const auto big = fs::file_size(SlotPath(4));
    runState.GameVariables().Empty();
    PlayerFields().health = 1;
    ASSERT_TRUE(saves.SaveGame(4));
    const std::string file = ReadFile(SlotPath(4));
    EXPECT_LT(file.size(), big);
    EXPECT_TRUE(file == saveWriter::Write(Expected()));
    // Nothing left beside it.
    int entries = 0;
    // A helper file that a save might use while writing would be counted here as well.
    for (const auto &e : fs::directory_iterator(m_dir + "/saves")) {
        (void)e;
        entries++;
    }
    EXPECT_EQ(entries, 1);
}

// What scripts may put into the game variables (their cap, in both of its
// measures) saves and loads back whole: the shape of most entries and the
// shape of one huge value.
TEST_F(SaveGames, GameVariablesAtTheScriptsCapSaveAndLoadBack) {
    const struct {
        const char *name;
        int entries;
    } cases[] = {
        {"the most entries", zavRunState::MAX_SCRIPT_GAME_VARIABLES},
        {"one huge value", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zavDict &vars = runState.GameVariables();
        vars.Empty();
        vars.Add("g_startmap", "maps/map01.map");
        // Charges for the entry just added: "g_startmap" has 10 characters and "maps/map01.map"
        // has 14. That entry counts towards the number of entries too, hence the - 1 below.
        int64_t bytes = zavRunState::GameVariableBytes(10, 14);
        const int added = c.entries - 1;
        std::vector<std::pair<std::string, std::string>> expected;
        for (int i = 0; i < added; i++) {
            // Starting at 100000 gives every key the same length, 7 characters, so only the values
            // differ in size.
            const std::string key = "v" + std::to_string(100000 + i);
            // The bytes left, shared out over the entries left.
            const int64_t share = (zavRunState::MAX_SCRIPT_GAME_VARIABLE_BYTES - bytes) / (added - i);
            const int64_t length = share - zavRunState::GameVariableBytes(static_cast<int64_t>(key.size()), 0);
            // A share smaller than the cost of the key alone would make the length negative, and
            // the cast below would turn that into a huge size.
            ASSERT_GE(length, 0);
            // The letter changes from entry to entry, so values that come back under the wrong key
            // are found even when their lengths agree.
            expected.emplace_back(key, std::string(static_cast<size_t>(length), static_cast<char>('a' + i % 26)));
            vars.Add(key.c_str(), expected.back().second.c_str());
            bytes += zavRunState::GameVariableBytes(static_cast<int64_t>(key.size()), length);
        }
        ASSERT_LE(bytes, zavRunState::MAX_SCRIPT_GAME_VARIABLE_BYTES);
        // Makes sure that the case really is at the limit. Without it, a change to the byte count
        // could leave the test passing far below the cap.
        ASSERT_GT(bytes, zavRunState::MAX_SCRIPT_GAME_VARIABLE_BYTES - 64);
        ASSERT_TRUE(saves.SaveGame(5)) << (m_sys.warnings.empty() ? "" : m_sys.warnings.back());
        // A load sets the variables the game has.
        for (const auto &e : expected) {
            // Overwrites the values but keeps the keys, because a load fills in existing variables
            // and doesn't bring back missing ones.
            vars.SetValue(e.first.c_str(), "changed");
        }
        ASSERT_TRUE(saves.LoadGame(5)) << (m_sys.warnings.empty() ? "" : m_sys.warnings.back());
        Changes();
        saves.ApplySaveGame();
        saves.FinishMapLoad(true);
        for (const auto &e : expected) {
            const zavKeyValue *kv = vars.Find(e.first.c_str());
            ASSERT_NE(kv, nullptr) << e.first;
            EXPECT_TRUE(e.second == kv->value.c_str()) << e.first;
        }
        EXPECT_TRUE(m_sys.warnings.empty()) << m_sys.warnings.front();
    }
}

// A save larger than a load reads is not written: the warning names the
// cap, the slot keeps its old save byte for byte and nothing is left beside it.
TEST_F(SaveGames, ASavePastTheReadCapIsRefusedAndTheSlotKept) {
    ASSERT_TRUE(saves.SaveGame(6));
    const std::string old = ReadFile(SlotPath(6));
    // 16 << 20 is 16777216, the number searched for in the warning. The assertion ties it to the
    // limit for reading a file of this name, so a changed limit fails here first.
    const int64_t cap = 16 << 20;
    ASSERT_EQ(zavPakFile::SizeLimit("saves/save_06.sav"), cap);
    // The value alone is as long as the cap, so with its key and the other blocks the file must go
    // past it.
    runState.GameVariables().Add("g_huge", std::string(static_cast<size_t>(cap), 'x').c_str());
    m_sys.warnings.clear();
    EXPECT_FALSE(saves.SaveGame(6));
    ASSERT_EQ(m_sys.warnings.size(), 1u);
    EXPECT_NE(m_sys.warnings[0].find("saves/save_06.sav not written"), std::string::npos) << m_sys.warnings[0];
    // The spaces on both sides keep the number from matching as part of a longer one.
    EXPECT_NE(m_sys.warnings[0].find(" 16777216 "), std::string::npos) << m_sys.warnings[0];
    EXPECT_TRUE(ReadFile(SlotPath(6)) == old);
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(m_dir + "/saves")) {
        files.push_back(e.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"save_06.sav"});
    EXPECT_EQ(saves.CheckSaveGame(6), 1);
}

TEST_F(SaveGames, SummaryShowsHubTitleAndDescription) {
    // The title isn't given by the test: it follows from map 7, which belongs to the second hub.
    // The description is the time text of the fixture's system.
    ASSERT_TRUE(saves.SaveGame(9));
    zavStr title;
    zavStr description;
    ASSERT_TRUE(saves.GetSaveGameInfo(9, title, description));
    EXPECT_STREQ(title.c_str(), "Hub Two");
    EXPECT_STREQ(description.c_str(), "Tue Mar  4 05:06:07 2025\n");
}

// --- Round trip ---

TEST_F(SaveGames, SaveThenLoadRestoresEverything) {
    // The values sit at edges: 0x8001 uses the top bit of 16, which must not come back as a
    // negative number, and actor bit 100 is bit 4 of byte 12 in a mask of 16.
    hubs[0].keyBits = 0x3;
    hubs[0].remainingKeys = 2;
    hubs[0].secrets[0] = 0x8001;
    hubs[1].secrets[2] = 0x0040;
    hubs[0].persistData[0].sectorMask.CreateBytes(8);
    hubs[0].persistData[0].sectorMask.Set(5);
    hubs[1].persistData[0].actorMask.CreateBytes(16);
    hubs[1].persistData[0].actorMask.Set(100);
    // Copied now because the player is wiped below; it serves as the reference after the load.
    const zavSavePlayerState saved = PlayerState();
    ASSERT_TRUE(saves.SaveGame(0));
    EXPECT_EQ(saves.CheckSaveGame(0), 1);

    // Play on: everything changes.
    SetPlayerState(zavSavePlayerState());
    SetOwned({false, false, true});
    SetCounters(1, 4, 2);
    runState.GameVariables().SetValue("g_difficulty", "0");
    hubs[0].keyBits = 0x7;
    hubs[0].secrets[0] = 1;
    hubs[1].secrets[2] = 0;
    // Sets a bit that the save doesn't have. A load that only added the saved bits to the present
    // ones would leave bit 6 on, and the check at the end would fail.
    hubs[0].persistData[0].sectorMask.Set(6);
    hubs[1].persistData[0].actorMask.Unset(100);
    hubs[1].persistData[0].actorMask.Set(3);

    ASSERT_TRUE(saves.LoadGame(0));
    EXPECT_EQ(Changes(), std::vector<std::string>{"maps/map07.map"});
    EXPECT_EQ(runState.CheatFlags(), 0u);
    // The two questions differ later: LoadPending ends with ApplySaveGame, while LoadRequested
    // holds until a map has loaded and the player's part is done.
    EXPECT_TRUE(saves.LoadRequested());
    EXPECT_TRUE(saves.LoadPending());
    // Nothing is applied before the map load.
    EXPECT_EQ(gamePlayer.Health(), 0);

    saves.ApplySaveGame();
    EXPECT_FALSE(saves.LoadPending());
    EXPECT_TRUE(saves.LoadRequested());
    // The player's part waits until the map has loaded.
    EXPECT_EQ(gamePlayer.Health(), 0);
    EXPECT_TRUE(AtStart());
    // The map load failed, so the player is left alone and the request stays open for the next
    // one.
    saves.FinishMapLoad(false);
    EXPECT_EQ(gamePlayer.Health(), 0);
    saves.FinishMapLoad(true);
    EXPECT_TRUE(AtCheckpoint(17));
    EXPECT_EQ(gamePlayer.Health(), saved.health);
    EXPECT_EQ(gamePlayer.ExtraHealth(), saved.extraHealth);
    EXPECT_EQ(gamePlayer.Armor(), saved.armor);
    EXPECT_EQ(gamePlayer.Secrets(), saved.secretCount);
    EXPECT_EQ(gamePlayer.Coins(), saved.coins);
    EXPECT_EQ(gamePlayer.Lives(), saved.lives);
    EXPECT_EQ(gamePlayer.HasBackpack(), saved.backpack);
    EXPECT_EQ(gamePlayer.Checkpoint(), saved.currentCheckpoint);
    EXPECT_EQ(gamePlayer.CheckpointMap(), saved.currentCheckpointMap);
    EXPECT_EQ(gamePlayer.CurrentWeapon(), saved.currentWeapon);
    EXPECT_EQ(Owned(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Counters(), (std::vector<int32_t>{50, 7, 20}));
    EXPECT_STREQ(runState.GameVariables().Find("g_difficulty")->value.c_str(), "2");
    EXPECT_EQ(hubs[0].keyBits, 0x3);
    EXPECT_EQ(hubs[0].remainingKeys, 2);
    EXPECT_EQ(hubs[0].secrets[0], 0x8001);
    EXPECT_EQ(hubs[1].secrets[2], 0x0040);
    EXPECT_EQ(hubs[1].remainingKeys, 0);
    EXPECT_TRUE(hubs[0].persistData[0].sectorMask.Check(5));
    EXPECT_FALSE(hubs[0].persistData[0].sectorMask.Check(6));
    EXPECT_TRUE(hubs[1].persistData[0].actorMask.Check(100));
    EXPECT_FALSE(hubs[1].persistData[0].actorMask.Check(3));
    EXPECT_FALSE(saves.LoadRequested());
    // The request is over: another map load moves nobody.
    levelPawn.Puppet()->SetOrigin(zavVec3(100.0f, 100.0f, 0.0f));
    saves.FinishMapLoad(true);
    EXPECT_TRUE(AtStart());
    EXPECT_TRUE(m_sys.warnings.empty());
}

// The demo's own weapons (bare hands without a pool, the pistol, the launcher
// in the last slot): each pool and the weapon in hand come back from a load
// as they were saved, whatever the play did to them meanwhile.
TEST_F(SaveGames, TheDemosWeaponsKeepTheirRoundsAndTheOneInHandThroughALoad) {
    // Replaces the fixture's three weapons with the demo's definitions. The tests on slots index
    // weaponOwned with w.slot, so each slot must lie below the number of weapons set up.
    const std::vector<demoWeapon_s> weapons = DemoWeaponSlots();
    ASSERT_FALSE(weapons.empty());
    PlayerParseDefs(gameDefs.AmmoDefs(), DemoPakText("defs/ammoInfo.txt"));
    gameDefs.BuildAmmoTable();
    PlayerParseDefs(gameDefs.WeaponDefs(), DemoPakText("defs/weaponInfo.txt"));
    gamePlayer.SetupWeapons(static_cast<int>(weapons.size()));
    // Every pool a count of its own, within its maximum.
    std::map<std::string, int32_t> saved;
    for (const demoWeapon_s &w : weapons) {
        PlayerFields().weaponOwned[static_cast<unsigned>(w.slot)] = 1;
        if (!w.ammo.empty()) {
            ammoInfo_s *pool = gameDefs.FindAmmo(w.ammo.c_str());
            ASSERT_NE(pool, nullptr) << w.name << "'s pool " << w.ammo;
            // Slot 0 gets 2, slot 1 gets 5, slot 2 gets 8, each cut to the pool's maximum. If two
            // weapons share a pool, the later one sets the amount, and the map keyed by pool name
            // follows it.
            pool->amount = std::min(pool->max, 2 + 3 * w.slot);
            saved[w.ammo] = pool->amount;
        }
    }
    const demoWeapon_s &last = weapons.back();
    // The last slot is chosen as it lies at the end of the weapon list; the first weapon takes its
    // place below, so the load has to change it back.
    PlayerFields().currentWeapon = last.slot;
    ASSERT_TRUE(saves.SaveGame(0));

    // Play on: every pool spent, bare hands in hand.
    for (const auto &p : saved) {
        gameDefs.FindAmmo(p.first.c_str())->amount = 0;
    }
    PlayerFields().currentWeapon = weapons.front().slot;
    ASSERT_TRUE(saves.LoadGame(0));
    Changes();
    saves.ApplySaveGame();
    saves.FinishMapLoad(true);
    for (const demoWeapon_s &w : weapons) {
        EXPECT_EQ(PlayerFields().weaponOwned[static_cast<unsigned>(w.slot)], 1)
            << w.name << " (slot " << w.slot << ") is no longer owned after a load";
        if (!w.ammo.empty()) {
            EXPECT_EQ(gameDefs.FindAmmo(w.ammo.c_str())->amount, saved[w.ammo])
                << "after a load the " << w.name << " (slot " << w.slot << ") holds another count of " << w.ammo
                << " than was saved";
        }
    }
    EXPECT_EQ(gamePlayer.CurrentWeapon(), last.slot) << "the " << last.name << " was in hand when saved";
    EXPECT_TRUE(m_sys.warnings.empty());
}

TEST_F(SaveGames, LoadFromWriterAppliesEachField) {
    // The file comes from the independent writer, not from SaveGame, so an error made the same way
    // in saving and loading can't go unnoticed.
    ASSERT_TRUE(LoadAndApply(saveWriter::Write(Fitting())));
    EXPECT_EQ(gamePlayer.Health(), 40);
    EXPECT_EQ(gamePlayer.Armor(), 25);
    EXPECT_EQ(gamePlayer.Coins(), 99);
    EXPECT_FALSE(gamePlayer.HasBackpack());
    EXPECT_EQ(gamePlayer.Checkpoint(), 33);
    EXPECT_EQ(Owned(), (std::vector<bool>{true, false, true}));
    // The rifle's saved alternate and the fist's two have no counter to go to.
    EXPECT_EQ(Counters(), (std::vector<int32_t>{11, 22, 33}));
    EXPECT_STREQ(runState.GameVariables().Find("g_difficulty")->value.c_str(), "3");
    EXPECT_STREQ(runState.GameVariables().Find("veskPieceFlags")->value.c_str(), "9");
    // Keys the game no longer has are skipped.
    EXPECT_EQ(runState.GameVariables().Find("g_removed"), nullptr);
    EXPECT_EQ(hubs[0].keyBits, 5);
    EXPECT_EQ(hubs[0].secrets[1], 2);  // the low 16 bits
    EXPECT_EQ(hubs[1].secrets[2], 7);
    // Masks without bytes get as many as were saved; empty saved masks stay unmade.
    const zavBitMask &s00 = hubs[0].persistData[0].sectorMask;
    EXPECT_EQ(s00.Size(), 2u);
    EXPECT_EQ(s00.Mask()[0], 0x0F);
    EXPECT_EQ(hubs[0].persistData[1].sectorMask.Size(), 0u);
    EXPECT_EQ(hubs[0].persistData[0].actorMask.Mask()[0], 0x81);
    EXPECT_EQ(hubs[0].persistData[1].actorMask.Size(), 3u);
    EXPECT_TRUE(hubs[0].persistData[1].actorMask.Check(9));
    EXPECT_EQ(hubs[1].persistData[0].actorMask.Size(), 0u);
    EXPECT_TRUE(AtCheckpoint(33));
}

TEST_F(SaveGames, ShorterSavedMaskFillsItsPrefixOfALongerOne) {
    // The reverse of a mask that has to be made: this one has 8 bytes and the save brings 2. It
    // keeps its size, the first two bytes come from the save, and bit 40, in byte 5, lies beyond
    // them.
    zavBitMask &mask = hubs[0].persistData[0].sectorMask;
    mask.CreateBytes(8);
    mask.Set(0);
    mask.Set(40);
    ASSERT_TRUE(LoadAndApply(saveWriter::Write(Fitting())));
    EXPECT_EQ(mask.Size(), 8u);
    EXPECT_EQ(mask.Mask()[0], 0x0F);
    EXPECT_FALSE(mask.Check(40));  // zeroed by the reset, not in the save
}

TEST_F(SaveGames, AmmoTakesTheLowSixteenBitsSigned) {
    saveWriter::Save s = Fitting();
    // 0x0001FFFF keeps 0xFFFF, which is -1 as a signed 16-bit number, and 0x00018000 keeps 0x8000,
    // which is -32768. 0x7FFF is the largest positive value and passes unchanged.
    s.ammo = {0x0001FFFF, 0x00018000, 0x7FFF, 0, 0, 0};
    ASSERT_TRUE(LoadAndApply(saveWriter::Write(s)));
    EXPECT_EQ(Counters(), (std::vector<int32_t>{-1, -32768, 0x7FFF}));
}

TEST_F(SaveGames, CheatsUsedFlagFollowsTheSave) {
    // The warning comes only when a load turns the flag from off to on; a game that already had it
    // set is not told again. 0x100 has a zero first byte and counts as off, while 0xFF shows that
    // any nonzero byte will do.
    const struct {
        uint32_t saved;
        bool before;
        bool after;
        bool warned;
    } cases[] = {
        {0, false, false, false},  {0, true, false, false},      {1, false, true, true},
        {1, true, true, false},    {0x100, false, false, false},  // only the first byte counts
        {0xFF, false, true, true},
    };
    for (const auto &c : cases) {
        m_sys.warnings.clear();
        // Set anew in each round, since the load of the round before has left its own value.
        runState.SetCheatsUsed(c.before);
        saveWriter::Save s = Fitting();
        s.cheats = c.saved;
        ASSERT_TRUE(LoadAndApply(saveWriter::Write(s)));
        EXPECT_EQ(runState.CheatsUsed(), c.after) << c.saved << " " << c.before;
        // The achievements hear of it: they refuse reports while it is set.
        EXPECT_EQ(socialAchievements->CheatsUsed(), c.after) << c.saved << " " << c.before;
        EXPECT_EQ(m_sys.Warned("Cheats have been enabled. All achievements will be disabled.\n"), c.warned)
            << c.saved << " " << c.before;
    }
}

TEST_F(SaveGames, RefusedMapChangeLeavesNoLoadPending) {
    // Another map change is already waiting when the load is asked for. The earlier one stays as
    // it was, and the refused load has no effect, not even on the cheat flags.
    hubTable.ChangeMap("maps/elsewhere.map");
    EXPECT_FALSE(LoadBytes(saveWriter::Write(Fitting())));
    EXPECT_EQ(Changes(), std::vector<std::string>{"maps/elsewhere.map"});
    EXPECT_FALSE(saves.LoadRequested());
    EXPECT_EQ(runState.CheatFlags(), 0x41u);
}

TEST_F(SaveGames, SecondRequestReplacesThePendingOne) {
    // The two saves differ only in health, so the final value tells which of them was applied.
    saveWriter::Save first = Fitting();
    first.health = 1;
    saveWriter::Save second = Fitting();
    second.health = 2;
    ASSERT_TRUE(LoadBytes(saveWriter::Write(first)));
    // The game has taken the first request's map change; the save waits for the map load.
    EXPECT_EQ(Changes(), std::vector<std::string>{"maps/map07.map"});
    ASSERT_TRUE(LoadBytes(saveWriter::Write(second)));
    saves.ApplySaveGame();
    saves.FinishMapLoad(true);
    EXPECT_EQ(gamePlayer.Health(), 2);
}

TEST_F(SaveGames, FailedMapLoadKeepsTheRequestUntilOneLoads) {
    // Takes one save through two map loads, the first of which fails.
    ASSERT_TRUE(LoadBytes(saveWriter::Write(Fitting())));
    saves.ApplySaveGame();
    saves.FinishMapLoad(false);
    EXPECT_TRUE(saves.LoadRequested());
    EXPECT_TRUE(AtStart());
    // The next map load finds the request but nothing left to apply
    // before it; the player's part comes once that map has loaded.
    PlayerFields().health = 66;
    saves.ApplySaveGame();
    EXPECT_EQ(gamePlayer.Health(), 66);
    saves.FinishMapLoad(true);
    EXPECT_EQ(gamePlayer.Health(), Fitting().health);
    EXPECT_TRUE(AtCheckpoint(33));
    EXPECT_FALSE(saves.LoadRequested());
}

TEST_F(SaveGames, ApplyWithoutRequestDoesNothing) {
    // Without a request both steps must leave the player alone, as they also run in ordinary map
    // loads.
    PlayerFields().health = 12;
    saves.ApplySaveGame();
    saves.FinishMapLoad(true);
    EXPECT_EQ(gamePlayer.Health(), 12);
    EXPECT_TRUE(AtStart());
}

TEST_F(SaveGames, ResetHubPersistentData) {
    // Every value is moved away from its starting state first. The remaining keys must return to
    // the hub's key count of 4, not to 0.
    hubs[0].keyBits = 3;
    hubs[0].remainingKeys = 0;
    hubs[0].secrets[1] = 9;
    hubs[0].persistData[0].actorMask.CreateBytes(8);
    hubs[0].persistData[0].actorMask.Set(7);
    saves.ResetHubPersistentData();
    EXPECT_EQ(hubs[0].keyBits, 0);
    EXPECT_EQ(hubs[0].remainingKeys, 4);
    EXPECT_EQ(hubs[0].secrets[1], 0);
    EXPECT_EQ(hubs[0].persistData[0].actorMask.Size(), 8u);
    EXPECT_FALSE(hubs[0].persistData[0].actorMask.Check(7));
    EXPECT_EQ(hubs[0].persistData[0].sectorMask.Size(), 0u);  // left unmade
}

// --- Check codes ---

TEST_F(SaveGames, CheckCodesRefuseSavesOfTheWrongSizeOrSum) {
    // Cuts the list of blocks or pads it with extra ones. A proper save has 23, so 22 and 24 are
    // the nearest wrong counts; the lump itself stays well formed.
    auto withBlocks = [](int n) {
        std::vector<std::string> b = saveWriter::Blocks(Fitting());
        b.resize(static_cast<size_t>(n), saveWriter::One32(0));
        return saveWriter::Lump(b);
    };
    auto withVersion = [](uint32_t a, uint32_t b) {
        saveWriter::Save s = Fitting();
        s.version[0] = a;
        s.version[1] = b;
        return saveWriter::Write(s);
    };
    // Swaps one block and leaves the others valid, so the code returned can only come from that
    // block. The index is the block's place in the file: 0 the version, 17 the owned weapons, 22
    // the persist data.
    auto withBlock = [](int index, const std::string &bytes) {
        std::vector<std::string> b = saveWriter::Blocks(Fitting());
        b[static_cast<size_t>(index)] = bytes;
        return saveWriter::Lump(b);
    };
    const struct {
        const char *what;
        std::string file;
        int expected;
    } cases[] = {
        {"valid", saveWriter::Write(Fitting()), 1},
        {"22 blocks", withBlocks(22), -2},
        {"24 blocks", withBlocks(24), -2},
        {"0 blocks", saveWriter::Lump({}), -2},
        {"not a lump", std::string("garbage!garbage!"), -2},
        {"version 1 5", withVersion(1, 5), 0},
        {"version 0 4", withVersion(0, 4), 0},
        {"version of 3 records", withBlock(0, saveWriter::Words32({1, 4, 0})), 0},
        {"version of 2-byte records", withBlock(0, saveWriter::Chunks(2, {"\1\0", "\4\0"})), 0},
        {"version not a chunk file", withBlock(0, "xyz"), 0},
        {"weapons of another game", withBlock(17, saveWriter::Chunks(1, {"\1", "\1"})), -2},
        {"broken hub block", withBlock(22, saveWriter::One32(0)), -2},
    };
    for (const auto &c : cases) {
        // Each file is checked twice, from memory and from slot 6, and both ways must give the
        // same code. A version block that can't be read counts as another version, 0, and not as a
        // broken save.
        EXPECT_EQ(Check(c.file), c.expected) << c.what;
        PutSlot(6, c.file);
        EXPECT_EQ(saves.CheckSaveGame(6), c.expected) << c.what;
    }
}

// --- Crafted and truncated files ---

// Each of these is refused whole by the load request: a warning saying
// what is wrong, no map change, nothing applied.
TEST_F(SaveGames, CraftedFilesAreRefusedWhole) {
    auto blocks = [] { return saveWriter::Blocks(Fitting()); };
    auto with = [&](int index, const std::string &bytes) {
        std::vector<std::string> b = blocks();
        b[static_cast<size_t>(index)] = bytes;
        return saveWriter::Lump(b);
    };
    // Edits the save before it is written, so the file is well formed throughout and only fails to
    // fit the running game. The helper above instead puts raw bytes in a block, for contents the
    // writer wouldn't produce.
    auto hubsWith = [&](const std::function<void(saveWriter::Save &)> &change) {
        saveWriter::Save s = Fitting();
        change(s);
        return saveWriter::Write(s);
    };
    std::string badOffsets = saveWriter::Write(Fitting());
    badOffsets[4 + 4 * 10] = '\x7F';  // block 10 starts far beyond the end
    std::string hugeCount = saveWriter::Write(Fitting());
    // Byte 3 is the top byte of the little-endian block count, so 23 turns into 0x40000017, more
    // than a billion. The reader must refuse that before it relies on the count.
    hugeCount[3] = '\x40';

    const struct {
        const char *what;
        std::string file;
        const char *reason;
    } cases[] = {
        {"bad block offset", badOffsets, "not a lump"},
        {"huge block count", hugeCount, "not a lump"},
        {"map id of 4 bytes", with(2, saveWriter::One32(7)), "map id"},
        {"map id block empty", with(2, saveWriter::Chunks(2, {})), "map id"},
        {"description without end", with(1, saveWriter::Chunks(3, {"abc"})), "description"},
        {"description of two records", with(1, saveWriter::Chunks(1, {"a", "b"})), "description"},
        {"game variables not a lump", with(5, "\x05\0\0\0"), "game variables"},
        {"key without value", with(5, saveWriter::Lump({saveWriter::Lump({saveWriter::String("g_difficulty")})})),
         "key without its value"},
        {"value not a string", with(5, saveWriter::Lump({saveWriter::Lump({saveWriter::String("k"), "junkjunk"})})),
         "game variables"},
        {"health of 4 bytes", with(6, saveWriter::One32(1)), "health"},
        {"lives missing", with(10, saveWriter::Chunks(4, {})), "lives"},
        {"chunk count beyond the block", with(9, saveWriter::U32(4) + saveWriter::U32(1000) + saveWriter::U32(1)),
         "coins"},
        {"negative record size", with(12, saveWriter::U32(0xFFFFFFFC) + saveWriter::U32(1)), "currentCheckpoint"},
        {"cheats of 2 bytes", with(16, saveWriter::One16(1)), "cheats"},
        {"fewer weapons", with(17, saveWriter::Chunks(1, {"\1", "\1"})), "dl_weapons"},
        {"more weapons", with(17, saveWriter::Chunks(1, {"\1", "\1", "\1", "\1"})), "dl_weapons"},
        {"ammo for fewer weapons", with(18, saveWriter::Words32({1, 2, 3, 4})), "dl_ammo"},
        {"ammo of 2-byte records", with(18, saveWriter::Chunks(2, std::vector<std::string>(6, "\1\0"))), "dl_ammo"},
        {"keys for 3 hubs", with(19, saveWriter::Words32({1, 2, 3})), "dl_keys"},
        {"remaining keys for 1 hub", with(20, saveWriter::Words32({1})), "dl_remainingKeys"},
        {"secrets for 1 hub", with(21, saveWriter::Lump({saveWriter::Words32({1, 2})})), "il_mapSecrets"},
        {"secrets not a lump", with(21, saveWriter::Words32({1, 2})), "il_mapSecrets"},
        {"wrong secret count", hubsWith([](saveWriter::Save &s) {
             // Hub 1 has three secrets in the running game and gets two here.
             s.hubs[1].secrets = {1, 2};
         }),
         "dl_secrets of hub 1"},
        {"persist data for 1 hub", hubsWith([](saveWriter::Save &s) { s.hubs.pop_back(); }), "dl_keys"},
        {"one persistent record too many", hubsWith([](saveWriter::Save &s) {
             // Both lists grow together, so sectors and actors still agree with each other. Only
             // the game's count of one record for this hub is exceeded.
             s.hubs[1].sectorMasks.push_back("");
             s.hubs[1].actorMasks.push_back("");
         }),
         "il_sectors of hub 1"},
        {"actors missing",
         with(22, saveWriter::Lump({saveWriter::Lump({saveWriter::Lump({saveWriter::Mask(""), saveWriter::Mask("")})}),
                                    saveWriter::Lump({saveWriter::Lump({saveWriter::Mask("")}),
                                                      saveWriter::Lump({saveWriter::Mask("")})})})),
         "il_mapPersistData of hub 0"},
        {"no map with that id", hubsWith([](saveWriter::Save &s) { s.mapId = 8; }), "no map with id 8"},
    };
    for (const auto &c : cases) {
        m_sys.warnings.clear();
        // Takes away a map change that might be left from an earlier case, so the check for none
        // below speaks of this file alone.
        Changes();
        // A value that no file here holds. If it is still there after ApplySaveGame, nothing of
        // the refused save was kept for later.
        PlayerFields().health = 123;
        EXPECT_FALSE(LoadBytes(c.file)) << c.what;
        EXPECT_TRUE(m_sys.Warned(c.reason)) << c.what << ": " << (m_sys.warnings.empty() ? "" : m_sys.warnings[0]);
        EXPECT_TRUE(m_sys.Warned("can't be loaded")) << c.what;
        EXPECT_TRUE(Changes().empty()) << c.what;
        EXPECT_FALSE(saves.LoadRequested()) << c.what;
        EXPECT_EQ(runState.CheatFlags(), 0x41u) << c.what;
        saves.ApplySaveGame();
        EXPECT_EQ(gamePlayer.Health(), 123) << c.what;
    }
}

TEST_F(SaveGames, MaskLongerThanTheMapsIsRefused) {
    // Whether a mask fits depends on the game as it is now: the same save is accepted while the
    // mask is unmade, as it then gets the saved size. A mask that already has fewer bytes can't
    // hold the saved ones.
    hubs[0].persistData[0].sectorMask.CreateBytes(1);
    EXPECT_FALSE(LoadBytes(saveWriter::Write(Fitting())));  // saves 2 bytes there
    EXPECT_TRUE(m_sys.Warned("il_sectors of hub 0: mask 0 of 2 bytes, the map's has 1"));
    EXPECT_EQ(Check(saveWriter::Write(Fitting())), -2);
}

TEST_F(SaveGames, MaskOfWiderRecordsIsRefused) {
    std::vector<std::string> b = saveWriter::Blocks(Fitting());
    // One record of 4 bytes in place of single-byte records. The rest of the block keeps the
    // proper nesting of hubs, then sectors and actors, then one mask for each persist record, so
    // only the record width is wrong.
    const std::string wide = saveWriter::Words32({0xFFFFFFFF});
    const std::string empty = saveWriter::Mask("");
    b[22] = saveWriter::Lump({saveWriter::Lump({saveWriter::Lump({wide, empty}), saveWriter::Lump({empty, empty})}),
                              saveWriter::Lump({saveWriter::Lump({empty}), saveWriter::Lump({empty})})});
    EXPECT_FALSE(LoadBytes(saveWriter::Lump(b)));
    EXPECT_TRUE(m_sys.Warned("il_sectors of hub 0: records of 4 bytes, expected 1"));
}

// Every prefix of a good file: never a crash, never a load.
TEST_F(SaveGames, TruncatedFilesAreRefused) {
    const std::string file = saveWriter::Write(Fitting());
    // Stops one byte short of the whole file, which would be valid. Length 0 is included.
    for (size_t n = 0; n < file.size(); n++) {
        // A fresh writable copy for each length, as ReadInfo takes a pointer it may write through.
        std::string cut = file.substr(0, n);
        const int check = Check(cut);
        EXPECT_TRUE(check == -1 || check == -2) << n;
        EXPECT_FALSE(LoadBytes(cut)) << n;
        zavStr title;
        zavStr description;
        EXPECT_FALSE(saves.ReadInfo(reinterpret_cast<uint8_t *>(cut.data()), static_cast<int>(n), title, description))
            << n;
    }
    EXPECT_TRUE(Changes().empty());
}

// Every byte of a good file set to a few odd values: checks, loads and
// applies whatever passes, without leaving the buffers (the sanitizers watch).
TEST_F(SaveGames, CorruptedBytesNeverCrash) {
    const std::string file = saveWriter::Write(Fitting());
    int loaded = 0;
    for (size_t i = 0; i < file.size(); i++) {
        // The smallest and largest values of a byte, read both as signed and as unsigned, and 1.
        // They make sizes, counts and offsets zero, negative or far too large, depending on where
        // they land.
        for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::string bad = file;
            bad[i] = static_cast<char>(value);
            // The result is ignored, since a changed byte may well leave a valid save; what counts
            // is that the call returns.
            Check(bad);
            zavStr title;
            zavStr description;
            saves.ReadInfo(reinterpret_cast<uint8_t *>(bad.data()), static_cast<int>(bad.size()), title, description);
            // Accepted saves are applied in full, because bad values may do harm only when they
            // are used. The rounds share one game, so later files also meet masks that earlier
            // ones have made.
            if (LoadBytes(bad)) {
                loaded++;
                saves.ApplySaveGame();
                saves.FinishMapLoad(true);
            }
        }
    }
    // Guards the test itself: if every file were refused, the apply steps above would never have
    // run.
    EXPECT_GT(loaded, 0);
}

}  // namespace

namespace {

// Uses no fixture, so there is no map to search. Even 17, a checkpoint's number in the tests
// above, must give null, just like the numbers that name no checkpoint.
TEST(SaveGameCheckpoint, NoActorWithoutALoadedMap) {
    EXPECT_EQ(SaveGame_FindCheckpoint(-1), nullptr);
    EXPECT_EQ(SaveGame_FindCheckpoint(0), nullptr);
    EXPECT_EQ(SaveGame_FindCheckpoint(17), nullptr);
}

}  // namespace
