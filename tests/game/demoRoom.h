// A plain room for the demo's actors to meet in: 2048 x 1024, floor 0,
// ceiling 256, one area seen 4096 units far (the AIs' idle cull reaches that
// far), two sectors (0 the south-east half, 1 the north-west), and the
// records of the test.
//
//   Load(DemoRoom({DemoActorRecord("demoGrunt", 1800, 512, 0, 0, DemoRoomSector(1800, 512))}));
#pragma once

#include <vector>

#include "writers/mapWriter.h"

constexpr float DEMO_ROOM_X = 2048.0f;
constexpr float DEMO_ROOM_Y = 1024.0f;

inline writtenMap_s DemoRoom(const std::vector<writtenActor_s> &actors) {
    writtenMap_s m;
    m.vertices = {
        {0, 0, 0, 256}, {DEMO_ROOM_X, 0, 0, 256}, {DEMO_ROOM_X, DEMO_ROOM_Y, 0, 256}, {0, DEMO_ROOM_Y, 0, 256}};
    m.areas.resize(1);
    m.areas[0].values[3] = 4096.0f;
    m.sectors.resize(2);
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int i = 0; i < 2; i++) {
        for (int k = 0; k < 3; k++) {
            m.sectors[static_cast<size_t>(i)].v[k] = tris[i][k];
        }
    }
    m.sectors[0].link[0] = 1;
    m.sectors[1].link[1] = 0;
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    m.cells[0].max[0] = DEMO_ROOM_X;
    m.cells[0].max[1] = DEMO_ROOM_Y;
    m.actors = actors;
    return m;
}

// The sector of the room a point lies in.
inline int DemoRoomSector(float x, float y) { return y * DEMO_ROOM_X <= x * DEMO_ROOM_Y ? 0 : 1; }
