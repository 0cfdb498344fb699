#version 430 core
// Infrared preview: the raw value (up to 65535) times the gain; the target clamps to 1.
uniform sampler2D tex;
uniform float intensity;

in vec2 coord;

layout(location = 0) out vec4 out_color;

void main() {
    out_color = vec4(intensity * texture(tex, coord).rgb, 1.0);
}
