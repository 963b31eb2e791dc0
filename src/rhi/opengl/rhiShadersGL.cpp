/*
 * Turns shader text into linked GL programs, binds them and feeds their uniforms. The manager
 * finds a program by name in hashed buckets or builds it: each stage's text is preprocessed and
 * compiled, then the two are linked, which also leaves the new program in use. Two file-level
 * variables remember the program and shader object in use, so that Bind can skip a redundant
 * glUseProgram. Uniform setters write to the program GL has in use, so a shader must be bound
 * before its uniforms are set. The default program has to be built before the colour one, which
 * falls back to it.
 */
#include "rhi/opengl/rhiShadersGL.h"

#include <cstring>
#include <vector>

#include "framework/array.h"
#include "framework/keyedHash.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "platform/system.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiState.h"

using namespace zavGL;

namespace {

zavRHIShaderManagerGL s_shaderManagerGL;

// The program bound in GL and its object.
GLuint s_currentProgram = 0;
// RHI_SetCurrentShader changes this pointer without touching GL or s_currentProgram, so the two
// can disagree. Bind therefore decides by the program name, not by this pointer.
zavRHIShader *s_currentShader = nullptr;

// Order matters: Link stores the location of entry i at index i, and the setters look it up by the
// same RSU_ value. The four clip planes must stay consecutive, because they are addressed as
// RSU_CLIP_PLANE0 + i.
const char *const s_uniformNames[RSU_COUNT] = {
    "uProjectionMatrix", "uModelViewMatrix",     "uNormalMatrix",  "uViewWidth",  "uViewHeight", "uTime",
    "uDiffuseColor",     "uEnvironmentColor",    "uFullBright",    "uFogColor",   "uFogNear",    "uFogFar",
    "uLightDirection",   "uLightDirectionColor", "uLightAmbience", "uClipPlane0", "uClipPlane1", "uClipPlane2",
    "uClipPlane3",       "uSkyMaxHeight",
};

// The position in this table is also the attribute location that Link assigns, so the order must
// match s_attribLines and the RVA_ values.
const char *const s_attribNames[RVA_COUNT] = {"attribPosition", "attribTexCoord", "attribColor", "attribNormal"};

// Indexed by the number after #attrib: "#attrib 1" becomes the attribTexCoord declaration.
const char *const s_attribLines[RVA_COUNT] = {
    "attribute vec3 attribPosition;\n",
    "attribute vec2 attribTexCoord;\n",
    "attribute vec4 attribColor;\n",
    "attribute vec3 attribNormal;\n",
};

// A clip plane that clips nothing.
const zavVec4 s_noClipPlane(0.0f, 0.0f, 1.0f, 1e30f);

// Blocks under these names are dropped by Preprocess. The body of an #ifdef with another name is
// kept, without its directive lines.
bool SkippedPlatform(const char *name) {
    return std::strcmp(name, "ZAV_IPHONE") == 0 || std::strcmp(name, "ZAV_MACOSX") == 0 ||
           std::strcmp(name, "ZAV_EDITOR") == 0;
}

// Prints a program's or a shader's log line by line. Name 0 and an empty log print nothing, so
// Link can call it for a stage that was not made.
void PrintInfoLog(GLuint object, bool isProgram, const char *label) {
    if (object == 0) {
        return;
    }
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    if (length <= 0) {
        return;
    }
    // One byte more than GL reports, so the terminator written at text[length] is in bounds: a
    // length of 10 gives 11 bytes and index 10.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    GLsizei written = 0;
    if (isProgram) {
        glGetProgramInfoLog(object, length, &written, text.data());
    } else {
        glGetShaderInfoLog(object, length, &written, text.data());
    }
    text[static_cast<size_t>(length)] = '\0';
    // The splitter keeps a last line only after a line break; a one-line
    // log without one would vanish.
    zavStr log(text.data());
    log += '\n';
    zavArray<zavStr> lines;
    zavStr::SplitLines(log.c_str(), lines);
    if (lines.Length() == 0) {
        return;
    }
    sys->CPrintf(0xff00ff00, "Compile results for %s:\n", label);
    for (unsigned i = 0; i < lines.Length(); i++) {
        sys->Warning("%s\n", lines[i].c_str());
    }
}

// A heap copy of an embedded text, as the parser wants it.
zavLexer *OpenEmbedded(const char *name, const char *text) {
    const int size = static_cast<int>(std::strlen(text));
    char *buffer = static_cast<char *>(zavMalloc(size + 1, &g_heapStatic));
    // The copy includes the terminator, while the size handed to the parser does not count it.
    std::memcpy(buffer, text, static_cast<size_t>(size) + 1);
    return zavParser::OpenBuffer(name, buffer, size);
}

}  // namespace

