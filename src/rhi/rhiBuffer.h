// zavRHIBuffer: GPU vertex or index data for static geometry, made by
// zavRHIState::CreateVertexBuffer / CreateIndexBuffer and drawn with
// zavRHIState::DrawElementsFromBuffers.
//
//   zavRHIBuffer *vb = rhiState->CreateVertexBuffer(verts, count, stride, RHI_USAGE_STATIC);
//   if (!vb->IsAllocated()) ...                 // out of GPU memory
//   vb->Bind();
//   void *p = vb->Map(RHI_MAP_WRITE, true);     // null when mapping failed
//   ...
//   vb->Unmap();
#pragma once

#include <cstdint>

#include "rhi/rhiResource.h"

enum {
    RHI_USAGE_STATIC = 0,
    RHI_USAGE_DYNAMIC = 1,
    RHI_USAGE_STREAM = 2,
};

enum {
    RHI_MAP_READ = 0,
    RHI_MAP_WRITE = 1,
    RHI_MAP_READ_WRITE = 2,
};

class zavRHIBuffer : public zavRefResource {
public:
    using zavRefResource::zavRefResource;

    virtual void Bind() = 0;
    virtual void Unbind() = 0;
    virtual void Delete() = 0;
    // Null when mapping failed.
    virtual void *Map(int access, bool discard) = 0;
    virtual void Unmap() = 0;

    bool IsAllocated() const { return m_id > 0; }
    uint32_t Id() const { return m_id; }
    int Size() const { return m_size; }
    int ElementSize() const { return m_elementSize; }
    int Usage() const { return m_usage; }

protected:
    uint32_t m_id = 0;
    int32_t m_size = 0;
    int32_t m_elementSize = 0;
    int32_t m_usage = 0;
};
