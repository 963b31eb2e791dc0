#include "game/gameCommands.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/array.h"
#include "framework/cmd.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/str.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "game/menu/menuGameLink.h"
#include "system/system.h"

zavGameCommandFlags gameCommandFlags;

int zavGameCommandLink::GameState() { return GS_NONE; }

namespace {

zavGameCommandLink s_standIn;
zavGameCommandLink *s_link = &s_standIn;

constexpr int NUM_SAVE_SLOTS = 16;
constexpr float TWO_PI = 6.28318530717958647692f;

zavGameCommandLink &Link() { return *s_link; }

// A level with a player: what most player commands need.
bool InLevel() { return Link().GameState() == GS_LEVEL && Link().HasPlayer(); }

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
void Cmd_StatPlayLoop_f() { gameCommandFlags.statPlayLoop = !gameCommandFlags.statPlayLoop; }

void Cmd_FreezeObjects_f() {
    Game_UseCheat();
    gameCommandFlags.freezeObjects = !gameCommandFlags.freezeObjects;
}

// --- Listings ---

void ListDefs(const zavDefManager *defs, const char *title, const char *kind) {
    sys->Printf("\n%s:\n", title);
    int count = 0;
    if (defs != nullptr) {
        const zavArray<zavStr> &names = defs->GetNames();
        count = static_cast<int>(names.Length());
        for (unsigned i = 0; i < names.Length(); i++) {
            sys->Printf("%s\n", names[i].c_str());
        }
    }
    sys->Printf("\n%i defined %s types\n", count, kind);
}

void Cmd_ListAmmoDefs_f() { ListDefs(Link().AmmoDefs(), "Ammos", "ammo"); }
void Cmd_ListWeaponDefs_f() { ListDefs(Link().WeaponDefs(), "Weapons", "weapon"); }
void Cmd_ListActorDefs_f() { ListDefs(Link().ActorDefs(), "Actors", "actor"); }

void Cmd_ListGameVars_f() {
    sys->Printf("\nGame Variables:\n");
    const zavDict *vars = Link().GameVariables();
    if (vars == nullptr) {
        return;
    }
    for (unsigned b = 0; b < vars->BucketCount(); b++) {
        const zavArray<zavKeyValue> &bucket = vars->Bucket(b);
        for (unsigned i = 0; i < bucket.Length(); i++) {
            sys->Printf("%s: %s\n", bucket[i].key.c_str(), bucket[i].value.c_str());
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
    int sector = std::atoi(Cmd_Argv(4));
    if (sector < 0 || sector >= Link().SectorCount()) {
        sector = -1;
    }
    const float yaw = std::remainder(values[3], TWO_PI);
    Link().MovePlayer(values, sector, yaw, values[4], values[5]);
}

void Cmd_Map_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("map <filename>\n");
        return;
    }
    Game_UseCheat();
    Menu_GameLink().CloseMenu(true);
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
    sys->Printf(Link().ToggleNoClip() ? "NO CLIPPING ON\n" : "NO CLIPPING OFF\n");
}

void Cmd_God_f() {
    if (!InLevel()) {
        return;
    }
    Game_UseCheat();
    sys->Printf(Link().ToggleGod() ? "GOD MODE ON" : "GOD MODE OFF");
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
    Link().HudMessage("GOT ALL WEAPONS\n");
}

void AddAmmo(const zavAmmoRef &ammo, bool backpack) {
    if (ammo.amount == nullptr) {
        return;
    }
    const int64_t cap = backpack ? ammo.maxBackpack : ammo.max;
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
        AddAmmo(Link().WeaponAmmo(i, false), backpack);
        AddAmmo(Link().WeaponAmmo(i, true), backpack);
    }
    sys->Printf("GOT AMMO\n");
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
    if (weapon < 0 || weapon >= Link().WeaponCount() || !Link().OwnsWeapon(weapon) ||
        weapon == Link().CurrentWeapon()) {
        return;
    }
    Link().SwitchWeapon(weapon);
}

// --- Toggle cheats ---

struct cheatToggle_t {
    uint32_t bit;
    bool cheat;          // counts as a cheat
    bool inLevel;        // only in a level
    const char *off;     // null: silent
    const char *on;
};