zavRHIShaderManager *rhiShaderManager = &s_shaderManagerGL;

zavRHIShader *RHI_CurrentShader() { return s_currentShader; }

void RHI_SetCurrentShader(zavRHIShader *shader) { s_currentShader = shader; }

// Preprocess replaces the three #attrib lines with declarations and sets mask bits 1, 2 and 4,
// giving 7. Colours are expected as 0 to 255 per component, so 255 becomes 1.0 and 51 becomes 0.2.
const char *const RHI_DEFAULT_VERTEX_SHADER =
    "#attrib 0\n"
    "#attrib 1\n"
    "#attrib 2\n"
    "\n"
    "varying vec2 out_texcoord;\n"
    "varying vec4 out_color;\n"
    "uniform mat4 uProjectionMatrix;\n"
    "uniform mat4 uModelViewMatrix;\n"
    "void main() {\n"
    "    gl_Position = uProjectionMatrix * uModelViewMatrix * vec4(attribPosition, 1.0);\n"
    "    out_texcoord = attribTexCoord;\n"
    "    out_color = attribColor / 255.0;\n"
    "}\n";

// uDiffuse is not in s_uniformNames, which is why Init sets it by name.
const char *const RHI_DEFAULT_FRAGMENT_SHADER =
    "varying vec2 out_texcoord;\n"
    "varying vec4 out_color;\n"
    "uniform sampler2D uDiffuse;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(uDiffuse, out_texcoord) * out_color;\n"
    "}\n";

// The default program's picture over a white texture, which is the colour:
// the vertex stage is the default one.
const char *const RHI_COLOR_FRAGMENT_SHADER =
    "varying vec2 out_texcoord;\n"
    "varying vec4 out_color;\n"
    "void main() {\n"
    "    gl_FragColor = out_color;\n"
    "}\n";

// --- programs ---------------------------------------------------------------

zavRHIShaderGL::zavRHIShaderGL(zavLinkList<zavResource> &head, const char *name) : zavRHIShader(head, name) {
    // -1 marks a uniform as absent, so the indexed setters do nothing until Link has filled in the
    // locations.
    for (int32_t &location : m_uniformLocation) {
        location = -1;
    }
    m_program = glCreateProgram();
}

zavRHIShaderGL::~zavRHIShaderGL() { ReleaseObjects(); }

// Shared by Delete and the destructor. Zeroing the names makes a second call harmless, as when a
// shader is released first and destroyed later.
void zavRHIShaderGL::ReleaseObjects() {
    // Either test can hold alone, since the object pointer can be changed separately from the
    // program. GL would otherwise put off deleting a program that is still in use, and the two
    // variables would go on naming it.
    if (s_currentShader == this || (m_program != 0 && s_currentProgram == m_program)) {
        glUseProgram(0);
        s_currentProgram = 0;
        s_currentShader = nullptr;
    }
    // Everything made so far, linked or not.
    if (m_vertexShader != 0) {
        // GL only flags a shader that is still attached; it goes away once the program below is
        // deleted.
        glDeleteShader(m_vertexShader);
        m_vertexShader = 0;
    }
    if (m_fragmentShader != 0) {
        glDeleteShader(m_fragmentShader);
        m_fragmentShader = 0;
    }
    if (m_program != 0) {
        glDeleteProgram(m_program);
        m_program = 0;
    }
    m_bLoaded = false;
}

// Frees the GL objects but keeps this object alive and in its bucket.
void zavRHIShaderGL::Delete() { ReleaseObjects(); }

