// The player object: per-tick think, the play view and the lifecycle entry
// points.
#include "game/player/player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "framework/cvar.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/actors/animState.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/gameScene.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/game.h"
#include "game/player/playerWeapon.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/achievements.h"
#include "platform/eventQueue.h"
#include "platform/system.h"
#include "renderer/renderModel.h"
#include "renderer/renderView.h"
#include "sound/sound.h"

// Keeps the player's state apart from the pawn, the zavPuppet that levelPawn hands out and that
// may be absent. Tick reads the pawn's area, health and move state together with the tick's cmd,
// advances spirit mode, checkpoints and weapon switching, and leaves flow changes and HUD messages
// as requests in levelRequests, flowRequests and hudEvents for others to take. SetupView turns the
// same pawn into the render view. Weapon slots are sized first by BuildWeaponSlots, filled with
// actors in LevelStart and released in LevelEnd, while ownership, ammo, lives and checkpoint
// outlast a level. The reset methods write health to both the object and the pawn.
ZAV_RUN_OBJECT(zavPlayer, gamePlayer);

namespace {

// Message times are in ticks: at 60 ticks a second, 200 is about 3.3 seconds and 120 is 2 seconds.
constexpr int SECRET_MESSAGE_TICKS = 200;
constexpr int CHECKPOINT_MESSAGE_TICKS = 120;
constexpr const char *SECRET_SOUND = "sounds/shaders/generic_17_teleport.zsnd";
constexpr const char *CHECKPOINT_SOUND = "sounds/shaders/generic_3_energy_pickup.zsnd";
constexpr int WARP_DESTINATION_TYPE = 4000;
// Areas (the map's records): checkpoint and warp tag in arg 0, warp map in
// arg 1, the loader's secret number in arg 5; draw distances in values 3 and 5.
constexpr int AREA_ARG_TAG = 0;
constexpr int AREA_ARG_WARPMAP = 1;
constexpr int AREA_ARG_SECRET = 5;
constexpr int AREA_VALUE_DRAWDISTANCE = 3;
constexpr int AREA_VALUE_UNDERWATER_DRAWDISTANCE = 5;
constexpr uint32_t AREA_SECRET = 0x800;
// One sixteenth of the remaining gap is closed per SetupView call.
constexpr float VIEW_FAR_EASE = 0.0625f;
constexpr float VIEW_NEAR = 0.1f;
constexpr float VIEW_FAR_NONE = -0.999f;

float Wrap(float a) { return zavAngle::Wrap(a); }

// A console variable's float value; def when nobody registered it (r_fov
// belongs to the scene renderer).
float CvarFloat(const char *name, float def) {
    // Looked up by name on each call, so a variable registered later is picked up without any
    // setup here.
    zavCvar *cv = Cvar_Find(name);
    return cv != nullptr ? cv->GetFloat() : def;
}

// The yes-callback of the save-area confirm menu: every menu closes and the
// save menu opens.
void SaveAreaConfirmed(zavMenuObject * /*widget*/) { flowRequests.openSaveMenu = true; }

}  // namespace

// --- Hooks ---

// --- Construction ---

zavPlayer::zavPlayer()
    : zavRunObject("zavPlayer"),
      extraHealth(0),
      secretCount(0),
      coins(0),
      currentCheckpoint(0),
      currentCheckpointMap(0),
      bEnteredSaveGameSector(false),
      bVictoryWarp(false),
      victoryWarpTID(-1),
      victoryWarpMapID(-1),
      currentWeapon(0),
      pendingWeapon(-1),
      prevWeaponOnLand(-1),
      weaponSwitchTime(0),
      bInfiniteLivesNotice(false),
      lives(0),
      spiritualTimeBlendOut(0.0f),
      bInSpiritMode(false) {}

void zavPlayer::TakePawn() {
    if (zavPuppet *pawn = levelPawn.Puppet()) {
        pawn->TakenBy(this);
    }
}

