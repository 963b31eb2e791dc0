/*
 * Turns material names into cached zavMaterial objects and builds the three built-in ones from
 * text held here. Find looks in the bucket of the full name first; on a miss it opens the .zmat
 * file, links a new material into that bucket and lets ParseBlockNamed fill it, ending with
 * ComputeStateHash. Init has to run before Find can fall back on defaultMaterial. Parsing goes
 * through zavParser's current lexer, so a successful open is paired with a Close.
 */
#include "renderer/materialManager.h"

#include <cstring>

#include "framework/keyedHash.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "platform/system.h"

zavMaterialManager materialManager;

namespace {

const char s_textureSetFile[] = "defs/textureSetInfo.txt";

// The block name has to match the name Init passes to CreateFromText, because ParseBlockNamed
// searches for it. The text has to stay well-formed, as CreateFromText parses it without Recover.
const char s_defaultText[] =
    "material _default {\n"
    "shader \"progs/world\"\n"
    "sort default\n"
    "cull back\n"
    "depthtest\n"
    "color_diffuse \"1.000000 1.000000 1.000000 1.000000\"\n"
    "sampler \"diffuse\" 0 \"_default\" {\n"
    "filter      linear\n"
    "wrap        repeat\n"
    "}\n"
    "}\n"
    "\n";

const char s_whiteText[] =
    "material _white {\n"
    "shader \"progs/world\"\n"
    "sort default\n"
    "cull back\n"
    "depthtest\n"
    "color_diffuse \"1.000000 1.000000 1.000000 1.000000\"\n"
    "sampler \"diffuse\" 0 \"_white\" {\n"
    "filter      linear\n"
    "wrap        repeat\n"
    "}\n"
    "}\n"
    "\n";

const char s_whiteAlphaText[] =
    "material _whiteAlpha {\n"
    "shader \"progs/world\"\n"
    "sort translucent\n"
    "cull back\n"
    "blend\n"
    "alphatest\n"
    "alphafunc gequal\n"
    "alphamask 0.01\n"
    "depthtest\n"
    "nodepthmask\n"
    "color_diffuse \"1.000000 1.000000 1.000000 1.000000\"\n"
    "sampler \"diffuse\" 0 \"_white\" {\n"
    "filter      linear\n"
    "wrap        repeat\n"
    "}\n"
    "}\n"
    "\n";

}  // namespace

zavMaterialManager::~zavMaterialManager() {
    // At process exit the render interface may already be gone: the
    // built-ins are left alive rather than released into it, and the cache
    // heads only let go of their nodes.
    defaultMaterial.Detach();
    whiteMaterial.Detach();
    whiteAlphaMaterial.Detach();
    for (zavLinkList<zavResource> &head : m_buckets) {
        head.Clear();
    }
}

// The mask works as a remainder only while MATERIAL_BUCKETS is a power of two: 2048 - 1 keeps the
// low 11 bits, giving 0 to 2047.
int zavMaterialManager::Bucket(const char *name) {
    // Names come from packages: keyed, so none can be picked to share a chain.
    return static_cast<int>(zavKeyedHash::Process()(name) & (MATERIAL_BUCKETS - 1));
}

zavMaterial *zavMaterialManager::FindCached(const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    return static_cast<zavMaterial *>(zavDataResource::Find(m_buckets[Bucket(name)], name));
}

int zavMaterialManager::NumCached() const {
    int n = 0;
    for (const zavLinkList<zavResource> &head : m_buckets) {
        n += head.Num();
    }
    return n;
}

// Blocks of other names are not skipped as units: scanning goes on token by token until the word
// material turns up again.
bool zavMaterialManager::ParseBlockNamed(zavLexer *lexer, zavMaterial *mat, const char *blockName) {
    while (lexer->Find()) {
        if (lexer->tokenType != TT_IDENTIFIER || !lexer->Matches("material")) {
            continue;
        }
        if (!lexer->Find()) {
            return false;
        }
        if (!zavStr::ICompare(lexer->token, blockName)) {
            mat->Parse(lexer);
            return true;
        }
    }
    return false;
}

bool zavMaterialManager::FirstReport(const char *name) {
    const char *key = name != nullptr ? name : "";
    for (const zavStr &reported : m_reported) {
        if (!reported.Compare(key)) {
            return false;
        }
    }
    m_reported.Push(zavStr(key));
    return true;
}

