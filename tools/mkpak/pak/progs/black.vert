// Solid black: occluders and the sky mask.
#attrib 0

uniform mat4 uProjectionMatrix;
uniform mat4 uModelViewMatrix;

void main() {
    gl_Position = uProjectionMatrix * uModelViewMatrix * vec4(attribPosition, 1.0);
}
