// The player's inventory: weapon actors and selection, ammunition, health,
// armour, life force and lives, spirit mode, the victory warp, the player's
// information dump and the pawn's cheat pieces.
#include <cstdint>
#include <utility>

#include "core/fatal.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/achievements.h"

namespace {

constexpr const char *LIFE_SOUND = "sounds/shaders/generic_234.zsnd";
constexpr int LIFE_MESSAGE_TICKS = 180;
// The weapon whose first pick-up with little ammunition earns achievement 0.
constexpr int LEGENDARY_WEAPON_TYPE = 114;

// Takes 64-bit input so callers can add an int to a stored counter without overflow; the bounds
// passed must fit in 32 bits for the narrowing to be exact.
int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v)); }

}  // namespace

// --- Weapons ---

void zavPlayer::SpawnWeapons() {
    // The list must already be sized, one slot per weapon definition, before actors are spawned
    // into it.
    zavCheck(m_pWeapons.Length() >= 1);
    zavPuppet *pawn = levelPawn.Puppet();
    const int sector = pawn != nullptr ? world.SectorIndex(pawn->Sector()) : -1;
    for (int i = 0; i < NumWeapons(); i++) {
        zavDict *def = gameDefs.WeaponDefs().GetEntry(i);
        if (def == nullptr) {
            // A slot without a definition is left as it was, including any actor it already holds.
            continue;
        }
        int type = -1;
        def->GetInt("actorType", type, -1);
        zavActor *w = zavPlayerWeapon::SpawnForIndex(i, def, type, sector, this);
        if (m_pWeapons[i] != nullptr) {
            // The list owns one reference to each actor, so a respawn releases the old one before
            // the slot is overwritten. A failed spawn leaves the slot null.
            m_pWeapons[i]->RemoveRef();
        }
        m_pWeapons[i] = w;
        if (w != nullptr) {
            w->Hide();
            w->AddRef();
        }
    }
}

bool zavPlayer::HasWeapon(int index) const {
    return index >= 0 && static_cast<unsigned>(index) < weaponOwned.Length() && weaponOwned[index] != 0;
}

void zavPlayer::SetWeaponOwned(int index, bool owned) {
    if (index >= 0 && static_cast<unsigned>(index) < weaponOwned.Length()) {
        weaponOwned[static_cast<unsigned>(index)] = owned ? 1 : 0;
    }
}

// Both arrays arrive by value and are moved in, so the previous tables are replaced whole; the
// records they point to are not copied.
void zavPlayer::TakeAmmoTables(zavArray<ammoInfo_s *> ammo, zavArray<ammoInfo_s *> alt) {
    m_ammoTable = std::move(ammo);
    m_altAmmoTable = std::move(alt);
}

bool zavPlayer::PawnUnderwater() const {
    const zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr) {
        return false;
    }
    const zavArea *area = pawn->CurrentArea();
    // An anti-gravity area overrides the water level, while a pawn with no area is judged by water
    // level alone.
    return (area == nullptr || (area->flags & AAF_ANTIGRAVITY) == 0) && pawn->WaterLevel() == WLT_UNDER;
}

bool zavPlayer::UsableUnderwater(int index) const {
    // The spawned actor's own flag decides when there is one; otherwise the weapon definition is
    // asked, so the rule also works before the actors exist.
    if (const zavPlayerWeapon *w = WeaponActor(index)) {
        return w->m_bAllowUnderwater;
    }
    return zavPlayerWeapon::DefinitionAllowsUnderwater(gameDefs.WeaponDefs().GetEntry(index));
}

