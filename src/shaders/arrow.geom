#version 430 core
// Velocity arrows: a ribbon from the pixel's world position to that position plus its
// velocity, facing the eye, red at the tail and green at the head.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform sampler2D pos3d_tex;
uniform sampler2D vel3d_tex;

out vec3 arrow_color;

const float thick = 0.005;

void main() {
    vec2 tex_size = vec2(textureSize(pos3d_tex, 0));
    vec2 uv = gl_in[0].gl_Position.xy / tex_size;
    vec3 f = texture(pos3d_tex, uv).xyz;
    vec3 v = texture(vel3d_tex, uv).xyz;
    vec3 t = f + v;
    // A rejected pixel holds the origin: no arrow.
    if (length(f) == 0.0) return;

    vec4 F = modelViewMatrix * vec4(f, 1.0);
    vec4 T = modelViewMatrix * vec4(t, 1.0);
    vec3 dir = T.xyz - F.xyz;
    vec3 rF = cross(dir, -F.xyz);
    vec3 rT = cross(dir, -T.xyz);
    rF.z = 0.0;
    rT.z = 0.0;
    // No width direction (no motion, or motion along the line of sight): nothing to draw.
    if (dot(rF, rF) < 1e-30 || dot(rT, rT) < 1e-30) return;
    rF = normalize(rF) * thick * 0.5;
    rT = normalize(rT) * thick * 0.5;

    arrow_color = vec3(1.0, 0.0, 0.0);
    gl_Position = projectionMatrix * (F + vec4(rF, 0.0));
    EmitVertex();
    arrow_color = vec3(1.0, 0.0, 0.0);
    gl_Position = projectionMatrix * (F - vec4(rF, 0.0));
    EmitVertex();
    arrow_color = vec3(0.0, 1.0, 0.0);
    gl_Position = projectionMatrix * (T + vec4(rT, 0.0));
    EmitVertex();
    arrow_color = vec3(0.0, 1.0, 0.0);
    gl_Position = projectionMatrix * (T - vec4(rT, 0.0));
    EmitVertex();
    EndPrimitive();
}
