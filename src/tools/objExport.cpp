#include "tools/objExport.h"

#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "framework/zpf.h"
#include "game/animation/animation.h"
#include "platform/system.h"
#include "renderer/material.h"
#include "renderer/modelManager.h"
#include "tools/toolReport.h"

namespace {

// Engine units per OBJ unit, as the converter scales them.
constexpr float OBJ_SCALE = 0.00390625f;  // 1 / 256

void Append(std::string &out, const char *fmt, ...) ZAV_PRINTF(2, 3);
void Append(std::string &out, const char *fmt, ...) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    if (static_cast<size_t>(n) < sizeof(line)) {
        out.append(line, static_cast<size_t>(n));
        return;
    }
    // Only "%f" of a huge value or a long name gets here.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, fmt);
    std::vsnprintf(&big[0], big.size(), fmt, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    out += big;
}

// A file of text built here; a text zavStr cannot hold is marked instead.
zavObjExport::file_s File(const std::string &name, const std::string &text) {
    zavObjExport::file_s file;
    file.name = zavStr(name.c_str(), static_cast<int>(name.size()));
    file.tooLarge = text.size() > static_cast<size_t>(INT_MAX);
    if (!file.tooLarge) {
        file.text = zavStr(text.c_str(), static_cast<int>(text.size()));
    }
    return file;
}

// A name as one token of its line: a control character (a line break above
// all) would start a statement of its own, so it becomes '_'.
std::string LineSafe(const char *name) {
    std::string s(name != nullptr ? name : "");
    for (char &c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '_';
        }
    }
    return s;
}

std::string MaterialName(const modelSurface_s &surf) {
    return LineSafe(surf.material != nullptr ? surf.material->Name() : "");
}

void AppendMaterial(std::string &mtl, const modelSurface_s &surf) {
    const zavMaterial *mat = surf.material.Get();
    const zavTexture *texture = mat != nullptr ? mat->GetSampler(0).texture.Get() : nullptr;
    const zavVec4 color = mat != nullptr ? mat->GetDiffuseColor() : zavVec4(1.0f, 1.0f, 1.0f, 1.0f);
    Append(mtl, "newmtl %s\n", MaterialName(surf).c_str());
    Append(mtl, "map_Kd %s\n", LineSafe(texture != nullptr ? texture->Name() : "").c_str());
    Append(mtl, "Kd %f %f %f\n", color.x, color.y, color.z);
    mtl += "Ks 1.000000 1.000000 1.000000\n\n";
}

// Faces number the vertices of the whole file from 1; base counts those of
// the sections written before.
void AppendFaces(std::string &obj, const modelSurface_s &surf, int64_t base) {
    const int numTris = surf.indices != nullptr ? surf.numIndices / 3 : 0;
    for (int t = 0; t < numTris; t++) {
        const int64_t a = base + surf.indices[t * 3 + 0] + 1;
        const int64_t b = base + surf.indices[t * 3 + 1] + 1;
        const int64_t c = base + surf.indices[t * 3 + 2] + 1;
        Append(obj,
               "f %" PRId64 "/%" PRId64 "/%" PRId64 " %" PRId64 "/%" PRId64 "/%" PRId64 " %" PRId64 "/%" PRId64
               "/%" PRId64 "\n",
               a, a, a, b, b, b, c, c, c);
    }
}

int NumVerts(const modelSurface_s &surf) { return surf.vertices != nullptr && surf.numVerts > 0 ? surf.numVerts : 0; }

// Row-vector 4x4: a point p becomes p x m.
struct rowMatrix_s {
    float m[4][4];

    static rowMatrix_s Identity() {
        rowMatrix_s r = {};
        for (int i = 0; i < 4; i++) {
            r.m[i][i] = 1.0f;
        }
        return r;
    }

    // Rotation by the quaternion, then the translation.
    static rowMatrix_s FromKey(const zavQuat &q, const zavVec3 &t) {
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        rowMatrix_s r;
        r.m[0][0] = w * w + x * x - y * y - z * z;
        r.m[0][1] = 2.0f * (x * y + w * z);
        r.m[0][2] = 2.0f * (x * z - w * y);
        r.m[0][3] = 0.0f;
        r.m[1][0] = 2.0f * (x * y - w * z);
        r.m[1][1] = w * w - x * x + y * y - z * z;
        r.m[1][2] = 2.0f * (y * z + w * x);
        r.m[1][3] = 0.0f;
        r.m[2][0] = 2.0f * (x * z + w * y);
        r.m[2][1] = 2.0f * (y * z - w * x);
        r.m[2][2] = w * w - x * x - y * y + z * z;
        r.m[2][3] = 0.0f;
        r.m[3][0] = t.x;
        r.m[3][1] = t.y;
        r.m[3][2] = t.z;
        r.m[3][3] = 1.0f;
        return r;
    }