// An index outside the list gives null instead of a fault, so callers may pass -1 or ask before
// the slots exist. A valid slot also holds null between LevelEnd and the next spawn.
zavActor *zavPlayer::Weapon(int index) const {
    return index >= 0 && static_cast<unsigned>(index) < m_pWeapons.Length() ? m_pWeapons[index] : nullptr;
}

// The type is checked before the cast because a slot holds a plain zavActor. Null therefore means
// either an empty slot or an actor of another type, which is why Tick looks at Weapon and
// WeaponActor separately.
zavPlayerWeapon *zavPlayer::WeaponActor(int index) const {
    zavActor *a = Weapon(index);
    return a != nullptr && a->InstanceOf(&zavPlayerWeapon::Type) ? static_cast<zavPlayerWeapon *>(a) : nullptr;
}

// --- Tick ---

void zavPlayer::Tick() {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr) {
        return;
    }
    zavArea *area = pawn->CurrentArea();
    // The pawn's health is the one that counts during play; this copy is overwritten on each tick.
    // Code that sets health here must also call SetHealth on the pawn, as the resets do, or the
    // value is lost at the next tick.
    health = pawn->Health();

    // A locked player does nothing but watch for the end of the death animation. Spirit time,
    // areas, weapons and warps all stand still until the lock is lifted.
    if (bLocked) {
        const zavAnimState &anim = pawn->AnimState();
        const int playing = anim.PlayingID();
        // The animation counts as done when it has stopped, or when something other than the two
        // death animations is playing. Without the second case, a pawn in its death state whose
        // animation was replaced would never report its end.
        const bool animDone = (anim.Flags() & zavAnimState::ANF_STOPPED) != 0 ||
                              (playing != PUPPET_ANIM_DEATH && playing != PUPPET_ANIM_DEATH_WATER);
        if (pawn->InDeathAnim() && animDone) {
            levelRequests.DeathAnimEnded();
        }
        return;
    }

    // Spirit mode.
    const bool spiritCheat = (runState.CheatFlags() & GCF_SPIRITMODE) != 0;
    // The cheat suspends the countdown, so its time stays where it is while the flag is set and
    // runs down normally once the flag is cleared.
    if (spiritualTime > 0.0f && !spiritCheat) {
        spiritualTime -= TICK_SECONDS;
        // The blend-out is given in ticks and the time left in seconds, hence the conversion. With
        // 16 ticks at 60 per second, the ending begins when about 0.27 seconds remain.
        if (bInSpiritMode && spiritualTime <= spiritualTimeBlendOut * TICK_SECONDS) {
            EndSpiritMode(spiritualTimeBlendOut);
        }
    }
    // Taken only when no time is left, so with the cheat on this sets the slow game speed once
    // rather than on each tick.
    if (spiritualTime <= 0.0f && spiritCheat) {
        spiritualTime = 30.0f;
        spiritualTimeBlendOut = 16.0f;
        bInSpiritMode = true;
        runState.SetGameSpeed(0.2f, 60.0f);
    }

    if (area != nullptr) {
        if (area->flags & AREA_SECRET) {
            // The secret's number selects one bit: 3 gives the mask 0x0008, and 15 the highest,
            // 0x8000. This runs on each tick spent in the area, so the count, sound and message
            // rely on FindSecret answering true only for a new find.
            const int s = area->args[AREA_ARG_SECRET];
            // The masks are 16 bits: a secret number beyond them cannot be kept.
            if (s >= 0 && s < 16 && hubTable.FindSecret(static_cast<uint16_t>(1u << s))) {
                secretCount++;
                if (socialAchievements != nullptr) {
                    socialAchievements->SetAchievementProgress(ACHIEVEMENT_TREASURE_HUNTER, secretCount, 30);
                }
                pawn->PlaySound(zavStr(SECRET_SOUND));
                hudEvents.AddTranslatedMessage("$str_110", SECRET_MESSAGE_TICKS);
            }
        }
        // Comparing the tag keeps the sound and message from repeating on each tick inside the
        // area. Map and tag are stored together, because a tag has to be looked up in the map it
        // belongs to.
        if ((area->flags & (AAF_CHECKPOINT | AAF_SAVEGAME)) && area->args[AREA_ARG_TAG] != currentCheckpoint) {
            currentCheckpointMap = hubTable.CurrentMapId();
            currentCheckpoint = area->args[AREA_ARG_TAG];
            // A save area also becomes the checkpoint, but silently, since it announces itself
            // with the confirm menu below.
            if ((area->flags & AAF_SAVEGAME) == 0) {
                pawn->PlaySound(zavStr(CHECKPOINT_SOUND));
                hudEvents.AddTranslatedMessage("$str_109", CHECKPOINT_MESSAGE_TICKS);
            }
        }
        if (area->flags & AAF_SAVEGAME) {
            // The flag makes the question appear once per visit. It is cleared only by standing in
            // an area without the save flag; a tick without any area leaves it as it was.
            if (!bEnteredSaveGameSector) {
                flowRequests.AskConfirm("$str_108", "$str_107", SaveAreaConfirmed);
                bEnteredSaveGameSector = true;
            }
        } else {
            bEnteredSaveGameSector = false;
        }
    }

    if (pawn->MoveState() == PMS_UNDERWATER) {
        zavPlayerWeapon *w = WeaponActor(currentWeapon);
        // A weapon already being lowered is left alone, so the switch is not started afresh on
        // each tick under water.
        if (!UsableUnderwater(currentWeapon) && (w == nullptr || w->m_fireState != PWS_LOWERING)) {
            SelectUnderwaterWeapon();
        }
    }

    if (cmd.buttons & BC_WEAPONLEFT) {
        PrevWeapon();
    }
    if (cmd.buttons & BC_WEAPONRIGHT) {
        NextWeapon();
    }

    // The automap is the HUD's: the HUD takes the zoom right after the player's step.
    if (cmd.buttons & (BC_MAPZOOMIN | BC_MAPZOOMOUT)) {
        hudEvents.Add(HUDEV_AUTOMAP_ZOOM, static_cast<int32_t>(cmd.buttons & (BC_MAPZOOMIN | BC_MAPZOOMOUT)));
    }

    // Fetched after the weapon buttons and the underwater check, so any change those calls made to
    // the current slot is seen here.
    zavActor *a = Weapon(currentWeapon);
    zavPlayerWeapon *w = WeaponActor(currentWeapon);
    // Without a weapon actor there is no lowering animation to wait for.
    const bool stopped = a == nullptr || (a->AnimState().Flags() & zavAnimState::ANF_STOPPED) != 0;
    // A holstered weapon is only updated; the switch countdown waits until it has left that state.
    if (w != nullptr && w->m_fireState == PWS_HOLSTERED) {
        w->UpdateFire();
    } else if (stopped && pendingWeapon >= 0 && weaponSwitchTime >= 1) {
        // The countdown runs only while the current weapon's animation is stopped. With
        // weaponSwitchTime at 2, the first such tick still updates the old weapon, and the second
        // makes the pending one current and raises it. Clearing pendingWeapon ends the switch.
        if (--weaponSwitchTime == 0) {
            currentWeapon = pendingWeapon;
            pendingWeapon = -1;
            if (zavPlayerWeapon *raised = WeaponActor(currentWeapon)) {
                raised->Raise();
            }
        } else if (w != nullptr) {
            w->UpdateFire();
        }
    } else if (w != nullptr) {
        w->UpdateFire();
    }

    if (pawn->PlayerFlags() & PF_INWARPAREA) {
        // A warp waits until the pawn stands on the ground, unless the area allows warping in the
        // air. The pawn's flag is cleared even when no request could be made, so one entry leads
        // to at most one request.
        if ((area != nullptr && (area->flags & AAF_TELEPORTAIR)) || pawn->OnGround()) {
            // The rules refuse the warp already in progress.
            if (area != nullptr && pawn->Sector() != nullptr) {
                levelRequests.Warp(area->args[AREA_ARG_TAG], area->args[AREA_ARG_WARPMAP]);
            }
            pawn->LeaveWarpArea();
        }
    }
}

