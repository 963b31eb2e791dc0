// The world's surfaces with distance fog: the eye distance goes to the
// fragment stage, which blends toward the area's fog colour between its
// near and far distances.
#attrib 0
#attrib 1
#attrib 2

varying vec2 out_texcoord;
varying vec4 out_color;
varying float out_distance;
uniform mat4 uProjectionMatrix;
uniform mat4 uModelViewMatrix;
// The water reflection's plane in eye space: what lies below it is clipped
// (the clip distance counts only while the reflection enables it).
uniform vec4 uClipPlane0;

void main() {
    vec4 eye = uModelViewMatrix * vec4(attribPosition, 1.0);
    gl_Position = uProjectionMatrix * eye;
    out_texcoord = attribTexCoord;
    out_color = attribColor / 255.0;
    out_distance = length(eye.xyz);
    gl_ClipDistance[0] = dot(uClipPlane0, vec4(eye.xyz, 1.0));
}
