#include "game/flow/gameCommands.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/array.h"
#include "framework/cmd.h"
#include "framework/console.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/str.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/flow/playLoop.h"
#include "game/game.h"
#include "game/hud/automap.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/save/saveGame.h"
#include "game/view/camera.h"
#include "game/view/levelRules.h"
#include "game/world/world.h"
#include "platform/system.h"

zavGameCommandFlags gameCommandFlags;

namespace {

constexpr int NUM_SAVE_SLOTS = 16;

zavPuppet *Pawn() { return levelPawn.Puppet(); }

// Console colours of the listings (0xAABBGGRR).
constexpr uint32_t LIST_HEADING_COLOUR = 0xFFFFFF00u;
constexpr uint32_t LIST_ENTRY_COLOUR = 0xFF00FF00u;

bool LevelState() { return runState.GameState() == GS_LEVEL; }

// A level with a player: what most player commands need.
bool InLevel() { return LevelState() && Pawn() != nullptr; }

void CheatMessage(const char *text) {
    const char *translated = translation != nullptr ? translation->Translate(text) : nullptr;
    GameHud().AddMessage(translated != nullptr ? translated : text, CHEAT_MESSAGE_TICKS);
}

const zavHubInfo *Hub(int hub) {
    const zavArray<zavHubInfo> &hubs = hubTable.HubInfoList();
    return hub >= 0 && static_cast<unsigned>(hub) < hubs.Length() ? &hubs[static_cast<unsigned>(hub)] : nullptr;
}

// Only with a pawn; zavLevelRules::StartWarp does nothing unless the pawn is in
// a sector and warpTid is not the warp in progress.
void WarpToMap(int mapId, int warpTid) {
    if (zavPuppet *pawn = Pawn()) {
        levelRules.StartWarp(pawn, warpTid, mapId);
    }
}

// Brings an angle into -pi..pi in whole turns; remainder keeps huge values
// from stepping forever.
float WrapAngle(float angle) {
    constexpr double TWO_PI = 6.283185307179586;
    return static_cast<float>(std::remainder(static_cast<double>(angle), TWO_PI));
}

// A whole decimal number, optionally signed, that fits an int.
bool ParseInt(const char *text, int &out) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// --- Debug toggles ---

void Cmd_StatSound_f() { gameCommandFlags.statSound = !gameCommandFlags.statSound; }
void Cmd_StatObject_f() { gameCommandFlags.statObject = !gameCommandFlags.statObject; }
void Cmd_StatPlayLoop_f() { playLoop.ToggleStats(); }

void Cmd_FreezeObjects_f() {
    runState.EnableCheats();
    runState.FreezeObjects(!runState.ObjectsFrozen());
}

// --- Listings ---

void ListDefs(const zavDefManager &defs, const char *title, const char *kind) {
    sys->CPrintf(LIST_HEADING_COLOUR, "\n%s:\n", title);
    const zavArray<zavStr> &names = defs.GetNames();
    for (unsigned i = 0; i < names.Length(); i++) {
        sys->CPrintf(LIST_ENTRY_COLOUR, "%s\n", names[i].c_str());
    }
    sys->CPrintf(LIST_HEADING_COLOUR, "\n%i defined %s types\n", static_cast<int>(names.Length()), kind);
}

void Cmd_ListAmmoDefs_f() { ListDefs(gameDefs.AmmoDefs(), "Ammos", "ammo"); }
void Cmd_ListWeaponDefs_f() { ListDefs(gameDefs.WeaponDefs(), "Weapons", "weapon"); }
void Cmd_ListActorDefs_f() { ListDefs(gameDefs.ActorDefs(), "Actors", "actor"); }

void Cmd_ListGameVars_f() {
    sys->CPrintf(LIST_HEADING_COLOUR, "\nGame Variables:\n");
    const zavDict &vars = runState.GameVariables();
    for (unsigned b = 0; b < vars.BucketCount(); b++) {
        const zavArray<zavKeyValue> &bucket = vars.Bucket(b);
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
    if (Cmd_Argc() != 8) {
        sys->Printf("bugitgo <x y z sector yaw pitch roll>\n");
        return;
    }
    // x y z, then yaw pitch roll; a NaN or infinite place would poison the
    // player's movement and view.
    float values[6];
    static const int args[6] = {1, 2, 3, 5, 6, 7};
    for (int i = 0; i < 6; i++) {
        const double v = std::atof(Cmd_Argv(args[i]));
        if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
            sys->Printf("bugitgo <x y z sector yaw pitch roll>\n");
            return;
        }
        values[i] = static_cast<float>(v);
    }
    const int sector = std::atoi(Cmd_Argv(4));
    const int sectors = static_cast<int>(world.NumSectors());
    zavPuppet *pawn = Pawn();
    pawn->SetOrigin(zavVec3(values[0], values[1], values[2]));
    // Any other number keeps the pawn's sector.
    if (sector >= 0 && sector < sectors) {
        pawn->SetSector(static_cast<uint32_t>(sector));
    }
    pawn->SetYaw(WrapAngle(values[3]));
    pawn->SetPitch(WrapAngle(values[4]));
    pawn->SetRoll(WrapAngle(values[5]));
    pawn->StartFlying();
}

void Cmd_Map_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("map <filename>\n");
        return;
    }
    runState.EnableCheats();
    menuStack.CloseMenu(true);
    if (LevelState()) {
        levelRules.ChangeMap(Cmd_Argv(1));
    } else {
        hubTable.ChangeMap(Cmd_Argv(1));
    }
}