// --- View ---

void zavPlayer::SetupView(zavPuppet *pawn, zavRenderView &view, float fovNarrowing) {
    if (pawn == nullptr) {
        return;
    }
    view.zNear = VIEW_NEAR;
    const zavArea *area = pawn->CurrentArea();
    // Without a sector or area there are no draw distances to read, so the marker value replaces
    // the far distance at once, without easing.
    if (pawn->Sector() == nullptr || area == nullptr || gameScene->ShowCollision()) {
        view.zFar = VIEW_FAR_NONE;
    } else {
        float target;
        if ((area->flags & AAF_ANTIGRAVITY) == 0 && pawn->WaterLevel() == WLT_UNDER) {
            target = r_zfarextent.GetFloat() + area->values[AREA_VALUE_UNDERWATER_DRAWDISTANCE];
        } else {
            target = r_zfarextent.GetFloat() + area->values[AREA_VALUE_DRAWDISTANCE] + hubTable.ExtendedDrawDistance();
        }
        // Map data: a broken distance must not poison the eased value for good.
        if (std::isfinite(target)) {
            // The new value builds on the one already in the view, so the caller must keep the
            // same view between calls. From 1000 towards 2000, the first call gives 1062.5 and the
            // second about 1121.
            view.zFar += (target - view.zFar) * VIEW_FAR_EASE;
        }
    }

    // The bob offset carries angles here: x is roll, y is pitch and z is yaw. Sums are wrapped as
    // they are made, so the later interpolation starts from wrapped angles.
    float yaw = Wrap(pawn->BobOffset().z + pawn->Yaw());
    float pitch = Wrap(pawn->ViewPitchOffset() + pawn->Pitch());
    pitch = Wrap(pitch + pawn->ClimbPitch());
    pitch = Wrap(pitch + pawn->BobOffset().y);
    pitch = Wrap(pitch + pawn->RecoilPitch());
    float roll = Wrap(pawn->StrafeRoll() + pawn->Roll());
    roll = Wrap(roll + pawn->BobOffset().x);

    const zavVec3 eye = pawn->Origin() + zavVec3(0.0f, 0.0f, pawn->LandingViewOffset() + pawn->ViewHeight());
    zavVec3 origin = eye;

    zavRenderModel *model = pawn->RenderModel();
    const int head = pawn->ModelHeadNode();
    // The head node is checked against the model's node count before it is used as an index; when
    // it does not fit, the ordinary eye view stays.
    if (pawn->InDeathAnim() && model != nullptr && head >= 0 && head < model->NumNodes()) {
        const zavAnimState &anim = pawn->AnimState();
        float t = 0.5f;
        if ((anim.Flags() & zavAnimState::ANF_STOPPED) == 0) {
            // t runs from 0 to 0.5 and stays there, and a stopped animation uses the end value
            // directly. At a play time of 0.5, t is 0.25: the eye is halfway to the head, and the
            // pitch is halfway to -10 degrees. At t 0.5 the eye sits at the head, while yaw and
            // roll have gone only half the way to the head's own angles and pitch a quarter.
            t = anim.PlayTime() * 0.5f;
            t = t < 0.0f ? 0.0f : (t > 0.5f ? 0.5f : t);
        }
        // The head in model space turned only by the yaw below.
        pawn->UpdateNodesUnrotated(model);
        const zavMatrix &node = model->Node(head).matrix;
        const zavVec3 headPos = node.Translation();
        origin = eye + (headPos - eye) * (2.0f * t);
        pitch = zavAngle(pitch).Interpolate(-10.0f * zavMath::pi / 180.0f,
                                            (1.0f - std::cos(2.0f * zavMath::pi * t)) * 0.5f);
        zavMatrix m = node;
        m.SetTranslation(zavVec3(0.0f, 0.0f, 0.0f));
        m *= zavMatrix(zavMath::pi, 2);
        m *= zavMatrix(yaw, 2);
        float mPitch = 0.0f, mYaw = 0.0f, mRoll = 0.0f;
        m.GetAngles(&mPitch, &mYaw, &mRoll);
        yaw = zavAngle(yaw).Interpolate(mYaw, t);
        pitch = zavAngle(pitch).Interpolate(mPitch, t * 0.5f);
        roll = zavAngle(roll).Interpolate(mRoll, t);
    }

    view.origin = origin;
    view.yaw = yaw;
    view.pitch = pitch;
    view.roll = roll;
    view.fov = CvarFloat("r_fov", 74.0f) - fovNarrowing;
    // Without a system object the view keeps the size and aspect the caller gave it.
    if (sys != nullptr) {
        view.width = static_cast<float>(sys->m_width);
        view.height = static_cast<float>(sys->m_height);
        view.aspect = sys->m_aspect;
    }

    // qp (x) qy (x) groundTilt as Hamilton products; the engine's operator*
    // takes its operands the other way round.
    const float p = Wrap(-pitch) * 0.5f;
    // Quaternions take half angles. The added pi turns the view half round, so a yaw of 0 makes qy
    // a half turn about the z axis.
    const float y = Wrap(yaw + zavMath::pi) * 0.5f;
    const zavQuat qp(std::sin(p), 0.0f, 0.0f, std::cos(p));
    const zavQuat qy(0.0f, 0.0f, std::sin(y), std::cos(y));
    view.rotation = pawn->GroundTilt() * (qy * qp);

    zavRenderView::SetupMatrices(view);

    if (pawn->MoveState() == PMS_UNDERWATER && g_underwaterbob.GetBool()) {
        const float phase = pawn->UnderwaterBobPhase();
        // The cosine moves the first factor between 1.0 and 1.25, and the second, on the next
        // line, between 1.0 and 1.125. The different phase rates keep the two directions from
        // swelling in step. This stands between SetupMatrices and MakeClipPlanes so that the clip
        // planes follow the scaled projection.
        const float a = ((std::cos(phase * 0.015f) - 1.0f) * 0.5f + 1.0f) * 0.25f + 1.0f;
        const float b = ((std::cos(phase * 0.01f) - 1.0f) * 0.5f + 1.0f) * 0.125f + 1.0f;
        for (int i = 0; i < 3; i++) {
            view.projection.m[i] *= a;
            view.projection.m[4 + i] *= b;
        }
    }

    zavRenderView::MakeClipPlanes(view);
    gameScene->SetupView(view, pawn->ViewGroundTilt());
}

