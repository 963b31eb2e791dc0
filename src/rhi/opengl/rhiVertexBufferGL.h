// Vertex buffers (GL_ARRAY_BUFFER) and index buffers (GL_ELEMENT_ARRAY_BUFFER).
#pragma once

#include "rhi/opengl/glFuncs.h"
#include "rhi/opengl/rhiOpenGLBuffers.h"

using zavOpenGLVertexBuffer = zavOpenGLBuffer<GL_ARRAY_BUFFER>;
using zavOpenGLIndexBuffer = zavOpenGLBuffer<GL_ELEMENT_ARRAY_BUFFER>;