void Cmd_NoClip_f() {
    if (!InLevel()) {
        return;
    }
    runState.EnableCheats();
    zavPuppet *pawn = Pawn();
    const bool on = pawn->TogglePlayerFlag(PF_NOCLIP);
    // Only a climb ends, and only then comes the weapon back up.
    if (on && pawn->MoveState() == PMS_CLIMB) {
        pawn->StopClimbing();
        gamePlayer.RaiseWeapon();
    }
    CheatMessage(on ? "NO CLIPPING ON\n" : "NO CLIPPING OFF\n");
}

void Cmd_God_f() {
    if (!InLevel()) {
        return;
    }
    runState.EnableCheats();
    CheatMessage(Pawn()->TogglePlayerFlag(PF_GOD) ? "GOD MODE ON" : "GOD MODE OFF");
}

void Cmd_GiveWeapons_f() {
    if (!InLevel()) {
        return;
    }
    runState.EnableCheats();
    const int count = gamePlayer.NumWeapons();
    for (int i = 0; i < count; i++) {
        gamePlayer.GiveWeapon(i, 100);
    }
    CheatMessage("GOT ALL WEAPONS\n");
}

void AddAmmo(ammoInfo_s *ammo, bool backpack) {
    if (ammo == nullptr) {
        return;
    }
    const int64_t cap = backpack ? ammo->maxBackpack : ammo->max;
    if (ammo->amount >= cap) {
        return;
    }
    const int64_t sum = static_cast<int64_t>(ammo->amount) + 100;
    ammo->amount = static_cast<int32_t>(sum < cap ? sum : cap);
}

void Cmd_GiveAmmo_f() {
    if (!InLevel()) {
        return;
    }
    runState.EnableCheats();
    const bool backpack = gamePlayer.HasBackpack();
    const int count = gamePlayer.NumWeapons();
    for (int i = 0; i < count; i++) {
        AddAmmo(zavPlayerWeapon::AmmoForIndex(i), backpack);
        AddAmmo(zavPlayerWeapon::AltAmmoForIndex(i), backpack);
    }
    CheatMessage("GOT AMMO\n");
}

void Cmd_GameSpeed_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("gamespeed <speed (0.0 - 1.0)>\n");
        return;
    }
    runState.EnableCheats();
    double speed = std::atof(Cmd_Argv(1));
    // NaN fails both tests and ends at 0, like any other text that is no number.
    if (!(speed >= 0.0)) {
        speed = 0.0;
    } else if (speed > 1.0) {
        speed = 1.0;
    }
    runState.SetGameSpeed(static_cast<float>(speed), 4.0f);
}

