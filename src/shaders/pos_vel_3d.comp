#version 430 core
// 3D position and velocity per depth pixel: the pixel's point in the previous depth frame and
// its displacement, along the optical flow, to the point in the current frame, both in the world
// frame of model_mat. Rejected pixels store (0, 0, 0, 1) in both images.
//
// Camera model: pinhole with the principal point at the image centre and a vertical field of
// view of fovy over the image height; x to the right, y up, looking along -z; depth in
// millimetres along the optical axis.
#define WORK_GROUP_SIZE 32
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

layout(rg16f, binding = 0) readonly uniform image2D vel2d_img;
layout(rgba16f, binding = 1) writeonly uniform image2D vel3d_img;
layout(rgba16f, binding = 2) writeonly uniform image2D pos3d_img;

uniform sampler2D pre_depth_tex;
uniform sampler2D depth_tex;
uniform mat4 model_mat;
uniform vec3 box_size;
uniform bool clip;
uniform float scale;
uniform float cam_dot_threshold;
uniform float depth_diff_threshold;

const float fovy = 60.0;
const float PI = 3.1415926;

vec3 ray(vec2 q, vec2 size, float focal) {
    return vec3((q.x - size.x / 2.0) / focal, -(q.y - size.y / 2.0) / focal, -1.0);
}

void store(ivec2 p, vec3 position, vec3 velocity) {
    imageStore(pos3d_img, p, vec4(position, 1.0));
    imageStore(vel3d_img, p, vec4(velocity, 1.0));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec2 size = vec2(imageSize(vel2d_img));
    float focal = (size.y / 2.0) / tan(fovy / 2.0 * PI / 180.0);

    vec2 flow = imageLoad(vel2d_img, p).xy;
    // A flow that is not a number or infinite has no place to sample the current depth at.
    if (any(isnan(flow)) || any(isinf(flow))) {
        store(p, vec3(0.0), vec3(0.0));
        return;
    }

    vec2 f = vec2(p) + 0.5;
    vec2 t = f + flow;
    float fd = texture(pre_depth_tex, f / size).x * scale / 1000.0;
    float td = texture(depth_tex, t / size).x * scale / 1000.0;
    if (fd == 0.0 || td == 0.0 || abs(fd - td) > depth_diff_threshold) {
        store(p, vec3(0.0), vec3(0.0));
        return;
    }

    vec3 fr = ray(f, size, focal);
    vec3 tr = ray(t, size, focal);
    vec3 P = (model_mat * vec4(fr * fd, 1.0)).xyz;
    vec3 Q = (model_mat * vec4(tr * td, 1.0)).xyz;
    vec3 V = Q - P;

    bool rejected = false;
    // Motion along the line of sight is rejected. V is in the world frame, so the ray is turned
    // into it by the pose's rotation; a zero V has no direction and is kept.
    if (V != vec3(0.0)) {
        vec3 worldRay = mat3(model_mat) * fr;
        rejected = abs(dot(V / length(V), worldRay / length(worldRay))) > cam_dot_threshold;
    }
    if (clip) {
        vec3 box = box_size;
        rejected = rejected || P.x > box.x / 2.0 || P.x < -box.x / 2.0 || P.y > box.y || P.y < 0.0 ||
                   P.z > box.z / 2.0 || P.z < -box.z / 2.0;
    }
    if (rejected) {
        P = vec3(0.0);
        V = vec3(0.0);
    }
    store(p, P, V);
}