void ToggleCheat(const cheatToggle_t &t) {
    if (t.inLevel && !InLevel()) {
        return;
    }
    if (t.cheat) {
        Game_UseCheat();
    }
    const uint32_t flags = Link().CheatFlags() ^ t.bit;
    Link().SetCheatFlags(flags);
    if (t.off != nullptr) {
        sys->Printf("%s", (flags & t.bit) != 0 ? t.on : t.off);
    }
}

enum : int {
    CT_FLY,
    CT_BIGHEADS,
    CT_TINYENEMIES,
    CT_INFINITEAMMO,
    CT_PURDYCOLORS,
    CT_SPIRITMODE,
    CT_INVINCIBILITY,
    CT_DISCOMODE,
    CT_INFINITELIVES,
    CT_SHOWENEMIES,
    CT_MAPALL,
    NUM_CHEAT_TOGGLES
};

const cheatToggle_t s_cheatToggles[NUM_CHEAT_TOGGLES] = {
    {0x040, true, true, "FLY MODE OFF\n", "FLY MODE ON\n"},
    {0x001, true, false, "big heads off\n", "big heads on\n"},
    {0x002, true, false, "tiny enemy off\n", "tiny enemy on\n"},
    {0x004, true, false, "unlimited ammo off\n", "unlimited ammo on\n"},
    {0x008, false, false, "purdy colors off\n", "purdy colors on\n"},
    {0x010, true, false, "spirit mode off\n", "spirit mode on\n"},
    {0x020, true, false, "invincibility off\n", "invincibility on\n"},
    {0x080, true, false, "disco mode off\n", "disco mode on\n"},
    {0x100, true, false, "infinite lives off\n", "infinite lives on\n"},
    {0x400, true, false, "show enemies off\n", "show enemies on\n"},
    {0x200, true, true, nullptr, nullptr},
};

template <int I>
void Cmd_ToggleCheat_f() {
    ToggleCheat(s_cheatToggles[I]);
}

// --- Warps, credits, keys ---

void Cmd_WarpCheat_f() {
    if (!InLevel() || Cmd_Argc() < 2) {
        return;
    }
    Game_UseCheat();
    const zavDict *entry = Link().MapDef(std::atoi(Cmd_Argv(1)));
    int mapId = 0;
    int warpTid = 0;
    if (entry == nullptr || !entry->GetInt("mapid_1", mapId) || !entry->GetInt("warptid", warpTid)) {
        return;
    }
    Link().WarpToMap(mapId, warpTid);
}

void Cmd_WarpBoss_f() {
    if (!InLevel() || Cmd_Argc() < 2) {
        return;
    }
    Game_UseCheat();
    const zavDict *entry = Link().BossWarpDef(std::atoi(Cmd_Argv(1)));
    int hubId = 0;
    int mapNum = 0;
    int warpTid = 0;
    if (entry == nullptr || !entry->GetInt("hubid", hubId) || !entry->GetInt("mapnum", mapNum) ||
        !entry->GetInt("warptid", warpTid)) {
        return;
    }
    // Definition files come from outside: a hub or map that is not there is no warp.
    if (hubId < 0 || hubId >= Link().HubCount() || mapNum < 0) {
        return;
    }
    if (zavDict *vars = Link().GameVariables()) {
        vars->SetValue("g_resetboss", "1");
    }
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
    Link().StartCredits(map.c_str());
}

void Cmd_AllKeys_f() {
    Game_UseCheat();
    const int hubs = Link().HubCount();
    for (int i = 0; i < hubs; i++) {
        Link().SetHubKeys(i, 0xFFFF, 0);
    }
    Link().RefreshKeyDisplay();
}

void Cmd_Automap_f() {
    if (InLevel() && Link().CameraNormal()) {
        Link().ToggleAutomap();
    }
}

void Cmd_PauseGame_f() {
    if (InLevel()) {
        Link().SetPaused(!Link().Paused());
    }
}

// --- Save games ---

