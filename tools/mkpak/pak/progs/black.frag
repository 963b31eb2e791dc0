// Masked surfaces keep their cut-outs: the texture's alpha decides.
varying vec2 out_texcoord;
uniform sampler2D uDiffuse;
uniform int uIsMasked;

void main() {
    if (uIsMasked != 0 && texture2D(uDiffuse, out_texcoord).a < 0.5) {
        discard;
    }
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
