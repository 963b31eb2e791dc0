/*
 * Implements the console commands that act on the running game: debug toggles, listings, cheats,
 * warps, save and load, and menu input. A handler checks the game state and its arguments, then
 * acts through the one installed zavGameCommandLink, or for menus through zavGame::cLocal.
 * Game_SetCommandLink must therefore run before any command that reaches the link. Commands that
 * count as cheating call Game_UseCheat, mostly after their checks, so that a refused command
 * leaves no mark on the run. The ZAV_COMMAND lines at the end tie the handlers to their console
 * names.
 */
#include "game/gameCommands.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "framework/array.h"
#include "framework/cmd.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/str.h"
#include "framework/wiringSlot.h"
#include "game/game.h"
#include "game/gameLocal.h"
#include "game/menu/menu.h"
#include "platform/system.h"

zavGameCommandFlags gameCommandFlags;

namespace {

// Borrowed, not owned: nothing here deletes it, so the installed object must outlive its use. Null
// until Game_SetCommandLink is called.
zavGameCommandLink *s_link = nullptr;
// The lambda reads s_link when it is called, not when the slot is built, so it reports whatever
// link is installed at that moment.
const zavWiringSlot s_linkSlot("game.commandLink", [] { return Wiring_TypeOf(s_link); });

// Valid slots are 0 to 15.
constexpr int NUM_SAVE_SLOTS = 16;

// Goes through the checked accessor rather than s_link, so the null check there covers every
// handler.
zavGameCommandLink &Link() { return Game_CommandLink(); }

// Console colours of the listings (0xAABBGGRR).
constexpr uint32_t LIST_HEADING_COLOUR = 0xFFFFFF00u;
constexpr uint32_t LIST_ENTRY_COLOUR = 0xFF00FF00u;

// Says nothing about a player: handlers that touch the pawn use InLevel instead.
bool LevelState() { return Link().GameState() == GS_LEVEL; }

// A level with a player: what most player commands need.
bool InLevel() { return LevelState() && Link().HasPlayer(); }

void CheatMessage(const char *text) { Link().HudMessage(text, CHEAT_MESSAGE_TICKS); }

// Brings an angle into -pi..pi in whole turns; remainder keeps huge values
// from stepping forever.
float WrapAngle(float angle) {
    constexpr double TWO_PI = 6.283185307179586;
    // remainder takes off the nearest whole number of turns, so 4.0 becomes about -2.283 and 7.0
    // about 0.717. The angle must be finite, as an infinite one would come out as NaN.
    return static_cast<float>(std::remainder(static_cast<double>(angle), TWO_PI));
}

// A whole decimal number, optionally signed, that fits an int.
bool ParseInt(const char *text, int &out) {
    // On any failure out keeps its old value, so the caller must test the result before using it.
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // strtol sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // refuse a good number.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // In order: no digits at all, text after the number as in "3x", too big for a long, and too
    // big for an int where long is the wider type.
    if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// --- Debug toggles ---

void Cmd_StatSound_f() { gameCommandFlags.statSound = !gameCommandFlags.statSound; }
void Cmd_StatObject_f() { gameCommandFlags.statObject = !gameCommandFlags.statObject; }
void Cmd_StatPlayLoop_f() { gameCommandFlags.statPlayLoop = !gameCommandFlags.statPlayLoop; }

void Cmd_FreezeObjects_f() {
    // Marks the run on every use, even when the command switches the freeze off again.
    Game_UseCheat();
    gameCommandFlags.freezeObjects = !gameCommandFlags.freezeObjects;
}

// --- Listings ---

void ListDefs(const zavDefManager *defs, const char *title, const char *kind) {
    sys->CPrintf(LIST_HEADING_COLOUR, "\n%s:\n", title);
    int count = 0;
    // A null table is listed as an empty one: heading, no names, and a count of 0.
    if (defs != nullptr) {
        const zavArray<zavStr> &names = defs->GetNames();
        count = static_cast<int>(names.Length());
        for (unsigned i = 0; i < names.Length(); i++) {
            sys->CPrintf(LIST_ENTRY_COLOUR, "%s\n", names[i].c_str());
        }
    }
    sys->CPrintf(LIST_HEADING_COLOUR, "\n%i defined %s types\n", count, kind);
}

void Cmd_ListAmmoDefs_f() { ListDefs(Link().AmmoDefs(), "Ammos", "ammo"); }
void Cmd_ListWeaponDefs_f() { ListDefs(Link().WeaponDefs(), "Weapons", "weapon"); }
void Cmd_ListActorDefs_f() { ListDefs(Link().ActorDefs(), "Actors", "actor"); }

void Cmd_ListGameVars_f() {
    sys->CPrintf(LIST_HEADING_COLOUR, "\nGame Variables:\n");
    const zavDict *vars = Link().GameVariables();
    if (vars == nullptr) {
        return;
    }
    // Walks the dictionary's buckets in turn, so the variables come out in bucket order, not
    // sorted by name.
    for (unsigned b = 0; b < vars->BucketCount(); b++) {
        const zavArray<zavKeyValue> &bucket = vars->Bucket(b);
        for (unsigned i = 0; i < bucket.Length(); i++) {
            sys->CPrintf(LIST_ENTRY_COLOUR, "%s: %s\n", bucket[i].key.c_str(), bucket[i].value.c_str());
        }
    }
}

// --- Player and map ---

void Cmd_BugItGo_f() {
    if (!InLevel()) {
        return;
    }
    // The command name counts as an argument: seven values make 8.
    if (Cmd_Argc() != 8) {
        sys->Printf("bugitgo <x y z sector yaw pitch roll>\n");
        return;
    }
    // x y z, then yaw pitch roll; a NaN or infinite place would poison the
    // player's movement and view.
    float values[6];
    // Argument 4 is the sector. It is a whole number with its own range check, so it is left out
    // here and read below.
    static const int args[6] = {1, 2, 3, 5, 6, 7};
    for (int i = 0; i < 6; i++) {
        const double v = std::atof(Cmd_Argv(args[i]));
        // The FLT_MAX test catches values that are finite as a double but not as a float: 1e39
        // would pass isfinite and then be out of range in the cast. Text that is no number reads
        // as 0 and is accepted.
        if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
            sys->Printf("bugitgo <x y z sector yaw pitch roll>\n");
            return;
        }
        values[i] = static_cast<float>(v);
    }
    int sector = std::atoi(Cmd_Argv(4));
    // A sector outside the map does not refuse the move; it is handed on as -1 in place of a bad
    // index.
    if (sector < 0 || sector >= Link().SectorCount()) {
        sector = -1;
    }
    // values[0] to values[2] are the place; yaw, pitch and roll follow at 3 to 5 and are passed
    // wrapped.
    Link().MovePlayer(values, sector, WrapAngle(values[3]), WrapAngle(values[4]), WrapAngle(values[5]));
}

void Cmd_Map_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("map <filename>\n");
        return;
    }
    Game_UseCheat();
    zavGame::cLocal.CloseMenu(true);
    // A running level is left through the play loop's own map change; without one the map is
    // simply requested.
    if (Link().GameState() == GS_LEVEL) {
        Link().PlayLoopChangeMap(Cmd_Argv(1));
    } else {
        Link().RequestMap(Cmd_Argv(1));
    }
}

