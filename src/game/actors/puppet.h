// zavPuppet: the actor that stands for the player in the world. It carries
// the player's position, view angles, collision size and movement state;
// scripts see it as zPuppet. The inventory, command input and statistics
// live in the player object; the puppet only points at it (m_pPlayer, set
// when the player takes the pawn), as the zavPawnPlayer it is to the actors,
// and the player object finds his body where every room does (levelPawn).
//
//   zavActor *p = actorFactory.Spawn(0, x, y, z, yaw);   // "zavPuppet", definition read
//   p->Tick();              // once per game tick: movement state machine, view settling
//   puppet->PlaceAt(pos, yaw, sector);                     // warps, checkpoints
//   puppet->OnDamage(enemy, def, 10);                      // armour first, then health
//
// Movement runs once per tick from the actor's tick (UpdateMovement): ground,
// jump, climb, surface swim, underwater, death-pit fall and anti-gravity
// float (moveState 0..6), or the fly/no-clip move. All motion goes through
// the world objects' collision hook.
//
// The puppet calls the player object that took it (m_pPlayer: command,
// statistics, lock and the weapon in hand), the play loop, the camera's cinematics, the world's
// area events, the HUD's flashes and the music directly; its script object
// comes through the game.scripts slot, and the player's script callbacks are
// that object's virtuals. Main thread only.
#pragma once

#include <cstdint>

#include "game/actors/actor.h"
#include "game/base/playerCmd.h"
#include "game/collision/cmodel.h"

class zavCvar;
class zavPawnPlayer;
struct zavArea;

// Player flags (script EnumPlayerFlags); PF_DEAD is a plain constant.
constexpr uint32_t PF_DEAD = 0x4;
enum zavPlayerFlags : uint32_t {
    PF_NOCLIP = 0x1,
    PF_FLY = 0x2,
    PF_GOD = 0x8,
    PF_JUMPING = 0x10,
    PF_HASJUMPED = 0x20,
    PF_INWARPAREA = 0x40,
    PF_CLIMBTHRUST = 0x80,
    PF_NOAIRFRICTION = 0x100,
    PF_CRAWLING = 0x200,
    PF_PREVENTDEATHCAM = 0x400,
    PF_FIREDPROJECTILE = 0x800,
    // Not seen by scripts: fell into a death pit (one cinematic only).
    PF_INDEATHPIT = 0x1000,
};

// Movement states (moveState).
enum zavPuppetMoveState : int32_t {
    PMS_GROUND = 0,
    PMS_JUMP = 1,
    PMS_CLIMB = 2,
    PMS_SURFACESWIM = 3,
    PMS_UNDERWATER = 4,
    PMS_DEATHPIT = 5,
    PMS_ANTIGRAVITY = 6,
};

// Clip masks of the puppet's moves.
enum : uint32_t {
    PUPPET_MASK_GROUND = 0x16006D05,
    PUPPET_MASK_JUMP = 0x16004505,
    PUPPET_MASK_CLIMB = 0x04000005,
    PUPPET_MASK_CLIMBPROBE = 0x04020467,
    PUPPET_MASK_FLY = 0x14005105,
    PUPPET_MASK_SWIM = 0x16005D05,
};

// Animations of the death without a cinematic.
constexpr int PUPPET_ANIM_DEATH = 34;
constexpr int PUPPET_ANIM_DEATH_WATER = 2508;

// Signed pitch of the sector's floor from a to b: negative when a is not
// below b.
float Puppet_SlopeAngle(const zavSector *sector, const zavVec3 &a, const zavVec3 &b);

class zavPuppet : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavPuppet);

