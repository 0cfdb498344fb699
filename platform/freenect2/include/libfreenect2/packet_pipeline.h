#pragma once
// Packet pipelines: how a device's raw packets become frames. The virtual sensors render their
// frames directly, so every pipeline yields the same frames; the kind is kept for reports.
// Only the kinds that config.h names are declared.
#include "libfreenect2/config.h"

namespace libfreenect2 {

class PacketPipeline {
public:
    virtual ~PacketPipeline();
    virtual const char* name() const = 0;
};

class CpuPacketPipeline : public PacketPipeline {
public:
    CpuPacketPipeline();
    const char* name() const override { return "cpu"; }
};

#ifdef LIBFREENECT2_WITH_OPENGL_SUPPORT
class OpenGLPacketPipeline : public PacketPipeline {
public:
    explicit OpenGLPacketPipeline(void* parent_opengl_context = nullptr, bool debug = false);
    const char* name() const override { return "opengl"; }
};
#endif

#ifdef LIBFREENECT2_WITH_OPENCL_SUPPORT
class OpenCLPacketPipeline : public PacketPipeline {
public:
    explicit OpenCLPacketPipeline(int deviceId = -1);
    const char* name() const override { return "opencl"; }
};
#endif

#ifdef LIBFREENECT2_WITH_CUDA_SUPPORT
class CudaPacketPipeline : public PacketPipeline {
public:
    explicit CudaPacketPipeline(int deviceId = -1);
    const char* name() const override { return "cuda"; }
};
#endif

}  // namespace libfreenect2