void Cmd_NoClip_f() {
    if (!InLevel()) {
        return;
    }
    Game_UseCheat();
    // The toggle returns the new state, which picks the message.
    CheatMessage(Link().ToggleNoClip() ? "NO CLIPPING ON\n" : "NO CLIPPING OFF\n");
}

void Cmd_God_f() {
    if (!InLevel()) {
        return;
    }
    Game_UseCheat();
    CheatMessage(Link().ToggleGod() ? "GOD MODE ON" : "GOD MODE OFF");
}

void Cmd_GiveWeapons_f() {
    if (!InLevel()) {
        return;
    }
    Game_UseCheat();
    const int count = Link().WeaponCount();
    for (int i = 0; i < count; i++) {
        Link().GiveWeapon(i, 100);
    }
    CheatMessage("GOT ALL WEAPONS\n");
}

void AddAmmo(const zavAmmoRef &ammo, bool backpack) {
    // A reference without a counter has nothing to fill, so it is skipped.
    if (ammo.amount == nullptr) {
        return;
    }
    const int64_t cap = backpack ? ammo.maxBackpack : ammo.max;
    // An amount already at or over the cap stays as it is. Without this test, 250 rounds under a
    // cap of 200 would be cut down to 200.
    if (*ammo.amount >= cap) {
        return;
    }
    // Added in 64 bits so that a counter near the int32 limit cannot overflow. With 150 rounds and
    // a cap of 200, the sum of 250 is stored as 200.
    const int64_t sum = static_cast<int64_t>(*ammo.amount) + 100;
    *ammo.amount = static_cast<int32_t>(sum < cap ? sum : cap);
}

