// zavWorldObjectTestAccess: a world object's physical state, field by field,
// for tests that set a state up or look at one the object keeps to itself.
//
//   ObjectFields(actor).m_vVelocity = zavVec3(0, 0, -4);
//   EXPECT_EQ(ObjectFields(actor).m_floorHeight, 0.0f);
//
// Code outside the tests reads through the accessors and changes an object
// through its methods.
#pragma once

#include <cstdint>

#include "game/world/worldObject.h"

struct zavWorldObjectTestAccess {
    explicit zavWorldObjectTestAccess(zavWorldObject *o)
        : m_treeLink(o->m_treeLink),
          m_radius(o->m_radius),
          m_height(o->m_height),
          m_wallRadius(o->m_wallRadius),
          m_friction(o->m_friction),
          m_airFriction(o->m_airFriction),
          m_waterFriction(o->m_waterFriction),
          m_gravity(o->m_gravity),
          m_mass(o->m_mass),
          m_bounceDamp(o->m_bounceDamp),
          m_vVelocity(o->m_vVelocity),
          m_vMovement(o->m_vMovement),
          m_qRotation(o->m_qRotation),
          m_pSector(o->m_pSector),
          m_sectorLink(o->m_sectorLink),
          m_floorHeight(o->m_floorHeight),
          m_ceilingHeight(o->m_ceilingHeight),
          m_vPrevOrigin(o->m_vPrevOrigin),
          m_attachments(o->m_attachments),
          m_impactType(o->m_impactType),
          m_probeSeeds(o->m_probeSeeds) {}
    zavObjectTreeLink &m_treeLink;
    float &m_radius;
    float &m_height;
    float &m_wallRadius;
    float &m_friction;
    float &m_airFriction;
    float &m_waterFriction;
    float &m_gravity;
    float &m_mass;
    float &m_bounceDamp;
    zavVec3 &m_vVelocity;
    zavVec3 &m_vMovement;
    zavQuat &m_qRotation;
    zavSector *&m_pSector;
    zavLinkList<zavWorldObject> &m_sectorLink;
    float &m_floorHeight;
    float &m_ceilingHeight;
    zavVec3 &m_vPrevOrigin;
    zavLinkList<zavWorldObject> &m_attachments;
    int32_t &m_impactType;
    zavWorldObject::probeSeed_s (&m_probeSeeds)[zavWorldObject::PROBE_SEEDS];
};

inline zavWorldObjectTestAccess ObjectFields(zavWorldObject *o) { return zavWorldObjectTestAccess(o); }