// --- Lifecycle ---

void zavPlayer::ResetSpiritMode() {
    // While the cheat is on, the mode and its slow speed survive resets and rebirths.
    if (runState.CheatFlags() & GCF_SPIRITMODE) {
        return;
    }
    // Normal speed is restored only if the mode was active, so a speed set for another reason is
    // not disturbed.
    if (bInSpiritMode) {
        runState.SetGameSpeed(1.0f, 1.0f);
    }
    bInSpiritMode = false;
    spiritualTime = 0.0f;
    spiritualTimeBlendOut = 0.0f;
}

void zavPlayer::ResetValues(bool requireWeapons) {
    // A new game insists on at least one weapon slot; ResetForNewGame passes false because the
    // slots may still be empty then.
    if (requireWeapons) {
        zavCheck(m_pWeapons.Length() >= 1);
    }
    armor = 0;
    currentWeapon = 0;
    pendingWeapon = -1;
    prevWeaponOnLand = -1;
    weaponSwitchTime = 0;
    lives = 2;
    coins = 0;
    health = 100;
    extraHealth = 100;
    bBackpack = false;
    bLocked = false;
    bVictoryWarp = false;
    secretCount = 0;
    bEnteredSaveGameSector = false;
    victoryWarpTID = -1;
    victoryWarpMapID = -1;
    currentCheckpoint = 0;
    ResetSpiritMode();

    // -1 stands for no map found, and stays if the start map is in no hub's list.
    currentCheckpointMap = -1;
    // The map this game starts on: a new game started in training must not
    // send the player to the start map after a death.
    const zavKeyValue *start = runState.GameVariables().Find("g_startmap");
    const char *startMap = hubTable.CurrentMapName().Length() > 0 ? hubTable.CurrentMapName().c_str()
                           : start != nullptr                     ? start->value.c_str()
                                                                  : nullptr;
    // The name is turned into an id through the hubs' parallel lists: a match at maps[2] takes
    // mapIds[2]. The inner loop is bounded by both lengths, and the first match ends the search.
    if (startMap != nullptr) {
        for (const zavHubInfo &hub : hubTable.HubInfoList()) {
            for (unsigned k = 0; k < hub.maps.Length() && k < hub.mapIds.Length(); k++) {
                if (std::strcmp(hub.maps[k].c_str(), startMap) == 0) {
                    currentCheckpointMap = hub.mapIds[k];
                    break;
                }
            }
            if (currentCheckpointMap >= 0) {
                break;
            }
        }
    }

    const int count = NumWeapons();
    // Bounded by the slot list as well as the definitions, so nothing is written when the slots
    // have not been set up.
    for (int i = 0; i < count && static_cast<unsigned>(i) < weaponOwned.Length(); i++) {
        zavDict *def = gameDefs.WeaponDefs().GetEntry(i);
        if (def == nullptr) {
            continue;
        }
        int owned = 0;
        def->GetInt("owned", owned, 0);
        weaponOwned[i] = owned != 0 ? 1 : 0;
        if (ammoInfo_s *a = zavPlayerWeapon::AmmoForIndex(i)) {
            a->amount = a->unused;
        }
        if (ammoInfo_s *a = zavPlayerWeapon::AltAmmoForIndex(i)) {
            a->amount = a->unused;
        }
        int def_weapon = 0;
        // Each definition may name a default weapon, so when several do, the last valid one wins.
        if (def->GetInt("defaultWeapon", def_weapon, 0)) {
            // Definition data: an index outside the weapon list would be held forever.
            if (def_weapon >= 0 && def_weapon < count) {
                currentWeapon = def_weapon;
            } else {
                sys->Warning("zavPlayer::NewGameReset: defaultWeapon %i is not a weapon\n", def_weapon);
            }
        }
    }

    // Health is set again after Reset so that the pawn agrees with this object; otherwise the next
    // tick would copy the pawn's value back over it.
    if (zavPuppet *pawn = levelPawn.Puppet()) {
        pawn->Reset();
        pawn->SetHealth(health);
    }
}

