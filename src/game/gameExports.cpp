/*
 * Copies game state into the plain records that the sound system's reverb and the scene renderer
 * read, through two static objects handed out by reference. The sound side answers from the pawn,
 * its sector and the environment definitions. The render side fills a whole frame: first the
 * player, camera and session values, then one pass over the game object list that adds an origin
 * for each world object and a record for each actor. Some fields point into live game data instead
 * of copying it, so a filled record holds good only while that data stays in place.
 */
#include "game/gameExports.h"

#include <vector>

#include "framework/array.h"
#include "framework/session.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/gameDefs.h"
#include "game/base/gameObject.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/renderRecords.h"
#include "game/base/runState.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/objectTree.h"
#include "game/world/sector.h"
#include "sound/sound.h"

namespace {

// The reverb follows the pawn's surroundings.
class zavGameSoundPlayer : public zavSoundPlayerSource {
public:
    // Without a pawn the answer is false and out is left untouched, so the caller has to test the
    // result before reading it.
    bool GetPlayerState(zavSoundPlayerState &out) override {
        zavPuppet *pawn = levelPawn.Puppet();
        if (pawn == nullptr) {
            return false;
        }
        out.movementState = pawn->MoveState();
        out.effectTimer = gamePlayer.SpiritTime();
        const zavSector *sector = pawn->Sector();
        out.areaEnvironment = sector != nullptr && sector->area != nullptr ? sector->area->AmbientSet() : 0;
        const zavArray<zavEnvironmentInfo> &envs = gameDefs.Environments();
        // Entry i stands for environment i of the definitions, so AmbientSet() can serve as an
        // index into this list.
        m_reverbs.resize(envs.Length());
        for (unsigned i = 0; i < envs.Length(); i++) {
            m_reverbs[i] = envs[i].reverbType;
        }
        // Points into m_reverbs, which the next call may resize; the pointer is good only until
        // then.
        out.environmentReverbs = m_reverbs.data();
        out.numEnvironments = static_cast<int>(m_reverbs.size());
        return true;
    }

private:
    std::vector<int32_t> m_reverbs;
};

zavGameSoundPlayer s_soundPlayer;

// A 0..255 channel; NaN counts as 0.
float Channel(float v) { return v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f; }

// The muzzle's turn: halfway between the player's current weapon object
// and the pawn (the pawn's alone without a weapon in hand); not turned
// without a pawn.
zavQuat MuzzleRotation() {
    zavPuppet *pawn = levelPawn.Puppet();
    if (pawn == nullptr) {
        return zavQuat();
    }
    const int current = gamePlayer.CurrentWeapon();
    // An index outside 0..NumWeapons()-1 counts as no weapon in hand and never reaches Weapon().
    zavActor *object = current >= 0 && current < gamePlayer.NumWeapons() ? gamePlayer.Weapon(current) : nullptr;
    const zavQuat weapon = object != nullptr ? object->Rotation() : pawn->Rotation();
    return weapon.Slerp(pawn->Rotation(), 0.5f);
}

// The actor effect's colour command (r, g, b, w) gives the tint and its
// brightness, its translucency the alpha; an AI body's decay is its fade.
void FillActor(zavActor &actor, const zavWorldObject *pawn, renderActor_s &out) {
    // The reset matters for a reused record: the flags below are ORed in, and fade, floorRotation
    // and trails are set only for some actors.
    out = renderActor_s();
    out.model = actor.RenderModel();
    out.origin = actor.Origin();
    // The actor's box is relative to its origin; the sum is in world space. A box of -16..16 at x
    // = 100 becomes 84..116.
    out.bounds = actor.BBox() + actor.Origin();
    out.radius = actor.Radius();
    out.height = actor.Height();
    out.baseHeight = actor.BaseHeight();
    out.floorHeight = actor.FloorHeight();
    const actorFxState_s &fx = actor.FxState();
    out.red = Channel(fx.fxColor.x);
    out.green = Channel(fx.fxColor.y);
    out.blue = Channel(fx.fxColor.z);
    out.brightness = Channel(fx.fxColorW);
    out.alpha = Channel(fx.fxTrans);
    if (actor.InstanceOf(&zavAI::Type)) {
        out.fade = static_cast<zavAI &>(actor).DecayTime();
    }
    out.verticalOffset = actor.SweepBottom();
    if ((actor.Flags() & (AF_NODRAW | AF_DISABLED | AF_HIDDEN)) != 0) {
        out.flags |= RENDER_ACTOR_HIDDEN;
    }
    if ((actor.Flags() & AF_CASTSHADOW) != 0) {
        out.flags |= RENDER_ACTOR_CAST_SHADOW;
        out.floorRotation = actor.GetFloorRotation();
    }
    if ((actor.SpawnFlags2() & SF2_HIDDENINCINEMATIC) != 0) {
        out.flags |= RENDER_ACTOR_HIDDEN_IN_CINEMATIC;
    }
    if (actor.InstanceOf(&zavPlayerWeapon::Type)) {
        out.flags |= RENDER_ACTOR_VIEW_MODEL;
    }
    if (&actor == pawn) {
        out.flags |= RENDER_ACTOR_PAWN;
    }
    // 4000 is the actor type of a warp's destination, as startWarp in gameFlow.h describes it.
    if (actor.ActorType() == 4000) {
        out.flags |= RENDER_ACTOR_MARKER;
    }
    if (!actor.Attachments().IsEmpty()) {
        // The actor's own list, not a copy; it stays null when there are no attachments.
        out.trails = &actor.Attachments();
    }
}

class zavGameRenderRecords final : public zavRenderRecordSource {
public:
    void FillFrame(renderFrame_s &frame) override {
        zavPuppet *pawn = levelPawn.Puppet();
        frame.playerSector = pawn != nullptr ? pawn->Sector() : nullptr;
        frame.playerUnderwater = pawn != nullptr && pawn->GetWaterLevel() == WLT_UNDER;
        frame.playerTreeNode = pawn != nullptr && pawn->TreeLink().node != nullptr;
        // The bounds are written only for a pawn linked into the tree; otherwise they keep their
        // former value, so playerTreeNode has to be tested first.
        if (frame.playerTreeNode) {
            frame.playerTreeBounds = pawn->TreeLink().node->bounds;
        }
        frame.spiritModeTime = gamePlayer.SpiritTime();
        frame.disco = (runState.CheatFlags() & GCF_DISCO) != 0;
        frame.extendedDrawDistance = hubTable.ExtendedDrawDistance();
        frame.cinematicRunning = camera.CinematicState() != CINSTATE_IDLE;
        frame.sessionTime = session.m_time;
        frame.cameraActive = camera.Active();
        frame.cameraDrawDistance = camera.DrawDistanceSource();
        frame.cinematicHide = camera.ViewingFromCamera() && (camera.CinematicFlags() & CINF_CULL) == 0;
        frame.muzzleRotation = MuzzleRotation();
        // Both lists are emptied first, or the last frame's entries would stay in front of the new
        // ones.
        frame.actors.Reset();
        frame.objectOrigins.Reset();
        for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
            if (obj->InstanceOf(&zavWorldObject::Type)) {
                frame.objectOrigins.Push(static_cast<zavWorldObject *>(obj)->Origin());
            }
            // An actor is a world object too, so it gets an origin above as well as a record here;
            // the two lists therefore do not share indices.
            if (obj->InstanceOf(&zavActor::Type)) {
                FillActor(*static_cast<zavActor *>(obj), pawn, *frame.actors.Alloc());
            }
        }
    }
};

zavGameRenderRecords s_renderRecords;

}  // namespace

zavSoundPlayerSource &Game_SoundPlayer() { return s_soundPlayer; }

zavRenderRecordSource &Game_RenderRecords() { return s_renderRecords; }
