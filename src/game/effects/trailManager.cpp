/*
 * Reads trail and edge definitions from text files into cached records and spawns trails from them
 * out of two capped object pools. A spawn loads the definition, tests the owner, takes a trail
 * from the pool or constructs one, sets it up and links it to its owner and to the active list.
 * Released objects come back through two callbacks registered with the object manager. The count
 * of live objects is never stored: it is the number of existing instances less those waiting in a
 * pool. Trails and edges point into the cached definitions, so the stop functions clear those
 * pointers before they free what is behind them.
 */
#include "game/effects/trailManager.h"

#include <cmath>

#include "framework/cmd.h"
#include "framework/dict.h"
#include "game/base/levelState.h"
#include "game/effects/fx.h"
#include "game/world/objectManager.h"
#include "game/world/worldObject.h"
#include "platform/system.h"
#include "renderer/renderUtils.h"

zavTrailManager trailManager;

namespace {

// The unchecked cast relies on InstallPools registering each callback under its own class type.
void ReleaseTrailToPool(zavGameObject *obj) { trailManager.ReturnTrail(static_cast<zavTrail *>(obj)); }
void ReleaseEdgeToPool(zavGameObject *obj) { trailManager.ReturnTrailEdge(static_cast<zavTrailEdge *>(obj)); }

// A time of the file in frame units. A NaN would never run out (no
// comparison with it is true), so it counts as 0.
float TimeUnits(const zavDict &def, const char *key) {
    float seconds = 0.0f;
    def.GetFloat(key, seconds, 0.0f);
    if (std::isnan(seconds)) {
        seconds = 0.0f;
    }
    // A lifeTime of 2 seconds becomes 2 × 14.999999 = 29.999998 units.
    return seconds * zavTrailManager::TIME_UNITS;
}

// One end of an edge from a vertex definition.
void ReadVertex(const zavDict &vertex, zavVec3 &pos, zavVec3 &color, float &alpha) {
    vertex.GetVector("pos", pos);
    vertex.GetVector("color", color);
    vertex.GetFloat("alpha", alpha, 0.0f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pools.

template <typename T>
void zavTrailManager::pool_t<T>::DeleteObjects() {
    for (T *obj : free) {
        delete obj;
    }
    free.Reset();
}

zavTrailManager::~zavTrailManager() {
    // Storage only: at exit the pooled objects may already be gone.
    m_trailPool.free.Empty();
    m_edgePool.free.Empty();
}

// Both allocators call this first, so the callbacks are in place before an object they hand out
// can be released.
void zavTrailManager::InstallPools() {
    objectManager.SetObjectPool(&zavTrail::Type, ReleaseTrailToPool);
    objectManager.SetObjectPool(&zavTrailEdge::Type, ReleaseEdgeToPool);
}

zavTrail *zavTrailManager::AllocTrail() {
    InstallPools();
    // The cap is tested before the pool, so waiting objects don't get round it: 2100 instances
    // with 52 in the pool are 2048 alive, and the request is refused.
    if (!m_trailCap.Allows(NumLiveTrails())) {
        return nullptr;
    }
    // A reused trail is not constructed again and keeps what its last life left in it; Setup must
    // run before it is spawned.
    if (zavTrail *trail = m_trailPool.free.Pop()) {
        return trail;
    }
    // Fatal when the class is missing or makes nothing.
    zavGameObject *obj = objectManager.ConstructObject("zavTrail");
    // Construction by name yields only a base pointer, so the type is checked before the cast. The
    // code depends on Error not returning, as obj is already deleted by then.
    if (!obj->InstanceOf(&zavTrail::Type)) {
        delete obj;
        sys->Error("zavObjectManager::ConstructObject: could not spawn (\"%s\")\n", "zavTrail");
    }
    return static_cast<zavTrail *>(obj);
}

zavTrailEdge *zavTrailManager::AllocEdge() {
    InstallPools();
    if (!m_edgeCap.Allows(NumLiveEdges())) {
        return nullptr;
    }
    if (zavTrailEdge *edge = m_edgePool.free.Pop()) {
        return edge;
    }
    zavGameObject *obj = objectManager.ConstructObject("zavTrailEdge");
    if (!obj->InstanceOf(&zavTrailEdge::Type)) {
        delete obj;
        sys->Error("zavObjectManager::ConstructObject: could not spawn (\"%s\")\n", "zavTrailEdge");
    }
    return static_cast<zavTrailEdge *>(obj);
}

// The push lowers the live count at once. It does not look for duplicates, so a trail must be
// returned once per release, or two later requests would get the same object.
void zavTrailManager::ReturnTrail(zavTrail *trail) {
    if (trail != nullptr) {
        m_trailPool.free.Push(trail);
    }
}

void zavTrailManager::ReturnTrailEdge(zavTrailEdge *edge) {
    if (edge != nullptr) {
        m_edgePool.free.Push(edge);
    }
}

// Objects go before storage, because the stacks hold the pointers needed to delete them. Live
// trails and edges are not touched.
void zavTrailManager::FreePools() {
    m_trailPool.DeleteObjects();
    m_edgePool.DeleteObjects();
    m_trailPool.free.Empty();
    m_edgePool.free.Empty();
}

// ---------------------------------------------------------------------------
// Definitions.

void zavTrailManager::Init() {
    // Only the store is emptied here. Cached records still marked loaded keep serving their old
    // contents; those emptied by Shutdown are read again from the new store.
    m_defs.Clear();
    m_defs.LoadDirectory("trails/");
}

void zavTrailManager::Shutdown() {
    // Edge records go with their definitions: no edge may keep pointing at them.
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        if (obj->InstanceOf(&zavTrailEdge::Type)) {
            static_cast<zavTrailEdge *>(obj)->m_pEdgeDef = nullptr;
        }
    }
    // Entries are emptied but stay in the table, so a live trail's m_pDefinition remains valid and
    // a later Load refills the same entry.
    m_infos.ForEach([](zavHashList<trailInfo_s>::hashKey_t &node) {
        node.data.edges.Reset();
        node.data.loaded = false;
    });
}

void zavTrailManager::Clear() {
    Shutdown();
    // The definitions themselves go too: live trails end on their next tick.
    for (zavTrail *trail = m_activeList.Next(); trail != nullptr; trail = trail->m_activeLink.Next()) {
        trail->m_pDefinition = nullptr;
    }
    m_infos.DeleteAll();
    m_defs.Clear();
}

trailInfo_s *zavTrailManager::FindCached(const char *name) const { return m_infos.Find(name != nullptr ? name : ""); }

trailInfo_s *zavTrailManager::Load(const char *name) {
    if (name == nullptr) {
        name = "";
    }
    trailInfo_s *info = m_infos.Find(name);
    // An entry emptied by Shutdown is read again.
    if (info != nullptr && info->loaded) {
        return info;
    }
    const zavDict *def = m_defs.Find(name);
    // Nothing is cached for an unknown name, so each further request searches the store and prints
    // again.
    if (def == nullptr) {
        sys->Printf("zavTrailManager::Load: %s not found\n", name);
        return nullptr;
    }
    if (info == nullptr) {
        info = m_infos.Add(name);
    }
    info->loaded = false;
    // ReadDefinition leaves the edges alone when it finds no edge definition, so old records must
    // go here.
    info->edges.Reset();
    ReadDefinition(*info, *def);
    if (info->edges.Length() == 0) {
        sys->Printf("zavTrailManager::Load: %s has no edge defs\n", name);
    }
    // A definition without edges counts as loaded too, which keeps the message above from
    // repeating on every spawn.
    info->loaded = true;
    return info;
}

void zavTrailManager::ReadDefinition(trailInfo_s &info, const zavDict &def) {
    info.lifeTime = TimeUnits(def, "lifeTime");
    info.fadeOutTime = TimeUnits(def, "fadeOutTime");
    info.edgeLifeTime = TimeUnits(def, "edgeLifeTime");
    def.GetFloat("scale", info.scale, 0.0f);
    int closeEdges = 0;
    def.GetInt("bCloseEdges", closeEdges, 0);
    info.bCloseEdges = closeEdges != 0;

    zavArray<zavStr> names;
    def.GetStringArray("edge", names);
    // Only edge definitions that exist make records; sized once, then filled.
    zavArray<const zavDict *> edgeDefs;
    // Unknown names are dropped silently: three names with one missing give two records.
    for (unsigned i = 0; i < names.Length(); i++) {
        if (const zavDict *edgeDef = m_defs.Find(names[i].c_str())) {
            edgeDefs.Push(edgeDef);
        }
    }
    if (edgeDefs.Length() == 0) {
        return;
    }
    info.edges.Resize(edgeDefs.Length());
    for (unsigned i = 0; i < edgeDefs.Length(); i++) {
        trailEdge_s &r = info.edges[i];
        // Zeroed first because a missing vertex skips both reads below: the record then stays all
        // zero but keeps its place in the array.
        r = trailEdge_s{};
        zavStr startName;
        zavStr endName;
        edgeDefs[i]->GetString("vertex_start", startName);
        edgeDefs[i]->GetString("vertex_end", endName);
        const zavDict *start = m_defs.Find(startName.c_str());
        const zavDict *end = m_defs.Find(endName.c_str());
        if (start == nullptr || end == nullptr) {
            continue;
        }
        ReadVertex(*start, r.startPos, r.startColor, r.startAlpha);
        ReadVertex(*end, r.endPos, r.endColor, r.endAlpha);
    }
}

// ---------------------------------------------------------------------------
// Spawning.

zavTrail *zavTrailManager::Attach(zavTrail *trail, zavWorldObject *owner) {
    owner->Attach(trail->m_attachLink);
    trail->SetOwner(owner);
    trail->m_activeLink.AddToEnd(m_activeList);
    // Comes last, so the spawn routines find the trail with its owner set and already in the
    // active list.
    trail->CallSpawn();
    return trail;
}

zavTrail *zavTrailManager::SpawnTrail(const zavStr &name, zavFx *fx) {
    if (fx == nullptr || fx->IsStale()) {
        return nullptr;
    }
    trailInfo_s *info = Load(name);
    if (info == nullptr) {
        return nullptr;
    }
    // Squared distances save a root. An offset of (600, 800, 0) gives 1000000 and passes; (800,
    // 800, 0) gives 1280000 and is refused. Exactly 1024 units still passes.
    if ((fx->Origin() - levelState.RenderView().origin).UnitSq() > MAX_SPAWN_DIST_SQ) {
        return nullptr;
    }
    // Allocated after the other tests, since a trail taken from the pool counts as alive and a
    // later failure would have to give it back.
    zavTrail *trail = AllocTrail();
    if (trail == nullptr) {
        return nullptr;
    }
    trail->Setup(info, fx->Origin(), -1, true);
    return Attach(trail, fx);
}

zavTrail *zavTrailManager::SpawnTrail(const zavStr &name, zavWorldObject *owner, int node) {
    if (owner == nullptr) {
        return nullptr;
    }
    trailInfo_s *info = Load(name);
    if (info == nullptr) {
        return nullptr;
    }
    zavMatrix m;
    // Serves both as the test that the node exists and as the source of the starting position.
    if (!Trail_NodeMatrix(owner, node, m)) {
        return nullptr;
    }
    zavTrail *trail = AllocTrail();
    if (trail == nullptr) {
        return nullptr;
    }
    trail->Setup(info, m.Translation(), node, false);
    return Attach(trail, owner);
}

int zavTrailManager::NumAttachedTrails(const zavWorldObject *owner) {
    return owner != nullptr ? owner->Attachments().Num() : 0;
}

void zavTrailManager::RemoveAttachedTrails(zavWorldObject *owner) {
    if (owner == nullptr) {
        return;
    }
    // The attachment nodes name no trail, so the active list is walked; an
    // owner without trails (a script's call on every actor each tick) costs
    // nothing, and the walk ends with the owner's last trail.
    int left = owner->Attachments().Num();
    for (zavTrail *trail = m_activeList.Next(); trail != nullptr && left > 0; trail = trail->m_activeLink.Next()) {
        // left counts attachment nodes, so only a trail still in that list may lower it.
        if (trail->m_pOwner == owner && trail->m_attachLink.InList()) {
            // Remove marks the trail stale but leaves m_activeLink in place until Unlink, which is
            // why the loop can still step on from it.
            trail->Remove();
            left--;
        }
    }
    // Empties the list now, so NumAttachedTrails gives 0 before the removed trails are unlinked.
    owner->DetachAll();
}

// ---------------------------------------------------------------------------
// Statistics.

void zavTrailManager::DrawStats() {
    if (!m_bStatTrail) {
        return;
    }
    // The two sizes are storage slots, not objects: after the first trail ever returned, the pool
    // size reads 128 and the free count 1.
    zavRenderUtils::DrawStatLine("Trail Pool Size:", ": %i", static_cast<int>(TrailPoolSize()));
    zavRenderUtils::DrawStatLine("Edge Trail Pool Size:", ": %i", static_cast<int>(EdgePoolSize()));
    zavRenderUtils::DrawStatLine("Free Trail In Pool:", ": %i", static_cast<int>(NumFreeTrails()));
    zavRenderUtils::DrawStatLine("Free Edge Trail In Pool:", ": %i", static_cast<int>(NumFreeEdges()));
    zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + 16.0f);
}

namespace {

void Cmd_StatTrail_f() { trailManager.ToggleStatTrail(); }

}  // namespace

ZAV_COMMAND(s_cmdStatTrail, "stattrail", Cmd_StatTrail_f, "toggles the trails' statistics overlay");