void Cmd_GiveAmmo_f() {
    if (!InLevel()) {
        return;
    }
    Game_UseCheat();
    const bool backpack = Link().HasBackpack();
    const int count = Link().WeaponCount();
    for (int i = 0; i < count; i++) {
        // Each weapon has two ammo references, chosen by the flag, and both are topped up under
        // the same backpack rule.
        AddAmmo(Link().WeaponAmmo(i, false), backpack);
        AddAmmo(Link().WeaponAmmo(i, true), backpack);
    }
    CheatMessage("GOT AMMO\n");
}

void Cmd_GameSpeed_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("gamespeed <speed (0.0 - 1.0)>\n");
        return;
    }
    Game_UseCheat();
    double speed = std::atof(Cmd_Argv(1));
    // NaN fails both tests and ends at 0, like any other text that is no number.
    if (!(speed >= 0.0)) {
        // Out-of-range speeds are clamped, not refused: -2 gives 0 and 5 gives 1.
        speed = 0.0;
    } else if (speed > 1.0) {
        speed = 1.0;
    }
    Link().SetGameSpeed(static_cast<float>(speed));
}

void Cmd_Weapon_f() {
    if (!InLevel()) {
        return;
    }
    if (Cmd_Argc() != 2) {
        sys->Printf("weapon <weapon num>\n");
        return;
    }
    const int weapon = std::atoi(Cmd_Argv(1));
    // The range is tested first, so OwnsWeapon is asked only about a valid number. Text that is no
    // number reads as weapon 0. Refusals here are silent.
    if (weapon < 0 || weapon >= Link().WeaponCount() || !Link().OwnsWeapon(weapon) ||
        weapon == Link().CurrentWeapon()) {
        return;
    }
    Link().SwitchWeapon(weapon);
}

// --- Toggle cheats ---

struct cheatToggle_t {
    // The row's flag in the link's cheat flags. Each row needs a bit of its own, and 0x010 is
    // taken by Cmd_SpiritMode_f, which has no row.
    uint32_t bit;
    bool cheat;       // counts as a cheat
    const char *off;  // null: silent
    const char *on;
};

// Flips the bit and shows its state; returns the new state.
bool ToggleCheat(const cheatToggle_t &t) {
    if (t.cheat) {
        Game_UseCheat();
    }
    // The exclusive or changes this bit alone: flags 0x005 with bit 0x004 become 0x001, so
    // infinite ammo goes off and big heads stay on.
    const uint32_t flags = Link().CheatFlags() ^ t.bit;
    Link().SetCheatFlags(flags);
    const bool on = (flags & t.bit) != 0;
    // Only off is tested, so a row that sets off must set on as well.
    if (t.off != nullptr) {
        CheatMessage(on ? t.on : t.off);
    }
    return on;
}

