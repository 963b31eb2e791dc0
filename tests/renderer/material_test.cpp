// Materials and the material manager on a recording render interface:
// parsing .zmat blocks, binding state, samplers, programs and uniforms,
// texture sets and their animation, lookup by name and the built-ins.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakeRHI.h"
#include "framework/crc.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "rendererFixtures.h"
#include "support/fakeRHIResources.h"
#include "support/fatalCapture.h"

namespace {

// Every call the materials make, in order, as short texts.
std::vector<std::string> &Log() {
    // One log shared by the textures, programs and render state below, so the order of calls
    // across them can be compared as a single list.
    static std::vector<std::string> log;
    return log;
}

void Note(const std::string &s) { Log().push_back(s); }

std::string F(float v) {
    char buf[32];
    // %g drops trailing zeros, so 1.0f is logged as "1" and 0.5f as "0.5". The expected lines in
    // the cases depend on that form.
    std::snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

class RecTexture : public FakeRHITexture {
public:
    using FakeRHITexture::FakeRHITexture;
    // Logs the wrap mode first and the filter second, as in "params b 1 2" for clamp and nearest.
    void SetParameters(int wrap, int filter) override {
        Note("params " + label + " " + std::to_string(wrap) + " " + std::to_string(filter));
    }
    void CopyFramebuffer(zavRHIRenderTarget *) override { Note("copy " + label); }
    // Stays "?" until a case calls Label, so a texture that nobody expected stands out in the log.
    std::string label = "?";
};

class RecShader : public zavFakeRHIShader {
public:
    // The link result is fixed at construction, which lets a case have a program that exists but
    // must not be bound.
    RecShader(zavLinkList<zavResource> &head, const char *name, bool linkError) : zavFakeRHIShader(head, name) {
        m_bLinkError = linkError;
    }
    std::string N() const { return Name(); }
    bool Bind() override {
        Note("bind " + N());
        return false;
    }
    // Uniforms set by index are logged as "u" and the index, without the program. Those set by
    // name carry the program's name in front, which shows whose uniform was written.
    void SetUniformVec4(int i, const zavVec4 &v) override {
        Note("u" + std::to_string(i) + " " + F(v.x) + " " + F(v.y) + " " + F(v.z) + " " + F(v.w));
    }
    void SetUniformVec3(int i, const zavVec3 &v) override {
        Note("u" + std::to_string(i) + " " + F(v.x) + " " + F(v.y) + " " + F(v.z));
    }
    void SetUniformFloat(int i, float v) override { Note("u" + std::to_string(i) + " " + F(v)); }
    void SetUniformInt(int i, int v) override { Note("u" + std::to_string(i) + " " + std::to_string(v)); }
    void SetUniformIntByName(const char *name, int v) override {
        Note(N() + "." + name + " = int " + std::to_string(v));
    }
    void SetUniformFloatByName(const char *name, float v) override { Note(N() + "." + name + " = float " + F(v)); }
};

// Programs by name: "progs/missing" comes back null, "progs/broken" failed to link.
class RecShaderManager : public zavRHIShaderManager {
public:
    // The map holds plain pointers that this class owns. They are deleted in the destructor body,
    // while the list they were made on still exists, since members are destroyed after the body.
    ~RecShaderManager() override {
        for (auto &p : programs) {
            delete p.second;
        }
    }
    void Init() override {}
    void Shutdown() override {}
    zavRHIShader *Compile(const char *name) override {
        // Records the request before looking at the map, so a repeated request for a known program
        // is listed too. A case can therefore tell that a second lookup never reached the manager.
        compiled.push_back(name);
        const std::string n = name;
        if (n == "progs/missing") {
            return nullptr;
        }
        // A program is made once per name and handed out again later, so materials naming the same
        // program share one object.
        auto it = programs.find(n);
        if (it == programs.end()) {
            it = programs.emplace(n, new RecShader(list, name, n == "progs/broken")).first;
        }
        return it->second;
    }
    // The log entry marks the end of a block: after parsing, a material puts the default program
    // back so that its own does not stay bound.
    void BindDefaultShader() override { Note("default program"); }
    zavRHIShader *DefaultShader() const override { return nullptr; }

    zavLinkList<zavResource> list;
    std::map<std::string, RecShader *> programs;
    std::vector<std::string> compiled;
};

class RecRHI : public FakeRHI {
public:
    // Runs after the FakeRHI constructor, so the global shader manager ends up pointing at the
    // recording one for the life of this object.
    RecRHI() { rhiShaderManager = &recShaders; }
    void SetCull(bool e) override { Note(std::string("cull ") + (e ? "on" : "off")); }
    // Passes the call on to FakeRHI as well as logging it, as BindTexture does. The other state
    // setters here just log.
    void SetBlend(bool e) override {
        FakeRHI::SetBlend(e);
        Note(std::string("blend ") + (e ? "on" : "off"));
    }
    void SetDepthTest(bool e) override { Note(std::string("depthtest ") + (e ? "on" : "off")); }
    void SetCullFace(int f) override { Note("cullface " + std::to_string(f)); }
    void SetDepthMask(int m) override { Note("depthmask " + std::to_string(m)); }
    void SetTextureUnit(int u) override { Note("unit " + std::to_string(u)); }
    void BindTexture(zavRHITexture *t) override {
        FakeRHI::BindTexture(t);
        // The cast relies on CreateTexture below making every texture as a RecTexture. A texture
        // of another class would break it.
        Note("tex " + static_cast<RecTexture *>(t)->label);
    }
    zavRHITexture *CreateTexture(const void *pixels, int wrap, int filter, int pf, int inf, int w, int h) override {
        RecTexture *t = new RecTexture(textures, pixels, wrap, filter, pf, inf, w, h);
        texturesMade.push_back(t);
        return t;
    }
    RecShaderManager recShaders;
};

// Names the GPU texture of a texture for the log.
void Label(zavTexture *t, const std::string &label) {
    // A failed ASSERT leaves this helper alone, not the calling case. It does keep the null from
    // being dereferenced on the next line.
    ASSERT_NE(t, nullptr);
    static_cast<RecTexture *>(t->RHITexture())->label = label;
}

class Materials : public ::testing::Test {
protected:
    void SetUp() override {
        // No package an earlier case mounted: the texture sets' file is
        // looked for in this case's own.
        zavPakFile::Shutdown();
        // A round starting time, so the due times of animations are easy to follow: speed 100
        // means the first frame ends at 1100.
        session.m_time = 1000;
        // The material manager is not started here. Most cases need no built-ins, and those that
        // do call Init themselves.
        renderResources.Init();
        Label(renderResources.defaultTexture, "default");
        Label(renderResources.whiteTexture, "white");
        // Starting the renderer has already caused calls and program requests. Both records are
        // emptied so that a case sees its own.
        Log().clear();
        rhi.recShaders.compiled.clear();
    }
    void TearDown() override {
        // A fatal parse error can leave lexers open, and they would still be on the parser's stack
        // in the next case.
        CloseLexers();
        materialManager.Release();
        renderResources.Release();
        // The environment is a global that Bind reads, so values set by one case would otherwise
        // show up in the uniforms of the next.
        materialEnvironment = zavMaterialEnvironment();
        session.m_time = 0;
    }
    static void CloseLexers() {
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
    }
    // The block "material m { body }" made into a material named m.
    static zavMaterial *Make(const std::string &body) {
        // The second argument picks the block in the text and becomes the material's name. Each
        // call reuses the name m, which is why the table cases release the manager after every
        // row.
        return materialManager.CreateFromText(("material m {\n" + body + "\n}\n").c_str(), "m");
    }
    // Hands over the log and empties it, so an expectation covers just the calls since the
    // previous Take. Cases also call it and drop the result, to discard what making a material
    // logged.
    std::vector<std::string> Take() {
        std::vector<std::string> l = Log();
        Log().clear();
        return l;
    }

    RecRHI rhi;
};

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Parsing

TEST_F(Materials, StatementsSetStateFlagsAndValues) {
    struct Case {
        const char *body;
        uint32_t stateFlags;
        int cullFace, alphaFunc, depthMask, sort;
        uint32_t flags;
    };
    // Words the parser does not know are skipped, and an unknown sort name leaves the earlier sort
    // in place. A diffuse alpha below 1 turns depth writes off and raises the sort to translucent,
    // so masked becomes translucent but water stays as it is. "cull none" gives the same result as
    // no cull statement.
    const Case cases[] = {
        {"", 0, 1, 1, 1, SORT_DEFAULT, 0},
        {"blend alphatest depthtest", MF_BLEND | MF_ALPHATEST | MF_DEPTHTEST, 1, 1, 1, 0, 0},
        {"cull back", MF_CULL, 2, 1, 1, 0, 0},
        {"cull front", MF_CULL, 1, 1, 1, 0, 0},
        {"cull none", 0, 1, 1, 1, 0, 0},
        {"fullbright nodraw", 0, 1, 1, 1, 0, MF2_FULLBRIGHT | MF2_NODRAW},
        {"nodepthmask", 0, 1, 1, 0, 0, 0},
        {"sort masked", 0, 1, 1, 1, SORT_MASKED, 0},
        {"sort translucent", 0, 1, 1, 1, SORT_TRANSLUCENT, 0},
        {"sort water", 0, 1, 1, 1, SORT_WATER, 0},
        {"sort custom3", 0, 1, 1, 1, SORT_CUSTOM3, 0},
        {"sort water sort bogus", 0, 1, 1, 1, SORT_WATER, 0},
        {"alphafunc lequal", 0, 1, 0, 1, 0, 0},
        {"alphafunc equal", 0, 1, 2, 1, 0, 0},
        {"alphafunc always", 0, 1, 6, 1, 0, 0},
        {"alphafunc greater", 0, 1, 7, 1, 0, 0},
        {"frobnicate blend wibble", MF_BLEND, 1, 1, 1, 0, 0},
        {"color_diffuse \"1 1 1 0.5\"", 0, 1, 1, 0, SORT_TRANSLUCENT, 0},
        {"sort water color_diffuse \"1 1 1 0.5\"", 0, 1, 1, 0, SORT_WATER, 0},
        {"sort masked color_diffuse \"1 1 1 0.5\"", 0, 1, 1, 0, SORT_TRANSLUCENT, 0},
        {"color_diffuse \"1 1 1 1\"", 0, 1, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        zavMaterial *m = Make(c.body);
        EXPECT_EQ(m->GetStateFlags(), c.stateFlags);
        EXPECT_EQ(m->GetCullFace(), c.cullFace);
        EXPECT_EQ(m->GetAlphaFunc(), c.alphaFunc);
        EXPECT_EQ(m->GetDepthMask(), c.depthMask);
        EXPECT_EQ(m->GetSort(), c.sort);
        EXPECT_EQ(m->GetFlags(), c.flags);
        // The next row makes another material named m, so this one has to go first.
        materialManager.Release();
    }
}

TEST_F(Materials, DefaultsColoursAndParameters) {
    // In a param statement the number after the name is the type, 0 for int and 1 for float. The
    // value stays text until the material is bound, so "3" is compared as a string.
    zavMaterial *m = Make("alphamask 0.25 color_diffuse \"0.5 0.25\" param \"uA\" 0 \"3\" param \"uB\" 1 \"0.5\"");
    EXPECT_FLOAT_EQ(m->GetAlphaMask(), 0.25f);
    EXPECT_EQ(m->GetDiffuseColor(), zavVec4(0.5f, 0.25f, 0, 0));  // missing numbers are 0
    EXPECT_EQ(m->GetEnvironmentColor(), zavVec4(0, 0, 0, 1));
    ASSERT_EQ(m->GetParams().Length(), 2u);
    EXPECT_STREQ(m->GetParams()[0].name.c_str(), "uA");
    EXPECT_STREQ(m->GetParams()[0].value.c_str(), "3");
    EXPECT_EQ(m->GetParams()[0].type, MPT_INT);
    EXPECT_EQ(m->GetParams()[1].type, MPT_FLOAT);

    // A missing block still gives a material, filled with the defaults, and not null.
    zavMaterial *d = materialManager.CreateFromText("material other { }", "d");  // no block named d
    EXPECT_FLOAT_EQ(d->GetAlphaMask(), 0.01f);
    EXPECT_EQ(d->GetDiffuseColor(), zavVec4(1, 1, 1, 1));
    EXPECT_EQ(d->GetProgram(), nullptr);
    EXPECT_EQ(d->GetUnitsUsed(), 0u);

    // The packed colour has red in its lowest byte and alpha in its highest: 0x80FF4000 is alpha
    // 0x80, blue 0xFF, green 0x40 and red 0x00, each divided by 255.
    d->SetDiffuseColor(0x80FF4000u);
    EXPECT_EQ(d->GetDiffuseColor(), zavVec4(0.0f, 64 / 255.0f, 1.0f, 128 / 255.0f));
}

TEST_F(Materials, BlockIsFoundByNameIgnoringCaseAmongOthers) {
    // The first block must be skipped as a whole. It contains the string "material" followed by
    // blend, which must not be taken for the start of a block of that name. Of the two blocks that
    // match m, the earlier one is used, so fullbright is never set.
    zavMaterial *m = materialManager.CreateFromText(
        "// a comment\nmaterial first { shader \"material\" blend }\nmaterial M { cull back }\n"
        "material m { fullbright }\n",
        "m");
    EXPECT_EQ(m->GetStateFlags(), static_cast<uint32_t>(MF_CULL));  // the first match only
    EXPECT_EQ(m->GetFlags(), 0u);
    // The material keeps the name that was asked for, not the spelling in the file.
    EXPECT_STREQ(m->Name(), "m");
}

TEST_F(Materials, SamplerStatementSetsUnitTextureFilterAndWrap) {
    MountedPak pak({{"mt/a.tga", SolidTGA(2, 2, 24, 1, 2, 3)}});
    ASSERT_TRUE(pak.ok);
    zavMaterial *m = Make(
        "shader \"progs/p\"\n"
        "sampler \"uTex\" 2 \"mt/a.tga\" { filter nearest wrap mirrored unknown 5 }\n"
        "sampler \"uKeep\" 1 \"mt/none.tga\" { filter bogus wrap bogus }\n");
    // Units used is the highest unit plus one, here 2 + 1 = 3, even though unit 0 has no sampler.
    // The state flags name the units that do have one.
    EXPECT_EQ(m->GetUnitsUsed(), 3u);
    EXPECT_EQ(m->GetStateFlags(), static_cast<uint32_t>(MF_UNIT1 | MF_UNIT2));
    const zavMaterialSampler &s2 = m->GetSampler(2);
    EXPECT_STREQ(s2.name.c_str(), "uTex");
    EXPECT_EQ(s2.unit, 2);
    EXPECT_EQ(s2.wrap, MSW_MIRRORED);
    EXPECT_EQ(s2.filter, MSF_NEAREST);
    ASSERT_NE(s2.texture.Get(), nullptr);
    EXPECT_EQ(s2.texture.Get(), renderResources.FindTexture("mt/a.tga"));
    const zavMaterialSampler &s1 = m->GetSampler(1);
    // An unknown filter or wrap word leaves the default, which is linear and clamp.
    EXPECT_EQ(s1.wrap, MSW_CLAMP);
    EXPECT_EQ(s1.filter, MSF_LINEAR);
    EXPECT_EQ(s1.texture.Get(), nullptr);  // missing file: drawn with the default texture
    const zavMaterialSampler &s0 = m->GetSampler(0);
    EXPECT_TRUE(s0.name.IsEmpty());
    EXPECT_EQ(s0.unit, 0);
    EXPECT_EQ(s0.texture.Get(), nullptr);
    // Each sampler's unit is written to its uniform once, during parsing and with the program
    // bound. Binding the material later does not repeat it.
    EXPECT_EQ(Take(), (Lines{"bind progs/p", "progs/p.uTex = int 2", "progs/p.uKeep = int 1", "default program"}));

    // 4 is the first index past the table and -1 the last before it, so both ends of the check are
    // covered.
    EXPECT_FATAL(m->GetSampler(4), "Assertion failed: which >= 0 && which < MAX_SAMPLER_UNITS");
    EXPECT_FATAL(m->GetSampler(-1), "Assertion failed: which >= 0 && which < MAX_SAMPLER_UNITS");
}

TEST_F(Materials, ProgramComesBeforeItsSamplers) {
    struct Case {
        const char *body;
        Lines log;
    };
    // A sampler's uniform is set the moment its statement is read, on the program known by then.
    // With the sampler first there is no program yet, so no uniform line appears. A program that
    // is missing altogether leaves nothing to name either.
    const Case cases[] = {
        {"sampler \"uTex\" 0 \"_white\" { } shader \"progs/p\"", {"bind progs/p", "default program"}},
        {"shader \"progs/p\" sampler \"uTex\" 0 \"_white\" { }",
         {"bind progs/p", "progs/p.uTex = int 0", "default program"}},
        // Not bound when it failed to link; its uniforms are still named.
        {"shader \"progs/broken\" sampler \"uTex\" 1 \"_white\" { }", {"progs/broken.uTex = int 1", "default program"}},
        {"shader \"progs/missing\" sampler \"uTex\" 0 \"_white\" { }", {"default program"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        Make(c.body);
        EXPECT_EQ(Take(), c.log);
        materialManager.Release();
    }
}

TEST_F(Materials, BlockWithoutClosingBraceEndsAtTheText) {
    zavMaterial *m = materialManager.CreateFromText("material m { blend cull back", "m");
    // What was read before the text ran out is kept, unlike a malformed block, which is refused.
    EXPECT_EQ(m->GetStateFlags(), static_cast<uint32_t>(MF_BLEND | MF_CULL));
    EXPECT_EQ(Take(), Lines{});  // the default program is not rebound
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(Materials, MalformedBlocksAreFatalParseErrors) {
    struct Case {
        const char *text;
        const char *message;
    };
    // The text has no file of its own, so messages name one made from the block's name: m becomes
    // materials/m.zmat. Unit 2147483647 matters because adding one to it would overflow an int, so
    // the range has to be checked before the unit count is worked out.
    const Case cases[] = {
        {"material m { 5 }", "materials/m.zmat : zavMaterial::Parse - Unknown token: 5\n"},
        {"material m { \"blend\" }", "materials/m.zmat : zavMaterial::Parse - Unknown token: blend\n"},
        {"material m { { }", "materials/m.zmat : zavMaterial::Parse - Unknown token: {\n"},
        {"material m blend }", "materials/m.zmat : Expected {, but found: blend"},
        {"material m { shader progs }", "materials/m.zmat : Expected a string, but found: progs"},
        {"material m { alphamask x }", "materials/m.zmat : x is not a float"},
        {"material m { param \"a\" \"b\" \"c\" }", "materials/m.zmat : b is not a number"},
        {"material m { sampler \"d\" x \"t\" { } }", "materials/m.zmat : x is not a number"},
        {"material m { sampler \"d\" 0 t { } }", "materials/m.zmat : Expected a string, but found: t"},
        {"material m { sampler \"d\" 0 \"t\" blend }", "materials/m.zmat : Expected {, but found: blend"},
        // Units outside the table are rejected like any other syntax error.
        {"material m { sampler \"d\" 4 \"t\" { } }",
         "materials/m.zmat : zavMaterial::ParseSampler - sampler unit 4 is not 0 to 3\n(line = 1"},
        {"material m { sampler \"d\" -1 \"t\" { } }",
         "materials/m.zmat : zavMaterial::ParseSampler - sampler unit -1 is not 0 to 3"},
        {"material m { sampler \"d\" 2147483647 \"t\" { } }",
         "materials/m.zmat : zavMaterial::ParseSampler - sampler unit 2147483647 is not 0 to 3"},
        {"material m { color_diffuse \"1 1 1 1 }", "materials/m.zmat : string is not terminated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FATAL(materialManager.CreateFromText(c.text, "m"), c.message);
        // The error stopped parsing halfway. Its lexer is closed and the partly read material
        // released, so the next row starts from nothing.
        CloseLexers();
        materialManager.Release();
    }
}

// ---------------------------------------------------------------------------
// Binding

TEST_F(Materials, RenderStateInItsOrder) {
    zavMaterial *m = Make("cull back blend nodepthmask");
    Take();
    m->SetRenderState();
    // State that is off is set too, so the result never depends on the material bound before. Cull
    // face and depth mask are sent even when culling or depth testing is off.
    EXPECT_EQ(Take(), (Lines{"cull on", "blend on", "depthtest off", "cullface 2", "depthmask 0"}));
    zavMaterial *n = materialManager.CreateFromText("material n { depthtest alphatest }", "n");
    Take();
    n->SetRenderState();
    // The alphatest flag adds no call of its own here, though it is part of the material's state
    // flags.
    EXPECT_EQ(Take(), (Lines{"cull off", "blend off", "depthtest on", "cullface 1", "depthmask 1"}));
}

TEST_F(Materials, BindSetsProgramUniformsInOrder) {
    // One parameter of each kind: an int, a float and a type the material does not send. uX must
    // leave no line in the log.
    zavMaterial *m = Make(
        "shader \"progs/p\" fullbright color_diffuse \"0.5 0.25 1 1\"\n"
        "param \"uI\" 0 \"7\" param \"uF\" 1 \"0.5\" param \"uX\" 2 \"9\"");
    m->SetEnvironmentColor(zavVec4(0.25f, 0.5f, 0.75f, 1));
    // Distinct values, so two uniforms that were swapped would be noticed. They are set after the
    // material was made, which shows that Bind reads the global at the time of the call.
    materialEnvironment.fogColor = zavVec3(1, 2, 3);
    materialEnvironment.fogNear = 4;
    materialEnvironment.fogFar = 5;
    materialEnvironment.skyMaxHeight = 6;
    materialEnvironment.lightDirection = zavVec3(0, 0, -1);
    materialEnvironment.lightDirectionColor = zavVec4(1, 1, 0.5f, 1);
    materialEnvironment.lightAmbience = zavVec4(0.125f, 0.125f, 0.125f, 1);
    Take();
    // -1 picks no entry of a texture set, so the samplers would use their own textures or the
    // animation's frame.
    m->Bind(-1);
    // The order is part of the check: state first, then the program, then the material's colours,
    // the environment and last the named parameters. Index 19, the sky height, comes between 10
    // and 11, and u8 is 1 because of fullbright.
    EXPECT_EQ(Take(), (Lines{"cull off", "blend off", "depthtest off", "cullface 1", "depthmask 1", "unit 0",
                             "bind progs/p", "u6 0.5 0.25 1 1", "u7 0.25 0.5 0.75 1", "u8 1", "u9 1 2 3", "u10 4",
                             "u19 6", "u11 5", "u12 0 0 -1", "u13 1 1 0.5 1", "u14 0.125 0.125 0.125 1",
                             "progs/p.uI = int 7", "progs/p.uF = float 0.5"}));
}

TEST_F(Materials, BindWithoutAUsableProgramAppliesStateAndSamplersOnly) {
    for (const char *program : {"progs/broken", "progs/missing"}) {
        SCOPED_TRACE(program);
        zavMaterial *m = Make(std::string("shader \"") + program + "\" sampler \"d\" 0 \"_white\" { wrap repeat }");
        Take();
        m->Bind(-1);
        // The sampler keeps its texture and parameters, but no program is bound and no uniform
        // set. Both a null program and one that failed to link must be caught before the uniforms
        // are sent.
        EXPECT_EQ(Take(), (Lines{"cull off", "blend off", "depthtest off", "cullface 1", "depthmask 1", "unit 0",
                                 "tex white", "params white 2 1", "unit 0"}));
        materialManager.Release();
    }
}

TEST_F(Materials, UnusedLowerUnitsBindTheDefaultTextureOnUnitZero) {
    MountedPak pak({{"mu/b.tga", SolidTGA(2, 2, 24, 1, 2, 3)}});
    ASSERT_TRUE(pak.ok);
    zavMaterial *m = Make("sampler \"d\" 2 \"mu/b.tga\" { filter nearest }");
    // The texture gets its label after the material is made, since loading the sampler is what
    // creates it.
    Label(m->GetSampler(2).texture, "b");
    Take();
    m->BindSamplers(-1);
    // Units 0 and 1 have no sampler, and each gives a default texture on unit 0 without
    // parameters. Unit 0 is selected again at the end, so code that binds a texture afterwards
    // does not hit unit 2.
    EXPECT_EQ(Take(),
              (Lines{"unit 0", "tex default", "unit 0", "tex default", "unit 2", "tex b", "params b 1 2", "unit 0"}));
}

// Start-up makes no copy of the back buffer: the first material that samples
// one makes it, and binding copies the back buffer into it.
TEST_F(Materials, BackBufferSamplersMakeTheirCopyAndCopyTheBackBuffer) {
    struct Case {
        const char *name;
        // A reference to the renderer's own pointer, not a copy. It is null when the table is
        // built and has to show the texture that Make creates later.
        zavRefPtr<zavTexture> &copy;
        std::string label;
    };
    const Case cases[] = {{"_framebuffer", renderResources.framebufferTexture, "framebuffer"},
                          {"_depthbuffer", renderResources.depthbufferTexture, "depthbuffer"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.copy.Get(), nullptr);
        zavMaterial *m = Make(std::string("sampler \"uScene\" 0 \"") + c.name + "\" { }");
        ASSERT_NE(c.copy.Get(), nullptr);
        ASSERT_EQ(m->GetSampler(0).texture.Get(), c.copy.Get());
        Label(c.copy.Get(), c.label);
        Take();
        m->BindSamplers(-1);
        // The copy takes the place of the usual texture bind, so no "tex" line appears, while the
        // sampler's parameters are still applied.
        EXPECT_EQ(Take(), (Lines{"unit 0", "copy " + c.label, "params " + c.label + " 1 1", "unit 0"}));
    }
}

TEST_F(Materials, StateKeyFollowsStateAndTextures) {
    zavMaterial *plain = materialManager.CreateFromText("material a { cull back depthtest }", "a");
    // The key is built from the raw bytes of these three values as 32-bit integers, so their width
    // matters as well as their value.
    const int32_t depthMask = 1, cullFace = 2, flags = MF_CULL | MF_DEPTHTEST;
    // Checksums joined with XOR cancel when two of the values are equal. Here depth mask 1 and
    // cull face 2 differ, so both leave their mark on the key. A material without samplers adds
    // nothing more.
    const uint32_t expected =
        zavCRC::Compute(&depthMask, 4) ^ zavCRC::Compute(&cullFace, 4) ^ zavCRC::Compute(&flags, 4);
    EXPECT_EQ(plain->GetStateKey(), expected);

    zavMaterial *w1 = materialManager.CreateFromText("material w1 { sampler \"d\" 0 \"_white\" { } }", "w1");
    zavMaterial *w2 = materialManager.CreateFromText("material w2 { sampler \"x\" 0 \"_white\" { } }", "w2");
    zavMaterial *d1 = materialManager.CreateFromText("material d1 { sampler \"d\" 0 \"_default\" { } }", "d1");
    zavMaterial *n1 =
        materialManager.CreateFromText("material n1 { nodepthmask sampler \"d\" 0 \"_white\" { } }", "n1");
    // If the texture were missing, the two keys below could match without showing that a texture
    // takes part in them.
    ASSERT_NE(w1->GetSampler(0).texture.Get(), nullptr);
    // The sampler's name does not enter the key, so d and x give the same one. A different texture
    // or depth mask changes it.
    EXPECT_EQ(w1->GetStateKey(), w2->GetStateKey());
    EXPECT_NE(w1->GetStateKey(), d1->GetStateKey());
    EXPECT_NE(w1->GetStateKey(), n1->GetStateKey());
}

// ---------------------------------------------------------------------------
// Texture sets

class TextureSets : public Materials {
protected:
    void SetUp() override {
        // Has to come before the package is mounted, as the base SetUp unmounts all packages and
        // would drop this one.
        Materials::SetUp();
        // Held by the fixture so that it stays in place for the whole case. The list type is
        // spelled out because make_unique cannot deduce it from bare braces.
        m_pak = std::make_unique<MountedPak>(std::initializer_list<zipItem>{
            {"ts/base.tga", SolidTGA(2, 2, 24, 1, 1, 1)},
            {"ts/f1.tga", SolidTGA(2, 2, 24, 2, 2, 2)},
            {"ts/f2.tga", SolidTGA(2, 2, 24, 3, 3, 3)},
            {"ts/other.tga", SolidTGA(2, 2, 24, 4, 4, 4)},
            {"defs/textureSetInfo.txt",
             "\"ts/base.tga\" { animated 1 speed 100 texture_1 \"ts/base.tga\" texture_2 \"ts/f1.tga\" "
             "texture_3 \"ts/f2.tga\" }\n"
             "\"ts/variants.tga\" { texture_1 \"ts/f1.tga\" texture_2 \"ts/f2.tga\" }\n"
             "\"ts/gap.tga\" { texture_1 \"ts/f1.tga\" texture_3 \"ts/f2.tga\" }\n"
             "\"ts/broken.tga\" { texture_1 \"ts/f1.tga\" texture_2 \"ts/nothere.tga\" }\n"
             "\"ts/still.tga\" { animated 0 speed 5 texture_1 \"ts/other.tga\" }\n"
             "\"ts/slow.tga\" { animated 1 speed 2147483647 texture_1 \"ts/f1.tga\" texture_2 \"ts/f2.tga\" }\n"}});
        ASSERT_TRUE(m_pak->ok);
        // Reads the texture sets, so it must follow the mounting of the package that has the file.
        materialManager.Init();
        // Loads the textures ahead of the materials, so they can be labelled. A sampler naming the
        // same file later gets this cached object and so its label.
        Label(renderResources.CacheTexture("ts/base.tga", 1, 1), "base");
        Label(renderResources.CacheTexture("ts/f1.tga", 1, 1), "f1");
        Label(renderResources.CacheTexture("ts/f2.tga", 1, 1), "f2");
        Label(renderResources.CacheTexture("ts/other.tga", 1, 1), "other");
        Take();
    }
    std::unique_ptr<MountedPak> m_pak;
};

TEST_F(TextureSets, AnimationCyclesThroughTheSet) {
    zavMaterial *m = Make("sampler \"d\" 0 \"ts/base.tga\" { }");
    EXPECT_TRUE(m->GetFlags() & MF2_ANIMATED);
    EXPECT_EQ(m->GetAnimationSpeed(), 100);
    // Due time is the clock when the material was made plus the speed: 1000 + 100.
    EXPECT_EQ(m->GetNextFrameTime(), 1100);
    ASSERT_EQ(m->GetTextureSet().Length(), 3u);
    struct Step {
        int time;
        int frame;
        const char *shown;
    };
    // The frame moves once the clock has passed the due time.
    const Step steps[] = {{1000, 0, "base"}, {1100, 0, "base"}, {1101, 1, "f1"}, {1150, 1, "f1"},
                          {1202, 2, "f2"},   {1303, 0, "base"}, {1404, 1, "f1"}};
    for (const Step &s : steps) {
        session.m_time = s.time;
        m->UpdateAnimation();
        EXPECT_EQ(m->GetCurrentFrame(), s.frame) << s.time;
        Take();
        m->BindSamplers(-1);
        // The texture of the current frame is bound, but the parameters go to the sampler's own
        // texture. That is why the log says base whichever frame is shown.
        EXPECT_EQ(Take(), (Lines{"unit 0", std::string("tex ") + s.shown, "params base 1 1", "unit 0"})) << s.time;
    }
    // An index picks the entry on unit 0 even while animating.
    m->BindSamplers(2);
    EXPECT_EQ(Take(), (Lines{"unit 0", "tex f2", "params base 1 1", "unit 0"}));
    // The set has entries 0 to 2, so 3 is the first index that is ignored.
    m->BindSamplers(3);  // past the set: the animation's frame
    EXPECT_EQ(Take(), (Lines{"unit 0", "tex f1", "params base 1 1", "unit 0"}));
}

TEST_F(TextureSets, HugeSpeedWrapsWithTheClock) {
    session.m_time = 2000;
    zavMaterial *m = Make("sampler \"d\" 0 \"ts/slow.tga\" { }");
    // 2000 + 2147483647 passes the largest int and wraps to -2147481649. The sum is made in
    // unsigned arithmetic, where wrapping is defined. The due time is then already behind the
    // clock, so the next update moves to frame 1 at once.
    EXPECT_EQ(m->GetNextFrameTime(), static_cast<int32_t>(2000u + 2147483647u));  // wrapped, as the clock would
    m->UpdateAnimation();
    EXPECT_EQ(m->GetCurrentFrame(), 1);
    EXPECT_EQ(m->GetNextFrameTime(), static_cast<int32_t>(2000u + 2147483647u));
}

TEST_F(TextureSets, VariantsGapsAndTheLastSamplerWins) {
    // A set without the animated statement just offers variants, to be picked by the index given
    // when binding.
    zavMaterial *v = Make("sampler \"d\" 0 \"ts/variants.tga\" { wrap repeat filter nearest }");
    EXPECT_FALSE(v->GetFlags() & MF2_ANIMATED);
    ASSERT_EQ(v->GetTextureSet().Length(), 2u);
    EXPECT_EQ(v->GetSampler(0).texture.Get(), nullptr);  // the file itself is absent
    Take();
    v->BindSamplers(1);
    // The index is valid, but without a texture of its own the sampler falls back before the set
    // is looked at, and there is nothing to apply parameters to.
    EXPECT_EQ(Take(), (Lines{"unit 0", "tex default", "unit 0"}));  // no own texture: the default
    materialManager.Release();
    materialManager.Init();
    Take();

    zavMaterial *g = Make("sampler \"d\" 0 \"ts/gap.tga\" { }");
    // Entries are read by number until one is missing. Without texture_2 the set ends after the
    // first, and texture_3 is not reached.
    EXPECT_EQ(g->GetTextureSet().Length(), 1u);

    zavMaterial *two = materialManager.CreateFromText(
        "material t { sampler \"a\" 0 \"ts/base.tga\" { } sampler \"b\" 1 \"ts/still.tga\" { } }", "t");
    // A material has one texture set, shared by its samplers. The second sampler replaces the
    // three entries of ts/base.tga with the single one of ts/still.tga.
    ASSERT_EQ(two->GetTextureSet().Length(), 1u);
    EXPECT_EQ(two->GetTextureSet()[0].Get(), renderResources.FindTexture("ts/other.tga"));
    EXPECT_TRUE(two->GetFlags() & MF2_ANIMATED);  // the flag stays from the first sampler

    zavMaterial *s = Make("sampler \"d\" 0 \"ts/still.tga\" { }");
    // The set does give a speed, but with "animated 0" the speed alone does not start an
    // animation, however far the clock moves on.
    EXPECT_FALSE(s->GetFlags() & MF2_ANIMATED);
    session.m_time = 100000;
    s->UpdateAnimation();
    EXPECT_EQ(s->GetCurrentFrame(), 0);
}

TEST_F(TextureSets, EntryWhoseFileIsMissingDrawsTheDefaultTexture) {
    // Adds the sampler's own file, which the fixture's package lacks. Without it the sampler would
    // fall back before the set's entry is considered.
    MountedPak pak({{"ts/broken.tga", SolidTGA(2, 2, 24, 5, 5, 5)}});
    ASSERT_TRUE(pak.ok);
    zavMaterial *m = Make("sampler \"d\" 0 \"ts/broken.tga\" { }");
    Label(m->GetSampler(0).texture, "own");
    ASSERT_EQ(m->GetTextureSet().Length(), 2u);
    // An entry whose file is missing stays in the set as null, so the later indexes keep their
    // meaning. A missing number, in contrast, ends the set.
    EXPECT_EQ(m->GetTextureSet()[1].Get(), nullptr);
    Take();
    m->BindSamplers(1);
    // The default texture replaces the entry, and the parameters still go to the sampler's own
    // texture.
    EXPECT_EQ(Take(), (Lines{"unit 0", "tex default", "params own 1 1", "unit 0"}));
    m->BindSamplers(0);
    EXPECT_EQ(Take(), (Lines{"unit 0", "tex f1", "params own 1 1", "unit 0"}));
}

// ---------------------------------------------------------------------------
// The manager

TEST_F(Materials, BuiltInsAfterInit) {
    materialManager.Init();
    struct Case {
        // A plain pointer on purpose: a counted one would raise the count, and the check for
        // exactly one reference would fail.
        zavMaterial *m;
        const char *name;
        uint32_t stateFlags;
        int sort, depthMask;
        zavTexture *texture;
    };
    const Case cases[] = {
        {materialManager.defaultMaterial, "_default", MF_CULL | MF_DEPTHTEST | MF_UNIT0, SORT_DEFAULT, 1,
         renderResources.defaultTexture},
        {materialManager.whiteMaterial, "_white", MF_CULL | MF_DEPTHTEST | MF_UNIT0, SORT_DEFAULT, 1,
         renderResources.whiteTexture},
        {materialManager.whiteAlphaMaterial, "_whiteAlpha", MF_CULL | MF_DEPTHTEST | MF_UNIT0 | MF_BLEND | MF_ALPHATEST,
         SORT_TRANSLUCENT, 0, renderResources.whiteTexture},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.m, nullptr);
        EXPECT_STREQ(c.m->Name(), c.name);
        EXPECT_EQ(materialManager.FindCached(c.name), c.m);
        // The one reference is the manager's own member. The cache does not count as an owner.
        EXPECT_EQ(c.m->RefCount(), 1);
        EXPECT_STREQ(c.m->GetProgram()->Name(), "progs/world");
        EXPECT_EQ(c.m->GetStateFlags(), c.stateFlags);
        EXPECT_EQ(c.m->GetSort(), c.sort);
        EXPECT_EQ(c.m->GetDepthMask(), c.depthMask);
        EXPECT_EQ(c.m->GetCullFace(), 2);
        EXPECT_EQ(c.m->GetAlphaFunc(), 1);
        EXPECT_FLOAT_EQ(c.m->GetAlphaMask(), 0.01f);
        EXPECT_EQ(c.m->GetDiffuseColor(), zavVec4(1, 1, 1, 1));
        EXPECT_EQ(c.m->GetUnitsUsed(), 1u);
        EXPECT_EQ(c.m->GetSampler(0).texture.Get(), c.texture);
        EXPECT_EQ(c.m->GetSampler(0).wrap, MSW_REPEAT);
        EXPECT_EQ(c.m->GetSampler(0).filter, MSF_LINEAR);
        EXPECT_STREQ(c.m->GetSampler(0).name.c_str(), "diffuse");
    }
    EXPECT_EQ(materialManager.NumCached(), 3);
    // Dropping the three members releases the last references, and that is what empties the cache.
    materialManager.Shutdown();
    EXPECT_EQ(materialManager.defaultMaterial.Get(), nullptr);
    EXPECT_EQ(materialManager.NumCached(), 0);
}

TEST_F(Materials, FindFallsBackToTheDefaultMaterial) {
    materialManager.Init();
    MountedPak pak({{"fb.zmat", "material x { blend }"}});
    ASSERT_TRUE(pak.ok);
    const int cached = materialManager.NumCached();
    // A name is split at its last slash into a file and a block. These fail because a part is
    // empty, there is no slash, or the file is not in the package: "fb/x/" has an empty block
    // name, and "fb/y/x" asks for fb/y.zmat.
    for (const char *name : {"", "a", "/", "fb/", "fb/x/", "noslash", "nofile/blk", "fb/y/x"}) {
        SCOPED_TRACE(name);
        zavRefPtr<zavMaterial> out;
        EXPECT_FALSE(materialManager.Find(name, out));
        // The output is filled even when the lookup fails, so a caller that ignores the result
        // still has a material to draw with. The default itself is handed out, so the cache does
        // not grow.
        EXPECT_EQ(out.Get(), materialManager.defaultMaterial.Get());
        EXPECT_EQ(materialManager.NumCached(), cached);
    }
    zavRefPtr<zavMaterial> out;
    EXPECT_TRUE(materialManager.Find("fb/x", out));  // a two-character file part is fine
    EXPECT_EQ(out->GetStateFlags(), static_cast<uint32_t>(MF_BLEND));
}

TEST_F(Materials, FindLoadsOnceAndCachesByExactName) {
    MountedPak pak({{"a/b.zmat",
                     "material other { shader \"progs/other\" }\n"
                     "material C { shader \"progs/c\" cull back }\n"}});
    ASSERT_TRUE(pak.ok);
    zavRefPtr<zavMaterial> first, second, upper, absent;
    // Opens a/b.zmat and looks for block c. The file spells it C, which matches because block
    // names ignore case.
    EXPECT_TRUE(materialManager.Find("a/b/c", first));
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_STREQ(first->Name(), "a/b/c");
    EXPECT_EQ(first->GetCullFace(), 2);
    // The block called other is skipped without asking for its program.
    EXPECT_EQ(rhi.recShaders.compiled, Lines{"progs/c"});
    EXPECT_TRUE(materialManager.Find("a/b/c", second));
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(rhi.recShaders.compiled, Lines{"progs/c"});  // not read again
    // The two references are first and second. If the cache counted as well, a material could
    // never reach zero and would not be freed.
    EXPECT_EQ(first->RefCount(), 2);

    EXPECT_TRUE(materialManager.Find("a/b/C", upper));
    // The cache respects case although the block search does not, so one block can be behind two
    // separate materials.
    EXPECT_NE(upper.Get(), first.Get());
    EXPECT_EQ(upper->GetCullFace(), 2);

    // A file without the block still caches a default material.
    EXPECT_TRUE(materialManager.Find("a/b/zzz", absent));
    EXPECT_EQ(absent->GetProgram(), nullptr);
    EXPECT_EQ(absent->GetStateFlags(), 0u);
    EXPECT_EQ(materialManager.FindCached("a/b/zzz"), absent.Get());
    EXPECT_EQ(zavParser::NumLexers(), 0);

    // The last reference takes it out of the cache.
    absent = nullptr;
    EXPECT_EQ(materialManager.FindCached("a/b/zzz"), nullptr);
    first = nullptr;
    // One reference is left, so the entry has to stay.
    EXPECT_EQ(materialManager.FindCached("a/b/c"), second.Get());
}

// A damaged block in a package: a warning naming the file and position, and
// the material drawn with the defaults.
TEST_F(Materials, ErrorsInAFileNameTheFileAndLeaveTheDefaults) {
    MountedPak pak({{"bad/f.zmat", "material m {\n  blend\n  12\n}\n"}});
    ASSERT_TRUE(pak.ok);
    zavRefPtr<zavMaterial> out;
    zavPrintCapture prints;
    // Find still reports success for a damaged block, because the file was there and a usable
    // material was made from it.
    EXPECT_EQ(DamagedLoadWarning([&] { EXPECT_TRUE(materialManager.Find("bad/f/m", out)); }),
              "bad/f.zmat : zavMaterial::Parse - Unknown token: 12");
    EXPECT_TRUE(prints.Contains(" (line = 3, pos = 5)"));
    EXPECT_TRUE(prints.Contains("zavMaterialManager: material bad/f/m refused, drawn with the defaults"));
    ASSERT_NE(out.Get(), nullptr);
    // "blend" was read before the fault, and is gone with the rest.
    const zavMaterial *defaults = materialManager.CreateFromText("material other { }", "d");
    EXPECT_EQ(out->GetStateFlags(), defaults->GetStateFlags());
    EXPECT_EQ(out->GetFlags(), defaults->GetFlags());
    EXPECT_EQ(out->GetUnitsUsed(), 0u);
}

// What a model's material names but the packages do not hold is drawn as the
// default check; the log names the material and what was missing, once per
// texture or material however often it is used.
TEST_F(Materials, WhatCannotBeFoundIsNamedOnce) {
    materialManager.Init();
    MountedPak pak({{"m/a.zmat",
                     "material one { sampler \"uDiffuse\" 0 \"textures/gone.png\" { } }\n"
                     "material two { sampler \"uDiffuse\" 0 \"textures/gone.png\" { } }\n"
                     "material three { sampler \"uDiffuse\" 0 \"textures/lost.tga\" { } }\n"}});
    ASSERT_TRUE(pak.ok);
    PrintLog log;
    zavRefPtr<zavMaterial> out;
    // Two materials share gone.png, one uses lost.tga, four has no block, and five has no file and
    // is asked for twice. That makes four different faults in six lookups.
    for (const char *name : {"m/a/one", "m/a/two", "m/a/three", "m/a/four", "m/nofile/five", "m/nofile/five"}) {
        materialManager.Find(name, out);
    }
    auto count = [&](const std::string &text) {
        int n = 0;
        // Starts each search one character after the last hit, so repeated messages are counted
        // and not merely found.
        for (size_t at = log.All().find(text); at != std::string::npos; at = log.All().find(text, at + 1)) {
            n++;
        }
        return n;
    };
    EXPECT_EQ(count("material m/a/one: texture textures/gone.png could not be found"), 1) << log.All();
    // Searching without the material's name shows that material two did not report the same
    // texture again.
    EXPECT_EQ(count("texture textures/gone.png"), 1) << log.All();
    EXPECT_EQ(count("material m/a/three: texture textures/lost.tga could not be found"), 1) << log.All();
    EXPECT_EQ(count("material m/a/four: m/a.zmat has no block \"material four\""), 1) << log.All();
    EXPECT_EQ(count("material m/nofile/five: its file m/nofile.zmat was not found"), 1) << log.All();
    // One per fault: gone.png, lost.tga, block four and the file of five.
    EXPECT_EQ(count("cyan and white check"), 4) << log.All();
}

TEST_F(Materials, TextureSetFileIsOptionalAndADamagedOneIsRefused) {
    {
        PrintLog log;
        materialManager.Init();  // no defs/textureSetInfo.txt
        // The file may be absent, so starting without it prints no warning.
        EXPECT_FALSE(log.Contains("Warning"));
        EXPECT_EQ(materialManager.GetTextureSets().GetNames().Length(), 0u);
        EXPECT_NE(materialManager.defaultMaterial.Get(), nullptr);
    }
    MountedPak pak(
        {{"defs/textureSetInfo.txt", "\"s.tga\" { texture_1 \"v.tga\" }\n\"t.tga\" { texture_1 \"u.tga\" \n"}});
    ASSERT_TRUE(pak.ok);
    // The second set lacks its closing brace, so the error appears at the end of the text. The
    // file name has to be at the very start of the message.
    EXPECT_EQ(DamagedLoadWarning([] { materialManager.Init(); }).rfind("defs/textureSetInfo.txt : Expected }", 0), 0u);
    // Sets completed before the fault are kept and just the broken one is dropped, whereas a
    // damaged material loses all it had read.
    EXPECT_NE(materialManager.GetTextureSets().Find("s.tga"), nullptr);
    EXPECT_EQ(materialManager.GetTextureSets().Find("t.tga"), nullptr);
    // The built-ins are still made after the refused file, so lookups keep their fallback.
    EXPECT_NE(materialManager.defaultMaterial.Get(), nullptr);
}

}  // namespace
