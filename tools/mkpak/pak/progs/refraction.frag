// Stage 0: the drifting refraction map, as an offset around 0.5 scaled by
// uReflectionScale, into the refraction target.
// Stage 1: uDiffuse (the frame copy or the reflection) shifted by that
// offset, read back through uRefractionMap at the pixel's screen position;
// the quad's alpha decides how much of it covers the water.
varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;
uniform sampler2D uRefractionMap;
uniform int uRefractionStage;
uniform float uRefractionTime;
uniform float uReflectionScale;
uniform int uViewWidth;
uniform int uViewHeight;

void main() {
    if (uRefractionStage == 0) {
        float t = uRefractionTime * 0.0001;
        vec2 a = texture2D(uDiffuse, out_texcoord * 2.0 + vec2(t, t * 0.7)).rg;
        vec2 b = texture2D(uDiffuse, out_texcoord * 3.0 - vec2(t * 0.6, t)).rg;
        vec2 wave = (a + b) * 0.5 - 0.5;
        gl_FragColor = vec4(wave * uReflectionScale + 0.5, 0.0, 1.0);
    } else {
        vec2 size = vec2(max(float(uViewWidth), 1.0), max(float(uViewHeight), 1.0));
        vec2 offset = (texture2D(uRefractionMap, gl_FragCoord.xy / size).rg - 0.5) * 2.0;
        vec4 c = texture2D(uDiffuse, out_texcoord + offset * uReflectionScale * 16.0);
        gl_FragColor = vec4(c.rgb * out_color.rgb, out_color.a);
    }
}