// These rows serve as template arguments by reference, so they must stay named objects with static
// storage, not locals or temporaries.
const cheatToggle_t s_bigHeads = {0x001, true, "big heads off\n", "big heads on\n"};
const cheatToggle_t s_tinyEnemies = {0x002, true, "tiny enemy off\n", "tiny enemy on\n"};
const cheatToggle_t s_infiniteAmmo = {0x004, true, "unlimited ammo off\n", "unlimited ammo on\n"};
// The one row that does not count as a cheat: toggling it leaves the run unmarked.
const cheatToggle_t s_purdyColors = {0x008, false, "purdy colors off\n", "purdy colors on\n"};
const cheatToggle_t s_invincibility = {0x020, true, "invincibility off\n", "invincibility on\n"};
const cheatToggle_t s_fly = {0x040, true, "FLY MODE OFF\n", "FLY MODE ON\n"};
const cheatToggle_t s_discoMode = {0x080, true, "disco mode off\n", "disco mode on\n"};
const cheatToggle_t s_infiniteLives = {0x100, true, "infinite lives off\n", "infinite lives on\n"};
const cheatToggle_t s_mapAll = {0x200, true, nullptr, nullptr};
const cheatToggle_t s_showEnemies = {0x400, true, "show enemies off\n", "show enemies on\n"};

// The cheats that only set their bit: what they do is read from it.
template <const cheatToggle_t &T>
void Cmd_ToggleCheat_f() {
    // The row is a template argument because a command handler takes no parameters; each row used
    // this way gets a function of its own.
    ToggleCheat(T);
}

// The bit works without a level; a pawn follows it at once.
void Cmd_Fly_f() {
    const bool on = ToggleCheat(s_fly);
    if (InLevel()) {
        Link().SetPlayerFly(on);
    }
}

void Cmd_Invincibility_f() {
    const bool on = ToggleCheat(s_invincibility);
    // The player is set to the bit's new state, whereas the god command asks the link to toggle
    // the player's own state and leaves the bit alone.
    if (InLevel()) {
        Link().SetPlayerGod(on);
    }
}

void Cmd_PurdyColors_f() {
    const bool on = ToggleCheat(s_purdyColors);
    if (LevelState()) {
        Link().SetStaticMeshDebugColors(on);
    }
}

void Cmd_ShowEnemies_f() { Link().SetPlayerShowEnemies(ToggleCheat(s_showEnemies)); }

void Cmd_MapAll_f() {
    // The flip itself sits inside the test, so without a level the bit does not change. Fly and
    // invincibility flip theirs anywhere.
    if (LevelState()) {
        Link().SetPlayerMapAll(ToggleCheat(s_mapAll));
    }
}

// Turning it off also ends a spirit mode in progress and its slow motion.
void Cmd_SpiritMode_f() {
    constexpr uint32_t bit = 0x010;
    Game_UseCheat();
    const uint32_t flags = Link().CheatFlags();
    // Switching on only sets the bit. Switching off has more to undo, so this cheat does not go
    // through ToggleCheat.
    if ((flags & bit) == 0) {
        Link().SetCheatFlags(flags | bit);
        CheatMessage("spirit mode on\n");
        return;
    }
    Link().SetCheatFlags(flags & ~bit);
    CheatMessage("spirit mode off\n");
    if (LevelState()) {
        // Asked before the mode is cleared below, while the answer still holds. Resetting the
        // speed only in this case keeps a speed set with gamespeed when no spirit mode was
        // running.
        if (Link().PlayerInSpiritMode()) {
            Link().ResetGameSpeed();
        }
        Link().ClearPlayerSpiritMode();
    }
}

// --- Warps, credits, keys ---

void Cmd_WarpCheat_f() {
    if (!InLevel() || Cmd_Argc() < 2) {
        return;
    }
    const zavDict *entry = Link().MapDef(std::atoi(Cmd_Argv(1)));
    int mapId = 0;
    int warpTid = 0;
    // Both keys must be present. The null test comes first, and the run is marked as cheated only
    // once a full entry is found.
    if (entry == nullptr || !entry->GetInt("mapid_1", mapId) || !entry->GetInt("warptid", warpTid)) {
        return;
    }
    Game_UseCheat();
    Link().WarpToMap(mapId, warpTid);
}

