// OpenGL shader programs and the shader manager (see rhi/rhiShader.h).
#pragma once

#include <cstdint>

#include "framework/memHeap.h"
#include "framework/str.h"
#include "rhi/rhiShader.h"

class zavLexer;

class zavRHIShaderGL : public zavRHIShader, public zavHeapObjectIn<&g_heapRender> {
public:
    zavRHIShaderGL(zavLinkList<zavResource> &head, const char *name);
    ~zavRHIShaderGL() override;

    bool Bind() override;
    void Delete() override;
    void SetUniformMatrix4(int index, const zavMatrix &m, bool transpose) override;
    void SetUniformVec4(int index, const zavVec4 &v) override;
    void SetUniformVec3Array(int index, const float *values, int count) override;
    void SetUniformVec3(int index, const zavVec3 &v) override;
    void SetUniformVec2(int index, const zavVec2 &v) override;
    void SetUniformFloat(int index, float value) override;
    void SetUniformIntArray(int index, const int *values, int count) override;
    void SetUniformInt(int index, int value) override;
    void SetUniformMatrix4ByName(const char *name, const zavMatrix &m, bool transpose) override;
    void SetUniformVec4ByName(const char *name, const zavVec4 &v) override;
    void SetUniformVec3ArrayByName(const char *name, const float *values, int count) override;
    void SetUniformVec3ByName(const char *name, const zavVec3 &v) override;
    void SetUniformVec2ByName(const char *name, const zavVec2 &v) override;
    void SetUniformFloatByName(const char *name, float value) override;
    void SetUniformIntArrayByName(const char *name, const int *values, int count) override;
    void SetUniformIntByName(const char *name, int value) override;
    void SetNormalMatrix() override;

    // Preprocesses the text of lex (which it closes) into one stage
    // (0 vertex, 1 fragment) and attaches it.
    void CompileStage(const char *fileName, zavLexer *lex, int stage);
    bool Link();

    uint32_t Program() const { return m_program; }
    uint32_t VertexShader() const { return m_vertexShader; }
    uint32_t FragmentShader() const { return m_fragmentShader; }
    int UniformLocation(int index) const;

    // The engine's preprocessing of a shader source: appends the output to
    // out and ORs the declared attributes into mask. Reads lex to its end.
    static void Preprocess(zavLexer *lex, zavStr &out, int32_t &mask);

private:
    int Location(int index) const;
    void ReleaseObjects();

    uint32_t m_program = 0;
    uint32_t m_vertexShader = 0;
    uint32_t m_fragmentShader = 0;
    zavStr m_vertexFile;
    zavStr m_fragmentFile;
    int32_t m_uniformLocation[RSU_COUNT];
    uint32_t m_lastMatrixChange[2] = {};
    bool m_clipPlaneCleared[4] = {};
};

class zavRHIShaderManagerGL : public zavRHIShaderManager {
public:
    static const int NUM_BUCKETS = 2048;

    void Init() override;
    void CompileRemaining() override;
    void Shutdown() override;
    zavRHIShader *Compile(const char *name) override;
    void BindDefaultShader() override;
    void BindColorShader() override;
    zavRHIShader *DefaultShader() const override { return m_pDefaultShader; }

    static int Bucket(const char *name);
    // Destroys every program (tests).
    void Clear();

private:
    // Made on first use; null after Shutdown.
    zavRHIShaderGL *ColorShader();

    zavLinkList<zavResource> m_buckets[NUM_BUCKETS];
    zavRHIShaderGL *m_pDefaultShader = nullptr;
    zavRHIShaderGL *m_pColorShader = nullptr;
};

// The embedded texts of the default program.
extern const char *const RHI_DEFAULT_VERTEX_SHADER;
extern const char *const RHI_DEFAULT_FRAGMENT_SHADER;
extern const char *const RHI_COLOR_FRAGMENT_SHADER;
