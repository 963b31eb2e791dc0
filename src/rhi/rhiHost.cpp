/*
 * Divides in double, then narrows: 640 x 480 gives about 0.000003255.
 */
#include "rhi/rhiHost.h"

#include "platform/system.h"

float RHI_InvPixelCount() {
    const double pixels = static_cast<double>(sys->m_width) * sys->m_height;
    return pixels > 0.0 ? static_cast<float>(1.0 / pixels) : 0.0f;
}
