// A small writer of ".bin" model files for the model tests: describe the
// model, get the file's bytes.
//
//   writtenModel_s m;
//   m.nodes.resize(1);
//   m.nodes[0].objects.push_back({{TriangleSurface("models/t/wood")}});
//   std::string bytes = WriteModel(m);
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// position x y z, texture s t, normal x y z
using testVertex = std::array<float, 8>;

// Turns a nested description of nodes, objects and surfaces into a byte string, low byte first and
// with no padding. WriteModel walks the nodes in order and hands each surface to WriteSurface;
// both append to one zavModelBytes, whose string is the result. A list's count goes out before its
// entries. Nothing is checked, so child numbers and indices reach the bytes as given.
struct writtenSurface_s {
    std::string material;
    std::vector<int> indices;  // written as int16, so 32768 and more wrap
    std::vector<testVertex> vertices;
};

struct writtenObject_s {
    std::vector<writtenSurface_s> surfaces;
};

struct writtenNode_s {
    std::vector<int> children;
    // A node left as it is writes one variant, 0; clear the list to write none.
    std::vector<int> variants{0};
    std::vector<writtenObject_s> objects;
};

struct writtenModel_s {
    float bounds[6] = {-1, -2, -3, 4, 5, 6};
    std::vector<writtenNode_s> nodes;
};

class zavModelBytes {
public:
    void I32(int32_t v) {
        for (int i = 0; i < 4; i++) {
            // Shifting the unsigned value gives the same order on any host: 0x01020304 goes out as
            // 04 03 02 01.
            s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
        }
    }
    void I16(int v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    }
    void F(float f) {
        int32_t v;
        // Copies the bits instead of converting the value: 1.0f goes out as 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        I32(v);
    }
    void Str(const std::string &t) {
        s += t;
        s += '\0';
    }
    std::string s;
};

inline void WriteSurface(zavModelBytes &w, const writtenSurface_s &surf) {
    w.Str(surf.material);
    // Counts triangles, not indices: 6 indices give 2. Keep the list a multiple of three, since
    // the loop writes every index and the count rounds down.
    w.I32(static_cast<int32_t>(surf.indices.size() / 3));
    for (int i : surf.indices) {
        w.I16(i);
    }
    w.I32(static_cast<int32_t>(surf.vertices.size()));
    for (const testVertex &v : surf.vertices) {
        for (float f : v) {
            w.F(f);
        }
    }
}

inline std::string WriteModel(const writtenModel_s &m) {
    zavModelBytes w;
    w.I32(1);
    for (float b : m.bounds) {
        w.F(b);
    }
    w.I32(static_cast<int32_t>(m.nodes.size()));
    for (const writtenNode_s &n : m.nodes) {
        w.I32(static_cast<int32_t>(n.children.size()));
        w.I32(static_cast<int32_t>(n.variants.size()));
        w.I32(static_cast<int32_t>(n.objects.size()));
        for (int c : n.children) {
            w.I16(c);
        }
        for (int v : n.variants) {
            w.I16(v);
        }
        for (const writtenObject_s &o : n.objects) {
            w.I32(static_cast<int32_t>(o.surfaces.size()));
            for (const writtenSurface_s &surf : o.surfaces) {
                WriteSurface(w, surf);
            }
        }
    }
    return w.s;
}

// One triangle, its x positions shifted by dx.
inline writtenSurface_s TriangleSurface(const std::string &material, float dx = 0.0f) {
    writtenSurface_s s;
    s.material = material;
    s.indices = {0, 1, 2};
    s.vertices = {testVertex{0 + dx, 0, 0, 0.0f, 0.25f, 0, 0, 1}, testVertex{1 + dx, 0, 0, 1.0f, 0.25f, 0, 0, 1},
                  testVertex{0 + dx, 1, 2, 0.0f, 1.0f, 0, 0, 1}};
    return s;
}