public:
    // Ground and swim tuning, in the order of the definition keys.
    struct tuning_t {
        float groundForwardSpeed = 10.24f;
        float groundBackwardSpeed = -10.24f;
        float groundStrafeSpeed = 10.24f;
        float groundForwardAccel = 0.05f;
        float groundBackwardAccel = 0.05f;
        float groundStrafeAccel = 0.05f;
        float groundDeaccel = 0.5f;
        float swimForwardSpeed = 10.24f;
        float swimBackwardSpeed = -10.24f;
        float swimStrafeSpeed = 10.24f;
        float swimForwardAccel = 0.05f;
        float swimBackwardAccel = 0.05f;
        float swimStrafeAccel = 0.05f;
        float swimDeaccel = 0.5f;
    };

    zavPuppet();
    // A pawn that goes leaves the level without one rather than with a
    // dangling one.
    ~zavPuppet() override;

    // A pawn removed (by a flag, an animation action) is no longer the
    // level's: the player, who reads the pawn every tick, finds none rather
    // than one about to be freed. Scripts may not remove it at all.
    void Remove() override;

    // Spawn routine (after the actor's): ReadDefinition.
    void Spawn();

    // The current puppet of the game becomes this one (levelPawn); the
    // "player." keys; then Reset. A pawn spawned while another is the
    // level's answers to that one's player; the map's own pawn waits for the
    // player object to take it.
    void ReadDefinition();
    // Movement and view state back to rest (new game, after death).
    void Reset();
    // Into sector at position (its centroid when outside), facing yaw + pi.
    void PlaceAt(const zavVec3 &position, float yaw, zavSector *sector);
    void QuietNoiseAlert();
    void LoudNoiseAlert();

    // Script callbacks through the player's script object.
    void RunOnPickup(zavActor *pickup);
    bool RunOnArmorDamage(zavWorldObject *instigator, zavDict *def, int amount);
    void RunOnEnterWater();

    void Tick() override;
    void OnDamage(zavWorldObject *instigator, zavDict *def, int amount) override;
    bool OnCollide(zavCModel *cmodel) override;
    void OnOutOfBounds() override;
    // Not while it jumps up.
    bool RidesMovingFloor() const override;
    bool TouchesActors() const override { return (m_playerFlags & PF_DEAD) == 0; }
    float RadiusDamageScale() const override { return 0.25f; }
    bool SwimsUnderwater() const override { return m_moveState == PMS_UNDERWATER; }
    // The key pickup's shot: the pawn floats as a swimmer at the surface, so
    // it neither walks nor falls while the shot holds it; its movement picks
    // the next state once the shot is over.
    void FloatForKeyPickup() { m_moveState = PMS_SURFACESWIM; }
    void OnDeath(zavWorldObject *killer, zavDict *def) override;
    void OnBeginLevel() override;
    void UpdateMovement() override;
    void CreateScriptObject(const zavStr &className) override;

    // --- ground movement (puppetMove.cpp) ---
    void StartClimb(zavSector *sector);
    void Land();
    bool CheckJump(const playerCommand_s &cmd);
    void Look(const playerCommand_s &cmd);
    void AccelerateGround(const playerCommand_s &cmd);
    void PostMove();
    // One component (0 side, 1 forward, 2 up) of moveSpeed toward
    // target x friction: at once when rate is above 1.
    void Accelerate(int axis, float target, float rate);
    void Decelerate(int axis, float rate);
    void EaseViewPitch(bool force, float degrees, float rate);
    void SettleViewPitch();
    void MoveDeathPit();
    float ClimbProbe(float distance);
    // The collision move of m_vMovement under mask; a definition with
    // clipFlag.useWallRadius adds the wall-radius test, so the body stops its
    // wall radius short of every wall and corner.
    void CollisionMove(uint32_t mask);
    void MoveGround(const playerCommand_s &cmd);
    void MoveJump(const playerCommand_s &cmd);
    void MoveClimb(const playerCommand_s &cmd);
    void MoveFly(const playerCommand_s &cmd);

    // --- water movement (puppetWater.cpp) ---
    void MoveSurfaceSwim(const playerCommand_s &cmd);
    void MoveUnderwater(const playerCommand_s &cmd);
    void MoveAntiGravity(const playerCommand_s &cmd);
    void AccelerateSwim(const playerCommand_s &cmd);
    void PlaySwimSound();
    void WaterLevelChanged(int previous);
    void UpdateAirTime();
    void UnderwaterSway();
    bool InAntiGravity();
    float AirLeft() const;

    // The area of the current sector, or null.
    zavArea *CurrentArea() const;
    // Nobody steers the pawn: no player object took it, or his lock is on.
    // A pawn nobody plays reads no command and takes no damage.
    bool Locked() const;
    // Has a sector outside a death pit, and stands at most 0.5 above its floor.
    bool NearFloor() const;

    // What the player object, its weapon, the HUD and the play loop read.
    zavPawnPlayer *Player() const { return m_pPlayer; }
    uint32_t PlayerFlags() const { return m_playerFlags; }
    int32_t MoveState() const { return m_moveState; }
    int32_t WaterLevel() const { return m_waterLevel; }
    const zavVec3 &MoveSpeed() const { return m_moveSpeed; }
    bool InDeathAnim() const { return m_bDeathAnim; }
    float ViewHeight() const { return m_viewHeight; }
    float LandingViewOffset() const { return m_landingViewOffset; }
    float ViewPitchOffset() const { return m_viewPitchOffset; }
    float StrafeRoll() const { return m_strafeRoll; }
    // x roll, y pitch, z yaw of the walk's bob.
    const zavVec3 &BobOffset() const { return m_bobOffset; }
    float ClimbPitch() const { return m_climbPitch; }
    float RecoilPitch() const { return m_recoilPitch; }
    float UnderwaterBobPhase() const { return m_underwaterBobPhase; }
    float UnderwaterTime() const { return m_underwaterTime; }
    bool Drowning() const { return m_bDrowning; }
    const zavQuat &GroundTilt() const { return m_groundTilt; }
    const zavQuat &ViewGroundTilt() const { return m_viewGroundTilt; }
    int32_t ModelHeadNode() const { return m_modelHeadNode; }

    // What the player object, its weapon and the cheats change.
    // The player object takes the pawn: its commands steer it from now on.
    void TakenBy(zavPawnPlayer *player) { m_pPlayer = player; }
    // The warp of the area the pawn stood in has been dealt with.
    void LeaveWarpArea() { m_playerFlags &= ~PF_INWARPAREA; }
    // The weapon fired a projectile this shot; cleared once it no longer fires.
    void MarkFiredProjectile() { m_playerFlags |= PF_FIREDPROJECTILE; }
    void ClearFiredProjectile() { m_playerFlags &= ~PF_FIREDPROJECTILE; }
    // Flying from where it is, its velocity kept (a pawn a command put somewhere).
    void StartFlying() { m_playerFlags |= PF_FLY; }
    // Flying on stops the pawn; off, it finds its sector again.
    void SetFly(bool on);
    // Flips a cheat flag (no-clip, god): on, the pawn stops; off, it finds its
    // sector again. Whether the flag is now on.
    bool TogglePlayerFlag(uint32_t flag);
    void SetGod(bool on);
    // Ends a climb: the ground state, the climb's thrust, view pitch and kicks at rest.
    void StopClimbing();

    // The fields zPuppet hands scripts by reference; only the script binder
    // reaches them, the game goes through the methods.
    struct ScriptFields {
        static float &ViewHeight(zavPuppet *p) { return p->m_viewHeight; }
        static float &RecoilPitch(zavPuppet *p) { return p->m_recoilPitch; }
        static uint32_t &PlayerFlags(zavPuppet *p) { return p->m_playerFlags; }
    };