void Cmd_WarpBoss_f() {
    if (!InLevel() || Cmd_Argc() < 2) {
        return;
    }
    const zavDict *entry = Link().BossWarpDef(std::atoi(Cmd_Argv(1)));
    int hubId = 0;
    int mapNum = 0;
    int warpTid = 0;
    if (entry == nullptr) {
        return;
    }
    // The hub may be left out and then counts as 0; the map number and the warp point are
    // required.
    entry->GetInt("hubid", hubId, 0);
    if (!entry->GetInt("mapnum", mapNum) || !entry->GetInt("warptid", warpTid)) {
        return;
    }
    // Definition files come from outside: a hub or map that is not there is no warp.
    if (hubId < 0 || hubId >= Link().HubCount() || mapNum < 0) {
        return;
    }
    // The boss fight starts over: its map forgets what was done there.
    Link().ClearMapPersistence(hubId, mapNum);
    // The persistence and this variable are changed before the warp, so that the map is entered
    // with its old state already forgotten.
    if (zavDict *vars = Link().GameVariables()) {
        vars->SetValue("g_resetboss", "1");
    }
    Game_UseCheat();
    Link().WarpToBoss(hubId, mapNum, warpTid);
}

void Cmd_ShowCredits_f() {
    const zavDict *vars = Link().GameVariables();
    zavStr map;
    if (vars == nullptr || !vars->GetString("g_creditsmap", map)) {
        return;
    }
    // "none" is the game variable's value when no credits map is set.
    if (map.Length() == 0 || std::strcmp(map.c_str(), "none") == 0) {
        return;
    }
    // As with the map command, a running level takes its own route to the new map. Showing the
    // credits does not mark the run as cheated.
    if (LevelState()) {
        Link().StartCredits(map.c_str());
    } else {
        Link().RequestMap(map.c_str());
    }
}

// Every hub's keys, then back to the hub map's warp point; a game without a
// hub map set (the variables at 0) has nothing to do.
void Cmd_AllKeys_f() {
    if (!LevelState()) {
        return;
    }
    const zavDict *vars = Link().GameVariables();
    int hubMapId = 0;
    int hubWarpTid = 0;
    if (vars != nullptr) {
        vars->GetInt("g_hubmapid", hubMapId, 0);
        vars->GetInt("g_hubwarptid", hubWarpTid, 0);
    }
    // 0 stands for "not set" in both variables, so neither a map id nor a warp point of 0 can be
    // used here.
    if (hubMapId == 0 || hubWarpTid == 0) {
        return;
    }
    Game_UseCheat();
    const int hubs = Link().HubCount();
    for (int i = 0; i < hubs; i++) {
        // 0xFFFF sets all sixteen low bits of the hub's key mask.
        Link().SetHubKeys(i, 0xFFFF, 0);
    }
    // One refresh after the loop covers the keys of all the hubs.
    Link().RefreshKeyDisplay();
    // Only the warp needs a player; the keys have been given either way.
    if (Link().HasPlayer()) {
        Link().WarpToMap(hubMapId, hubWarpTid);
    }
}

void Cmd_Automap_f() {
    if (LevelState() && Link().CameraNormal()) {
        Link().ToggleAutomap();
    }
}

void Cmd_PauseGame_f() {
    if (LevelState()) {
        Link().SetPaused(!Link().Paused());
    }
}

// --- Save games ---

// The slot argument must be a number: "savegame x" must not overwrite slot 0.
// A save needs a level with a player; a load also starts from the title.
void SaveLoadCommand(const char *usage, void (zavGameCommandLink::*op)(int), bool needsLevel) {
    // Tested before the arguments, so savegame without a level and player is silent, even when its
    // slot is wrong.
    if (needsLevel && !InLevel()) {
        return;
    }
    int slot = 0;
    if (Cmd_Argc() != 2 || !ParseInt(Cmd_Argv(1), slot)) {
        sys->Printf("%s", usage);
        return;
    }
    // A number outside the slots is dropped silently; the usage line is only for a missing or
    // malformed argument.
    if (slot < 0 || slot >= NUM_SAVE_SLOTS) {
        return;
    }
    (Link().*op)(slot);
}