// Copies the text character by character and acts on each '#': platform blocks are skipped,
// "#attrib n" becomes a declaration, and other directives pass through. The mask is added to, not
// reset, so it gathers the attributes of both stages.
void zavRHIShaderGL::Preprocess(zavLexer *lex, zavStr &out, int32_t &mask) {
    bool skipping = false;
    while (!lex->AtEnd()) {
        const int c = lex->ReadChar();
        if (c != '#') {
            // A null character in the output would end the source early, because GL is given a
            // null-terminated string.
            if (!skipping && c != 0) {
                out += static_cast<char>(c);
            }
            continue;
        }
        lex->Find();
        if (lex->Matches("ifdef")) {
            lex->Find();
            if (SkippedPlatform(lex->token)) {
                skipping = true;
            }
        } else if (lex->Matches("endif")) {
            // One flag holds the state, so the first #endif resumes copying. The #endif itself is
            // dropped even for a block that was kept, as its #ifdef was dropped too.
            skipping = false;
        } else if (skipping) {
            // The directive goes with the block.
        } else if (lex->Matches("attrib")) {
            const int n = lex->GetNumber();
            // A number outside the table emits nothing. In range, "#attrib 3" adds the normal's
            // declaration and sets bit 8.
            if (n >= 0 && n < RVA_COUNT) {
                out += s_attribLines[n];
                mask |= 1 << n;
            }
        } else {
            // Puts back the '#' and the word the lexer took; the rest of the line then goes
            // through the plain copying above.
            out += "#";
            out += lex->token;
        }
    }
}

// Compiles one stage, 0 for vertex and 1 for fragment, and attaches it to the program. Compile
// errors are not checked here: they surface when Link fails and prints the logs of both stages.
void zavRHIShaderGL::CompileStage(const char *fileName, zavLexer *lex, int stage) {
    // GLSL wants #version ahead of everything else but comments and white space, so the header is
    // in place before the shader's own text is appended.
    zavStr text("#version 130\n#extension GL_ARB_compatibility : enable\n");
    Preprocess(lex, text, m_attributeMask);

    GLuint shader = 0;
    if (stage == 0) {
        shader = glCreateShader(GL_VERTEX_SHADER);
        m_vertexFile = fileName;
        if (m_vertexShader != 0) {
            glDeleteShader(m_vertexShader);
        }
        m_vertexShader = shader;
    } else if (stage == 1) {
        shader = glCreateShader(GL_FRAGMENT_SHADER);
        m_fragmentFile = fileName;
        if (m_fragmentShader != 0) {
            glDeleteShader(m_fragmentShader);
        }
        m_fragmentShader = shader;
    }
    if (shader != 0) {
        const GLchar *source = text.c_str();
        // Null lengths tell GL that the string is null-terminated.
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(m_program, shader);
    }
    // The caller opens the parser and this closes it, so each open needs its own CompileStage call
    // before the next one.
    zavParser::Close();
}

// Links the attached stages and looks up the uniform locations. Success leaves this program in
// use; failure leaves none in use, whatever was bound before. Callers that care about the previous
// program must bind it again.
bool zavRHIShaderGL::Link() {
    m_bLinkError = false;
    for (GLuint i = 0; i < RVA_COUNT; i++) {
        // Attribute locations take effect at the next link, so they are assigned before
        // glLinkProgram.
        glBindAttribLocation(m_program, i, s_attribNames[i]);
    }
    glLinkProgram(m_program);
    GLint status = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &status);
    if (status == 0) {
        m_bLinkError = true;
        PrintInfoLog(m_program, true, "program");
        PrintInfoLog(m_vertexShader, false, m_vertexFile.c_str());
        PrintInfoLog(m_fragmentShader, false, m_fragmentFile.c_str());
        sys->Warning("zavShaderObj::Link: see log for shader compiler error");
        glUseProgram(0);
        s_currentProgram = 0;
        s_currentShader = nullptr;
        return false;
    }
    // The program must be in use before the clip planes are set below, since glUniform calls act
    // on the current program.
    glUseProgram(m_program);
    s_currentProgram = m_program;
    s_currentShader = this;
    for (int i = 0; i < RSU_COUNT; i++) {
        m_uniformLocation[i] = glGetUniformLocation(m_program, s_uniformNames[i]);
    }
    // A fresh program's uniforms are zero, so the planes are given their non-clipping value here
    // and flagged as cleared, which lets Bind leave them alone until a plane is enabled.
    for (int i = 0; i < 4; i++) {
        SetUniformVec4(RSU_CLIP_PLANE0 + i, s_noClipPlane);
        m_clipPlaneCleared[i] = true;
    }
    m_bLoaded = true;
    return true;
}

int zavRHIShaderGL::UniformLocation(int index) const { return Location(index); }

int zavRHIShaderGL::Location(int index) const {
    // An index out of range gives -1, just like a uniform the program does not use, so setters
    // ignore both.
    return index >= 0 && index < RSU_COUNT ? m_uniformLocation[index] : -1;
}

