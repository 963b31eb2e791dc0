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

void main() {
    vec4 eye = uModelViewMatrix * vec4(attribPosition, 1.0);
    gl_Position = uProjectionMatrix * eye;
    out_texcoord = attribTexCoord;
    out_color = attribColor / 255.0;
    out_distance = length(eye.xyz);
}