bool zavPlayer::GiveWeapon(int index, int amount) {
    if (index < 0 || index >= NumWeapons() || static_cast<unsigned>(index) >= weaponOwned.Length()) {
        return false;
    }
    ammoInfo_s *ammo = zavPlayerWeapon::AmmoForIndex(index);
    if (amount > 0 && ammo != nullptr) {
        // Ammunition is added first, and its refusal matters only for a weapon already owned. With
        // a full record, a second copy returns false, but a first copy is still granted.
        if (!GiveAmmo(ammo, amount) && weaponOwned[index] != 0) {
            return false;
        }
    }
    if (weaponOwned[index] == 0) {
        int type = -1;
        if (zavActor *w = Weapon(index)) {
            type = w->ActorType();
        } else if (zavDict *def = gameDefs.WeaponDefs().GetEntry(index)) {
            def->GetInt("actorType", type, -1);
        }
        // The amount tested is what this call brings, not the total held after GiveAmmo.
        if (type == LEGENDARY_WEAPON_TYPE && amount <= 3 && socialAchievements != nullptr) {
            socialAchievements->SetAchievement(ACHIEVEMENT_LEGENDARY_WEAPON);
        }
        if (g_autoswitchnewweapon.GetBool()) {
            // SelectWeapon does not check ownership, so it works before the owned flag is set
            // below. If it refuses under water, the weapon is still given.
            SelectWeapon(index);
        }
    }
    weaponOwned[index] = 1;
    return true;
}

void zavPlayer::SelectWeapon(int index) {
    // The "weapon" command passes what the user typed.
    if (index < 0 || index >= NumWeapons()) {
        return;
    }
    // Only a request is recorded here, and each accepted call restarts the tick count. Ownership
    // and ammunition are the caller's business; a weapon barred under water is dropped silently.
    if (!PawnUnderwater() || UsableUnderwater(index)) {
        pendingWeapon = index;
        weaponSwitchTime = WEAPON_SWITCH_TICKS;
    }
}

void zavPlayer::StepWeapon(int direction) {
    const int n = NumWeapons();
    if (n <= 0) {
        return;
    }
    const bool underwater = PawnUnderwater();
    // Stepping starts from a switch still pending, so quick repeated presses move on: with weapon
    // 2 in hand and 4 pending, the next step forward tries 5, not 3.
    int i = pendingWeapon >= 0 ? pendingWeapon : currentWeapon;
    // At most one lap: a current weapon outside the list (a saved game's)
    // is never met on the way.
    for (int step = 0; step < n; step++) {
        i += direction;
        if (i >= n) {
            i = 0;
        } else if (i < 0) {
            i = n - 1;
        }
        // Coming round to the weapon in hand ends the search and leaves a pending switch
        // untouched. With only 2 and 3 owned, 2 in hand and 3 pending, a step forward wraps to 2
        // and 3 stays pending.
        if (i == currentWeapon) {
            return;
        }
        if (!HasAmmo(i) || (underwater && !UsableUnderwater(i))) {
            continue;
        }
        if (HasWeapon(i)) {
            hudEvents.Add(HUDEV_WHEEL_TURN, direction > 0 ? 1 : 0);
            SelectWeapon(i);
            return;
        }
    }
}

void zavPlayer::NextWeapon() { StepWeapon(1); }

void zavPlayer::PrevWeapon() { StepWeapon(-1); }

void zavPlayer::SelectUnderwaterWeapon() {
    // Searches from the highest index down. The weapon in hand is remembered only once a
    // replacement is found, and SelectWeapon cannot refuse that one because it has passed the same
    // underwater test.
    for (int i = NumWeapons() - 1; i >= 0; i--) {
        if (i == currentWeapon || !HasWeapon(i) || !UsableUnderwater(i)) {
            continue;
        }
        prevWeaponOnLand = currentWeapon;
        SelectWeapon(i);
        return;
    }
}

void zavPlayer::RaiseWeapon() {
    if (zavPlayerWeapon *w = WeaponActor(currentWeapon)) {
        w->Raise();
    }
}

void zavPlayer::HolsterWeapon() {
    if (zavPlayerWeapon *w = WeaponActor(currentWeapon)) {
        w->Holster();
    }
}

