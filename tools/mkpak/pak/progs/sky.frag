// Layers thin out toward the horizon; a higher uDepthPower keeps more of them.
varying vec2 out_texcoord;
varying vec4 out_color;
varying float out_facing;
uniform sampler2D uDiffuse;
uniform float uDepthPower;

void main() {
    vec4 c = texture2D(uDiffuse, out_texcoord) * out_color;
    float fade = pow(clamp(out_facing, 0.0, 1.0), 1.0 / max(uDepthPower, 0.001));
    gl_FragColor = vec4(c.rgb, c.a * fade);
}