// The slot argument must be a number: "savegame x" must not overwrite slot 0.
void SaveLoadCommand(const char *usage, void (zavGameCommandLink::*op)(int)) {
    if (!InLevel()) {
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
    (Link().*op)(slot);
}

void Cmd_SaveGame_f() { SaveLoadCommand("savegame <slot>\n", &zavGameCommandLink::SaveGame); }
void Cmd_LoadGame_f() { SaveLoadCommand("loadgame <slot>\n", &zavGameCommandLink::LoadGame); }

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
    Menu_GameLink().ShowMenu(id);
}

void SetMenuFlag(uint32_t bit) { Menu_GameLink().SetMenuFlags(Menu_GameLink().MenuFlags() | bit); }

void Cmd_MenuUp_f() { SetMenuFlag(MCF_UP); }
void Cmd_MenuRight_f() { SetMenuFlag(MCF_RIGHT); }
void Cmd_MenuDown_f() { SetMenuFlag(MCF_DOWN); }
void Cmd_MenuLeft_f() { SetMenuFlag(MCF_LEFT); }
void Cmd_MenuCancel_f() { SetMenuFlag(MCF_CANCEL); }
void Cmd_MenuBack_f() { SetMenuFlag(MCF_BACK); }
void Cmd_MenuActivate_f() { SetMenuFlag(MCF_ACTIVATE); }

// Bound keys send "menu_select 1" on release.
void Cmd_MenuSelect_f() {
    const bool released = Cmd_Argc() == 2 && std::atoi(Cmd_Argv(1)) == 1;
    SetMenuFlag(released ? MCF_SELECT_RELEASED : MCF_SELECT);
}

}  // namespace

void Game_SetCommandLink(zavGameCommandLink *link) { s_link = link != nullptr ? link : &s_standIn; }

zavGameCommandLink &Game_CommandLink() { return *s_link; }

void Game_UseCheat() {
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
ZAV_COMMAND(s_cmdFly, "fly", Cmd_ToggleCheat_f<CT_FLY>);
ZAV_COMMAND(s_cmdGiveWeapons, "giveweapons", Cmd_GiveWeapons_f);
ZAV_COMMAND(s_cmdGiveAmmo, "giveammo", Cmd_GiveAmmo_f);
ZAV_COMMAND(s_cmdGameSpeed, "gamespeed", Cmd_GameSpeed_f);
ZAV_COMMAND(s_cmdWeapon, "weapon", Cmd_Weapon_f);
ZAV_COMMAND(s_cmdBigHeads, "bigheads", Cmd_ToggleCheat_f<CT_BIGHEADS>);
ZAV_COMMAND(s_cmdTinyEnemies, "tinyenemies", Cmd_ToggleCheat_f<CT_TINYENEMIES>);
ZAV_COMMAND(s_cmdInfiniteAmmo, "infiniteammo", Cmd_ToggleCheat_f<CT_INFINITEAMMO>);
ZAV_COMMAND(s_cmdPurdyColors, "purdycolors", Cmd_ToggleCheat_f<CT_PURDYCOLORS>);
ZAV_COMMAND(s_cmdSpiritMode, "spiritmode", Cmd_ToggleCheat_f<CT_SPIRITMODE>);
ZAV_COMMAND(s_cmdInvincibility, "invincibility", Cmd_ToggleCheat_f<CT_INVINCIBILITY>);
ZAV_COMMAND(s_cmdDiscoMode, "discomode", Cmd_ToggleCheat_f<CT_DISCOMODE>);
ZAV_COMMAND(s_cmdInfiniteLives, "infinitelives", Cmd_ToggleCheat_f<CT_INFINITELIVES>);
ZAV_COMMAND(s_cmdShowEnemies, "showenemies", Cmd_ToggleCheat_f<CT_SHOWENEMIES>);
ZAV_COMMAND(s_cmdWarpCheat, "warpcheat", Cmd_WarpCheat_f);
ZAV_COMMAND(s_cmdWarpBoss, "warpboss", Cmd_WarpBoss_f);
ZAV_COMMAND(s_cmdShowCredits, "showcredits", Cmd_ShowCredits_f);
ZAV_COMMAND(s_cmdAllKeys, "allkeys", Cmd_AllKeys_f);
ZAV_COMMAND(s_cmdMapAll, "mapall", Cmd_ToggleCheat_f<CT_MAPALL>);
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
ZAV_COMMAND(s_cmdStatPlayLoop, "statplayloop", Cmd_StatPlayLoop_f);