void zavPlayer::NewGameReset() { ResetValues(true); }

void zavPlayer::RebornReset() {
    // Unlike a new game, a rebirth keeps lives, coins, secrets, owned weapons and the checkpoint.
    // Ammo is kept too, but cut to its normal maximum now that the backpack is gone: 150 with a
    // maximum of 100 becomes 100.
    bBackpack = false;
    for (int i = 0; i < NumWeapons(); i++) {
        for (ammoInfo_s *a : {zavPlayerWeapon::AmmoForIndex(i), zavPlayerWeapon::AltAmmoForIndex(i)}) {
            if (a != nullptr && a->amount > a->max) {
                a->amount = a->max;
            }
        }
    }
    armor = 0;
    health = 100;
    ResetSpiritMode();
    bVictoryWarp = false;
    victoryWarpTID = -1;
    victoryWarpMapID = -1;
    pendingWeapon = -1;
    prevWeaponOnLand = -1;
    weaponSwitchTime = 0;
    bEnteredSaveGameSector = false;
    if (zavPuppet *pawn = levelPawn.Puppet()) {
        pawn->Reset();
        pawn->SetHealth(health);
    }
}

bool zavPlayer::PlaceAtCheckpoint() {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr) {
        return false;
    }
    // The checkpoint is used only if its tag finds a warp destination in the loaded map. Any other
    // result falls through to the pawn's spawn record, and false means that neither was there.
    if (currentCheckpoint >= 0) {
        zavActor *a = world.GetActorByTID(currentCheckpoint, -1);
        if (a != nullptr && a->ActorType() == WARP_DESTINATION_TYPE) {
            pawn->PlaceAt(a->Origin(), a->Yaw(), a->Sector());
            return true;
        }
    }
    if (const zavSpawnRecord *r = pawn->SpawnRecord()) {
        zavSector *sector = world.GetSector(r->sector);
        // A start faces the way the player looks, as a new game spawns there;
        // PlaceAt turns half round from the yaw it is given (a warp
        // destination faces away from where the player should look).
        pawn->PlaceAt(zavVec3(r->origin[0], r->origin[1], r->origin[2]), r->yaw - zavMath::pi, sector);
        return true;
    }
    return false;
}

