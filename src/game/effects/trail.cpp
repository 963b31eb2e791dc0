/*
 * Runs effect trails: a trail follows an owning world object and lays edges along its path, each
 * edge keeping its own copy of the placement and its own remaining life. Setup() arms a trail and
 * SetOwner() ties it to its owner through a counted reference; from then on Tick() moves it, calls
 * SpawnEdge() and decides when it ends. Trails and edges age separately, but removing a trail also
 * removes its edges and gives up the owner.
 */
#include "game/effects/trail.h"

#include "core/fatal.h"
#include "game/base/runState.h"
#include "game/effects/fx.h"
#include "game/effects/trailManager.h"
#include "renderer/renderModel.h"

ZAV_LISTED_CLASS_DECLARATION(zavGameObject, zavTrail)
ZAV_LISTED_CLASS_DECLARATION(zavGameObject, zavTrailEdge)

bool Trail_NodeMatrix(zavWorldObject *owner, int node, zavMatrix &out) {
    if (owner == nullptr) {
        return false;
    }
    zavRenderModel *model = owner->RenderModel();
    // Node indices come from scripts and animation actions.
    if (model == nullptr || node < 0 || node >= model->NumNodes()) {
        return false;
    }
    out = model->Node(node).matrix;
    return true;
}

// ---------------------------------------------------------------------------
// zavTrail.

zavTrail::zavTrail()
    : m_life(0.0f),
      m_spawnTimer(SPAWN_INTERVAL),
      m_pDefinition(nullptr),
      m_pOwner(nullptr),
      m_nodeIndex(-1),
      m_bFollowOrigin(true) {
    m_activeLink.SetOwner(this);
    s_instances++;
}

int zavTrail::s_instances = 0;

zavTrail::~zavTrail() {
    s_instances--;
    m_attachLink.Remove();
    m_activeLink.Remove();
    m_edges.Clear();
    SetOwner(nullptr);
}

// Keeps exactly one reference on the current owner. Once the owner is null another
// SetOwner(nullptr) does nothing, so Remove(), Unlink() and the destructor can all call it without
// releasing twice.
void zavTrail::SetOwner(zavWorldObject *owner) {
    if (owner == m_pOwner) {
        return;
    }
    if (m_pOwner != nullptr) {
        m_pOwner->RemoveRef();
    }
    m_pOwner = owner;
    if (owner != nullptr) {
        owner->AddRef();
    }
}

void zavTrail::Setup(trailInfo_s *def, const zavVec3 &position, int node, bool followOrigin) {
    m_bFollowOrigin = followOrigin;
    m_nodeIndex = followOrigin ? -1 : node;
    m_vOrigin = position;
    m_pDefinition = def;
    m_life = def != nullptr ? def->lifeTime : 0.0f;
    // The timer starts full, so a trail that follows the origin lays its first edges on its first
    // tick with a live owner.
    m_spawnTimer = SPAWN_INTERVAL;
    m_edges.Clear();
    m_activeLink.SetOwner(this);
}

int zavTrail::NumLivingEdges() const {
    int n = 0;
    for (const zavTrailEdge *e = m_edges.Next(); e != nullptr; e = e->m_edgeLink.Next()) {
        if (!e->IsStale()) {
            n++;
        }
    }
    return n;
}

// Needs a non-null owner, which Tick() checks first. If the node can't be found, orientation stays
// the identity set here.
void zavTrail::OwnerPlacement(zavVec3 &position, zavMatrix &orientation) {
    orientation.Identity();
    if (m_bFollowOrigin) {
        position = m_pOwner->Origin();
        if (m_pOwner->InstanceOf(&zavFx::Type)) {
            static_cast<zavFx *>(m_pOwner)->GetTransform(&orientation);
        }
        return;
    }
    zavMatrix node;
    if (Trail_NodeMatrix(m_pOwner, m_nodeIndex, node)) {
        position = node.Translation();
        orientation = node;
        // The position is returned separately, so orientation must carry no translation.
        orientation.SetTranslation(zavVec3(0.0f, 0.0f, 0.0f));
    } else {
        // The model lost the node (a new model): follow the owner's origin.
        position = m_pOwner->Origin();
    }
}

