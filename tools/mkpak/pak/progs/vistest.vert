#attrib 0
#attrib 1
uniform mat4 uProjectionMatrix;
uniform mat4 uModelViewMatrix;
varying vec2 out_texcoord;
void main() {
    gl_Position = uProjectionMatrix * uModelViewMatrix * vec4(attribPosition, 1.0);
    out_texcoord = attribTexCoord;
}
