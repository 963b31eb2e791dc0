#include "renderer/pixelGrid.h"

#include <cmath>

#include "platform/system.h"
#include "rhi/rhiMatrixStack.h"

namespace zavPixelGrid {

void Snap(float &x, float &y) {
    // The projection set by zavRenderUtils::SetOrtho: x' = m0 x + m12,
    // y' = m5 y + m13 in clip space, -1..1 across the window.
    const zavMatrix &m = rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION);
    const float w = static_cast<float>(sys->m_width);
    const float h = static_cast<float>(sys->m_height);
    if (!(w > 0.0f) || !(h > 0.0f) || m.m[0] == 0.0f || m.m[5] == 0.0f) {
        return;
    }
    const float px = std::round((m.m[0] * x + m.m[12] + 1.0f) * 0.5f * w);
    const float py = std::round((m.m[5] * y + m.m[13] + 1.0f) * 0.5f * h);
    x = (px / w * 2.0f - 1.0f - m.m[12]) / m.m[0];
    y = (py / h * 2.0f - 1.0f - m.m[13]) / m.m[5];
}

}  // namespace zavPixelGrid