void Cmd_Weapon_f() {
    if (!InLevel()) {
        return;
    }
    if (Cmd_Argc() != 2) {
        sys->Printf("weapon <weapon num>\n");
        return;
    }
    int weapon = 0;
    if (!ParseInt(Cmd_Argv(1), weapon)) {
        sys->Printf("weapon <weapon num>\n");
        return;
    }
    if (weapon < 0 || weapon >= gamePlayer.NumWeapons()) {
        sys->Printf("weapon: there is no weapon %i (defs/weaponInfo.txt numbers 0 to %i)\n", weapon,
                    gamePlayer.NumWeapons() - 1);
        return;
    }
    if (!gamePlayer.HasWeapon(weapon)) {
        sys->Printf("weapon: weapon %i is not owned\n", weapon);
        return;
    }
    if (weapon == gamePlayer.CurrentWeapon()) {
        return;
    }
    // The wheel turns forwards from where it stands, as for the next weapon.
    GameHud().WeaponWheel().PrepareTurn(1);
    gamePlayer.SelectWeapon(weapon);
}

// --- Toggle cheats ---

struct cheatToggle_s {
    uint32_t bit;
    bool cheat;       // counts as a cheat
    const char *off;  // null: silent
    const char *on;
};

// Flips the bit and shows its state; returns the new state.
bool ToggleCheat(const cheatToggle_s &t) {
    if (t.cheat) {
        runState.EnableCheats();
    }
    const bool on = !runState.CheatOn(t.bit);
    runState.SetCheats(t.bit, on);
    if (t.off != nullptr) {
        CheatMessage(on ? t.on : t.off);
    }
    return on;
}

const cheatToggle_s s_bigHeads = {0x001, true, "big heads off\n", "big heads on\n"};
const cheatToggle_s s_tinyEnemies = {0x002, true, "tiny enemy off\n", "tiny enemy on\n"};
const cheatToggle_s s_infiniteAmmo = {0x004, true, "unlimited ammo off\n", "unlimited ammo on\n"};
const cheatToggle_s s_purdyColors = {0x008, false, "purdy colors off\n", "purdy colors on\n"};
const cheatToggle_s s_invincibility = {0x020, true, "invincibility off\n", "invincibility on\n"};
const cheatToggle_s s_fly = {0x040, true, "FLY MODE OFF\n", "FLY MODE ON\n"};
const cheatToggle_s s_discoMode = {0x080, true, "disco mode off\n", "disco mode on\n"};
const cheatToggle_s s_infiniteLives = {0x100, true, "infinite lives off\n", "infinite lives on\n"};
const cheatToggle_s s_mapAll = {0x200, true, nullptr, nullptr};
const cheatToggle_s s_showEnemies = {0x400, true, "show enemies off\n", "show enemies on\n"};

// The cheats that only set their bit: what they do is read from it.
template <const cheatToggle_s &T>
void Cmd_ToggleCheat_f() {
    ToggleCheat(T);
}

// The bit works without a level; a pawn follows it at once.
void Cmd_Fly_f() {
    const bool on = ToggleCheat(s_fly);
    if (InLevel()) {
        if (zavPuppet *pawn = Pawn()) {
            pawn->SetFly(on);
        }
    }
}

void Cmd_Invincibility_f() {
    const bool on = ToggleCheat(s_invincibility);
    if (InLevel()) {
        zavPuppet *pawn = Pawn();
        pawn->SetGod(on);
    }
}

void Cmd_PurdyColors_f() {
    const bool on = ToggleCheat(s_purdyColors);
    if (LevelState()) {
        world.SetStaticMeshDebugColors(on ? 1 : 0);
    }
}

void Cmd_ShowEnemies_f() { automap.SetShowEnemies(ToggleCheat(s_showEnemies)); }

