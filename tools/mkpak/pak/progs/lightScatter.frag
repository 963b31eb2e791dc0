// Light scattering: sums the light-scatter image along the line from each
// pixel toward the sun, decaying with distance, scaled by uExposure. The
// sun's position counts y from the top of the window, the image's t from
// the bottom.
varying vec2 out_texcoord;
varying vec4 out_color;
uniform sampler2D uDiffuse;
uniform vec3 uLightCoordinate;
uniform float uExposure;

const int SAMPLES = 100;
const float DENSITY = 0.84;
const float WEIGHT = 5.65;
const float DECAY = 0.995;

void main() {
    vec2 light = vec2(uLightCoordinate.x, 1.0 - uLightCoordinate.y);
    vec2 coord = out_texcoord;
    vec2 delta = (coord - light) * (DENSITY / float(SAMPLES));
    float illumination = 1.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < SAMPLES; i++) {
        coord -= delta;
        sum += texture2D(uDiffuse, coord).rgb * (illumination * WEIGHT);
        illumination *= DECAY;
    }
    gl_FragColor = vec4(sum * uExposure * out_color.rgb, 1.0);
}
