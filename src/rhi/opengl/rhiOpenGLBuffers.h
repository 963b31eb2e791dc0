// OpenGL vertex and index buffers (see rhi/rhiBuffer.h). The two kinds
// differ only in their GL target.
#pragma once

#include <cstdint>

#include "framework/memHeap.h"
#include "rhi/rhiBuffer.h"

// Holds what vertex and index buffers share. The GL target comes in through the constructor as a
// plain number, so one set of methods serves both kinds.
class zavOpenGLBufferBase : public zavRHIBuffer, public zavHeapObjectIn<&g_heapRender> {
public:
    zavOpenGLBufferBase(zavLinkList<zavRefResource> &head, uint32_t target, const void *data, int count,
                        int elementSize, int usage);
    ~zavOpenGLBufferBase() override;

    void Bind() override;
    void Unbind() override;
    void Delete() override;
    void *Map(int access, bool discard) override;
    void Unmap() override;
    virtual bool IsMapped() const { return m_bMapped; }

    uint32_t Target() const { return m_target; }

protected:
    uint32_t m_target;
    bool m_bMapped = false;
    uint32_t m_glUsage = 0;
};

// Adds only the target, fixed at compile time; zavRHIStateGL creates it with GL_ARRAY_BUFFER for
// vertices and GL_ELEMENT_ARRAY_BUFFER for indices.
template <uint32_t TARGET>
class zavOpenGLBuffer : public zavOpenGLBufferBase {
public:
    zavOpenGLBuffer(zavLinkList<zavRefResource> &head, const void *data, int count, int elementSize, int usage)
        : zavOpenGLBufferBase(head, TARGET, data, count, elementSize, usage) {}
};