bool zavMaterialManager::Find(const zavStr &name, zavRefPtr<zavMaterial> &out) {
    if (name.Length() <= 1 || name.c_str()[0] == '\0') {
        out = defaultMaterial.Get();
        return false;
    }
    // Looked up before the test for a slash, so names without a file part, such as _white, are
    // still found once cached.
    if (zavMaterial *cached = FindCached(name.c_str())) {
        out = cached;
        return true;
    }
    const int slash = name.LastIndexOfSlash();
    if (slash < 0 || slash == name.Length() - 1) {
        out = defaultMaterial.Get();
        return false;
    }
    // For models/crate/wood the last slash is at 12: the file is models/crate.zmat and the block
    // is wood.
    zavStr fileName(name.c_str(), slash);
    fileName += ".zmat";
    const zavStr blockName(name.c_str() + slash + 1);

    zavLexer *lexer = zavParser::Open(fileName.c_str());
    if (lexer == nullptr) {
        if (FirstReport(name.c_str())) {
            sys->Warning(
                "zavMaterialManager: material %s: its file %s was not found; drawn with the default "
                "material, a cyan and white check\n",
                name.c_str(), fileName.c_str());
        }
        out = defaultMaterial.Get();
        return false;
    }
    zavMaterial *mat = new zavMaterial(m_buckets[Bucket(name.c_str())], name.c_str());
    // Counted and cached before the parse, so a damaged or missing block warns once and later
    // calls get this same material while it lives, without opening the file again.
    out = mat;
    mat->SetDefaults();
    // A damaged block leaves the material at its defaults.
    bool found = true;
    if (!zavParser::Recover([&] { found = ParseBlockNamed(lexer, mat, blockName.c_str()); })) {
        // The parse may have stopped halfway, so fields already read are put back.
        mat->SetDefaults();
        sys->Warning("zavMaterialManager: material %s refused, drawn with the defaults\n", name.c_str());
    } else if (!found) {
        sys->Warning(
            "zavMaterialManager: material %s: %s has no block \"material %s\"; drawn with the defaults, a "
            "cyan and white check\n",
            name.c_str(), fileName.c_str(), blockName.c_str());
    }
    zavParser::Close();
    mat->ComputeStateHash();
    return true;
}

// No reference is taken for the caller, who has to store the result in a zavRefPtr to keep it;
// uncounted, it stays cached until Release deletes it.
zavMaterial *zavMaterialManager::CreateFromText(const zavStr &text, const char *name) {
    if (name == nullptr) {
        name = "";
    }
    zavMaterial *mat = new zavMaterial(m_buckets[Bucket(name)], name);
    mat->SetDefaults();

    const int size = text.Length();
    char *buffer = static_cast<char *>(zavMalloc(size + 1, &g_heapStatic));
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(size));
    buffer[size] = '\0';
    zavStr fileName("materials/");
    fileName += name;
    fileName += ".zmat";
    zavLexer *lexer = zavParser::OpenBuffer(fileName.c_str(), buffer, size);  // the lexer frees the copy
    ParseBlockNamed(lexer, mat, name);
    zavParser::Close();
    mat->ComputeStateHash();
    return mat;
}

void zavMaterialManager::Init() {
    // A restart reads the file afresh rather than stacking a second copy.
    m_textureSets.Clear();
    m_textureSets.LoadFile(s_textureSetFile);

    defaultMaterial = CreateFromText(s_defaultText, "_default");
    whiteMaterial = CreateFromText(s_whiteText, "_white");
    whiteAlphaMaterial = CreateFromText(s_whiteAlphaText, "_whiteAlpha");
}

void zavMaterialManager::Shutdown() {
    whiteAlphaMaterial = nullptr;
    whiteMaterial = nullptr;
    defaultMaterial = nullptr;
}

void zavMaterialManager::Release() {
    // The built-ins go first, so that their counts have dropped before the buckets are walked.
    Shutdown();
    m_reported.Reset();
    for (zavLinkList<zavResource> &head : m_buckets) {
        // The loop relies on both branches taking the first node off the chain. A material still
        // referenced lives on with its holders but is no longer found by name.
        while (!head.IsEmpty()) {
            zavMaterial *m = static_cast<zavMaterial *>(head.Next());
            if (m->RefCount() == 0) {
                delete m;
            } else {
                m->m_node.Remove();
            }
        }
    }
    m_textureSets.Clear();
}
