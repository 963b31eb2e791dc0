// zavPuppetTestAccess: the pawn's private movement state, field by field, for
// tests that set a state up or look at one the pawn keeps to itself.
//
//   PawnFields(pawn).m_moveState = PMS_CLIMB;
//   EXPECT_EQ(PawnFields(pawn).m_climbSpeed, 0.0f);
//
// Code outside the tests goes through the pawn's methods.
#pragma once

#include <cstdint>

#include "game/actors/puppet.h"

// Exposes a pawn's private movement fields to tests as references bound to one zavPuppet when the
// struct is built. Reads show the pawn's present values, even after it has moved on, and writes
// change it directly without its methods, so a test must itself set any fields that belong
// together. The pawn has to outlive the struct.
struct zavPuppetTestAccess {
    // Takes a pointer and dereferences it at the first initializer, so o must not be null. Each
    // member is a non-const reference and must have exactly the type of the pawn's field: if a
    // type changes there, the declaration here has to follow.
    explicit zavPuppetTestAccess(zavPuppet *o)
        : m_pPlayer(o->m_pPlayer),
          m_moveSpeed(o->m_moveSpeed),
          m_playerFlags(o->m_playerFlags),
          m_bDeathAnim(o->m_bDeathAnim),
          m_viewHeight(o->m_viewHeight),
          m_jumpVelocity(o->m_jumpVelocity),
          m_viewPitchOffset(o->m_viewPitchOffset),
          m_strafeRoll(o->m_strafeRoll),
          m_bobOffset(o->m_bobOffset),
          m_bobAmount(o->m_bobAmount),
          m_climbSpeed(o->m_climbSpeed),
          m_climbTimer(o->m_climbTimer),
          m_climbRollVelocity(o->m_climbRollVelocity),
          m_climbPitchVelocity(o->m_climbPitchVelocity),
          m_climbPitchKick(o->m_climbPitchKick),
          m_climbRollKick(o->m_climbRollKick),
          m_climbPitch(o->m_climbPitch),
          m_bClimbKick(o->m_bClimbKick),
          m_landingViewOffset(o->m_landingViewOffset),
          m_swimStrokeTimer(o->m_swimStrokeTimer),
          m_swimVerticalDamping(o->m_swimVerticalDamping),
          m_buoyancy(o->m_buoyancy),
          m_strokeBoost(o->m_strokeBoost),
          m_underwaterBobPhase(o->m_underwaterBobPhase),
          m_underwaterBobStep(o->m_underwaterBobStep),
          m_underwaterTime(o->m_underwaterTime),
          m_bDrowning(o->m_bDrowning),
          m_recoilPitch(o->m_recoilPitch),
          m_savedHeight(o->m_savedHeight),
          m_savedViewHeight(o->m_savedViewHeight),
          m_groundTilt(o->m_groundTilt),
          m_viewGroundTilt(o->m_viewGroundTilt),
          m_pushVelocity(o->m_pushVelocity),
          m_tuning(o->m_tuning),
          m_bClimbHand(o->m_bClimbHand),
          m_bSurfaceLock(o->m_bSurfaceLock),
          m_modelHeadNode(o->m_modelHeadNode),
          m_moveState(o->m_moveState),
          m_waterLevel(o->m_waterLevel),
          m_pLastArea(o->m_pLastArea),
          m_lastAreaFlags(o->m_lastAreaFlags) {}
    // A reference to the pointer: assigning it makes the pawn point at another player object,
    // while going through it with -> reaches the object it points at now.
    zavPawnPlayer *&m_pPlayer;
    zavVec3 &m_moveSpeed;
    // A plain assignment replaces the whole word; use |= or &= to change one bit and keep the
    // others.
    uint32_t &m_playerFlags;
    bool &m_bDeathAnim;
    float &m_viewHeight;
    float &m_jumpVelocity;
    float &m_viewPitchOffset;
    float &m_strafeRoll;
    zavVec3 &m_bobOffset;
    float &m_bobAmount;
    float &m_climbSpeed;
    float &m_climbTimer;
    float &m_climbRollVelocity;
    float &m_climbPitchVelocity;
    float &m_climbPitchKick;
    float &m_climbRollKick;
    float &m_climbPitch;
    bool &m_bClimbKick;
    float &m_landingViewOffset;
    float &m_swimStrokeTimer;
    float &m_swimVerticalDamping;
    float &m_buoyancy;
    float &m_strokeBoost;
    float &m_underwaterBobPhase;
    float &m_underwaterBobStep;
    float &m_underwaterTime;
    bool &m_bDrowning;
    float &m_recoilPitch;
    float &m_savedHeight;
    float &m_savedViewHeight;
    zavQuat &m_groundTilt;
    zavQuat &m_viewGroundTilt;
    zavVec2 &m_pushVelocity;
    // Refers to the whole struct, so a test can change one value in it and leave the rest as they
    // were.
    zavPuppet::tuning_t &m_tuning;
    bool &m_bClimbHand;
    bool &m_bSurfaceLock;
    int32_t &m_modelHeadNode;
    // Held as a plain integer, so the compiler accepts numbers that are no PMS_ state.
    int32_t &m_moveState;
    int32_t &m_waterLevel;
    zavArea *&m_pLastArea;
    uint32_t &m_lastAreaFlags;
};

inline zavPuppetTestAccess PawnFields(zavPuppet *o) { return zavPuppetTestAccess(o); }