// Save and load differ only in the member function called and in whether a level is needed, so
// both share the slot checks.
void Cmd_SaveGame_f() { SaveLoadCommand("savegame <slot>\n", &zavGameCommandLink::SaveGame, true); }
void Cmd_LoadGame_f() { SaveLoadCommand("loadgame <slot>\n", &zavGameCommandLink::LoadGame, false); }

// --- Menus ---

void Cmd_ShowMenu_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("showmenu <type>\n");
        return;
    }
    const int id = std::atoi(Cmd_Argv(1));
    // Keeps the id inside the menu range before it reaches ShowMenu. Text that is no number reads
    // as 0 and so asks for menu 0.
    if (id < 0 || id >= NUM_MENUS) {
        return;
    }
    zavGame::cLocal.ShowMenu(id);
}

// Adds the bit to those already set, so several menu commands in a row combine instead of
// replacing one another. Nothing here clears them.
void SetMenuFlag(uint32_t bit) { zavGame::cLocal.SetMenuFlags(zavGame::cLocal.MenuFlags() | bit); }

void Cmd_MenuUp_f() { SetMenuFlag(MCF_UP); }
void Cmd_MenuRight_f() { SetMenuFlag(MCF_RIGHT); }
void Cmd_MenuDown_f() { SetMenuFlag(MCF_DOWN); }
void Cmd_MenuLeft_f() { SetMenuFlag(MCF_LEFT); }
void Cmd_MenuCancel_f() { SetMenuFlag(MCF_CANCEL); }
void Cmd_MenuBack_f() { SetMenuFlag(MCF_BACK); }
void Cmd_MenuActivate_f() { SetMenuFlag(MCF_ACTIVATE); }

// Bound keys send "menu_select 1" on release.
void Cmd_MenuSelect_f() {
    // Only the exact argument 1 means release; "menu_select" alone or with another value counts as
    // a press.
    const bool released = Cmd_Argc() == 2 && std::atoi(Cmd_Argv(1)) == 1;
    SetMenuFlag(released ? MCF_SELECT_RELEASED : MCF_SELECT);
}

}  // namespace

// Replaces any earlier link without freeing it. Passing null takes the link out, and commands that
// need it then fail the check in Game_CommandLink.
void Game_SetCommandLink(zavGameCommandLink *link) { s_link = link; }

zavGameCommandLink &Game_CommandLink() {
    zavCheck(s_link != nullptr);
    return *s_link;
}

void Game_UseCheat() {
    // Once the mark is set, later cheats return here, so the warning is not repeated for each one.
    if (Link().CheatsUsed()) {
        return;
    }
    sys->Warning("Cheats have been enabled. All achievements will be disabled.\n");
    Link().SetCheatsUsed(true);
}

