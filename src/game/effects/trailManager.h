// zavTrailManager: the one keeper of trail definitions and of the pools of
// trails and trail edges. Init reads every ".txt" file under "trails/" into
// the definition store; a definition is turned into a trailInfo_s the first
// time it is asked for and kept until Shutdown.
//
//   trailManager.Init();                                   // game start-up
//   zavTrail *t = trailManager.SpawnTrail(zavStr("fireball"), fx);
//   trailManager.Shutdown();                               // game stop
//
// A definition file (framework definition syntax):
//   fireball { lifeTime 2 fadeOutTime 0.5 edgeLifeTime 0.25 scale 1 bCloseEdges 0
//              edge_1 fireballEdge }
//   fireballEdge { vertex_start fbTop vertex_end fbBottom }
//   fbTop { pos "0 0 1" color "1 0.5 0" alpha 1 }
//   fbBottom { pos "0 0 -1" color "1 0 0" alpha 0 }
// Times are seconds; missing numbers are 0. Syntax errors are fatal parser
// errors naming the file, line and column. Main thread only.
#pragma once

#include "framework/countCap.h"
#include "framework/declManager.h"
#include "framework/hashList.h"
#include "framework/linkList.h"
#include "framework/stack.h"
#include "framework/str.h"
#include "game/effects/trail.h"

class zavFx;
class zavWorldObject;

class zavTrailManager {
public:
    // Seconds in a file to the frame units of a trail's times.
    static constexpr float TIME_UNITS = 14.999999f;
    // An effect farther than 1024 units from the view gets no trail.
    static constexpr float MAX_SPAWN_DIST_SQ = 1048576.0f;

    zavTrailManager() = default;
    // Frees the pools' storage only: at exit the pooled objects may already
    // be gone with their heap.
    ~zavTrailManager();
    zavTrailManager(const zavTrailManager &) = delete;
    zavTrailManager &operator=(const zavTrailManager &) = delete;

    // Game start-up: reads every ".txt" under "trails/" into a fresh
    // definition store.
    void Init();
    // Game stop: frees every definition's edges and clears its loaded flag;
    // live edges lose their records.
    void Shutdown();
    // Shutdown, then forgets every definition and the store (tests).
    void Clear();

    // The definition of that name, read from the store on first use (and
    // again after Shutdown); null when the store has none.
    trailInfo_s *Load(const char *name);
    trailInfo_s *Load(const zavStr &name) { return Load(name.c_str()); }
    // The cached definition, or null; reads nothing.
    trailInfo_s *FindCached(const char *name) const;

    // A trail following fx's origin; null when fx is null or stale, the
    // definition does not load, fx is farther than 1024 units from the view
    // or MAX_LIVE_TRAILS are alive.
    zavTrail *SpawnTrail(const zavStr &name, zavFx *fx);
    // A trail following node of owner's render model (no distance test);
    // null when owner is null, the definition does not load, the owner has
    // no such node or MAX_LIVE_TRAILS are alive.
    zavTrail *SpawnTrail(const zavStr &name, zavWorldObject *owner, int node);

    // The number of objects attached to owner (its trails).
    static int NumAttachedTrails(const zavWorldObject *owner);
    // Removes every trail attached to owner and empties its attachment list.
    void RemoveAttachedTrails(zavWorldObject *owner);

    // Trails and edges alive, whoever asks (zRenderModel.AddTrailEffect, an
    // animation's trail, an effect's): far above what a level shows, each
    // ticked and drawn every frame. Past a cap nothing more is made, with
    // one warning naming it.
    static constexpr int MAX_LIVE_TRAILS = 2048;
    static constexpr int MAX_LIVE_EDGES = 65536;
    // Made and not back in a pool.
    int NumLiveTrails() const { return zavTrail::Instances() - static_cast<int>(NumFreeTrails()); }
    int NumLiveEdges() const { return zavTrailEdge::Instances() - static_cast<int>(NumFreeEdges()); }

    // A pooled object, else a new one made by class name (fatal when that
    // fails); null past its cap.
    zavTrail *AllocTrail();
    zavTrailEdge *AllocEdge();
    // Back to the pools; the game's object tick calls them for released objects.
    void ReturnTrail(zavTrail *trail);
    void ReturnTrailEdge(zavTrailEdge *edge);
    // Deletes the pooled objects and frees the pools' storage (tests).
    void FreePools();
    // Hands released trails and edges of the game's object tick to the pools.
    // The allocators install it the first time; harmless to repeat.
    static void InstallPools();

    // The four pool lines of the statistics overlay while stattrail is on.
    void DrawStats();
    bool StatTrail() const { return m_bStatTrail; }
    void ToggleStatTrail() { m_bStatTrail = !m_bStatTrail; }

    // Pool storage (the first push takes 128 slots, then it doubles) and
    // objects waiting in it.
    unsigned TrailPoolSize() const { return m_trailPool.free.Length(); }
    unsigned EdgePoolSize() const { return m_edgePool.free.Length(); }
    unsigned NumFreeTrails() const { return m_trailPool.free.CurrentLength(); }
    unsigned NumFreeEdges() const { return m_edgePool.free.CurrentLength(); }

    // Trails that are spawned and not yet released, oldest first.
    zavLinkList<zavTrail> &ActiveList() { return m_activeList; }
    // The store the definitions are read from.
    zavDefManager &Definitions() { return m_defs; }

private:
    // A stack of pooled objects; its storage doubles as it fills, so
    // releasing n objects costs O(n).
    template <typename T>
    struct pool_t {
        zavStack<T *> free;

        void DeleteObjects();
    };

    // Fills info from the store's definition def.
    void ReadDefinition(trailInfo_s &info, const zavDict &def);
    // Hooks a spawned trail to its owner and runs its spawn routines.
    zavTrail *Attach(zavTrail *trail, zavWorldObject *owner);

    zavDefManager m_defs;
    zavHashList<trailInfo_s> m_infos;
    zavLinkList<zavTrail> m_activeList;
    pool_t<zavTrail> m_trailPool;
    pool_t<zavTrailEdge> m_edgePool;
    bool m_bStatTrail = false;
    zavCountCap m_trailCap{MAX_LIVE_TRAILS, "AddTrailEffect, an effect's trail", "trails alive"};
    zavCountCap m_edgeCap{MAX_LIVE_EDGES, "AddTrailEffect, an effect's trail", "trail edges alive"};
};

// The one global manager.
extern zavTrailManager trailManager;
