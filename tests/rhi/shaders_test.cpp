// Shader preprocessing, compiling, linking, binding and uniforms on the fake GL.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fakeGL.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "rhi/opengl/rhiRasterizerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiMatrixStack.h"
#include "support/collidingNames.h"
#include "support/fatalCapture.h"
#include "support/heapHolds.h"
#include "support/scratchDir.h"

namespace {

// The cast is unchecked, so rhiShaderManager has to point at the OpenGL manager before a test
// calls this.
zavRHIShaderManagerGL &Manager() { return *static_cast<zavRHIShaderManagerGL *>(rhiShaderManager); }

// Runs the preprocessor over a source held in memory and returns the resulting text, with the
// attribute mask through the optional pointer. The lexer gets a heap copy that keeps the
// terminating zero, while the size passed to it leaves that zero out.
std::string Preprocess(const char *source, int32_t *mask = nullptr) {
    const int size = static_cast<int>(std::strlen(source));
    char *buffer = static_cast<char *>(zavMalloc(size + 1, &g_heapStatic));
    std::memcpy(buffer, source, static_cast<size_t>(size) + 1);
    zavLexer *lex = zavParser::OpenBuffer("test.vert", buffer, size);
    zavStr out;
    int32_t m = 0;
    zavRHIShaderGL::Preprocess(lex, out, m);
    // A fatal error inside Preprocess skips this line and leaves the lexer open, which is why
    // AttribNeedsANumber closes what is left.
    zavParser::Close();
    if (mask != nullptr) {
        *mask = m;
    }
    return out.c_str();
}

TEST(RHIShaderPreprocessor, DefinesAreInsertedByTheFeatureMask) {
    struct Case {
        const char *source;
        const char *expected;
        int32_t mask;
    };
    // Each "#attrib n" from 0 to 3 writes one declaration and sets bit n: 0 and 3 give 1 + 8 = 9,
    // 1 and 2 give 2 + 4 = 6. Other numbers give neither text nor a bit. An unknown #ifdef name
    // keeps its block. A skipped block ends at the first #endif, even that of a nested #ifdef, so
    // in the third case "z" is kept.
    const Case cases[] = {
        {"a\n#ifdef ZAV_EDITOR\nline\n#endif\nb\n", "a\n\nb\n", 0},
        {"a\n#ifdef ZAV_WIN32\nline\n#endif\nb\n", "a\n\nline\n\nb\n", 0},
        {"#ifdef ZAV_IPHONE\nx\n#ifdef ZAV_WIN32\ny\n#endif\nz\n", "\nz\n", 0},
        {"#ifdef ZAV_MACOSX\n#attrib 1\n#define A\n#endif\n", "\n", 0},
        {"#ifdef SOMETHING_ELSE\nkept\n#endif\n", "\nkept\n\n", 0},
        {"#attrib 0\n#attrib 3\n", "attribute vec3 attribPosition;\n\nattribute vec3 attribNormal;\n\n", 9},
        {"#attrib 1\n#attrib 2\n", "attribute vec2 attribTexCoord;\n\nattribute vec4 attribColor;\n\n", 6},
        {"#attrib 5\nx", "\nx", 0},
        {"#attrib -1\n", "\n", 0},
        {"#version 330\nvoid main() {}\n", "#version 330\nvoid main() {}\n", 0},
        {"#define FOO 1\n", "#define FOO 1\n", 0},
        {"#  define X\n", "#define X\n", 0},
        {"float a = 1.0; // no directives\n", "float a = 1.0; // no directives\n", 0},
    };
    for (const Case &c : cases) {
        // No case expects -1, so a mask that was never written back cannot pass.
        int32_t mask = -1;
        EXPECT_EQ(Preprocess(c.source, &mask), c.expected) << c.source;
        EXPECT_EQ(mask, c.mask) << c.source;
    }
}

TEST(RHIShaderPreprocessor, AttribNeedsANumber) {
    EXPECT_FATAL(Preprocess("#attrib position\n"), "test.vert : position is not a number");
    // The parser's lexers are shared, so one left open here would still be there for the next
    // test.
    while (zavParser::NumLexers() > 0) {
        zavParser::Close();
    }
}

// Each test gets a scratch directory as the engine's base path and a manager whose default program
// is already built and bound. Programs come from files that the test writes under progs before it
// calls Compile.
class RHIShaders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Made());
        dir = m_scratch.Path();
        mkdir((dir + "/progs").c_str(), 0755);
        Cvar_Set("zf_basepath", dir.c_str());
        Cvar_Set("developer", 1);
        // Every uniform lookup now succeeds; a test about missing uniforms switches this off and
        // lists its own locations.
        gl.allUniformsExist = true;
        rhiContext->Init();
        RHI_StateGL().Init();
        rhiMatrixStack.Init();
        // Init builds and binds the default program, so the base path, context, state and matrix
        // stack are set up before it.
        Manager().Init();
        // Drops the calls made by the setup, so tests count from zero. The shader sources recorded
        // so far are kept, and DefaultProgramIsBuiltAndBound reads them.
        gl.Clear();
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown, so the fake GL is still there
        // to take the delete calls.
        Manager().Shutdown();
        Manager().Clear();
        // The files go first because rmdir removes only empty directories.
        for (const std::string &f : files) {
            unlink(f.c_str());
        }
        rmdir((dir + "/progs").c_str());
        rmdir(dir.c_str());
    }
    // Takes a name relative to the scratch directory and notes the full path for TearDown. A
    // failed ASSERT returns from this helper only, so the calling test runs on.
    void Write(const std::string &name, const std::string &text) {
        const std::string path = dir + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        files.push_back(path);
    }
    // Writes the smallest pair that compiles. The vertex source asks for attribute 0 alone, so the
    // program's mask is 1.
    void WriteProgram(const std::string &name) {
        Write(name + ".vert", "#attrib 0\nvoid main() { gl_Position = vec4(attribPosition, 1.0); }\n");
        Write(name + ".frag", "void main() { gl_FragColor = vec4(1.0); }\n");
    }

    FakeGL gl;
    zavScratchDir m_scratch{"zav_rhi_shaders"};
    PrintCapture out;
    std::string dir;
    std::vector<std::string> files;
};

