#pragma once
// Packet pipelines: how a device's raw packets become frames. The virtual sensors render their
// frames directly, so every pipeline yields the same frames; the kind is kept for reports.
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

class OpenGLPacketPipeline : public PacketPipeline {
public:
    explicit OpenGLPacketPipeline(void* parent_opengl_context = nullptr, bool debug = false);
    const char* name() const override { return "opengl"; }
};

class OpenCLPacketPipeline : public PacketPipeline {
public:
    explicit OpenCLPacketPipeline(int deviceId = -1);
    const char* name() const override { return "opencl"; }
};

class CudaPacketPipeline : public PacketPipeline {
public:
    explicit CudaPacketPipeline(int deviceId = -1);
    const char* name() const override { return "cuda"; }
};

}  // namespace libfreenect2
