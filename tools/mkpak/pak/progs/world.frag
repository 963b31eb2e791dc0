varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;

void main() {
    gl_FragColor = texture2D(uDiffuse, out_texcoord) * out_color;
}
