#version 430 core
uniform float intensity;

in vec3 p3d_color;

layout(location = 0) out vec3 out_color;

void main() {
    out_color = intensity * p3d_color;
}
