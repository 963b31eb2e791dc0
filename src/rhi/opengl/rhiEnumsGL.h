// The engine's state codes (rhi/rhiState.h, rhi/rhiTexture.h) as GL values.
#pragma once

#include "rhi/opengl/glFuncs.h"

namespace zavRHIEnumsGL {

// Code 0 means less-or-equal, so zero-filled state gets that test. Codes outside 0 to 7 give
// GL_ALWAYS, which rejects nothing.
inline GLenum Compare(int func) {
    switch (func) {
        case 0:
            return GL_LEQUAL;
        case 1:
            return GL_GEQUAL;
        case 2:
            return GL_EQUAL;
        case 3:
            return GL_NOTEQUAL;
        case 4:
            return GL_GREATER;
        case 5:
            return GL_LESS;
        case 6:
            return GL_ALWAYS;
        case 7:
            return GL_NEVER;
        default:
            return GL_ALWAYS;
    }
}

// Code 0 is replace, not keep, so state that should leave the stencil alone must say 1. GL_INCR
// and GL_DECR clamp at the ends of the range instead of wrapping. Unknown codes keep the value.
inline GLenum StencilOp(int op) {
    switch (op) {
        case 0:
            return GL_REPLACE;
        case 1:
            return GL_KEEP;
        case 2:
            return GL_INCR;
        case 3:
            return GL_DECR;
        case 4:
            return GL_ZERO;
        default:
            return GL_KEEP;
    }
}

// Codes 2 and 3 refer to the destination colour here but to the source colour in BlendDst, so the
// two functions cannot be swapped. Code 0 and unknown codes give GL_ZERO.
inline GLenum BlendSrc(int factor) {
    switch (factor) {
        case 1:
            return GL_ONE;
        case 2:
            return GL_DST_COLOR;
        case 3:
            return GL_ONE_MINUS_DST_COLOR;
        case 4:
            return GL_SRC_ALPHA;
        case 5:
            return GL_ONE_MINUS_SRC_ALPHA;
        case 6:
            return GL_DST_ALPHA;
        case 7:
            return GL_ONE_MINUS_DST_ALPHA;
        default:
            return GL_ZERO;
    }
}

// Source code 4 with destination code 5 gives the usual transparency: GL_SRC_ALPHA and
// GL_ONE_MINUS_SRC_ALPHA.
inline GLenum BlendDst(int factor) {
    switch (factor) {
        case 1:
            return GL_ONE;
        case 2:
            return GL_SRC_COLOR;
        case 3:
            return GL_ONE_MINUS_SRC_COLOR;
        case 4:
            return GL_SRC_ALPHA;
        case 5:
            return GL_ONE_MINUS_SRC_ALPHA;
        case 6:
            return GL_DST_ALPHA;
        case 7:
            return GL_ONE_MINUS_DST_ALPHA;
        default:
            return GL_ZERO;
    }
}

// The 0 for other codes is not a face glCullFace accepts, so a caller has to check for it.
inline GLenum CullFace(int face) { return face == 1 ? GL_FRONT : face == 2 ? GL_BACK : 0; }

inline GLenum PolygonMode(int mode) { return mode == 1 ? GL_LINE : mode == 2 ? GL_POINT : GL_FILL; }

inline GLenum Buffer(int buffer) {
    if (buffer == 1) {
        return GL_FRONT;
    }
    if (buffer == 2) {
        return GL_BACK;
    }
    // Codes 3 to 34 are the 32 colour attachments, whose GL values are consecutive: 3 gives
    // attachment 0 and 34 gives attachment 31. Without the upper bound, 35 would become
    // GL_DEPTH_ATTACHMENT.
    if (buffer >= 3 && buffer <= 34) {
        return GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(buffer - 3);
    }
    return GL_NONE;
}

// Translates bit by bit, so 5 (1 + 4) clears colour and stencil. Higher bits are ignored.
inline GLbitfield ClearBits(int bits) {
    GLbitfield mask = 0;
    if (bits & 1) {
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (bits & 2) {
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (bits & 4) {
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    return mask;
}

// Layout of pixel data. The numbering differs from InternalFormat, where 2 is a float format and
// not GL_BGR, so the codes must not be mixed.
inline GLenum PixelFormat(int format) {
    switch (format) {
        case 0:
            return GL_RGB;
        case 1:
            return GL_RGBA;
        case 2:
            return GL_BGR;
        case 3:
            return GL_BGRA;
        case 4:
            return GL_DEPTH_COMPONENT;
        default:
            return GL_RGBA;
    }
}

inline GLint InternalFormat(int format) {
    switch (format) {
        case 0:
            return GL_RGB8;
        case 2:
            return GL_RGBA16F;
        case 3:
            // Unsized, which leaves the depth precision to the driver.
            return GL_DEPTH_COMPONENT;
        default:
            return GL_RGBA8;
    }
}

// Data type of the storage made at creation.
inline GLenum InternalType(int format) { return format == 2 ? GL_FLOAT : GL_UNSIGNED_BYTE; }

// Code 2 has no case of its own and repeats, as do 0 and unknown codes.
inline GLint Wrap(int wrap) { return wrap == 1 ? GL_CLAMP_TO_EDGE : wrap == 3 ? GL_MIRRORED_REPEAT : GL_REPEAT; }

inline GLint Filter(int filter) { return filter == 2 ? GL_NEAREST : GL_LINEAR; }

inline GLenum BufferUsage(int usage) {
    // Code 0 and unknown codes count as static data.
    return usage == 1 ? GL_DYNAMIC_DRAW : usage == 2 ? GL_STREAM_DRAW : GL_STATIC_DRAW;
}

// Map access; 0 for values that map nothing.
inline GLenum MapAccess(int access) {
    return access == 0 ? GL_READ_ONLY : access == 1 ? GL_WRITE_ONLY : access == 2 ? GL_READ_WRITE : 0;
}

}  // namespace zavRHIEnumsGL
