// uShade darkens a material (walls facing east or west against those facing
// north or south, since nothing is lit per pixel).
varying vec2 out_texcoord;
varying vec4 out_color;
varying float out_distance;
uniform sampler2D uDiffuse;
uniform float uShade;
uniform vec3 uFogColor;
uniform float uFogNear;
uniform float uFogFar;

void main() {
    vec4 c = texture2D(uDiffuse, out_texcoord) * out_color;
    c.rgb *= uShade;
    float fog = 0.0;
    if (uFogFar > uFogNear) {
        fog = clamp((out_distance - uFogNear) / (uFogFar - uFogNear), 0.0, 1.0);
    }
    gl_FragColor = vec4(mix(c.rgb, uFogColor, fog * 0.85), c.a);
}
