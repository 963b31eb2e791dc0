// A bright disc with a soft glow around it, over the bound texture (white).
varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;

void main() {
    float r = length(out_texcoord * 2.0 - 1.0);
    float disc = 1.0 - smoothstep(0.06, 0.1, r);
    float glow = pow(clamp(1.0 - r, 0.0, 1.0), 4.0) * 0.6;
    vec4 c = texture2D(uDiffuse, out_texcoord) * out_color;
    gl_FragColor = vec4(c.rgb, c.a * clamp(disc + glow, 0.0, 1.0));
}
