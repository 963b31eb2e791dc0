// Solid black: what stands in front of the sun in the light-scatter image.
#attrib 0
#attrib 1

varying vec2 out_texcoord;
uniform mat4 uProjectionMatrix;
uniform mat4 uModelViewMatrix;

void main() {
    gl_Position = uProjectionMatrix * uModelViewMatrix * vec4(attribPosition, 1.0);
    out_texcoord = attribTexCoord;
}
