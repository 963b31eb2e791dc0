// Trails: ribbons left behind a moving thing. A zavTrail follows its owner (a
// particle effect's origin, or one node of an actor's render model) and, while
// the owner lives, drops short-lived zavTrailEdge objects at the owner's
// position, each a segment from a start to an end vertex with its own colours
// and alpha, oriented by the owner at that moment. Edges age and vanish; a
// trail outlives its owner until its edges are gone or its own life runs out.
//
// Trails and edges come from the trail manager, never from new:
//
//   zavTrail *t = trailManager.SpawnTrail(zavStr("fireball"), fx);        // follows fx
//   zavTrail *n = trailManager.SpawnTrail(zavStr("swordTip"), actor, 12); // node 12
//   for (zavTrailEdge *e = t->Edges().Next(); e; e = e->m_edgeLink.Next()) Draw(e);
//
// The game's object tick ticks them and hands released ones back to the
// manager's pools. Spawn distances are measured from the play loop's view and
// a tick ages them by the game's time scale. Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/linkList.h"
#include "game/base/gameObject.h"

class zavFx;
class zavTrailEdge;
class zavWorldObject;

// One edge record of a definition: a segment from start to end, each end with
// its colour and alpha. Fourteen floats.
struct trailEdge_s {
    zavVec3 startPos;
    zavVec3 startColor;
    float startAlpha;
    zavVec3 endPos;
    zavVec3 endColor;
    float endAlpha;
};
static_assert(sizeof(trailEdge_s) == 14 * sizeof(float), "an edge record is fourteen floats");

// A trail definition; the three times are in frame units (seconds × 14.999999).
struct trailInfo_s {
    float lifeTime = 0.0f;
    float fadeOutTime = 0.0f;
    float edgeLifeTime = 0.0f;
    float scale = 0.0f;
    bool bCloseEdges = false;
    zavArray<trailEdge_s> edges;
    bool loaded = false;
};

// The world matrix of owner's model node; false when the owner is no actor
// or has no such node (no render model, or the index is out of range).
bool Trail_NodeMatrix(zavWorldObject *owner, int node, zavMatrix &out);

class zavTrail : public zavGameObject {
    ZAV_CLASS_PROTOTYPE(zavTrail);

public:
    // Frame units between two edge drops of an origin-following trail.
    static constexpr float SPAWN_INTERVAL = 1.0f;
    // Edge transforms are scaled by the definition's scale times this.
    static constexpr float EDGE_SCALE = 10.24f;

    zavTrail();
    // Leaves every list and drops the owner (pooled trails are freed this way).
    ~zavTrail() override;
    // Trail objects that exist, live or pooled.
    static int Instances() { return s_instances; }

    // Follows the owner and drops edges, then ages.
    void Tick() override;
    // Leaves the owner's attachments, the manager's active list and the
    // object list; drops the target and, should it still hold one, the owner.
    void Unlink() override;
    // Removes every edge, empties the edge list, drops the owner, marks stale.
    void Remove() override;

    // Counted reference; setting the same owner again changes nothing.
    void SetOwner(zavWorldObject *owner);
    zavWorldObject *Owner() const { return m_pOwner; }
    const trailInfo_s *Definition() const { return m_pDefinition; }
    zavLinkList<zavTrailEdge> &Edges() { return m_edges; }
    // Edges in the list that are not stale.
    int NumLivingEdges() const;

    // Sets the trail up for spawning (position, definition, life, timer); the
    // manager links it to its owner afterwards.
    void Setup(trailInfo_s *def, const zavVec3 &position, int node, bool followOrigin);
    // One edge from record r at the trail's position, oriented by
    // ownerMatrix (its translation is not used for nodes); null past the
    // manager's cap of edges.
    zavTrailEdge *SpawnEdge(const trailEdge_s &r, const zavMatrix &ownerMatrix);

    // In the owner's attachment list. The list holds world objects and a
    // trail is not one, so the node carries no owner: the owner's unlink just
    // drops it, and the manager finds the trail through its active list.
    zavLinkList<zavWorldObject> m_attachLink;
    zavLinkList<zavTrailEdge> m_edges;  // living edges, newest first
    float m_life;
    float m_spawnTimer;
    trailInfo_s *m_pDefinition;
    zavWorldObject *m_pOwner;  // counted
    int32_t m_nodeIndex;       // -1 when following the owner's origin
    bool m_bFollowOrigin;
    // In the manager's list of live trails; owner = this.
    zavLinkList<zavTrail> m_activeLink;

private:
    // The owner's placement this tick: position and orientation.
    void OwnerPlacement(zavVec3 &position, zavMatrix &orientation);

    static int s_instances;
};

class zavTrailEdge : public zavGameObject {
    ZAV_CLASS_PROTOTYPE(zavTrailEdge);

public:
    zavTrailEdge();
    // Leaves its trail's edge list.
    ~zavTrailEdge() override;
    // Edge objects that exist, live or pooled.
    static int Instances() { return s_instances; }

    // Ages; below 0 it is removed.
    void Tick() override;
    // Leaves the trail's edge list and the object list, drops the target.
    void Unlink() override;

    // For drawing: the record (null once the definitions are shut down), the
    // remaining life and the orientation (scaled axes, no translation for nodes).
    const trailEdge_s *EdgeDefinition() const { return m_pEdgeDef; }
    float Life() const { return m_life; }
    const zavMatrix &Transform() const { return m_transform; }

    zavLinkList<zavTrailEdge> m_edgeLink;  // owner = this
    const trailEdge_s *m_pEdgeDef;
    float m_life;
    int32_t m_spare;  // -1
    zavMatrix m_transform;

private:
    static int s_instances;
};
