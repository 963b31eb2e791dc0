// The gameplay scripts reach: the game object, the play loop, the player
// object, its pawn and its weapons.
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/effects/fxManager.h"
#include "game/gameDefs.h"
#include "game/gameLocal.h"
#include "game/hubManager.h"
#include "game/menu/menuStack.h"
#include "game/playLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "script/scriptGameHooks.h"

namespace {

// The static_cast checks nothing itself, so the InstanceOf test must come before it, and the null
// test before that because InstanceOf is called on the actor. Null and an actor of another class
// both come back as null, which lets the callers handle the two cases as one.
zavPuppet *AsPuppet(zavActor *actor) {
    return actor != nullptr && actor->InstanceOf(&zavPuppet::Type) ? static_cast<zavPuppet *>(actor) : nullptr;
}

// Same order of tests as AsPuppet, for the zWeapon calls below.
zavPlayerWeapon *AsWeapon(zavActor *actor) {
    return actor != nullptr && actor->InstanceOf(&zavPlayerWeapon::Type) ? static_cast<zavPlayerWeapon *>(actor)
                                                                         : nullptr;
}

}  // namespace

// --- zGame ---

zavDict *zavScriptGameplayLocal::GameVariables() { return &gameLocal.GameVariables(); }

void zavScriptGameplayLocal::PlaySound(const zavStr &shader) { gameLocal.PlaySound(shader.c_str()); }

void zavScriptGameplayLocal::Restart() { hubManager.Restart(); }

// The play loop translates "$str_" keys only; translated text passes as it is.
void zavScriptGameplayLocal::PrintLine(const char *text, int line, int ticks) { playLoop.PrintLine(text, line, ticks); }

void zavScriptGameplayLocal::PrintHelp(const char *text, bool endGame) { playLoop.PrintHelp(text, endGame); }

// Goes through the hub manager, while PlayLoopChangeMap hands the name to the play loop; the two
// are separate routes. A null name is ignored in both.
void zavScriptGameplayLocal::ChangeMap(const char *name) {
    if (name != nullptr) {
        hubManager.ChangeMap(name);
    }
}

void zavScriptGameplayLocal::ShowMenu(int menu) { menuStack.ShowMenu(menu); }

int zavScriptGameplayLocal::GetMapNumberFromName(const char *name) {
    // A null name gives -1 without a lookup; any other name gets whatever GetIndex returns for it.
    return name != nullptr ? gameDefs.MapDefs().GetEntries().GetIndex(name) : -1;
}

int zavScriptGameplayLocal::GetCurrentMapID() { return hubManager.CurrentMapId(); }

int zavScriptGameplayLocal::NumHubs() { return static_cast<int>(hubManager.HubInfoList().size()); }

void zavScriptGameplayLocal::HubKeyInfo(int hub, int &a, int &b, int &c) {
    // The negative test stands first so that GetHubKeyInfo is never called with such a number; a
    // hub number that is too high is left for it to refuse. On either failure all three outputs
    // are set, so hub -1 gives 0, 0, 0 and the caller never reads leftover values.
    if (hub < 0 || !hubManager.GetHubKeyInfo(hub, a, b, c)) {
        a = b = c = 0;
    }
}

zavFx *zavScriptGameplayLocal::SpawnFx(const zavStr &file, zavWorldObject *source, const zavVec3 &velocity,
                                       const zavVec3 &position, const zavQuat &rotation, zavSector *sector) {
    // The last two arguments are fixed here, so a script has no say in them.
    return fxManager.Spawn(file, source, velocity, position, rotation, sector, nullptr, true);
}

// --- zPlayLoop ---

int zavScriptGameplayLocal::PlayLoopTicks() { return playLoop.Ticks(); }

void zavScriptGameplayLocal::TagActorForBossBar(zavActor *actor) { playLoop.TagActorForBossBar(actor); }

void zavScriptGameplayLocal::RemoveBossActor() { playLoop.RemoveBossActor(); }

void zavScriptGameplayLocal::CheckKeys() { playLoop.CheckKeys(); }

void zavScriptGameplayLocal::PlayLoopChangeMap(const char *name) {
    if (name != nullptr) {
        playLoop.ChangeMap(name);
    }
}

void zavScriptGameplayLocal::StartWarp(zavActor *actor, int a, int b) { playLoop.StartWarp(actor, a, b); }

void zavScriptGameplayLocal::StartFreeWarp(zavActor *actor, const zavVec3 &position, float yaw, int sector, int mapId) {
    playLoop.StartFreeWarp(actor, position, yaw, sector, mapId);
}

void zavScriptGameplayLocal::HandlePlayerDeath(bool loseLife) { playLoop.HandlePlayerDeath(loseLife); }

