// Console variables of the rendering interface.
#pragma once

// r_finish: wait for the GPU at the end of every frame.
bool RHI_FinishEnabled();
