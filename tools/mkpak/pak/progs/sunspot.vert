// The sun sprite: a quad of +-768 in its own x/z plane, turned to face the
// camera at uOrigin. uCameraTransform is the view's rotation (world to eye);
// its first two rows are the camera's right and up axes in the world.
#attrib 0
#attrib 1
#attrib 2

varying vec2 out_texcoord;
varying vec4 out_color;
uniform mat4 uProjectionMatrix;
uniform mat4 uModelViewMatrix;
uniform mat4 uCameraTransform;
uniform vec3 uOrigin;

void main() {
    vec3 right = vec3(uCameraTransform[0][0], uCameraTransform[1][0], uCameraTransform[2][0]);
    vec3 up = vec3(uCameraTransform[0][1], uCameraTransform[1][1], uCameraTransform[2][1]);
    vec3 world = uOrigin + right * attribPosition.x + up * attribPosition.z;
    gl_Position = uProjectionMatrix * uModelViewMatrix * vec4(world, 1.0);
    out_texcoord = attribTexCoord;
    out_color = attribColor / 255.0;
}
