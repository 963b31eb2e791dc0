// One-dimensional blur: across when uDirection is 1, down when 0. Taps are
// uBlurRadius texels of a uSize-texel texture apart; uBlurType 0 weighs
// them as a Gaussian, any other value evenly.
varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;
uniform float uSize;
uniform int uDirection;
uniform float uBlurRadius;
uniform int uBlurType;

void main() {
    float step = uBlurRadius / max(uSize, 1.0);
    vec2 offset = uDirection == 1 ? vec2(step, 0.0) : vec2(0.0, step);
    float weights[5] = float[5](0.2270270270, 0.1945945946, 0.1216216216, 0.0540540541, 0.0162162162);
    if (uBlurType != 0) {
        weights = float[5](1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0);
    }
    vec3 sum = texture2D(uDiffuse, out_texcoord).rgb * weights[0];
    for (int i = 1; i < 5; i++) {
        sum += texture2D(uDiffuse, out_texcoord + offset * float(i)).rgb * weights[i];
        sum += texture2D(uDiffuse, out_texcoord - offset * float(i)).rgb * weights[i];
    }
    gl_FragColor = vec4(sum * out_color.rgb, 1.0);
}
