varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;
uniform sampler2D uFramebuffer;
uniform float uViewWidth;
uniform float uViewHeight;
uniform float uTime;

void main() {
    // uTime counts milliseconds; the map drifts slowly.
    vec2 drift = vec2(uTime, uTime * 0.7) * 0.00003;
    vec2 offset = (texture2D(uDiffuse, out_texcoord + drift).rg - 0.5) * 0.04;
    vec2 screen = gl_FragCoord.xy / vec2(max(uViewWidth, 1.0), max(uViewHeight, 1.0));
    vec4 behind = texture2D(uFramebuffer, screen + offset);
    gl_FragColor = vec4(behind.rgb * out_color.rgb, 1.0);
}
