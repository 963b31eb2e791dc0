// Colour saturation with a tint: pushes each colour away from its grey by
// uSaturationPower (1 leaves it), then adds uEnvironmentColor in proportion
// to the pixel's brightness.
varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;
uniform vec3 uEnvironmentColor;
uniform float uSaturationPower;

void main() {
    vec3 c = texture2D(uDiffuse, out_texcoord).rgb;
    float luma = dot(c, vec3(0.299, 0.587, 0.114));
    vec3 saturated = mix(vec3(luma), c, uSaturationPower);
    vec3 tinted = saturated + uEnvironmentColor * luma;
    gl_FragColor = vec4(clamp(tinted, 0.0, 1.0) * out_color.rgb, 1.0);
}