    rowMatrix_s operator*(const rowMatrix_s &b) const {
        rowMatrix_s r;
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
            }
        }
        return r;
    }

    void TransformPoint(const float in[3], float out[3]) const {
        for (int j = 0; j < 3; j++) {
            out[j] = in[0] * m[0][j] + in[1] * m[1][j] + in[2] * m[2][j] + m[3][j];
        }
    }
};

}  // namespace

zavStr zavObjExport::BaseName(const char *modelName) {
    zavStr name(modelName != nullptr ? modelName : "");
    name.StripPath();
    const int dot = name.IndexOf(".");
    if (dot >= 0) {
        name = name.Substr(0, dot);
    }
    return name;
}

void zavObjExport::ModelFiles(const zavHalvoModel &model, const char *baseName, zavArray<file_s> &out) {
    const std::string base(baseName != nullptr ? baseName : "");
    const zavArray<modelNode_s> &nodes = model.Nodes();
    out.Reset();
    out.Push(file_s());
    std::string mtl;
    for (unsigned n = 0; n < nodes.Length(); n++) {
        struct {
            std::string name;
            std::string text;
        } obj;
        Append(obj.name, "%s_node%02u.obj", base.c_str(), n);
        Append(obj.text, "mtllib %s.mtl\n", base.c_str());
        int64_t vertBase = 0;
        const modelNode_s &node = nodes[n];
        if (node.objects.Length() > 0) {
            const zavArray<modelSurface_s> &surfaces = node.objects[0].surfaces;
            for (unsigned s = 0; s < surfaces.Length(); s++) {
                const modelSurface_s &surf = surfaces[s];
                Append(obj.text, "o section_%03u\n", s);
                Append(obj.text, "usemtl %s\n", MaterialName(surf).c_str());
                const int numVerts = NumVerts(surf);
                for (int v = 0; v < numVerts; v++) {
                    const modelVertex_s &vert = surf.vertices[v];
                    Append(obj.text, "v %f %f %f\n", vert.xyz[0] * OBJ_SCALE, vert.xyz[1] * OBJ_SCALE,
                           vert.xyz[2] * OBJ_SCALE);
                    Append(obj.text, "vt %f %f\n", vert.st[0], vert.st[1]);
                    Append(obj.text, "vn %f %f %f\n", vert.normal[0], vert.normal[1], vert.normal[2]);
                }
                AppendMaterial(mtl, surf);
                AppendFaces(obj.text, surf, vertBase);
                vertBase += numVerts;
            }
        }
        out.Push(File(obj.name, obj.text));
    }
    out[0] = File(base + ".mtl", mtl);
}

void zavObjExport::PosedFiles(const zavHalvoModel &model, const zavAnimation *anim, const char *baseName,
                              zavArray<file_s> &out) {
    const std::string base(baseName != nullptr ? baseName : "");
    const zavArray<modelNode_s> &nodes = model.Nodes();
    out.Reset();
    out.Push(File(base + ".mtl", std::string()));
    out.Push(File(base + ".obj", std::string()));
    std::string mtl;
    std::string obj;
    if (nodes.Length() == 0) {
        return;
    }

    // Depth first from node 0, children in their listed order. A stack in
    // place of recursion: a long chain of nodes cannot exhaust the C stack.
    // The loader only makes trees; a model put together otherwise still has
    // each node written once and children that do not exist passed over.
    struct visit_s {
        int32_t node;
        rowMatrix_s parent;
    };
    std::vector<visit_s> stack;
    std::vector<uint8_t> visited(nodes.Length(), 0);
    stack.push_back({0, rowMatrix_s::Identity()});
    int64_t vertBase = 0;
    while (!stack.empty()) {
        const visit_s visit = stack.back();
        stack.pop_back();
        const int32_t n = visit.node;
        if (visited[static_cast<size_t>(n)] != 0) {
            continue;
        }
        visited[static_cast<size_t>(n)] = 1;

        zavQuat rotation(0.0f, 0.0f, 0.0f, 1.0f);
        zavVec3 translation(0.0f, 0.0f, 0.0f);
        if (anim != nullptr) {
            rotation = anim->GetFrameRotation(0, n);
            translation = anim->GetFrameTranslation(0, n);
        }
        const rowMatrix_s posed = rowMatrix_s::FromKey(rotation, translation) * visit.parent;

        Append(obj, "o node_%03d\n", n);
        Append(obj, "mtllib %s.mtl\n", base.c_str());
        const modelNode_s &node = nodes[static_cast<unsigned>(n)];
        if (node.objects.Length() > 0) {
            const zavArray<modelSurface_s> &surfaces = node.objects[0].surfaces;
            for (unsigned s = 0; s < surfaces.Length(); s++) {
                const modelSurface_s &surf = surfaces[s];
                Append(obj, "usemtl %s\n", MaterialName(surf).c_str());
                const int numVerts = NumVerts(surf);
                for (int v = 0; v < numVerts; v++) {
                    const modelVertex_s &vert = surf.vertices[v];
                    float p[3];
                    posed.TransformPoint(vert.xyz, p);
                    Append(obj, "v %f %f %f\n", p[0] * OBJ_SCALE, p[1] * OBJ_SCALE, p[2] * OBJ_SCALE);
                    Append(obj, "vt %f %f\n", vert.st[0], 1.0f - vert.st[1]);
                    Append(obj, "vn %f %f %f\n", vert.normal[0], vert.normal[1], vert.normal[2]);
                }
                AppendMaterial(mtl, surf);
                AppendFaces(obj, surf, vertBase);
                vertBase += numVerts;
            }
        }

        // Pushed last child first, so the first child is visited next.
        for (unsigned c = node.children.Length(); c-- > 0;) {
            const int32_t child = node.children[c];
            if (child >= 0 && static_cast<unsigned>(child) < nodes.Length()) {
                stack.push_back({child, posed});
            }
        }
    }
    out[0] = File(base + ".mtl", mtl);
    out[1] = File(base + ".obj", obj);
}