void zavPlayer::LevelStart() {
    // The weapon actors must exist before the current one can be shown at the end of this method.
    SpawnWeapons();
    pendingWeapon = -1;
    weaponSwitchTime = 0;
    zavPuppet *pawn = levelPawn.Puppet();
    const zavArea *area = pawn != nullptr ? pawn->CurrentArea() : nullptr;
    // A pawn that starts inside a save area counts as already asked, so the confirm menu does not
    // open until it leaves and comes back.
    bEnteredSaveGameSector = area != nullptr && (area->flags & AAF_SAVEGAME) != 0;
    victoryWarpTID = -1;
    victoryWarpMapID = -1;
    bVictoryWarp = false;
    if (zavActor *w = Weapon(currentWeapon)) {
        w->Show();
    }
}

void zavPlayer::LevelEnd() {
    // Each slot's reference is given back and the slot set to null, so calling this again, as
    // SetupWeapons and Shutdown may do, releases nothing twice. The list keeps its length for the
    // next level.
    for (unsigned i = 0; i < m_pWeapons.Length(); i++) {
        if (m_pWeapons[i] != nullptr) {
            m_pWeapons[i]->RemoveRef();
            m_pWeapons[i] = nullptr;
        }
    }
}

void zavPlayer::SetupWeapons(int count) {
    // References are released before the list is emptied; afterwards the pointers would be gone
    // and the actors could not be released.
    LevelEnd();
    m_pWeapons.Reset();
    weaponOwned.Reset();
    // Both lists get the same length so that one index serves for the weapon and its ownership. A
    // count of 0 leaves them empty, and Weapon then answers null for any index.
    if (count > 0) {
        m_pWeapons.Resize(static_cast<unsigned>(count));
        weaponOwned.Resize(static_cast<unsigned>(count));
        for (int i = 0; i < count; i++) {
            m_pWeapons[i] = nullptr;
            weaponOwned[i] = 0;
        }
    }
    zavPlayerWeapon::SetupAmmo(count);
}

void zavPlayer::BuildWeaponSlots() {
    const int count = static_cast<int>(gameDefs.WeaponDefs().GetNames().Length());
    if (count < 1) {
        // The game data always has weapons; without them the player gets none.
        sys->Warning("zavPlayer::BuildWeaponSlots: no weapon definitions in %s\n", WEAPON_DEFINITIONS);
        // Returns before SetupWeapons, so slots made earlier are left as they are.
        return;
    }
    SetupWeapons(count);
}

void zavPlayer::ResetForNewGame() {
    // Input left from before must not act on the new game's first tick.
    PlayerCmd_Reset(cmd);
    // The game may start without weapon definitions (a warning then); the
    // weapon part waits for a game that has them.
    ResetValues(false);
}

void zavPlayer::Shutdown() {
    LevelEnd();
    // The lock is lifted here because LevelEnd leaves it alone.
    bLocked = false;
}
