/*
 * Counts the samples that pass between Begin and End with a GL query. End marks the query as
 * issued, and GetResult then turns its count into an occluded flag and a share of the window.
 * GetResult answers false, meaning not occluded, where queries are unsupported.
 */
#include "rhi/opengl/rhiOcclusionQueryGL.h"

#include "platform/system.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/rhiContext.h"

using namespace zavGL;

namespace {

// 1 / (width x height) of the window, 0 when it has no size.
float InvPixelCount() {
    // In double, as width x height might not fit in an int.
    const double pixels = static_cast<double>(sys->m_width) * sys->m_height;
    return pixels > 0.0 ? static_cast<float>(1.0 / pixels) : 0.0f;
}

}  // namespace

zavRHIOcclusionQueryGL::zavRHIOcclusionQueryGL(zavLinkList<zavRefResource> &head) : zavRHIOcclusionQuery(head) {
    if (rhiContext->SupportsOcclusionQuery()) {
        GLuint id = 0;
        glGenQueries(1, &id);
        m_queryId = id;
        m_bAllocated = true;
    }
}

zavRHIOcclusionQueryGL::~zavRHIOcclusionQueryGL() {
    if (rhiContext->SupportsOcclusionQuery() && m_bAllocated) {
        GLuint id = m_queryId;
        glDeleteQueries(1, &id);
        m_queryId = 0;
        m_bAllocated = false;
    }
}

void zavRHIOcclusionQueryGL::Begin() { glBeginQuery(GL_SAMPLES_PASSED, m_queryId); }

void zavRHIOcclusionQueryGL::End() {
    glEndQuery(GL_SAMPLES_PASSED);
    m_bNotIssued = false;
}

bool zavRHIOcclusionQueryGL::IsSupported() { return rhiContext->SupportsOcclusionQuery(); }

bool zavRHIOcclusionQueryGL::IsPending() {
    // A query that was never begun has no result to ask GL about.
    if (!IsSupported() || m_bNotIssued) {
        return false;
    }
    GLint available = 0;
    glGetQueryObjectiv(m_queryId, GL_QUERY_RESULT_AVAILABLE, &available);
    return available != 1;
}

bool zavRHIOcclusionQueryGL::GetResult(int threshold) {
    if (!IsSupported()) {
        return false;
    }
    if (m_bSkipResult) {
        m_bSkipResult = false;
        return false;
    }
    // Once a count has been read, an unfinished query answers false without waiting. While
    // m_lastSamples is negative this test is passed over, and the GL_QUERY_RESULT read below
    // blocks until GL has the count.
    if (m_lastSamples >= 0 && IsPending()) {
        return false;
    }
    if (m_bNotIssued) {
        return true;
    }
    GLint samples = 0;
    glGetQueryObjectiv(m_queryId, GL_QUERY_RESULT, &samples);
    m_lastSamples = samples;
    m_bOccluded = samples <= threshold;
    // In a 1280 x 720 window, 460800 samples give 460800 / 921600 = 0.5.
    m_coverage = samples != 0 ? static_cast<float>(samples) * InvPixelCount() : 0.0f;
    return m_bOccluded;
}
