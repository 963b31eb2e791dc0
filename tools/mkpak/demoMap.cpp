// The demo level: two square rooms side by side, the player start in the
// west one and a health vial in the east one. Built with the map writer the
// world's tests use, so the package and the tests agree on the file layout.
#include "mkpak.h"

#include "mapWriter.h"

std::string MakeDemoMap() {
    testMap m;
    m.text = "demo";
    m.lightDirection[0] = 0.3f;
    m.lightDirection[1] = 0.5f;
    m.lightDirection[2] = -0.8f;
    // Shared vertices share heights, so both rooms have one floor and ceiling.
    m.vertices = {
        {0, 0, 0, 256},    {1024, 0, 0, 256},    {1024, 1024, 0, 256},
        {0, 1024, 0, 256}, {2048, 0, 0, 256},    {2048, 1024, 0, 256},
    };
    m.areas.resize(2);
    // Counter-clockwise triangles; link k is the neighbour across edge k
    // (edge 0: v0-v2, edge 1: v0-v1, edge 2: v1-v2), -1 a wall.
    struct Tri {
        int area;
        int v[3];
        int link[3];
    };
    const Tri tris[] = {
        {0, {0, 1, 2}, {1, -1, 3}},   // west room, south half
        {0, {0, 2, 3}, {-1, 0, -1}},  // west room, north half
        {1, {1, 4, 5}, {3, -1, -1}},  // east room, south half
        {1, {1, 5, 2}, {0, 2, -1}},   // east room, north half
    };
    for (const Tri &t : tris) {
        testSector s;
        s.area = t.area;
        for (int k = 0; k < 3; k++) {
            s.v[k] = t.v[k];
            s.link[k] = t.link[k];
        }
        m.sectors.push_back(s);
    }
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    m.cells[0].max[0] = 2048;
    m.cells[0].max[1] = 1024;

    // Actor type 0: the player (defs/actors/player.txt).
    testActor start;
    start.type = 0;
    start.origin[0] = 256;
    start.origin[1] = 768;
    start.sector = 1;
    m.actors.push_back(start);
    // Type 1: a health vial in the east room (defs/actors/pickups.txt).
    testActor vial;
    vial.type = 1;
    vial.origin[0] = 1664;
    vial.origin[1] = 384;
    vial.sector = 2;
    m.actors.push_back(vial);
    return WriteMap(m);
}