// Makes this the current program and returns whether it already was. The view size and time are
// sent on a switch only, so they are not refreshed by binding the same program again.
bool zavRHIShaderGL::Bind() {
    const bool already = m_program == s_currentProgram;
    if (!already) {
        glUseProgram(m_program);
        s_currentProgram = m_program;
        SetUniformInt(RSU_VIEW_WIDTH, sys->m_width);
        SetUniformInt(RSU_VIEW_HEIGHT, sys->m_height);
        SetUniformInt(RSU_TIME, session.m_time);
    }
    // Resets a plane once after it was in use. Bound while plane 0 is enabled, the flag turns
    // false; the next bind with it disabled writes the non-clipping plane and sets the flag; later
    // binds skip the write.
    for (int i = 0; i < 4; i++) {
        if (rhiState->IsClipPlaneEnabled(i)) {
            m_clipPlaneCleared[i] = false;
        } else if (!m_clipPlaneCleared[i]) {
            SetUniformVec4(RSU_CLIP_PLANE0 + i, s_noClipPlane);
            m_clipPlaneCleared[i] = true;
        }
    }
    // Set even when the program was already in use, because RHI_SetCurrentShader may have changed
    // the pointer meanwhile.
    s_currentShader = this;
    return already;
}

// Like the other indexed setters, uses the location stored by Link and writes to the program in
// use, so this shader has to be bound.
void zavRHIShaderGL::SetUniformMatrix4(int index, const zavMatrix &m, bool transpose) {
    const int location = Location(index);
    if (location != -1) {
        glUniformMatrix4fv(location, 1, transpose ? GL_TRUE : GL_FALSE, m.m);
    }
}

void zavRHIShaderGL::SetUniformVec4(int index, const zavVec4 &v) {
    const int location = Location(index);
    if (location != -1) {
        // Passes the address of x, so the vector's components must lie next to each other in
        // memory.
        glUniform4fv(location, 1, &v.x);
    }
}

// The count is in vectors, not floats: a count of 4 reads 12 floats from values.
void zavRHIShaderGL::SetUniformVec3Array(int index, const float *values, int count) {
    const int location = Location(index);
    if (location != -1) {
        glUniform3fv(location, count, values);
    }
}

void zavRHIShaderGL::SetUniformVec3(int index, const zavVec3 &v) {
    const int location = Location(index);
    if (location != -1) {
        glUniform3fv(location, 1, &v.x);
    }
}

void zavRHIShaderGL::SetUniformVec2(int index, const zavVec2 &v) {
    const int location = Location(index);
    if (location != -1) {
        glUniform2fv(location, 1, &v.x);
    }
}

void zavRHIShaderGL::SetUniformFloat(int index, float value) {
    const int location = Location(index);
    if (location != -1) {
        glUniform1f(location, value);
    }
}

void zavRHIShaderGL::SetUniformIntArray(int index, const int *values, int count) {
    const int location = Location(index);
    if (location != -1) {
        glUniform1iv(location, count, values);
    }
}

void zavRHIShaderGL::SetUniformInt(int index, int value) {
    const int location = Location(index);
    if (location != -1) {
        glUniform1i(location, value);
    }
}

// The ByName setters ask GL for the location on every call, so they also reach uniforms outside
// s_uniformNames, at the price of a lookup. The location belongs to m_program, which must
// therefore be the program in use.
void zavRHIShaderGL::SetUniformMatrix4ByName(const char *name, const zavMatrix &m, bool transpose) {
    const GLint location = glGetUniformLocation(m_program, name);
    if (location != -1) {
        glUniformMatrix4fv(location, 1, transpose ? GL_TRUE : GL_FALSE, m.m);
    }
}

void zavRHIShaderGL::SetUniformVec4ByName(const char *name, const zavVec4 &v) {
    const GLint location = glGetUniformLocation(m_program, name);
    if (location != -1) {
        glUniform4fv(location, 1, &v.x);
    }
}

void zavRHIShaderGL::SetUniformVec3ArrayByName(const char *name, const float *values, int count) {
    const GLint location = glGetUniformLocation(m_program, name);
    if (location != -1) {
        glUniform3fv(location, count, values);
    }
}