void zavTrail::Tick() {
    if (IsStale()) {
        return;
    }
    // The definitions went away under a live trail.
    if (m_pDefinition == nullptr) {
        Remove();
        return;
    }
    const float ft = runState.TimeScale();
    const bool ownerAlive = m_pOwner != nullptr && !m_pOwner->IsStale();

    if (ownerAlive) {
        m_spawnTimer += ft * 0.25f;
        zavMatrix orientation;
        OwnerPlacement(m_vOrigin, orientation);
        // A trail on a node lays edges every tick; one following the origin waits for the timer to
        // reach SPAWN_INTERVAL.
        if (!m_bFollowOrigin || m_spawnTimer >= SPAWN_INTERVAL) {
            m_spawnTimer = 0.0f;
            const zavArray<trailEdge_s> &edges = m_pDefinition->edges;
            for (unsigned i = 0; i < edges.Length(); i++) {
                SpawnEdge(edges[i], orientation);
            }
        }
    } else if (NumLivingEdges() == 0) {
        // With the owner gone the trail stays only while edges live, or until its own life runs
        // out.
        Remove();
        return;
    }

    // With TimeScale() at 1, a lifeTime of 30 loses 0.25 a tick: it is exactly 0 after 120 ticks
    // and the trail goes on the 121st.
    m_life -= ft * 0.25f;
    if (m_life < 0.0f) {
        Remove();
    }
}

zavTrailEdge *zavTrail::SpawnEdge(const trailEdge_s &r, const zavMatrix &ownerMatrix) {
    zavTrailEdge *edge = trailManager.AllocEdge();
    if (edge == nullptr) {
        return nullptr;
    }
    // The edge points into the definition's array, so that array must stay put while the edge uses
    // it.
    edge->m_pEdgeDef = &r;
    edge->m_life = m_pDefinition != nullptr ? m_pDefinition->edgeLifeTime : 0.0f;
    edge->SetOrigin(m_vOrigin);
    edge->m_edgeLink.SetOwner(edge);
    edge->m_edgeLink.AddToFront(m_edges);
    edge->ExecSpawnFunction(&zavTrailEdge::Type);

    edge->m_transform = ownerMatrix;
    const float s = (m_pDefinition != nullptr ? m_pDefinition->scale : 0.0f) * EDGE_SCALE;
    for (int i = 0; i < 12; i++) {
        edge->m_transform.m[i] *= s;
    }
    return edge;
}

void zavTrail::Unlink() {
    m_attachLink.Remove();
    m_activeLink.Remove();
    // A trail is only released once removed, which empties this list; a
    // stray edge must not keep pointing at a pooled trail.
    m_edges.Clear();
    SetOwner(nullptr);
    zavGameObject::Unlink();
}

void zavTrail::Remove() {
    for (zavTrailEdge *e = m_edges.Next(); e != nullptr;) {
        // The next edge is fetched first, so the walk doesn't depend on e's link after its
        // removal.
        zavTrailEdge *next = e->m_edgeLink.Next();
        e->Remove();
        e = next;
    }
    m_edges.Clear();
    SetOwner(nullptr);
    zavGameObject::Remove();
}

// ---------------------------------------------------------------------------
// zavTrailEdge.

zavTrailEdge::zavTrailEdge() : m_pEdgeDef(nullptr), m_life(0.0f), m_spare(-1) {
    m_edgeLink.SetOwner(this);
    s_instances++;
}

int zavTrailEdge::s_instances = 0;

zavTrailEdge::~zavTrailEdge() {
    s_instances--;
    m_edgeLink.Remove();
}

void zavTrailEdge::Tick() {
    if (IsStale()) {
        return;
    }
    m_life -= runState.TimeScale() * 0.25f;
    if (m_life < 0.0f) {
        Remove();
    }
}

void zavTrailEdge::Unlink() {
    // Takes the edge out of its trail's list, so the trail no longer reaches it.
    m_edgeLink.Remove();
    zavGameObject::Unlink();
}