TEST_F(RHIShaders, DefaultProgramIsBuiltAndBound) {
    zavRHIShader *def = Manager().DefaultShader();
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->Name(), "_default");
    EXPECT_TRUE(def->IsLoaded());
    EXPECT_FALSE(def->HasLinkError());
    // Attributes 0, 1 and 2 give 1 + 2 + 4 = 7.
    EXPECT_EQ(def->AttributeMask(), 7);
    EXPECT_EQ(RHI_CurrentShader(), def);
    ASSERT_GE(gl.shaderSources.size(), 2u);
    const std::string preamble = "#version 130\n#extension GL_ARB_compatibility : enable\n";
    // Finding the preamble at position 0 means the source starts with it; a #version line has to
    // come before other code in GLSL.
    EXPECT_EQ(gl.shaderSources[0].rfind(preamble, 0), 0u);
    EXPECT_NE(gl.shaderSources[0].find("attribute vec4 attribColor;\n"), std::string::npos);
    EXPECT_EQ(gl.shaderSources[1].rfind(preamble, 0), 0u);
}

TEST_F(RHIShaders, CompileOnceByName) {
    WriteProgram("progs/a");
    zavRHIShader *a = Manager().Compile("progs/a");
    ASSERT_NE(a, Manager().DefaultShader());
    // The second request returns the same object and compiles nothing, which leaves one program
    // and two shaders in the counts below.
    EXPECT_EQ(Manager().Compile("progs/a"), a);
    EXPECT_EQ(gl.Count("glCreateProgram"), 1);
    EXPECT_EQ(gl.Count("glCompileShader"), 2);
    EXPECT_EQ(a->AttributeMask(), 1);
    EXPECT_TRUE(a->IsLoaded());
    // Programs are blocks of the "render" heap, as the default one is.
    EXPECT_TRUE(HeapHolds(&g_heapRender, dynamic_cast<void *>(a)));
    // dynamic_cast to void gives the address of the complete object, which is the one to compare
    // with heap blocks even when the base pointer is offset.
    EXPECT_TRUE(HeapHolds(&g_heapRender, dynamic_cast<void *>(Manager().DefaultShader())));
    // The four standard attributes are bound before linking.
    const std::vector<FakeCall> binds = gl.All("glBindAttribLocation");
    ASSERT_EQ(binds.size(), 4u);
    EXPECT_STREQ(binds[3].Out<const char>(2), "attribNormal");
}

