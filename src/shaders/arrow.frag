#version 430 core
in vec3 arrow_color;

layout(location = 0) out vec3 out_color;

void main() {
    out_color = arrow_color;
}
