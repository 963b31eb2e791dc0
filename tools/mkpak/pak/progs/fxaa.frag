// Fast approximate anti-aliasing: finds the local edge direction from the
// luminance of the four diagonal neighbours and blends along it, at most
// uMaxSpan pixels; flat areas come out unchanged. The frame copy may be
// sampled nearest, so the in-between taps filter by hand.
varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;
uniform int uViewWidth;
uniform int uViewHeight;
uniform float uMaxSpan;
uniform float uReduceMax;   // the direction's reduce is the mean luminance / uReduceMax...
uniform float uReduceMin;   // ...but never below 1 / uReduceMin

const vec3 LUMA = vec3(0.299, 0.587, 0.114);

vec3 Bilinear(vec2 uv, vec2 texel) {
    vec2 p = uv / texel - 0.5;
    vec2 f = fract(p);
    vec2 base = (floor(p) + 0.5) * texel;
    vec3 a = texture2D(uDiffuse, base).rgb;
    vec3 b = texture2D(uDiffuse, base + vec2(texel.x, 0.0)).rgb;
    vec3 c = texture2D(uDiffuse, base + vec2(0.0, texel.y)).rgb;
    vec3 d = texture2D(uDiffuse, base + texel).rgb;
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

void main() {
    vec2 texel = 1.0 / vec2(max(float(uViewWidth), 1.0), max(float(uViewHeight), 1.0));
    vec3 rgbNW = texture2D(uDiffuse, out_texcoord + vec2(-1.0, -1.0) * texel).rgb;
    vec3 rgbNE = texture2D(uDiffuse, out_texcoord + vec2(1.0, -1.0) * texel).rgb;
    vec3 rgbSW = texture2D(uDiffuse, out_texcoord + vec2(-1.0, 1.0) * texel).rgb;
    vec3 rgbSE = texture2D(uDiffuse, out_texcoord + vec2(1.0, 1.0) * texel).rgb;
    vec3 rgbM = texture2D(uDiffuse, out_texcoord).rgb;
    float lumaNW = dot(rgbNW, LUMA);
    float lumaNE = dot(rgbNE, LUMA);
    float lumaSW = dot(rgbSW, LUMA);
    float lumaSE = dot(rgbSE, LUMA);
    float lumaM = dot(rgbM, LUMA);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

    vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * (0.25 / max(uReduceMax, 1.0)),
                       1.0 / max(uReduceMin, 1.0));
    float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcpDirMin, vec2(-uMaxSpan), vec2(uMaxSpan)) * texel;

    vec3 rgbA = 0.5 * (Bilinear(out_texcoord + dir * (1.0 / 3.0 - 0.5), texel) +
                       Bilinear(out_texcoord + dir * (2.0 / 3.0 - 0.5), texel));
    vec3 rgbB = rgbA * 0.5 + 0.25 * (Bilinear(out_texcoord - dir * 0.5, texel) +
                                     Bilinear(out_texcoord + dir * 0.5, texel));
    float lumaB = dot(rgbB, LUMA);
    vec3 rgb = (lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB;
    gl_FragColor = vec4(rgb * out_color.rgb, 1.0);
}
