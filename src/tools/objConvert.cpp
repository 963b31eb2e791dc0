/*
 * Reads an OBJ into tables of positions, texture coordinates, normals and face corners, then
 * writes a binary model from them in one go. Convert makes a conversion object for one run, and
 * Run drives it: Parse fills the tables and opens the library when it meets "mtllib", CheckIndices
 * proves the corner indices, SplitSharedPositions makes a position enough to identify a vertex,
 * and WriteModel groups corners by material. The order matters, since the later steps index the
 * tables without checking. A failing step returns false, which ends the run before the output file
 * is written.
 */
#include "tools/objConvert.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/lexer.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "platform/system.h"
#include "renderer/modelFile.h"
#include "tools/modelFileWriter.h"
#include "tools/toolProgress.h"
#include "tools/toolReport.h"

namespace {

// One face corner: 1-based indices as the OBJ numbers them.
struct objCorner_s {
    // Indices stay 1-based until a table is read, so lookups subtract 1 and tables indexed by
    // position have one spare entry at 0.
    int32_t pos;
    int32_t tex;
    int32_t nrm;
    int32_t material;  // into the names met in "usemtl", -1 before any
    int32_t line;      // of its face, for messages
};

using vec3_t = std::array<float, 3>;
using vec2_t = std::array<float, 2>;

// Closes every lexer opened after it was made, however the conversion ends.
class zavLexerGuard {
public:
    // Remembers how many lexers were open, so the destructor leaves those of an outer caller
    // alone.
    zavLexerGuard() : m_open(zavParser::NumLexers()) {}
    ~zavLexerGuard() {
        while (zavParser::NumLexers() > m_open) {
            zavParser::Close();
        }
    }
    zavLexerGuard(const zavLexerGuard &) = delete;
    zavLexerGuard &operator=(const zavLexerGuard &) = delete;

private:
    int m_open;
};

// Takes the whole text as a decimal number or fails: "12x" stops at the x and is refused. Zero and
// negative numbers pass here; ReadCorner turns them down.
bool ParseIndex(const char *text, int32_t &out) {
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Both range tests are needed because long differs in size between platforms. For 3000000000 a
    // 32-bit long reports ERANGE, while a 64-bit long holds the value and fails the INT32_MAX
    // comparison.
    if (end == text || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

bool ParseFloat(const char *text, float &out) {
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0') {
        return false;
    }
    // A number too large for a float ends up infinite here, so the finite test refuses it along
    // with a written "inf" or "nan". The output may have been changed even when the result is
    // false.
    out = static_cast<float>(v);
    return std::isfinite(out);
}

// Tokens that can stand for a name: words, strings and numbers.
bool IsNameToken(int type) {
    // The range test depends on the order of the token enum: a type placed between TT_IDENTIFIER
    // and TT_SETDIR counts as a name. This lets a material be called by a word the lexer treats as
    // a keyword.
    return type == TT_NUMBER || type == TT_STRING || (type >= TT_IDENTIFIER && type <= TT_SETDIR);
}

// Passes over the rest of the current line, its line break included, by
// characters: what a comment or an unread statement holds is never tokenised.
void SkipRestOfLine(zavLexer *lex) {
    // Stops after the line break, so the next Find begins on the following line. A last line
    // without a break ends at AtEnd.
    while (!lex->AtEnd()) {
        if (lex->ReadChar() == '\n') {
            break;
        }
    }
}

// The state of one conversion. The tables only grow while parsing and splitting, so an index
// handed out earlier stays valid.
class zavObjConversion {
public:
    // The name and the progress display are borrowed and must outlive the object.
    zavObjConversion(const char *objName, zavToolProgress &progress) : m_objName(objName), m_progress(progress) {}

    bool Run();

private:
    // Warns and returns false, so a caller can report and leave in one statement. The attribute
    // counts the hidden this as argument 1, which makes fmt argument 4.
    bool Fail(const char *file, int line, const char *fmt, ...) ZAV_PRINTF(4, 5);
    // The next token, when it is on the given line.
    static bool NextOnLine(zavLexer *lex, int line) { return lex->Find() && lex->line == line; }

    bool Parse(zavLexer *lex);
    bool ReadFace(zavLexer *lex);
    bool ReadCorner(zavLexer *lex, int line, int number, objCorner_s &corner);
    bool ReadVector(zavLexer *lex, const char *what, int count, float *out);
    bool ReadLibrary(zavLexer *lex);
    bool CheckIndices();
    void SplitSharedPositions();
    bool WriteModel();

    const char *m_objName;
    zavToolProgress &m_progress;
    // Already scaled by 256, but not yet turned; WriteModel does that.
    std::vector<vec3_t> m_positions;
    std::vector<vec2_t> m_texCoords;
    std::vector<vec3_t> m_normals;
    // Three in a row for each face, in file order.
    std::vector<objCorner_s> m_corners;
    std::vector<std::string> m_usedNames;  // by objCorner_s::material
    // The reverse of m_usedNames: from a name to its place there.
    std::unordered_map<std::string, int32_t> m_usedIndex;
    std::vector<std::string> m_materials;  // the library's, in its order
    // Carried over from one face to the next until another "usemtl" changes it.
    int32_t m_currentMaterial = -1;
};

bool zavObjConversion::Fail(const char *file, int line, const char *fmt, ...) {
    char message[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof(message), fmt, args);
    va_end(args);
    if (line > 0) {
        sys->Warning("zavObjConverter::Convert: %s, line %i: %s\n", file, line, message);
    } else {
        sys->Warning("zavObjConverter::Convert: %s: %s\n", file, message);
    }
    return false;
}

// Expects the keyword to be the current token, and takes its line before reading on because Find
// moves lex->line. Numbers beyond count are left unread; Parse then steps over them as stray
// tokens, so "vt 0.5 0.25 0" gives 0.5 and 0.25.
bool zavObjConversion::ReadVector(zavLexer *lex, const char *what, int count, float *out) {
    const int line = lex->line;
    for (int k = 0; k < count; k++) {
        if (!NextOnLine(lex, line) || lex->tokenType != TT_NUMBER || !ParseFloat(lex->token, out[k])) {
            return Fail(m_objName, line, "\"%s\" needs %i numbers", what, count);
        }
    }
    return true;
}

// Reads number, slash, number, slash, number into the three fields in turn: "5/7/2" gives pos 5,
// tex 7 and nrm 2. A short form such as "5/7" fails for want of the second slash. The parameter
// number is the corner's place in the face, from 1, for messages.
bool zavObjConversion::ReadCorner(zavLexer *lex, int line, int number, objCorner_s &corner) {
    int32_t *fields[3] = {&corner.pos, &corner.tex, &corner.nrm};
    for (int k = 0; k < 3; k++) {
        if (k > 0 && (!NextOnLine(lex, line) || lex->tokenType != TT_SLASH)) {
            return Fail(m_objName, line, "corner %i of the face is not position/texture/normal", number);
        }
        if (!NextOnLine(lex, line) || lex->tokenType != TT_NUMBER) {
            return Fail(m_objName, line, "corner %i of the face is not position/texture/normal", number);
        }
        if (!ParseIndex(lex->token, *fields[k])) {
            return Fail(m_objName, line, "corner %i of the face has a bad index \"%s\"", number, lex->token);
        }
        // Refusing 0 and below here leaves CheckIndices with just the upper bound to test, and
        // makes the later "index - 1" lookups start at 0 or more.
        if (*fields[k] <= 0) {
            return Fail(m_objName, line, "corner %i of the face has the index %i: only indices from 1 are read", number,
                        *fields[k]);
        }
    }
    return true;
}

// Adds three corners that share the current material and the line of the "f". It reads one token
// past the face to see whether a fourth corner follows, and leaves that token current for Parse.
bool zavObjConversion::ReadFace(zavLexer *lex) {
    const int line = lex->line;
    // Tested for the whole face before any corner is added: at 59997 corners one more face fits
    // exactly, at 60000 none does.
    if (m_corners.size() + 3 > static_cast<size_t>(zavObjConverter::MAX_ENTRIES)) {
        return Fail(m_objName, line, "more than %i face corners", zavObjConverter::MAX_ENTRIES);
    }
    for (int c = 0; c < 3; c++) {
        objCorner_s corner = {-1, -1, -1, m_currentMaterial, line};
        if (!ReadCorner(lex, line, c + 1, corner)) {
            return false;
        }
        // A face that fails at a later corner leaves its earlier ones behind, which does no harm
        // because the failure ends the run.
        m_corners.push_back(corner);
    }
    // A comment may follow on the same line. At the end of the file Find fails, and the face is
    // accepted.
    if (lex->Find() && lex->line == line && lex->tokenType != TT_POUND) {
        return Fail(m_objName, line, "the face has more than three corners; only triangles are read");
    }
    return true;
}

// Appends the names after "newmtl" to m_materials, so a second "mtllib" adds its materials behind
// those of the first. The OBJ's lexer stays open meanwhile, and Parse goes on with it afterwards.
bool zavObjConversion::ReadLibrary(zavLexer *objLex) {
    const int line = objLex->line;
    if (!NextOnLine(objLex, line) || !IsNameToken(objLex->tokenType)) {
        return Fail(m_objName, line, "\"mtllib\" needs a file name");
    }
    // The library sits beside the OBJ.
    std::string path(m_objName);
    // Keeps the folder with its slash: "models/crate.obj" has its slash at 6, so the first 7
    // characters, "models/", go before the library's name. Without a slash the name is used as it
    // stands.
    const size_t slash = path.find_last_of("/\\");
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    path += objLex->token;
    // The name comes from the OBJ's text, so the joined path is tested before it is opened.
    if (!zavIsSafeName(path.c_str())) {
        return Fail(m_objName, line, "refusing the library %s", path.c_str());
    }
    zavLexer *lex = zavParser::Open(path.c_str());
    // A library that cannot be opened ends the conversion, because the model's sections are made
    // from its materials.
    if (lex == nullptr) {
        sys->Warning("%s not found\n", path.c_str());
        return false;
    }
    bool ok = true;
    while (ok && lex->Find()) {
        if (lex->tokenType == TT_POUND) {
            SkipRestOfLine(lex);
        } else if (lex->tokenType == TT_IDENTIFIER && lex->Matches("newmtl")) {
            // Kept before reading on, since Find may move to a later line and the name must be on
            // this one.
            const int newLine = lex->line;
            if (!NextOnLine(lex, newLine) || !IsNameToken(lex->tokenType)) {
                ok = Fail(path.c_str(), newLine, "\"newmtl\" needs a material name");
            } else {
                m_materials.emplace_back(lex->token);
            }
        } else if (lex->tokenType == TT_IDENTIFIER) {
            // Colours, texture maps and the like: not needed, and not tokenised.
            SkipRestOfLine(lex);
        }
    }
    // Reached after a bad "newmtl" as well. A syntax error leaves the loop another way, and then
    // the guard in Run closes this lexer.
    zavParser::Close();
    return ok;
}

// Handles one statement per pass, with its first token already current at the top of the loop.
// Faces may come before the vertices they use, so indices are not compared with the table sizes
// here.
bool zavObjConversion::Parse(zavLexer *lex) {
    bool have = lex->Find();
    while (have) {
        m_progress.Show(zavStr::Format("Parsing .obj file line## %i", lex->line));
        if (lex->tokenType == TT_POUND) {
            SkipRestOfLine(lex);
            have = lex->Find();
            continue;
        }
        // Stray numbers and symbols are stepped over one token at a time, so a statement after
        // them is still found.
        if (lex->tokenType != TT_IDENTIFIER) {
            have = lex->Find();
            continue;
        }
        const int line = lex->line;
        if (lex->Matches("f")) {
            if (!ReadFace(lex)) {
                return false;
            }
            // ReadFace has read the token after the face.
            have = lex->tokenType != TT_NONE;
            continue;
        }
        if (lex->Matches("mtllib")) {
            if (!ReadLibrary(lex)) {
                return false;
            }
        } else if (lex->Matches("usemtl")) {
            // The name must be on the keyword's own line; otherwise the next statement's keyword
            // would be taken for a material.
            if (!NextOnLine(lex, line) || !IsNameToken(lex->tokenType)) {
                return Fail(m_objName, line, "\"usemtl\" needs a material name");
            }
            const std::string name(lex->token);
            // A name gets a number at its first use and keeps it: "usemtl wood", "usemtl stone",
            // "usemtl wood" select 0, 1 and 0. The library is not consulted, so the two statements
            // may come in either order.
            auto found = m_usedIndex.find(name);
            if (found == m_usedIndex.end()) {
                found = m_usedIndex.emplace(name, static_cast<int32_t>(m_usedNames.size())).first;
                m_usedNames.push_back(name);
            }
            m_currentMaterial = found->second;
        } else if (lex->Matches("v")) {
            // Tested before the numbers are read: the 60000th position is accepted and the next
            // one refused.
            if (m_positions.size() >= static_cast<size_t>(zavObjConverter::MAX_ENTRIES)) {
                return Fail(m_objName, line, "more than %i positions", zavObjConverter::MAX_ENTRIES);
            }
            vec3_t v;
            if (!ReadVector(lex, "v", 3, v.data())) {
                return false;
            }
            for (float &f : v) {
                // Scaling can overflow a number that ParseFloat accepted: 1e37 fits a float, but
                // 256 times that does not, hence the second finite test.
                f *= 256.0f;
                if (!std::isfinite(f)) {
                    return Fail(m_objName, line, "the position is too large");
                }
            }
            m_positions.push_back(v);
        } else if (lex->Matches("vt")) {
            if (m_texCoords.size() >= static_cast<size_t>(zavObjConverter::MAX_ENTRIES)) {
                return Fail(m_objName, line, "more than %i texture coordinates", zavObjConverter::MAX_ENTRIES);
            }
            vec2_t t;
            if (!ReadVector(lex, "vt", 2, t.data())) {
                return false;
            }
            m_texCoords.push_back(t);
        } else if (lex->Matches("vn")) {
            if (m_normals.size() >= static_cast<size_t>(zavObjConverter::MAX_ENTRIES)) {
                return Fail(m_objName, line, "more than %i normals", zavObjConverter::MAX_ENTRIES);
            }
            // Kept as written: a normal is a direction, so it is not scaled, and its length is not
            // adjusted either.
            vec3_t n;
            if (!ReadVector(lex, "vn", 3, n.data())) {
                return false;
            }
            m_normals.push_back(n);
        } else {
            // "s", "o", "g" and statements this converter has no use for:
            // names and flags may hold anything, so the line is not tokenised.
            SkipRestOfLine(lex);
        }
        have = lex->Find();
    }
    return true;
}

// Runs once the whole OBJ is read, when the table sizes are final. SplitSharedPositions and
// WriteModel rely on it for their unchecked lookups.
bool zavObjConversion::CheckIndices() {
    const int64_t numPositions = static_cast<int64_t>(m_positions.size());
    const int64_t numTexCoords = static_cast<int64_t>(m_texCoords.size());
    const int64_t numNormals = static_cast<int64_t>(m_normals.size());
    for (const objCorner_s &c : m_corners) {
        // Indices count from 1, so one equal to the table's size names the last entry and is
        // valid.
        if (c.pos > numPositions) {
            return Fail(m_objName, c.line, "position %i does not exist (%i positions)", c.pos,
                        static_cast<int>(numPositions));
        }
        if (c.tex > numTexCoords) {
            return Fail(m_objName, c.line, "texture coordinate %i does not exist (%i texture coordinates)", c.tex,
                        static_cast<int>(numTexCoords));
        }
        if (c.nrm > numNormals) {
            return Fail(m_objName, c.line, "normal %i does not exist (%i normals)", c.nrm,
                        static_cast<int>(numNormals));
        }
    }
    return true;
}

// For each corner in order: the first other corner on the same position with
// another texture or normal has its whole (position, texture, normal) triple
// moved to copies of those entries. Afterwards corners that share a position
// share its texture and normal too.
void zavObjConversion::SplitSharedPositions() {
    // Corners by position index, each list in corner order.
    std::vector<std::vector<int32_t>> byPosition(m_positions.size() + 1);
    // Filling in corner order makes the search below pick the earliest differing corner, which
    // fixes the order of the copies.
    for (size_t i = 0; i < m_corners.size(); i++) {
        byPosition[static_cast<size_t>(m_corners[i].pos)].push_back(static_cast<int32_t>(i));
    }
    const int count = static_cast<int>(m_corners.size());
    for (int i = 0; i < count; i++) {
        m_progress.Show(zavStr::Format("Checking face## %04d/%04d for shared indexes", i, count));
        // A copy, taken afresh on each pass because an earlier pass may have moved this corner to
        // a new position.
        const objCorner_s ci = m_corners[static_cast<size_t>(i)];
        int32_t j = -1;
        for (int32_t k : byPosition[static_cast<size_t>(ci.pos)]) {
            const objCorner_s &ck = m_corners[static_cast<size_t>(k)];
            // Indices are compared, not values: two equal normals listed under different numbers
            // still cause a split.
            if (k != i && (ck.tex != ci.tex || ck.nrm != ci.nrm)) {
                j = k;
                break;
            }
        }
        // The corners on this position already agree, or this is the only one.
        if (j < 0) {
            continue;
        }
        // Must be a copy: the loop below rewrites corner j itself, and the comparison needs its
        // former indices to find the rest of its group.
        const objCorner_s old = m_corners[static_cast<size_t>(j)];
        m_positions.push_back(m_positions[static_cast<size_t>(old.pos - 1)]);
        m_texCoords.push_back(m_texCoords[static_cast<size_t>(old.tex - 1)]);
        m_normals.push_back(m_normals[static_cast<size_t>(old.nrm - 1)]);
        // The new size is the 1-based index of the entry just added. With 8 positions, 6 texture
        // coordinates and 3 normals before, the moved corners get 9/7/4.
        const int32_t newPos = static_cast<int32_t>(m_positions.size());
        const int32_t newTex = static_cast<int32_t>(m_texCoords.size());
        const int32_t newNrm = static_cast<int32_t>(m_normals.size());
        // Added before the two references are taken, since growing the outer vector may move its
        // lists. It also keeps byPosition one longer than m_positions.
        byPosition.emplace_back();
        std::vector<int32_t> &from = byPosition[static_cast<size_t>(old.pos)];
        std::vector<int32_t> &moved = byPosition.back();
        std::vector<int32_t> kept;
        for (int32_t k : from) {
            objCorner_s &ck = m_corners[static_cast<size_t>(k)];
            // The whole group with the old triple moves together. Say corners 0, 1 and 2 on
            // position 5 have normals 1, 2 and 2: pass 0 moves both 1 and 2 to one new position,
            // not to two.
            if (ck.tex == old.tex && ck.nrm == old.nrm) {
                ck.pos = newPos;
                ck.tex = newTex;
                ck.nrm = newNrm;
                moved.push_back(k);
            } else {
                kept.push_back(k);
            }
        }
        // What stays behind keeps its corner order, which later passes depend on.
        from.swap(kept);
    }
}

// Builds the model in memory and writes it at the end, so a section that is too large is reported
// before the output file is touched. The order of the writer calls is the file's layout.
bool zavObjConversion::WriteModel() {
    const zavStr outName = zavObjConverter::OutputName(m_objName);
    zavStr path;
    // A refused name ends the work before anything is built. The resolved path serves for the
    // closing message; the writing itself goes by outName.
    if (!zavResolveName(outName.c_str(), "zavObjConverter::Convert", &path)) {
        return Fail(m_objName, 0, "refusing the output name %s", outName.c_str());
    }
    m_progress.Show(zavStr::Format("Writing %s", outName.c_str()));

    // Corners by the material they name, in corner order.
    std::vector<std::vector<int32_t>> byMaterial(m_usedNames.size());
    for (size_t i = 0; i < m_corners.size(); i++) {
        // Faces read before any "usemtl" join no list and are counted as left out below.
        if (m_corners[i].material >= 0) {
            byMaterial[static_cast<size_t>(m_corners[i].material)].push_back(static_cast<int32_t>(i));
        }
    }

    zavModelFileWriter w;
    modelFileHeader_s header = {};
    header.version = MODEL_FILE_VERSION;
    header.numNodes = 1;
    w.Header(header);
    modelFileNode_s node = {};
    node.numChildren = 0;
    node.numVariant = 1;
    node.numObjects = 1;
    w.Node(node);
    // The variant list, with the one entry that numVariant announces.
    w.Index16(0);
    // This promises one section per library material, so the loop below writes one even for a
    // material without faces, with both counts 0.
    w.Int32(static_cast<int32_t>(m_materials.size()));

    // Turned 90 degrees about x, in single precision.
    const float angle = 0.0174533f * 90.0f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    auto rotate = [s, c](const vec3_t &v) { return vec3_t{v[0], v[1] * c - v[2] * s, v[1] * s + v[2] * c}; };

    // Place of each position index in the current section, -1 when unused.
    std::vector<int32_t> place(m_positions.size() + 1, -1);
    const std::vector<int32_t> none;
    size_t placed = 0;
    for (const std::string &name : m_materials) {
        // A library material that no "usemtl" named gets the empty list.
        const auto found = m_usedIndex.find(name);
        const std::vector<int32_t> &corners =
            found != m_usedIndex.end() ? byMaterial[static_cast<size_t>(found->second)] : none;
        placed += corners.size();
        std::vector<int32_t> firstCorners;  // one per vertex
        std::vector<uint16_t> indices;
        indices.reserve(corners.size());
        for (int32_t k : corners) {
            const int32_t pos = m_corners[static_cast<size_t>(k)].pos;
            int32_t &p = place[static_cast<size_t>(pos)];
            // The first corner on a position makes the vertex and later ones reuse it. Triangles
            // on positions 1 2 3 and 1 3 4 give the indices 0 1 2 0 2 3 and four vertices. Looking
            // at the position alone is enough because the split made texture and normal agree.
            if (p < 0) {
                // Tested before adding, so the highest index is 32767, the largest a signed 16-bit
                // number holds.
                if (firstCorners.size() >= static_cast<size_t>(zavObjConverter::MAX_SECTION_VERTICES)) {
                    return Fail(m_objName, 0, "material %s has more than %i vertices", name.c_str(),
                                zavObjConverter::MAX_SECTION_VERTICES);
                }
                p = static_cast<int32_t>(firstCorners.size());
                firstCorners.push_back(k);
            }
            indices.push_back(static_cast<uint16_t>(p));
        }
        w.String(name.c_str());
        // The file stores triangles, not indices. The division is exact, as the three corners of a
        // face share one material and enter its list together.
        w.Int32(static_cast<int32_t>(corners.size() / 3));
        for (uint16_t index : indices) {
            w.Index16(index);
        }
        w.Int32(static_cast<int32_t>(firstCorners.size()));
        for (int32_t k : firstCorners) {
            const objCorner_s &corner = m_corners[static_cast<size_t>(k)];
            // The turn is applied to the copy being written; the table keeps the unturned
            // position, which another section may use as well.
            const vec3_t xyz = rotate(m_positions[static_cast<size_t>(corner.pos - 1)]);
            const vec2_t &st = m_texCoords[static_cast<size_t>(corner.tex - 1)];
            const vec3_t normal = rotate(m_normals[static_cast<size_t>(corner.nrm - 1)]);
            modelFileVertex_s v;
            std::memcpy(v.xyz, xyz.data(), sizeof(v.xyz));
            std::memcpy(v.st, st.data(), sizeof(v.st));
            std::memcpy(v.normal, normal.data(), sizeof(v.normal));
            w.Vertex(v);
            // Clears just the entries this section used, in place of the whole table. A leftover
            // number would point the next section at a vertex it does not have.
            place[static_cast<size_t>(corner.pos)] = -1;
        }
    }
    // Corners reach no section when they have no material or one the library lacks. The model is
    // still written without them.
    if (placed < m_corners.size()) {
        sys->Warning("zavObjConverter::Convert: %s: %i faces use no material of the library and are left out\n",
                     m_objName, static_cast<int>((m_corners.size() - placed) / 3));
    }

    if (!zavWriteFile(outName.c_str(), "zavObjConverter::Convert", w.Data(), w.Size())) {
        return false;
    }
    sys->Printf("wrote %s\n", zavHostPath(path.c_str()).c_str());
    return true;
}

// Returns true once the model is written; the early exits give false.
bool zavObjConversion::Run() {
    if (!zavIsSafeName(m_objName)) {
        sys->Warning("zavObjConverter::Convert: refusing %s\n", m_objName);
        return false;
    }
    // Made before the first Open, so it covers the OBJ's lexer and the library's on every way out.
    zavLexerGuard guard;
    zavLexer *lex = zavParser::Open(m_objName);
    if (lex == nullptr) {
        Tool_NotFound("convertobj", "the OBJ", m_objName);
        return false;
    }
    m_progress.Begin();
    // A modder's file: a syntax error is a warning naming it, and no model.
    bool parsed = false;
    // Two results are kept apart: Recover gives false for a syntax error, while parsed is false
    // when one of this class's own checks failed and has already warned.
    if (!zavParser::Recover([&] { parsed = Parse(lex); })) {
        sys->Warning("zavObjConverter::Convert: %s refused, nothing written\n", m_objName);
        return false;
    }
    if (!parsed) {
        return false;
    }
    // The tables hold what the later steps need, so the OBJ is closed before the long work; the
    // guard then finds nothing left to close.
    zavParser::Close();
    if (!CheckIndices()) {
        return false;
    }
    SplitSharedPositions();
    return WriteModel();
}

}  // namespace

zavStr zavObjConverter::OutputName(const char *objName) {
    zavStr name(objName != nullptr ? objName : "");
    // The first dot counts, not the last: "crate.low.obj" becomes "crate.bin". A name without a
    // dot just gains the ending, and null gives ".bin".
    const int dot = name.IndexOf(".");
    if (dot >= 0) {
        name = name.Substr(0, dot);
    }
    name += ".bin";
    return name;
}

bool zavObjConverter::Convert(const char *objName, zavToolProgress &progress) {
    if (objName == nullptr) {
        return false;
    }
    // A new object for each call, so no vertices or materials carry over from an earlier
    // conversion.
    zavObjConversion conversion(objName, progress);
    return conversion.Run();
}
