/*
 * Creates, binds, maps and deletes GL buffers for the target given at construction. A failed
 * creation leaves id 0, so callers test IsAllocated before Bind, Map or Delete, which all check
 * it. Those calls also require the buffer to be unmapped.
 */
#include "rhi/opengl/rhiVertexBufferGL.h"

#include "core/fatal.h"
#include "rhi/opengl/rhiEnumsGL.h"
#include "rhi/opengl/rhiRasterizerGL.h"

using namespace zavGL;
namespace E = zavRHIEnumsGL;

namespace {
// Errors left over from earlier calls must not be blamed on this one.
void DrainErrors() {
    // The limit ends the loop even if glGetError keeps returning an error.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
    }
}
}  // namespace

zavOpenGLBufferBase::zavOpenGLBufferBase(zavLinkList<zavRefResource> &head, uint32_t target, const void *data,
                                         int count, int elementSize, int usage)
    : zavRHIBuffer(head), m_target(target) {
    const int64_t size = static_cast<int64_t>(count) * elementSize;
    // The 64-bit product exposes overflow: 70000 elements of 40000 bytes make 2800000000, above
    // INT32_MAX, so m_size becomes 0 and differs from size below.
    m_size = size >= 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : 0;
    m_elementSize = elementSize;
    m_usage = usage;
    m_glUsage = E::BufferUsage(usage);

    GLuint id = 0;
    glGenBuffers(1, &id);
    m_id = id;
    m_bMapped = false;
    if (m_id != 0 && m_size != size) {
        // A size GL cannot take: not allocated.
        Delete();
    }
    if (m_id == 0) {
        return;
    }
    zavRHIStateGL &state = RHI_StateGL();
    glBindBuffer(m_target, m_id);
    DrainErrors();
    glBufferData(m_target, m_size, data, m_glUsage);
    // Read straight after glBufferData, so the error can only be from that call.
    const GLenum error = glGetError();
    glBindBuffer(m_target, 0);
    state.NoteBufferBound(m_target, 0);
    if (error == GL_OUT_OF_MEMORY) {
        Delete();
    }
}

zavOpenGLBufferBase::~zavOpenGLBufferBase() {
    if (IsAllocated()) {
        // Delete checks that the buffer is unmapped, so unmapping comes first.
        if (m_bMapped) {
            Unmap();
        }
        Delete();
    }
}

void zavOpenGLBufferBase::Bind() {
    zavCheck(m_bMapped == false);
    zavCheck(IsAllocated());
    glBindBuffer(m_target, m_id);
    RHI_StateGL().NoteBufferBound(m_target, m_id);
}

void zavOpenGLBufferBase::Unbind() {
    zavCheck(m_bMapped == false);
    glBindBuffer(m_target, 0);
    RHI_StateGL().NoteBufferBound(m_target, 0);
}

void zavOpenGLBufferBase::Delete() {
    zavCheck(m_bMapped == false);
    zavCheck(IsAllocated());
    GLuint id = m_id;
    glDeleteBuffers(1, &id);
    // GL unbinds a deleted buffer; so does the cache.
    RHI_StateGL().ForgetBuffer(m_id);
    m_id = 0;
}

// Maps whatever buffer is bound to m_target, so call Bind first; Bind refuses a mapped buffer.
// Null leaves the buffer unmapped.
void *zavOpenGLBufferBase::Map(int access, bool discard) {
    zavCheck(m_bMapped == false);
    zavCheck(IsAllocated());
    const GLenum glAccess = E::MapAccess(access);
    if (glAccess == 0) {
        return nullptr;
    }
    if (discard) {
        // Fresh storage of the same size spares a wait for draws still using the old data, whose
        // contents are lost.
        glBufferData(m_target, m_size, nullptr, m_glUsage);
    }
    void *p = glMapBuffer(m_target, glAccess);
    m_bMapped = p != nullptr;
    return p;
}

void zavOpenGLBufferBase::Unmap() {
    // Makes Unmap harmless after a failed Map.
    if (!m_bMapped) {
        return;
    }
    zavCheck(IsAllocated());
    m_bMapped = false;
    glUnmapBuffer(m_target);
}
