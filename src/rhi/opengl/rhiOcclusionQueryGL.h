// The OpenGL occlusion query (see rhi/rhiOcclusionQuery.h).
#pragma once

#include "framework/memHeap.h"
#include "rhi/rhiOcclusionQuery.h"

// Holds one GL query name, generated by the constructor and deleted by the destructor. Both ask
// rhiContext for support, so the context has to outlive the query.
class zavRHIOcclusionQueryGL : public zavRHIOcclusionQuery, public zavHeapObjectIn<&g_heapRender> {
public:
    explicit zavRHIOcclusionQueryGL(zavLinkList<zavRefResource> &head);
    ~zavRHIOcclusionQueryGL() override;

    void Begin() override;
    void End() override;
    bool GetResult(int threshold) override;
    bool IsSupported() override;
    bool IsPending() override;
};