TEST_F(RHIShaders, MissingVertexSourceGivesTheDefault) {
    Write("progs/b.frag", "void main() {}\n");
    zavRHIShader *b = Manager().Compile("progs/b");
    EXPECT_EQ(b, Manager().DefaultShader());
    EXPECT_EQ(out.Count("zavRHIShaderManagerGL::Compile: progs/b.vert not found\n"), 1);
    EXPECT_EQ(out.Count("zavRHIShaderManagerGL::Compile: progs/b.frag not found\n"), 0);
    // Comparing the two counts asks only that any program made for the failed compile is deleted,
    // whether or not one was made.
    EXPECT_EQ(gl.Count("glCreateProgram"), gl.Count("glDeleteProgram"));
}

TEST_F(RHIShaders, MissingFragmentSourceReleasesWhatWasMade) {
    Write("progs/c.vert", "void main() {}\n");
    EXPECT_EQ(Manager().Compile("progs/c"), Manager().DefaultShader());
    EXPECT_EQ(out.Count("zavRHIShaderManagerGL::Compile: progs/c.frag not found\n"), 1);
    // The vertex shader already exists when the fragment source turns out to be missing. No second
    // shader is created, and both the first one and the program are released.
    EXPECT_EQ(gl.Count("glCreateShader"), 1);
    EXPECT_EQ(gl.Count("glDeleteShader"), 1);
    EXPECT_EQ(gl.Count("glDeleteProgram"), 1);
}

TEST_F(RHIShaders, LinkFailurePrintsLogsAndUnbinds) {
    WriteProgram("progs/bad");
    // Set after SetUp has linked the default program, so only progs/bad fails.
    gl.linkStatus = 0;
    gl.programLog = "error: link failed\n\nsecond line";
    gl.shaderLog = "0:1(1): error: syntax error";
    zavRHIShader *bad = Manager().Compile("progs/bad");
    // A program that fails to link is still returned as its own object, unlike one with a missing
    // source, so callers have to look at HasLinkError.
    ASSERT_NE(bad, Manager().DefaultShader());
    EXPECT_TRUE(bad->HasLinkError());
    EXPECT_FALSE(bad->IsLoaded());
    EXPECT_EQ(out.Count("Compile results for program:\n"), 1);
    EXPECT_EQ(out.Count("Compile results for progs/bad.vert:\n"), 1);
    EXPECT_EQ(out.Count("Compile results for progs/bad.frag:\n"), 1);
    EXPECT_EQ(out.Count("error: link failed\n"), 1);
    EXPECT_EQ(out.Count("second line\n"), 1);
    // A one-line log without a line break is shown too.
    EXPECT_EQ(out.Count("0:1(1): error: syntax error\n"), 2);
    EXPECT_EQ(out.Count("zavShaderObj::Link: see log for shader compiler error"), 1);
    EXPECT_EQ(gl.Last("glUseProgram").I(0), 0);
    EXPECT_EQ(RHI_CurrentShader(), nullptr);
}

TEST_F(RHIShaders, BindSetsViewUniformsOnlyWhenTheProgramChanges) {
    WriteProgram("progs/a");
    WriteProgram("progs/b");
    zavRHIShader *a = Manager().Compile("progs/a");
    zavRHIShader *b = Manager().Compile("progs/b");
    gl.Clear();
    // Bind returns true only if the program was already current. The three switches here set three
    // integer uniforms each, hence 9 calls.
    EXPECT_FALSE(a->Bind());
    EXPECT_FALSE(b->Bind());
    EXPECT_FALSE(a->Bind());
    EXPECT_EQ(gl.Count("glUseProgram"), 3);
    EXPECT_EQ(gl.Count("glUniform1i"), 9);
    gl.Clear();
    EXPECT_TRUE(a->Bind());
    EXPECT_EQ(gl.Count("glUseProgram"), 0);
    EXPECT_EQ(gl.Count("glUniform1i"), 0);
    EXPECT_EQ(RHI_CurrentShader(), a);
}