void zavRHIShaderGL::SetUniformVec3ByName(const char *name, const zavVec3 &v) {
    const GLint location = glGetUniformLocation(m_program, name);
    if (location != -1) {
        glUniform3fv(location, 1, &v.x);
    }
}

void zavRHIShaderGL::SetUniformVec2ByName(const char *name, const zavVec2 &v) {
    const GLint location = glGetUniformLocation(m_program, name);
    if (location != -1) {
        glUniform2fv(location, 1, &v.x);
    }
}

void zavRHIShaderGL::SetUniformFloatByName(const char *name, float value) {
    const GLint location = glGetUniformLocation(m_program, name);
    if (location != -1) {
        glUniform1f(location, value);
    }
}

void zavRHIShaderGL::SetUniformIntArrayByName(const char *name, const int *values, int count) {
    const GLint location = glGetUniformLocation(m_program, name);
    if (location != -1) {
        glUniform1iv(location, count, values);
    }
}

void zavRHIShaderGL::SetUniformIntByName(const char *name, int value) {
    const GLint location = glGetUniformLocation(m_program, name);
    if (location != -1) {
        glUniform1i(location, value);
    }
}

// Sends the projection and model-view matrices as well as the normal matrix, and only those whose
// stack has changed since this shader last sent them. The counts are kept per shader because GL
// keeps uniform values per program. Call it with this shader bound: the count is stored before the
// upload, so a value sent to another program would not be sent again.
void zavRHIShaderGL::SetNormalMatrix() {
    const uint32_t projection = rhiMatrixStack.ChangeCount(RHI_MATRIX_PROJECTION);
    if (projection != m_lastMatrixChange[0]) {
        m_lastMatrixChange[0] = projection;
        SetUniformMatrix4(RSU_PROJECTION_MATRIX, rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION), false);
    }
    const uint32_t modelView = rhiMatrixStack.ChangeCount(RHI_MATRIX_MODELVIEW);
    if (modelView != m_lastMatrixChange[1]) {
        m_lastMatrixChange[1] = modelView;
        const zavMatrix &mv = rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW);
        SetUniformMatrix4(RSU_MODELVIEW_MATRIX, mv, false);
        const int location = Location(RSU_NORMAL_MATRIX);
        if (location != -1) {
            // Cofactors of the upper-left 3x3: the inverse transpose times
            // the determinant, which the shader normalises away.
            auto a = [&mv](int r, int c) { return mv.m[r * 4 + c]; };
            float cof[9];
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) {
                    // Picks the two rows and columns other than r and c: r = 0 gives 1 and 2, r =
                    // 1 gives 0 and 2, r = 2 gives 0 and 1.
                    const int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2;
                    const int c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
                    const float minor = a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
                    // The sign alternates like a chessboard. Scaling by 2, 3 and 4 gives a
                    // diagonal of 12, 8 and 6, which is 24 times 1/2, 1/3 and 1/4.
                    cof[r * 3 + c] = ((r + c) & 1) ? -minor : minor;
                }
            }
            // The cofactors keep the element order of the model-view matrix, which is also sent
            // untransposed.
            glUniformMatrix3fv(location, 1, GL_FALSE, cof);
        }
    }
}

// --- the manager ------------------------------------------------------------

int zavRHIShaderManagerGL::Bucket(const char *name) {
    // Names come from packages: keyed, so none can be picked to share a chain.
    return static_cast<int>(zavKeyedHash::Process()(name) & (NUM_BUCKETS - 1));
}

namespace {

// A program from the embedded texts, under name.
zavRHIShaderGL *CompileEmbedded(zavLinkList<zavResource> &bucket, const char *name, const char *vertex,
                                const char *fragment) {
    zavRHIShaderGL *shader = new zavRHIShaderGL(bucket, name);
    const zavStr stages[2] = {zavStr(name) + ".vert", zavStr(name) + ".frag"};
    const char *texts[2] = {vertex, fragment};
    for (int stage = 0; stage < 2; stage++) {
        zavLexer *lex = OpenEmbedded(stages[stage].c_str(), texts[stage]);
        if (lex != nullptr) {
            shader->CompileStage(stages[stage].c_str(), lex, stage);
        } else {
            sys->Warning("zavRHIShaderManagerGL::Compile: %s not found\n", stages[stage].c_str());
        }
    }
    // The result is not checked: a program that failed to link is still returned, and HasLinkError
    // tells the caller.
    shader->Link();
    return shader;
}

}  // namespace

