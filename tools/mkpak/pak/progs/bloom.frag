// Bright pass of the bloom: keeps what is brighter than uBloomThreshold,
// ramping from black at the threshold to the full colour at white.
varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;
uniform float uBloomThreshold;

void main() {
    vec3 c = texture2D(uDiffuse, out_texcoord).rgb;
    float luma = dot(c, vec3(0.299, 0.587, 0.114));
    float k = clamp((luma - uBloomThreshold) / max(1.0 - uBloomThreshold, 0.0001), 0.0, 1.0);
    gl_FragColor = vec4(c * k * out_color.rgb, 1.0);
}