// In the console's listing order; "dumplocalizedtext" and "testsoundshader"
// are registered by the localisation and the sound shaders.
ZAV_COMMAND(s_cmdStatSound, "statsound", Cmd_StatSound_f);
ZAV_COMMAND(s_cmdStatObject, "statobject", Cmd_StatObject_f);
ZAV_COMMAND(s_cmdFreezeObjects, "freezeobjects", Cmd_FreezeObjects_f);
ZAV_COMMAND(s_cmdListAmmoDefs, "listammodefs", Cmd_ListAmmoDefs_f);
ZAV_COMMAND(s_cmdListWeaponDefs, "listweapondefs", Cmd_ListWeaponDefs_f);
ZAV_COMMAND(s_cmdListActorDefs, "listactordefs", Cmd_ListActorDefs_f);
ZAV_COMMAND(s_cmdListGameVars, "listgamevars", Cmd_ListGameVars_f);
ZAV_COMMAND(s_cmdBugItGo, "bugitgo", Cmd_BugItGo_f);
ZAV_COMMAND(s_cmdMap, "map", Cmd_Map_f);
ZAV_COMMAND(s_cmdNoClip, "noclip", Cmd_NoClip_f);
ZAV_COMMAND(s_cmdGod, "god", Cmd_God_f);
ZAV_COMMAND(s_cmdFly, "fly", Cmd_Fly_f);
ZAV_COMMAND(s_cmdGiveWeapons, "giveweapons", Cmd_GiveWeapons_f);
ZAV_COMMAND(s_cmdGiveAmmo, "giveammo", Cmd_GiveAmmo_f);
ZAV_COMMAND(s_cmdGameSpeed, "gamespeed", Cmd_GameSpeed_f);
ZAV_COMMAND(s_cmdWeapon, "weapon", Cmd_Weapon_f);
// Cheats whose bit is their whole effect use the template. Those that must also tell the player or
// the level, such as fly, have handlers of their own.
ZAV_COMMAND(s_cmdBigHeads, "bigheads", Cmd_ToggleCheat_f<s_bigHeads>);
ZAV_COMMAND(s_cmdTinyEnemies, "tinyenemies", Cmd_ToggleCheat_f<s_tinyEnemies>);
ZAV_COMMAND(s_cmdInfiniteAmmo, "infiniteammo", Cmd_ToggleCheat_f<s_infiniteAmmo>);
ZAV_COMMAND(s_cmdPurdyColors, "purdycolors", Cmd_PurdyColors_f);
ZAV_COMMAND(s_cmdSpiritMode, "spiritmode", Cmd_SpiritMode_f);
ZAV_COMMAND(s_cmdInvincibility, "invincibility", Cmd_Invincibility_f);
ZAV_COMMAND(s_cmdDiscoMode, "discomode", Cmd_ToggleCheat_f<s_discoMode>);
ZAV_COMMAND(s_cmdInfiniteLives, "infinitelives", Cmd_ToggleCheat_f<s_infiniteLives>);
ZAV_COMMAND(s_cmdShowEnemies, "showenemies", Cmd_ShowEnemies_f);
ZAV_COMMAND(s_cmdWarpCheat, "warpcheat", Cmd_WarpCheat_f);
ZAV_COMMAND(s_cmdWarpBoss, "warpboss", Cmd_WarpBoss_f);
ZAV_COMMAND(s_cmdShowCredits, "showcredits", Cmd_ShowCredits_f);
ZAV_COMMAND(s_cmdAllKeys, "allkeys", Cmd_AllKeys_f);
ZAV_COMMAND(s_cmdMapAll, "mapall", Cmd_MapAll_f);
ZAV_COMMAND(s_cmdAutomap, "automap", Cmd_Automap_f);
ZAV_COMMAND(s_cmdPauseGame, "pausegame", Cmd_PauseGame_f);
ZAV_COMMAND(s_cmdSaveGame, "savegame", Cmd_SaveGame_f);
ZAV_COMMAND(s_cmdLoadGame, "loadgame", Cmd_LoadGame_f);
ZAV_COMMAND(s_cmdShowMenu, "showmenu", Cmd_ShowMenu_f);
ZAV_COMMAND(s_cmdMenuUp, "menu_up", Cmd_MenuUp_f);
ZAV_COMMAND(s_cmdMenuRight, "menu_right", Cmd_MenuRight_f);
ZAV_COMMAND(s_cmdMenuDown, "menu_down", Cmd_MenuDown_f);
ZAV_COMMAND(s_cmdMenuLeft, "menu_left", Cmd_MenuLeft_f);
ZAV_COMMAND(s_cmdMenuSelect, "menu_select", Cmd_MenuSelect_f);
ZAV_COMMAND(s_cmdMenuCancel, "menu_cancel", Cmd_MenuCancel_f);
ZAV_COMMAND(s_cmdMenuBack, "menu_back", Cmd_MenuBack_f);
ZAV_COMMAND(s_cmdMenuActivate, "menu_activate", Cmd_MenuActivate_f);
// The position in this list is the position in the console's listing, so moving a line changes
// what the user sees.
ZAV_COMMAND(s_cmdStatPlayLoop, "statplayloop", Cmd_StatPlayLoop_f);