void Cmd_MapAll_f() {
    if (LevelState()) {
        automap.SetMapAll(ToggleCheat(s_mapAll));
    }
}

// Turning it off also ends a spirit mode in progress and its slow motion.
void Cmd_SpiritMode_f() {
    constexpr uint32_t bit = 0x010;
    runState.EnableCheats();
    if (!runState.CheatOn(bit)) {
        runState.SetCheats(bit, true);
        CheatMessage("spirit mode on\n");
        return;
    }
    runState.SetCheats(bit, false);
    CheatMessage("spirit mode off\n");
    if (LevelState()) {
        if (gamePlayer.InSpiritMode()) {
            runState.SetGameSpeed(1.0f, 1.0f);
        }
        gamePlayer.CancelSpiritMode();
    }
}

// --- Warps, credits, keys ---

void Cmd_WarpCheat_f() {
    int index = 0;
    if (Cmd_Argc() < 2 || !ParseInt(Cmd_Argv(1), index)) {
        sys->Printf("warpcheat <hub entry of defs/mapInfo.txt>\n");
        return;
    }
    if (!InLevel()) {
        sys->Printf("warpcheat: only in a level, with the player in it\n");
        return;
    }
    const zavDict *entry = gameDefs.MapDefs().GetEntry(index);
    int mapId = 0;
    if (entry == nullptr || !entry->GetInt("mapid_1", mapId)) {
        sys->Printf("warpcheat: defs/mapInfo.txt has no hub %i with a mapid_1\n", index);
        return;
    }
    int warpTid = 0;
    if (entry->GetInt("warptid", warpTid)) {
        runState.EnableCheats();
        sys->Printf("warpcheat: to warp destination %i of map id %i\n", warpTid, mapId);
        WarpToMap(mapId, warpTid);
        return;
    }
    // Without a warp destination the warp is to the start of the hub's first map.
    zavStr map;
    if (!entry->GetString("map_1", map)) {
        sys->Printf("warpcheat: hub %i of defs/mapInfo.txt names neither a warptid nor a map_1\n", index);
        return;
    }
    runState.EnableCheats();
    sys->Printf("warpcheat: to the start of %s (hub %i names no warptid)\n", map.c_str(), index);
    levelRules.ChangeMap(map.c_str());
}

void Cmd_WarpBoss_f() {
    int index = 0;
    if (Cmd_Argc() < 2 || !ParseInt(Cmd_Argv(1), index)) {
        sys->Printf("warpboss <entry of defs/bossWarps.txt>\n");
        return;
    }
    if (!InLevel()) {
        sys->Printf("warpboss: only in a level, with the player in it\n");
        return;
    }
    const zavDict *entry = gameDefs.BossWarpDefs().GetEntry(index);
    int hubId = 0;
    int mapNum = 0;
    int warpTid = 0;
    if (entry == nullptr) {
        sys->Printf("warpboss: defs/bossWarps.txt has no entry %i (%u entries)\n", index,
                    gameDefs.BossWarpDefs().GetNames().Length());
        return;
    }
    entry->GetInt("hubid", hubId, 0);
    if (!entry->GetInt("mapnum", mapNum) || !entry->GetInt("warptid", warpTid)) {
        sys->Printf("warpboss: entry %i of defs/bossWarps.txt needs a mapnum and a warptid\n", index);
        return;
    }
    // Definition files come from outside: a hub or map that is not there is no warp.
    const zavHubInfo *hub = Hub(hubId);
    if (hub == nullptr || mapNum < 0 || static_cast<unsigned>(mapNum) >= hub->mapIds.Length()) {
        sys->Printf(
            "warpboss: entry %i of defs/bossWarps.txt names hub %i map %i, which defs/mapInfo.txt does not "
            "have\n",
            index, hubId, mapNum);
        return;
    }
    // The boss fight starts over: its map forgets what was done there.
    hubTable.ForgetMap(hubId, mapNum);
    runState.GameVariables().SetValue("g_resetboss", "1");
    runState.EnableCheats();
    sys->Printf("warpboss: to warp destination %i of map id %i\n", warpTid, hub->mapIds[static_cast<unsigned>(mapNum)]);
    WarpToMap(hub->mapIds[static_cast<unsigned>(mapNum)], warpTid);
}