TEST_F(RHIShaders, ClipPlaneUniforms) {
    WriteProgram("progs/a");
    zavRHIShader *a = Manager().Compile("progs/a");
    a->Bind();
    gl.Clear();
    RHI_StateGL().SetClipPlane(1, true);
    // The program is already current, so this shows that Bind picks up clip plane changes even
    // when it has no program to switch.
    a->Bind();
    RHI_StateGL().SetClipPlane(1, false);
    gl.Clear();
    a->Bind();
    // The plane the caller had set is replaced by "no clipping" once.
    ASSERT_EQ(gl.Count("glUniform4fv"), 1);
    const float *v = gl.Last("glUniform4fv").Out<const float>(2);
    EXPECT_EQ(v[2], 1.0f);
    // So large a constant term outweighs any ordinary coordinate, so the plane cuts nothing.
    EXPECT_EQ(v[3], 1e30f);
    gl.Clear();
    a->Bind();
    EXPECT_EQ(gl.Count("glUniform4fv"), 0);
}

TEST_F(RHIShaders, MatricesUploadOnlyWhenChanged) {
    WriteProgram("progs/a");
    zavRHIShaderGL *a = static_cast<zavRHIShaderGL *>(Manager().Compile("progs/a"));
    a->Bind();
    gl.Clear();
    a->SetNormalMatrix();
    EXPECT_EQ(gl.Count("glUniformMatrix4fv"), 2);
    EXPECT_EQ(gl.Count("glUniformMatrix3fv"), 1);
    gl.Clear();
    // Nothing has changed since the first call, so not even one GL call is allowed.
    a->SetNormalMatrix();
    EXPECT_TRUE(gl.calls.empty());

    zavMatrix m;
    m.m[0] = 2.0f;
    m.m[5] = 3.0f;
    m.m[10] = 4.0f;
    // The one entry off the diagonal makes the matrix asymmetric, so a transposed result would
    // fail.
    m.m[1] = 1.0f;
    rhiMatrixStack.SetModelViewMatrix(m);
    a->SetNormalMatrix();
    EXPECT_EQ(gl.Count("glUniformMatrix4fv", a->UniformLocation(RSU_MODELVIEW_MATRIX)), 1);
    EXPECT_EQ(gl.Count("glUniformMatrix4fv", a->UniformLocation(RSU_PROJECTION_MATRIX)), 0);
    // Cofactors of [[2,1,0],[0,3,0],[0,0,4]]: [[12,0,0],[-4,8,0],[0,0,6]].
    const std::vector<float> &c = gl.floatData["glUniformMatrix3fv"];
    ASSERT_EQ(c.size(), 9u);
    // The cofactor matrix is the inverse transpose times the determinant, here 24, which keeps
    // normals perpendicular without a division. For example entry 3 is -(1 * 4 - 0 * 0) = -4 and
    // entry 0 is 3 * 4 = 12.
    const float expected[9] = {12, 0, 0, -4, 8, 0, 0, 0, 6};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(c[i], expected[i]) << i;
    }
}

TEST_F(RHIShaders, UniformSettersSkipMissingLocations) {
    gl.allUniformsExist = false;
    gl.uniformLocations = {{"uFogNear", 5}, {"uCustom", 9}};
    WriteProgram("progs/a");
    zavRHIShaderGL *a = static_cast<zavRHIShaderGL *>(Manager().Compile("progs/a"));
    EXPECT_EQ(a->UniformLocation(RSU_FOG_NEAR), 5);
    EXPECT_EQ(a->UniformLocation(RSU_FOG_FAR), -1);
    gl.Clear();
    a->SetUniformFloat(RSU_FOG_NEAR, 2.0f);
    a->SetUniformFloat(RSU_FOG_FAR, 2.0f);
    // 99 and -1 are no uniform indices and must be ignored like a location of -1. Of the six
    // setter calls only two reach GL.
    a->SetUniformFloat(99, 2.0f);
    a->SetUniformFloat(-1, 2.0f);
    a->SetUniformFloatByName("uCustom", 3.0f);
    a->SetUniformFloatByName("uMissing", 3.0f);
    const std::vector<FakeCall> calls = gl.All("glUniform1f");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].I(0), 5);
    EXPECT_EQ(calls[1].I(0), 9);
    EXPECT_DOUBLE_EQ(calls[1].F(1), 3.0);
}