void zavPlayer::RestoreLandWeapon() {
    // Index 0 is a real weapon, so -1 marks "none". The record is cleared even if SelectWeapon
    // refuses, so this must run after the pawn has left the water; a second call does nothing.
    if (prevWeaponOnLand > -1) {
        SelectWeapon(prevWeaponOnLand);
        prevWeaponOnLand = -1;
    }
}

// --- Ammunition ---

bool zavPlayer::GiveAmmo(ammoInfo_s *ammo, int amount) {
    if (ammo == nullptr) {
        return false;
    }
    const int32_t limit = bBackpack ? ammo->maxBackpack : ammo->max;
    // A full record refuses the gift, which is how GiveWeapon learns that nothing was taken.
    if (ammo->amount >= limit) {
        return false;
    }
    // A partial fit counts as taken: 95 held with a limit of 100 and 20 given ends at 100 and
    // returns true.
    ammo->amount = Clamp(static_cast<int64_t>(ammo->amount) + amount, INT32_MIN, limit);
    return true;
}

void zavPlayer::ConsumeAmmo(int amount) {
    ammoInfo_s *main = zavPlayerWeapon::AmmoForIndex(currentWeapon);
    ammoInfo_s *alt = zavPlayerWeapon::AltAmmoForIndex(currentWeapon);
    // The alternate record is spent first while it holds at least 1. One shot draws on one record
    // only: alternate 2, main 10 and a cost of 5 leave 0 and 10.
    ammoInfo_s *ammo = alt != nullptr && alt->amount >= 1 ? alt : main;
    // Weapons with nothing to spend and the infinite ammunition cheat leave here, so neither can
    // trigger the switch below.
    if (ammo == nullptr || (runState.CheatFlags() & GCF_INFINITEAMMO) != 0) {
        return;
    }
    if (ammo->amount > 0) {
        ammo->amount = Clamp(static_cast<int64_t>(ammo->amount) - amount, 0, INT32_MAX);
    }
    // A missing record counts as empty here, so a weapon that has only one kind still switches
    // away when that kind runs out.
    const bool mainEmpty = main == nullptr || main->amount < 1;
    const bool altEmpty = alt == nullptr || alt->amount <= 0;
    if (mainEmpty && altEmpty) {
        NextWeapon();
    }
}

int zavPlayer::GetAmmo(int index) const {
    const ammoInfo_s *a = zavPlayerWeapon::AmmoForIndex(index);
    // 0 stands for both an empty and a missing record; HasAmmo tells the two apart.
    return a != nullptr ? a->amount : 0;
}

int zavPlayer::GetAltAmmo(int index) const {
    const ammoInfo_s *a = zavPlayerWeapon::AltAmmoForIndex(index);
    return a != nullptr ? a->amount : 0;
}

bool zavPlayer::HasAmmo(int index) const {
    if (index < 0 || index >= NumWeapons()) {
        return false;
    }
    const ammoInfo_s *main = zavPlayerWeapon::AmmoForIndex(index);
    const ammoInfo_s *alt = zavPlayerWeapon::AltAmmoForIndex(index);
    // A weapon without a main record needs no ammunition and counts as ready, which keeps it
    // selectable in StepWeapon.
    return (alt != nullptr && alt->amount > 0) || main == nullptr || main->amount > 0;
}

bool zavPlayer::HasAltAmmo(int index) const {
    const ammoInfo_s *alt = zavPlayerWeapon::AltAmmoForIndex(index);
    return alt != nullptr && alt->amount > 0;
}

// --- Health, armour, life force, lives ---

int zavPlayer::MaxHealth() const {
    // The fallback stands when there is no pawn or definition. The value is read afresh on each
    // call, so it follows the current pawn.
    int v = 250;
    const zavPuppet *pawn = levelPawn.Puppet();
    if (pawn != nullptr && pawn->Definition() != nullptr) {
        pawn->Definition()->GetInt("player.maxHealth", v, 250);
    }
    return v;
}