private:
    // Tests set the movement state up field by field.
    friend struct zavPuppetTestAccess;

    zavPawnPlayer *m_pPlayer;  // not owned; null until a player takes the pawn (or the one before it)
    zavVec3 m_moveSpeed;       // x side (+ right), y forward, z up
    uint32_t m_playerFlags;
    bool m_bDeathAnim;
    float m_viewHeight;
    float m_jumpVelocity;
    float m_viewPitchOffset;
    float m_strafeRoll;
    zavVec3 m_bobOffset;
    float m_bobAmount;
    float m_climbSpeed;
    float m_climbTimer;
    float m_climbRollVelocity;
    float m_climbPitchVelocity;
    float m_climbPitchKick;
    float m_climbRollKick;
    float m_climbPitch;
    bool m_bClimbKick;
    float m_landingViewOffset;
    float m_swimStrokeTimer;
    float m_swimVerticalDamping;
    float m_buoyancy;
    float m_strokeBoost;
    float m_underwaterBobPhase;
    float m_underwaterBobStep;
    float m_underwaterTime;
    bool m_bDrowning;
    float m_recoilPitch;
    float m_savedHeight;
    float m_savedViewHeight;
    zavQuat m_groundTilt;
    zavQuat m_viewGroundTilt;
    zavVec2 m_pushVelocity;
    tuning_t m_tuning;
    bool m_bClimbHand;
    bool m_bSurfaceLock;
    int32_t m_modelHeadNode;
    int32_t m_moveState;
    int32_t m_waterLevel;
    zavArea *m_pLastArea;  // the map's, not owned
    uint32_t m_lastAreaFlags;
};