void Cmd_ShowCredits_f() {
    zavStr map;
    if (!runState.GameVariables().GetString("g_creditsmap", map)) {
        return;
    }
    // "none" is the game variable's value when no credits map is set.
    if (map.Length() == 0 || std::strcmp(map.c_str(), "none") == 0) {
        return;
    }
    // In a level through the camera's fade, like any map change there.
    if (LevelState()) {
        levelRules.ChangeMap(map.c_str());
    } else {
        hubTable.ChangeMap(map.c_str());
    }
}

// Every hub's keys, then back to the hub map's warp point; a game without a
// hub map set (the variables at 0) has nothing to do.
void Cmd_AllKeys_f() {
    if (!LevelState()) {
        return;
    }
    const zavDict &vars = runState.GameVariables();
    int hubMapId = 0;
    int hubWarpTid = 0;
    vars.GetInt("g_hubmapid", hubMapId, 0);
    vars.GetInt("g_hubwarptid", hubWarpTid, 0);
    if (hubMapId == 0 || hubWarpTid == 0) {
        return;
    }
    runState.EnableCheats();
    hubTable.GiveAllKeys();
    levelRules.CheckKeys();
    WarpToMap(hubMapId, hubWarpTid);
}

void Cmd_Automap_f() { automap.ToggleCommand(); }

void Cmd_PauseGame_f() {
    if (LevelState()) {
        playLoop.SetWorldPaused(!playLoop.WorldPaused());
    }
}

// --- Save games ---

// The slot argument must be a number: "savegame x" must not overwrite slot 0.
// A save needs a level with a player; a load also starts from the title.
void SaveLoadCommand(const char *usage, bool (zavSaveGames::*op)(int), bool needsLevel) {
    if (needsLevel && !InLevel()) {
        return;
    }
    int slot = 0;
    if (Cmd_Argc() != 2 || !ParseInt(Cmd_Argv(1), slot)) {
        sys->Printf("%s", usage);
        return;
    }
    if (slot < 0 || slot >= NUM_SAVE_SLOTS) {
        return;
    }
    (saveGames.*op)(slot);
}

void Cmd_SaveGame_f() { SaveLoadCommand("savegame <slot>\n", &zavSaveGames::SaveGame, true); }
void Cmd_LoadGame_f() { SaveLoadCommand("loadgame <slot>\n", &zavSaveGames::LoadGame, false); }

// --- Menus ---

void Cmd_ShowMenu_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("showmenu <type>\n");
        return;
    }
    const int id = std::atoi(Cmd_Argv(1));
    if (id < 0 || id >= NUM_MENUS) {
        return;
    }
    menuStack.ShowMenu(id);
}

// A key's binding sets the bit for the menu to read with the key's own event.
// Typed at the console the command comes with no event, so the menu reads
// it at once; with no menu open it says so.
void SetMenuFlag(uint32_t bit) {
    const bool typed = console != nullptr && console->IsOpen();
    zavMenu *menu = menuStack.CurrentMenu();
    if (menu == nullptr && typed) {
        sys->Printf("%s: no menu is open\n", Cmd_Argv(0));
        return;
    }
    menuStack.SetMenuFlags(menuStack.MenuFlags() | bit);
    if (menu != nullptr && typed) {
        menu->ProcessInput(nullptr);
    }
}