// Before the first frame only the default program is made (a compile costs
// a software renderer milliseconds); the colour one comes with the rest or
// at its first bind, once, and making it leaves bound what was.
TEST_F(RHIShaders, TheColourProgramIsMadeWithTheRestOrAtItsFirstBind) {
    // SetUp has cleared the calls of its own Init, so the manager is built again to count what
    // Init creates.
    Manager().Shutdown();
    Manager().Clear();
    gl.Clear();
    Manager().Init();
    EXPECT_EQ(gl.Count("glCreateProgram"), 1);
    zavRHIShader *def = Manager().DefaultShader();
    EXPECT_EQ(RHI_CurrentShader(), def);

    Manager().CompileRemaining();
    EXPECT_EQ(gl.Count("glCreateProgram"), 2);
    EXPECT_EQ(RHI_CurrentShader(), def);
    Manager().CompileRemaining();
    Manager().BindColorShader();
    EXPECT_EQ(gl.Count("glCreateProgram"), 2);
    zavRHIShader *colour = RHI_CurrentShader();
    ASSERT_NE(colour, def);
    EXPECT_STREQ(colour->Name(), "_color");

    // Not made with the rest: its first bind makes it, and binds it.
    Manager().Shutdown();
    Manager().Clear();
    Manager().Init();
    // Cleared after Init this time, so the one program counted below is the colour one.
    gl.Clear();
    Manager().BindColorShader();
    EXPECT_EQ(gl.Count("glCreateProgram"), 1);
    ASSERT_NE(RHI_CurrentShader(), nullptr);
    EXPECT_STREQ(RHI_CurrentShader()->Name(), "_color");
}

// Both embedded programs, the default and the colour one, go with it.
TEST_F(RHIShaders, ShutdownDeletesTheEmbeddedPrograms) {
    zavRHIShader *def = Manager().DefaultShader();
    Manager().BindColorShader();
    zavRHIShader *colour = RHI_CurrentShader();
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(colour, def);
    // Shutdown unloads the programs but keeps their objects, which are read below. TearDown calls
    // it again, so a second call must do no harm.
    Manager().Shutdown();
    EXPECT_EQ(Manager().DefaultShader(), nullptr);
    EXPECT_FALSE(def->IsLoaded());
    EXPECT_FALSE(colour->IsLoaded());
    EXPECT_EQ(gl.Count("glDeleteProgram"), 2);
    // Two programs with a vertex and a fragment shader each.
    EXPECT_EQ(gl.Count("glDeleteShader"), 4);
    EXPECT_FATAL(Manager().BindDefaultShader(), "Assertion failed: m_pDefaultShader");
    // Binding the colour program checks the default one first, so it fails with the same message.
    EXPECT_FATAL(Manager().BindColorShader(), "Assertion failed: m_pDefaultShader");
}

// Shader names come from packages: names picked to share one value of the
// engine's old hash spread over the chains as any names do.
TEST(RHIShaderManager, NamesPickedToCollideSpreadOut) {
    const std::vector<std::string> names = zavColliding::Names(1024, "progs/", "");
    // Confirms that the names really collide under the old hash; otherwise the spread below would
    // prove nothing.
    ASSERT_EQ(zavColliding::OldHash(names.front()), zavColliding::OldHash(names.back()));
    const int buckets = zavRHIShaderManagerGL::NUM_BUCKETS;
    std::set<int> used;
    for (const std::string &name : names) {
        const int b = zavRHIShaderManagerGL::Bucket(name.c_str());
        ASSERT_GE(b, 0);
        ASSERT_LT(b, buckets);
        ASSERT_EQ(zavRHIShaderManagerGL::Bucket(name.c_str()), b) << "the same name, the same chain";
        used.insert(b);
    }
    // 1024 names over 2048 chains fill about 810 of them by chance.
    EXPECT_GE(used.size(), 700u);
}

}  // namespace
