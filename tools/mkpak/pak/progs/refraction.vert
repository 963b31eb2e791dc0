// Water. Stage 0 draws the water surfaces into the refraction target, stage 1
// composites a window-sized quad over the stencil-marked water pixels.
#attrib 0
#attrib 1
#attrib 2

varying vec2 out_texcoord;
varying vec4 out_color;
uniform mat4 uProjectionMatrix;
uniform mat4 uModelViewMatrix;

void main() {
    gl_Position = uProjectionMatrix * uModelViewMatrix * vec4(attribPosition, 1.0);
    out_texcoord = attribTexCoord;
    out_color = attribColor / 255.0;
}