void Cmd_MenuUp_f() { SetMenuFlag(MCF_UP); }
void Cmd_MenuRight_f() { SetMenuFlag(MCF_RIGHT); }
void Cmd_MenuDown_f() { SetMenuFlag(MCF_DOWN); }
void Cmd_MenuLeft_f() { SetMenuFlag(MCF_LEFT); }
void Cmd_MenuCancel_f() { SetMenuFlag(MCF_CANCEL); }
void Cmd_MenuBack_f() { SetMenuFlag(MCF_BACK); }
void Cmd_MenuActivate_f() { SetMenuFlag(MCF_ACTIVATE); }

// A key bound to "*menu_select" sends "menu_select 0" on its press and
// "menu_select 1" on its release. Bare (typed, or bound without the "*") it
// is both at once: a whole choice, as a tap within one tick makes it.
void Cmd_MenuSelect_f() {
    if (Cmd_Argc() == 1) {
        SetMenuFlag(MCF_SELECT | MCF_SELECT_RELEASED);
        return;
    }
    const bool released = Cmd_Argc() == 2 && std::atoi(Cmd_Argv(1)) == 1;
    SetMenuFlag(released ? MCF_SELECT_RELEASED : MCF_SELECT);
}

}  // namespace

// In the console's listing order; "dumplocalizedtext" and "testsoundshader"
// are registered by the localisation and the sound shaders.
ZAV_COMMAND(s_cmdStatSound, "statsound", Cmd_StatSound_f, "toggles the sound statistics overlay");
ZAV_COMMAND(s_cmdStatObject, "statobject", Cmd_StatObject_f, "toggles the game object count overlay");
ZAV_COMMAND(s_cmdFreezeObjects, "freezeobjects", Cmd_FreezeObjects_f,
            "cheat; toggles freezing every object but the player");
ZAV_COMMAND(s_cmdListAmmoDefs, "listammodefs", Cmd_ListAmmoDefs_f, "lists the ammunition definitions");
ZAV_COMMAND(s_cmdListWeaponDefs, "listweapondefs", Cmd_ListWeaponDefs_f, "lists the weapon definitions");
ZAV_COMMAND(s_cmdListActorDefs, "listactordefs", Cmd_ListActorDefs_f,
            "lists the actor definitions (every block of defs/actors/)");
ZAV_COMMAND(s_cmdListGameVars, "listgamevars", Cmd_ListGameVars_f, "lists the game variables and their values");
ZAV_COMMAND(s_cmdBugItGo, "bugitgo", Cmd_BugItGo_f,
            "bugitgo <x y z sector yaw pitch roll>: in a level, moves the player there (the line bugit writes)");
ZAV_COMMAND(s_cmdMap, "map", Cmd_Map_f, "map <file>: cheat; loads a map");
ZAV_COMMAND(s_cmdNoClip, "noclip", Cmd_NoClip_f, "cheat; in a level, toggles walking through walls");
ZAV_COMMAND(s_cmdGod, "god", Cmd_God_f, "cheat; in a level, toggles god mode");
ZAV_COMMAND(s_cmdFly, "fly", Cmd_Fly_f, "cheat; toggles flying");
ZAV_COMMAND(s_cmdGiveWeapons, "giveweapons", Cmd_GiveWeapons_f, "cheat; in a level, gives every weapon");
ZAV_COMMAND(s_cmdGiveAmmo, "giveammo", Cmd_GiveAmmo_f,
            "cheat; in a level, adds 100 of every ammunition up to its maximum");
ZAV_COMMAND(s_cmdGameSpeed, "gamespeed", Cmd_GameSpeed_f, "gamespeed <0.0 - 1.0>: cheat; slows the game down");
ZAV_COMMAND(s_cmdWeapon, "weapon", Cmd_Weapon_f, "weapon <number>: in a level, switches to an owned weapon");
ZAV_COMMAND(s_cmdBigHeads, "bigheads", Cmd_ToggleCheat_f<s_bigHeads>, "cheat; toggles big heads");
ZAV_COMMAND(s_cmdTinyEnemies, "tinyenemies", Cmd_ToggleCheat_f<s_tinyEnemies>, "cheat; toggles tiny enemies");
ZAV_COMMAND(s_cmdInfiniteAmmo, "infiniteammo", Cmd_ToggleCheat_f<s_infiniteAmmo>,
            "cheat; toggles unlimited ammunition");