void zavRHIShaderManagerGL::Init() {
    m_pDefaultShader = CompileEmbedded(m_buckets[Bucket("_default")], "_default", RHI_DEFAULT_VERTEX_SHADER,
                                       RHI_DEFAULT_FRAGMENT_SHADER);
    // Points the sampler at texture unit 0. This relies on Link having left the program in use.
    m_pDefaultShader->SetUniformIntByName("uDiffuse", 0);
    BindDefaultShader();
}

// Builds the colour program on first use and returns null before Init. A failed link still leaves
// an object, so the build is not tried again. Building it changes the program in use.
zavRHIShaderGL *zavRHIShaderManagerGL::ColorShader() {
    if (m_pColorShader == nullptr && m_pDefaultShader != nullptr) {
        m_pColorShader = CompileEmbedded(m_buckets[Bucket("_color")], "_color", RHI_DEFAULT_VERTEX_SHADER,
                                         RHI_COLOR_FRAGMENT_SHADER);
    }
    return m_pColorShader;
}

void zavRHIShaderManagerGL::CompileRemaining() {
    // A link binds the program it made: what was bound is bound again.
    zavRHIShader *bound = s_currentShader;
    ColorShader();
    // Link has changed s_currentProgram, so Bind sees a different program and really switches
    // back.
    if (bound != nullptr) {
        bound->Bind();
    }
}

// Releases the GL side of the two built-in programs. The objects stay in their buckets until
// Clear, and programs made by Compile are not touched.
void zavRHIShaderManagerGL::Shutdown() {
    if (m_pDefaultShader != nullptr) {
        m_pDefaultShader->Delete();
        m_pDefaultShader = nullptr;
    }
    if (m_pColorShader != nullptr) {
        m_pColorShader->Delete();
        m_pColorShader = nullptr;
    }
}

// Returns the program already stored under this name, even one that failed to link, or builds it
// from its .vert and .frag files. If either file is missing the default shader is returned and
// nothing is kept under the name, so the next call looks for the files again. A newly built
// program is left in use by Link.
zavRHIShader *zavRHIShaderManagerGL::Compile(const char *name) {
    zavLinkList<zavResource> &bucket = m_buckets[Bucket(name)];
    zavResource *found = zavDataResource::Find(bucket, name);
    if (found != nullptr) {
        return static_cast<zavRHIShader *>(found);
    }

    zavRHIShaderGL *shader = new zavRHIShaderGL(bucket, name);
    bool complete = false;
    zavStr vertFile = zavStr(name) + ".vert";
    zavLexer *lex = zavParser::Open(vertFile.c_str());
    if (lex == nullptr) {
        sys->Warning("zavRHIShaderManagerGL::Compile: %s not found\n", vertFile.c_str());
    } else {
        shader->CompileStage(vertFile.c_str(), lex, 0);
        zavStr fragFile = zavStr(name) + ".frag";
        lex = zavParser::Open(fragFile.c_str());
        if (lex == nullptr) {
            sys->Warning("zavRHIShaderManagerGL::Compile: %s not found\n", fragFile.c_str());
        } else {
            shader->CompileStage(fragFile.c_str(), lex, 1);
            complete = true;
        }
    }
    if (!complete) {
        // Its GL objects go with it.
        delete shader;
        return m_pDefaultShader;
    }
    shader->Link();
    return shader;
}

void zavRHIShaderManagerGL::BindDefaultShader() {
    zavCheck(m_pDefaultShader);
    rhiState->DisableVertexAttribArrays();
    m_pDefaultShader->Bind();
}

void zavRHIShaderManagerGL::BindColorShader() {
    zavRHIShaderGL *colour = ColorShader();
    // Covers both a call before the colour program can be built and a failed link.
    if (colour == nullptr || colour->HasLinkError()) {
        BindDefaultShader();
        return;
    }
    rhiState->DisableVertexAttribArrays();
    colour->Bind();
}

// Destroys every shader in the buckets, including the two built-in ones, hence the pointers reset
// at the end. Destructors free the remaining GL objects, so a GL context must still be current.
void zavRHIShaderManagerGL::Clear() {
    for (zavLinkList<zavResource> &bucket : m_buckets) {
        // Ends because deleting a resource takes it out of its list.
        while (!bucket.IsEmpty()) {
            delete bucket.Next();
        }
    }
    m_pDefaultShader = nullptr;
    m_pColorShader = nullptr;
}
