// Cloud layers: flat layers around the eye, turned with the view but not
// moved with it. uSkyPlane is the layer's plane in eye space.
#attrib 0
#attrib 1
#attrib 2

varying vec2 out_texcoord;
varying vec4 out_color;
varying float out_facing;
uniform mat4 uProjectionMatrix;
uniform mat4 uModelViewMatrix;
uniform vec4 uSkyPlane;

void main() {
    vec4 eye = uModelViewMatrix * vec4(attribPosition, 1.0);
    gl_Position = uProjectionMatrix * eye;
    out_texcoord = attribTexCoord;
    out_color = attribColor / 255.0;
    out_facing = abs(dot(normalize(eye.xyz), uSkyPlane.xyz));
}