ZAV_COMMAND(s_cmdPurdyColors, "purdycolors", Cmd_PurdyColors_f, "toggles colouring each static mesh differently");
ZAV_COMMAND(s_cmdSpiritMode, "spiritmode", Cmd_SpiritMode_f, "cheat; toggles spirit mode");
ZAV_COMMAND(s_cmdInvincibility, "invincibility", Cmd_Invincibility_f, "cheat; toggles invincibility");
ZAV_COMMAND(s_cmdDiscoMode, "discomode", Cmd_ToggleCheat_f<s_discoMode>, "cheat; toggles disco mode");
ZAV_COMMAND(s_cmdInfiniteLives, "infinitelives", Cmd_ToggleCheat_f<s_infiniteLives>, "cheat; toggles infinite lives");
ZAV_COMMAND(s_cmdShowEnemies, "showenemies", Cmd_ShowEnemies_f, "cheat; toggles showing the enemies on the automap");
ZAV_COMMAND(s_cmdWarpCheat, "warpcheat", Cmd_WarpCheat_f,
            "warpcheat <hub entry>: cheat; in a level, warps to the warp destination (warptid) of a hub of "
            "defs/mapInfo.txt, else to the start of its first map");
ZAV_COMMAND(s_cmdWarpBoss, "warpboss", Cmd_WarpBoss_f,
            "warpboss <entry>: cheat; in a level, warps to a boss of defs/bossWarps.txt");
ZAV_COMMAND(s_cmdShowCredits, "showcredits", Cmd_ShowCredits_f, "starts the credits map");
ZAV_COMMAND(s_cmdAllKeys, "allkeys", Cmd_AllKeys_f, "cheat; in a level, gives every key of every hub");
ZAV_COMMAND(s_cmdMapAll, "mapall", Cmd_MapAll_f, "cheat; in a level, toggles showing the whole automap");
ZAV_COMMAND(s_cmdAutomap, "automap", Cmd_Automap_f, "in a level, toggles the automap");
ZAV_COMMAND(s_cmdPauseGame, "pausegame", Cmd_PauseGame_f, "in a level, toggles pause");
ZAV_COMMAND(s_cmdSaveGame, "savegame", Cmd_SaveGame_f, "savegame <slot>: in a level, saves the game");
ZAV_COMMAND(s_cmdLoadGame, "loadgame", Cmd_LoadGame_f, "loadgame <slot>: in a level, loads a saved game");
ZAV_COMMAND(s_cmdShowMenu, "showmenu", Cmd_ShowMenu_f, "showmenu <number>: opens a menu");
ZAV_COMMAND(s_cmdMenuUp, "menu_up", Cmd_MenuUp_f, "moves up in the open menu");
ZAV_COMMAND(s_cmdMenuRight, "menu_right", Cmd_MenuRight_f, "moves right in the open menu");
ZAV_COMMAND(s_cmdMenuDown, "menu_down", Cmd_MenuDown_f, "moves down in the open menu");
ZAV_COMMAND(s_cmdMenuLeft, "menu_left", Cmd_MenuLeft_f, "moves left in the open menu");
ZAV_COMMAND(s_cmdMenuSelect, "menu_select", Cmd_MenuSelect_f, "chooses the highlighted item of the open menu");
ZAV_COMMAND(s_cmdMenuCancel, "menu_cancel", Cmd_MenuCancel_f, "cancels in the open menu");
ZAV_COMMAND(s_cmdMenuBack, "menu_back", Cmd_MenuBack_f, "goes back to the previous menu");
ZAV_COMMAND(s_cmdMenuActivate, "menu_activate", Cmd_MenuActivate_f, "activates the open menu's item");
ZAV_COMMAND(s_cmdStatPlayLoop, "statplayloop", Cmd_StatPlayLoop_f, "toggles the play loop's statistics overlay");
