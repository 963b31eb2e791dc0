// Default world surfaces until the scene renderer's own programs exist:
// the diffuse texture times the vertex colour.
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
