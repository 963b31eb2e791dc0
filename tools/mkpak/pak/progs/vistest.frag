uniform sampler2D uDiffuse;
uniform int uIsMasked;
uniform vec3 uVisColor;
varying vec2 out_texcoord;
void main() {
    if (uIsMasked == 1 && texture2D(uDiffuse, out_texcoord).a < 0.5) {
        discard;
    }
    gl_FragColor = vec4(uVisColor, 1.0);
}