bool zavObjExport::WriteFiles(const zavArray<file_s> &files) {
    for (const file_s &file : files) {
        zavStr path;
        if (!zavResolveName(file.name.c_str(), "zavObjExport", &path)) {
            return false;
        }
        if (file.tooLarge) {
            sys->Warning("zavObjExport: %s would be larger than 2 GB\n", file.name.c_str());
            return false;
        }
        if (!zavWriteFile(file.name.c_str(), "zavObjExport", file.text.c_str(), file.text.Length())) {
            return false;
        }
    }
    return true;
}

namespace {

// The model with one reference of the export's own while it lives; null
// when it cannot be loaded (the loader has said why, if anything).
class zavModelHold {
public:
    explicit zavModelHold(const char *name) : m_model(zavModelManager::Load(name, false)) {
        if (m_model != nullptr) {
            m_model->AddRef();
        }
    }
    ~zavModelHold() {
        if (m_model != nullptr) {
            m_model->Release();
        }
    }
    zavModelHold(const zavModelHold &) = delete;
    zavModelHold &operator=(const zavModelHold &) = delete;

    // A name that failed before comes back from the cache empty.
    const zavHalvoModel *Get() const { return m_model != nullptr && m_model->Nodes().Length() > 0 ? m_model : nullptr; }

private:
    zavHalvoModel *m_model;
};

}  // namespace

namespace {

// The line a successful export leaves in the log: what it wrote, and from what.
bool ReportWritten(bool written, const char *tool, const char *modelName, const zavArray<zavObjExport::file_s> &files) {
    if (!written) {
        return false;
    }
    std::string names;
    for (const zavObjExport::file_s &file : files) {
        Append(names, "%s%s (%d bytes)", names.empty() ? "" : ", ", file.name.c_str(), file.text.Length());
    }
    sys->Printf("%s: wrote %s under the base path, from %s\n", tool, names.c_str(), modelName);
    return true;
}

}  // namespace

bool zavObjExport::ExportModel(const char *modelName) {
    if (modelName == nullptr) {
        return false;
    }
    zavModelHold hold(modelName);
    if (hold.Get() == nullptr) {
        Tool_NotFound("exportobj", "the model", modelName);
        return false;
    }
    const zavStr base = BaseName(modelName);
    zavArray<file_s> files;
    ModelFiles(*hold.Get(), base.c_str(), files);
    return ReportWritten(WriteFiles(files), "exportobj", modelName, files);
}

bool zavObjExport::ExportPosed(const char *modelName) {
    if (modelName == nullptr) {
        return false;
    }
    zavModelHold hold(modelName);
    if (hold.Get() == nullptr) {
        Tool_NotFound("exportanimobj", "the model", modelName);
        return false;
    }
    const zavStr base = BaseName(modelName);
    std::string animName;
    Append(animName, "anims/%s_anim.bin", base.c_str());
    // The cache keeps a name that failed, not loaded: the modder may have
    // copied the file in since (a first try told him to), so it is read again.
    // A loaded entry is not: the game's actors may be posed from it.
    animBlock_s *entry = zavAnimManager::Find(animName.c_str());
    if (entry == nullptr) {
        entry = zavAnimManager::Load(animName.c_str());
    } else if (entry->loaded == 0) {
        zavAnimManager::ReadBinary(entry);
    }
    if (entry == nullptr || entry->loaded == 0) {
        Tool_NotFound("exportanimobj", "the animation", animName.c_str());
        return false;
    }
    if (entry->numAnimations <= 0 || entry->animations == nullptr) {
        Tool_NothingWritten("exportanimobj", "the animation %s holds no animation", animName.c_str());
        return false;
    }
    zavArray<file_s> files;
    PosedFiles(*hold.Get(), &entry->animations[0], base.c_str(), files);
    return ReportWritten(WriteFiles(files), "exportanimobj", modelName, files);
}
