#include "renderer/image.h"

#include "platform/system.h"
#include "rhi/rhiState.h"

void zavImage::ReadScreen() {
    // The size ReadPixels fills, so the buffer always holds what it writes.
    const int windowWidth = sys->m_width;
    const int windowHeight = sys->m_height;
    Alloc(windowWidth > 0 ? windowWidth : 0, windowHeight > 0 ? windowHeight : 0);
    if (width > 0 && height > 0) {
        rhiState->ReadPixels(nullptr, pixels);
    }
}
