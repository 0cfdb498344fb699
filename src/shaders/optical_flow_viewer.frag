#version 430 core
// Flow colour map: hue from the direction, saturation from the length (50 pixels: full).
uniform sampler2D tex;

in vec2 tex_coord;

layout(location = 0) out vec4 out_color;

const float PI = 3.141592265;
const float TWO_PI = 2.0 * PI;

vec3 hsv2rgb(vec3 c) {
    vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);
    vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);
    return c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);
}

void main() {
    vec2 v = texture(tex, tex_coord).rg;
    float n = length(v);
    // A zero flow has no direction; any hue will do, as its saturation of 0 gives white.
    vec2 d = n > 0.0 ? v / n : vec2(1.0, 0.0);
    // The sign of -d.y times the unsigned angle to the x axis (rounding can push the cosine
    // a little past 1, where acos is undefined).
    float th = cross(vec3(d, 0.0), vec3(1.0, 0.0, 0.0)).z * acos(clamp(dot(d, vec2(1.0, 0.0)), -1.0, 1.0));
    float hue = th / TWO_PI;
    float saturation = n / 50.0;
    out_color = vec4(hsv2rgb(vec3(hue, saturation, 1.0)), 1.0);
}
