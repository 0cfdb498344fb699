#version 430 core
// Infrared preview: a textured rectangle in the kit's coordinates.
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec2 texCoord;

uniform mat4 modelViewProjectionMatrix;

out vec2 coord;

void main() {
    coord = texCoord;
    gl_Position = modelViewProjectionMatrix * vec4(position, 1.0);
}