int zavPlayer::MaxExtraHealth() const {
    int v = 120;
    const zavPuppet *pawn = levelPawn.Puppet();
    if (pawn != nullptr && pawn->Definition() != nullptr) {
        pawn->Definition()->GetInt("player.maxExtraHealth", v, 120);
    }
    return v;
}

// The sign of the amount picks the mode: zero lifts health to extraHealth, a positive amount
// heals, and a negative one raises extraHealth itself by its magnitude. False means nothing
// changed.
bool zavPlayer::GiveHealth(int amount, bool limited) {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr) {
        return false;
    }
    const int h = pawn->Health();
    if (amount == 0) {
        if (h < extraHealth) {
            pawn->SetHealth(extraHealth);
            return true;
        }
        return false;
    }
    if (amount > 0) {
        // With health 90, extraHealth 100 and a maximum of 250, a gift of 25 gives 100 when
        // limited and 115 when not. Health already above the ceiling is refused, never lowered.
        const int ceiling = limited ? extraHealth : MaxHealth();
        if (h >= ceiling) {
            return false;
        }
        pawn->SetHealth(static_cast<int16_t>(Clamp(static_cast<int64_t>(h) + amount, INT16_MIN, ceiling)));
        return true;
    }
    // Subtracting the negative amount raises the value: 118 with -5 makes 123, cut to 120 under
    // the default ceiling. Health is then pulled up to match, and the result is true even at the
    // ceiling.
    const int64_t raised = static_cast<int64_t>(extraHealth) - static_cast<int64_t>(amount);
    extraHealth = static_cast<int16_t>(Clamp(raised, INT16_MIN, MaxExtraHealth()));
    if (pawn->Health() < extraHealth) {
        pawn->SetHealth(extraHealth);
    }
    return true;
}

bool zavPlayer::GiveArmor(int amount) {
    // The only bound is the 16-bit field: 32760 plus 100 stops at 32767 instead of wrapping
    // negative.
    armor = static_cast<int16_t>(Clamp(static_cast<int64_t>(armor) + amount, INT16_MIN, INT16_MAX));
    return true;
}

bool zavPlayer::GiveLifeForce(int amount) {
    if (lives >= MAX_LIVES) {
        // The notice comes with the first gift after the counter has reached 99, before that gift
        // is accepted or refused.
        if (coins == COINS_PER_LIFE - 1 && !bInfiniteLivesNotice) {
            flowRequests.AskMessageBox("infinite lives", "cheat unlocked");
            bInfiniteLivesNotice = true;
        }
        // With full lives, a gift that would reach 100 is refused whole: 95 takes 4 but not 5.
        // This keeps the life award below out of reach at the cap.
        if (static_cast<int64_t>(coins) + amount > COINS_PER_LIFE - 1) {
            return false;
        }
    }
    coins = Clamp(static_cast<int64_t>(coins) + amount, INT32_MIN, INT32_MAX);
    if (coins >= COINS_PER_LIFE) {
        hudEvents.AddTranslatedMessage("$str_186", LIFE_MESSAGE_TICKS);
        hudEvents.Add(HUDEV_LIVES_SLIDE);
        if (zavPuppet *pawn = levelPawn.Puppet()) {
            pawn->PlaySound(zavStr(LIFE_SOUND));
        }
        // The remainder carries over: 95 plus 10 makes 105, which gives a life and leaves 5. One
        // call awards at most one life.
        coins -= COINS_PER_LIFE;
        lives = lives + 1 > MAX_LIVES ? MAX_LIVES : lives + 1;
    }
    hudEvents.Add(HUDEV_LIFEFORCE_SLIDE);
    return true;
}

bool zavPlayer::TakeLife() {
    // The life at 0 can still be played: going from 1 to 0 returns true, from 0 to -1 false.
    lives--;
    return lives >= 0;
}

// --- Spirit mode, checkpoints, victory ---

