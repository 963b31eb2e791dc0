varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;
uniform vec4 uDiffuseColor;

void main() {
    vec4 c = texture2D(uDiffuse, out_texcoord) * out_color;
    gl_FragColor = vec4(c.rgb * c.a, c.a);
}
