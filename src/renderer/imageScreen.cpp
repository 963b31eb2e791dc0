#include "renderer/image.h"

#include "rhi/rhiHost.h"
#include "rhi/rhiState.h"

void zavImage::ReadScreen() {
    // The size ReadPixels fills, so the buffer always holds what it writes.
    const zavRHIHost &host = RHI_GetHost();
    const int windowWidth = host.windowWidth();
    const int windowHeight = host.windowHeight();
    Alloc(windowWidth > 0 ? windowWidth : 0, windowHeight > 0 ? windowHeight : 0);
    if (width > 0 && height > 0) {
        rhiState->ReadPixels(nullptr, pixels);
    }
}
