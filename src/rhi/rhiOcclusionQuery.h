// zavRHIOcclusionQuery: counts the samples that pass between Begin and End
// and reports later, without stalling, whether the count stayed at or under
// a threshold and what share of the window it covered.
//
//   if (q->IsSupported()) { q->Begin(); DrawBox(); q->End(); }
//   ...a later frame...
//   bool occluded = q->GetResult(threshold);   // false while pending
#pragma once

#include <cstdint>

#include "rhi/rhiResource.h"

class zavRHIOcclusionQuery : public zavRefResource {
public:
    using zavRefResource::zavRefResource;

    virtual void Begin() = 0;
    virtual void End() = 0;
    // Whether the last count stayed at or under threshold; false while pending.
    virtual bool GetResult(int threshold) = 0;
    virtual bool IsSupported() = 0;
    virtual bool IsPending() = 0;

    uint32_t QueryId() const { return m_queryId; }
    int LastSamples() const { return m_lastSamples; }
    float Coverage() const { return m_coverage; }
    bool IsAllocated() const { return m_bAllocated; }
    bool IsOccluded() const { return m_bOccluded; }
    bool IsNotIssued() const { return m_bNotIssued; }
    // Makes the next GetResult report false (the scene's re-issue policy).
    void SkipNextResult() { m_bSkipResult = true; }

protected:
    uint32_t m_queryId = 0;
    int32_t m_lastSamples = -1;
    float m_coverage = 0.0f;
    bool m_bAllocated = false;
    bool m_bSkipResult = false;
    bool m_bOccluded = false;
    bool m_bNotIssued = true;
};
