// zavWorldLocal: the one world. It reads a map's lump file block by block
// (lighting, text, geometry, grid, static meshes, actors, visibility),
// checking every count, size and index before use, and builds the sectors
// with their planes and bridges, the grid, the object trees and the mark set.
// The play-time operations live in worldEvents.cpp (events, area changes,
// moving floors) and worldEnvironment.cpp (radius damage, area sounds, music).
#pragma once

#include "framework/lumpFile.h"
#include "framework/stack.h"
#include "game/world/world.h"

class zavWorldLocal final : public zavWorld {
public:
    zavWorldLocal() = default;
    ~zavWorldLocal();
    zavWorldLocal(const zavWorldLocal &) = delete;
    zavWorldLocal &operator=(const zavWorldLocal &) = delete;

    bool LoadMap(const char *fileName) override;
    bool LoadMapBuffer(const char *name, const void *data, int size) override;
    void UnloadMap() override;

    void PointToGrid(const zavVec3 &point, int &column, int &row) override;
    zavGridCell *GetGridCellAtPoint(const zavVec3 &point) override;

    zavActor *GetActorByTID(int tid, int type = -1) const override;
    void TriggerArea(zavActor *obj) override;
    bool TriggerActorsByTID(zavWorldObject *instigator, int tid) override;
    bool TriggerActorsWithTID(zavWorldObject *instigator, int tid) override;
    void ChangeSectorHeight(int sector, float height) override;
    void ChangeSectorHeight(zavSector *sector, float height) override;
    void FloodMatchingAreaFlags(int sector, uint32_t bits, bool set) override;
    void FloodMatchingAreaFlags(zavSector *sector, uint32_t bits, bool set) override;
    void FloodFillAreaFlags(const zavVec3 &point, uint32_t bits, bool set) override;
    void FloodFillAreaFlags(int sector, uint32_t bits, bool set) override;
    void FloodFillAreaFlags(zavSector *sector, uint32_t bits, bool set) override;
    void ChangeAreaFlag(int area, uint32_t bits, bool set) override;
    uint32_t GetAreaFlags(int area) const override;
    void ChangeAreaWaterHeight(int area, float height) override;
    int16_t GetAreaArg(int area, int index) const override;
    void ChangeAreaArg(int area, int index, int16_t value) override;

    void RadiusDamage(zavWorldObject *source, const zavVec3 &origin, float radius, const zavStr &damageName) override;
    void RadiusDamage(zavWorldObject *source, const zavVec3 &origin, float radius, zavDict *def) override;
    void PlayAmbientSounds(zavSector *sector) override;
    void UpdateEnvironment(zavSector *sector) override;

    bool IsVisibleFromSector(const zavSector *sector, const zavStaticMesh &mesh) override;
    zavSector *FindSector(const zavSector *skip, const zavVec3 &point) override;
    void SetStaticMeshDebugColors(int on) override;

    // Map actors are made by the actor factory. A test that must see the
    // records handed over, or keep a map's actors out, puts its own spawner
    // in; null puts the factory back.
    void SetActorSpawner(zavWorldActorSpawner *spawner) { m_pActorSpawner = spawner; }

    // Links every sector to the one-sided candidates that overlap it; the
    // number of links.
    static int LinkSectorBridges(zavWorldLocal &w, zavSector *const *candidates, int numCandidates);

    const zavLumpFile &Lump() const { return m_lump; }

private:
    // The load after the file's bytes are in m_pFileBuffer.
    bool LoadFromFileBuffer(const char *name, int size);
    bool ReadLighting();
    bool ReadMapText();
    bool ReadVertexBlock();
    bool ReadAreaBlock();
    bool ReadSectorBlock();
    bool ReadGridBlock();
    bool ReadStaticMeshBlock();
    void ReadVisibilityBlock();
    void BuildObjectTrees();
    bool ReadActorBlock();

    // Everything a load built, released and forgotten; the heap "world" purged.
    void DiscardMapData();

    // Radius damage below one node of the object tree.
    struct RadiusDamageWalk;
    void RadiusDamageNode(const zavObjectTreeNode *node, const RadiusDamageWalk &walk);

    zavLumpFile m_lump;                               // owned copy of the map file
    uint8_t *m_pFileBuffer = nullptr;                 // the raw file while loading ("world")
    zavWorldActorSpawner *m_pActorSpawner = nullptr;  // null: the actor factory
    // ChangeSectorHeight's queue of sectors; kept for the program's life.
    zavStack<zavSector *> m_heightWork;
};

extern zavWorldLocal worldLocal;