// --- zPlayer (weapon indices arrive checked against NumWeapons) ---

uint16_t zavScriptGameplayLocal::Buttons() { return gamePlayer.Buttons(); }

zavActor *zavScriptGameplayLocal::PlayerPuppet() { return gamePlayer.Pawn(); }

int zavScriptGameplayLocal::NumWeapons() { return gamePlayer.NumWeapons(); }

void zavScriptGameplayLocal::ConsumeAmmo(int amount) { gamePlayer.ConsumeAmmo(amount); }

// The weapon number goes on unchecked here and in the calls below that take one, so a new caller
// has to compare it with NumWeapons first.
int zavScriptGameplayLocal::GetAmmo(int weapon) { return gamePlayer.GetAmmo(weapon); }

int zavScriptGameplayLocal::GetAltAmmo(int weapon) { return gamePlayer.GetAltAmmo(weapon); }

bool zavScriptGameplayLocal::HasAmmo(int weapon) { return gamePlayer.HasAmmo(weapon); }

bool zavScriptGameplayLocal::HasAltAmmo(int weapon) { return gamePlayer.HasAltAmmo(weapon); }

bool zavScriptGameplayLocal::HasWeapon(int weapon) { return gamePlayer.HasWeapon(weapon); }

int zavScriptGameplayLocal::CurrentWeapon() { return gamePlayer.currentWeapon; }

bool zavScriptGameplayLocal::GiveWeapon(int weapon, int ammo) { return gamePlayer.GiveWeapon(weapon, ammo); }

void zavScriptGameplayLocal::SetLocked(bool locked) {
    if (locked) {
        gamePlayer.Lock();
    } else {
        gamePlayer.Unlock();
    }
}

bool zavScriptGameplayLocal::Locked() { return gamePlayer.Locked(); }

// Returns the player's own field, not a copy: a write through the reference changes the armor at
// once, with no clamping here beyond the 16-bit range of -32768 to 32767.
int16_t &zavScriptGameplayLocal::Armor() { return gamePlayer.armor; }

void zavScriptGameplayLocal::Victory(int a, int b) { gamePlayer.Victory(a, b); }

// --- zPuppet ---

float &zavScriptGameplayLocal::ViewHeight(zavActor *puppet) {
    zavPuppet *p = AsPuppet(puppet);
    return p != nullptr ? p->m_viewHeight : m_scratchViewHeight;
}

float &zavScriptGameplayLocal::RecoilPitch(zavActor *puppet) {
    zavPuppet *p = AsPuppet(puppet);
    return p != nullptr ? p->m_recoilPitch : m_scratchRecoilPitch;
}

float zavScriptGameplayLocal::LandingViewOffset(zavActor *puppet) {
    zavPuppet *p = AsPuppet(puppet);
    // Returned by value, so scripts can only read it and a plain zero serves for a non-puppet
    // without a scratch member.
    return p != nullptr ? p->m_landingViewOffset : 0.0f;
}

uint32_t &zavScriptGameplayLocal::PlayerFlags(zavActor *puppet) {
    zavPuppet *p = AsPuppet(puppet);
    // Being a reference, this lets a caller set or clear single bits in place, and the pawn sees
    // the change directly.
    return p != nullptr ? p->m_playerFlags : m_scratchPlayerFlags;
}

// --- zWeapon ---

zavVec3 zavScriptGameplayLocal::TransformToOwnerPosition(zavActor *weapon) {
    zavPlayerWeapon *w = AsWeapon(weapon);
    if (w != nullptr) {
        return w->TransformToOwnerPosition();
    }
    // An actor that is no weapon still has a position, so its origin stands in; only a null actor
    // gets the default vector.
    return weapon != nullptr ? weapon->m_vOrigin : zavVec3();
}

zavVec3 zavScriptGameplayLocal::TransformToOwnerPosition(zavActor *weapon, const zavVec3 &offset) {
    zavPlayerWeapon *w = AsWeapon(weapon);
    // For anything but a weapon the offset comes back as given, not added to the actor's origin.
    // With a plain actor at (100, 0, 0) and an offset of (8, 0, 0) this returns (8, 0, 0), while
    // the form without an offset returns (100, 0, 0).
    return w != nullptr ? w->TransformToOwnerPosition(offset) : offset;
}

void zavScriptGameplayLocal::FireProjectile(zavActor *weapon, const zavStr &file, float x, float y, float z,
                                            bool flag) {
    // With a null actor or one that is no weapon nothing is fired, and the caller gets no sign of
    // it.
    if (zavPlayerWeapon *w = AsWeapon(weapon)) {
        w->FireProjectile(file, x, y, z, flag);
    }
}
