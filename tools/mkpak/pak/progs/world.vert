// Default world surfaces until the scene renderer's own programs exist:
// the diffuse texture times the vertex colour.
#attrib 0
#attrib 1
#attrib 2

varying vec2 out_texcoord;
varying vec4 out_color;
uniform mat4 uProjectionMatrix;
uniform mat4 uModelViewMatrix;
// The water reflection's plane in eye space: what lies below it is clipped
// (the clip distance counts only while the reflection enables it).
uniform vec4 uClipPlane0;

void main() {
    vec4 eye = uModelViewMatrix * vec4(attribPosition, 1.0);
    gl_Position = uProjectionMatrix * eye;
    gl_ClipDistance[0] = dot(uClipPlane0, vec4(eye.xyz, 1.0));
    out_texcoord = attribTexCoord;
    out_color = attribColor / 255.0;
}