void zavPlayer::StartSpiritMode(float blendOut, float seconds) {
    // Starting again replaces the remaining time rather than adding to it.
    spiritualTime = seconds;
    spiritualTimeBlendOut = blendOut;
    bInSpiritMode = true;
}

void zavPlayer::CancelSpiritMode() {
    // Unlike EndSpiritMode, this ignores the cheat flag and leaves the game speed alone.
    bInSpiritMode = false;
    spiritualTime = 0.0f;
    spiritualTimeBlendOut = 0.0f;
}

void zavPlayer::EndSpiritMode(float blend) {
    // While the cheat is on, an end request changes nothing and the mode stays active.
    if (runState.CheatFlags() & GCF_SPIRITMODE) {
        return;
    }
    // Must be tested before the flag is cleared. Speed returns to normal only if the mode was on,
    // so a stray call does not disturb a speed set elsewhere; the blend is at least 1.
    if (bInSpiritMode) {
        runState.SetGameSpeed(1.0f, blend > 1.0f ? blend : 1.0f);
    }
    bInSpiritMode = false;
    spiritualTime = 0.0f;
    spiritualTimeBlendOut = 0.0f;
}

int zavPlayer::SetCheckpoint(int tag, int /*unused*/, int mapId) {
    currentCheckpoint = tag;
    currentCheckpointMap = mapId;
    return tag;
}

void zavPlayer::Victory(int tid, int mapId) {
    // Both values are needed to store a warp. The default arguments store none but keep one stored
    // earlier, and the victory shot is requested either way.
    if (tid >= 0 && mapId >= 0) {
        bVictoryWarp = true;
        victoryWarpTID = tid;
        victoryWarpMapID = mapId;
    }
    levelRequests.Shot(LEVELSHOT_VICTORY);
}

bool zavPlayer::StartVictoryWarp() {
    zavPuppet *pawn = levelPawn.Puppet();
    // The warp itself wants a pawn in a sector and a tag not in progress.
    if (bVictoryWarp && pawn != nullptr) {
        // This only files a request, and the stored warp is not cleared here.
        levelRequests.Warp(victoryWarpTID, victoryWarpMapID);
    }
    return false;
}

// --- Information dump ---

void zavPlayer::PrintInfo(FILE *f) const {
    // The caller keeps ownership of the file; it is neither flushed nor closed here.
    if (f == nullptr) {
        return;
    }
    std::fprintf(f, "\n------------Player Info-------------\n");
    std::fprintf(f, "health = %i\n", health);
    std::fprintf(f, "extraHealth = %i\n", extraHealth);
    std::fprintf(f, "armor = %i\n", armor);
    std::fprintf(f, "secretCount = %i\n", secretCount);
    std::fprintf(f, "lives = %i\n", lives);
    std::fprintf(f, "coins = %i\n", coins);
    std::fprintf(f, "bBackpack = %i\n", bBackpack ? 1 : 0);
    std::fprintf(f, "currentCheckpoint = %i\n", currentCheckpoint);
    std::fprintf(f, "currentCheckpointMap = %i\n", currentCheckpointMap);
    std::fprintf(f, "bEnteredSaveGameSector = %i\n", bEnteredSaveGameSector ? 1 : 0);
    std::fprintf(f, "spiritualTime = %f\n", static_cast<double>(spiritualTime));
    std::fprintf(f, "spiritualTimeBlendOut = %f\n", static_cast<double>(spiritualTimeBlendOut));
    std::fprintf(f, "bInSpiritMode = %i\n", bInSpiritMode ? 1 : 0);
    std::fprintf(f, "currentWeapon = %i\n", currentWeapon);
    std::fprintf(f, "pendingWeapon = %i\n", pendingWeapon);
    std::fprintf(f, "prevWeaponOnLand = %i\n", prevWeaponOnLand);
    std::fprintf(f, "weaponSwitchTime = %i\n", weaponSwitchTime);
    std::fprintf(f, "bLocked = %i\n", bLocked ? 1 : 0);
}
