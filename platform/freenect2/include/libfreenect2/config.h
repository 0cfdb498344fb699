#pragma once
// What this build of the driver library provides. The virtual sensors render their frames
// directly, so every packet pipeline kind exists; timed waits honour their time-out.
#define LIBFREENECT2_WITH_OPENGL_SUPPORT
#define LIBFREENECT2_WITH_OPENCL_SUPPORT
#define LIBFREENECT2_WITH_CUDA_SUPPORT
#define LIBFREENECT2_THREADING_STDLIB
