#pragma once
// The bus of virtual sensors behind the library. The program's bus comes from the environment
// variable LIBFREENECT2_VIRTUAL (see VirtualBus::configure); tests script it directly.
#include "libfreenect2/libfreenect2.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace libfreenect2 {

enum class Behaviour {
    Normal,            // opens, starts and streams
    FailsToOpen,       // openDevice returns null
    FailsToStart,      // opens; start returns false and nothing is delivered
    NeverDelivers,     // opens and starts, but delivers no frame
    StopsAfterFrames,  // streams `stopAfterFrames` sets, then delivers nothing more (unplugged cable)
};

enum class Scene {
    Moving,   // wall, floor and a textured plate sliding sideways (see MovingScene)
    Counter,  // every infrared and depth value of a set is the set's sequence number
};

struct VirtualSensor {
    std::string serial;  // 12 digits
    std::string firmware = "1.0.0.0";
    Behaviour behaviour = Behaviour::Normal;
    uint32_t stopAfterFrames = 0;
    Scene scene = Scene::Moving;
    // Frame sets per second on the device's own thread; 0 delivers one set per trigger() only.
    double framesPerSecond = 30.0;
    // Size of the infrared and depth frames (the sensor's is 512 × 424).
    int frameWidth = 512;
    int frameHeight = 424;
};

// What happened to a sensor, for tests.
struct SensorReport {
    bool plugged = false;
    bool open = false;
    uint32_t framesDelivered = 0;
    // Device calls in order: "open", "setConfiguration", "setColorFrameListener",
    // "setIrAndDepthFrameListener", "start", "stop", "close".
    std::vector<std::string> calls;
    std::string pipeline;  // name of the pipeline of the last open; "default" when none was given
    Freenect2Device::Config config;
};

namespace detail {
struct SensorState;
}

class VirtualBus {
public:
    // The process's bus; on first use it holds what LIBFREENECT2_VIRTUAL describes, or one
    // normal sensor "000000000001" with the moving scene when the variable is not set.
    static VirtualBus& instance();

    // Replaces every sensor by the list in `description`: entries separated by ',', each a serial
    // followed by optional ':'-separated words: a behaviour ("normal", "fail-open",
    // "fail-start", "no-frames", "stop-after-N") and a scene ("moving", "counter").
    // An empty description or "none" gives no sensor. Bad entries are logged and skipped; returns
    // false when there was one.
    bool configure(const std::string& description);

    // Adds a sensor at the end of the enumeration; false for a serial that is not 12 digits
    // or already on the bus.
    bool plug(const VirtualSensor& sensor);
    // Removes a sensor; an open device of it stays valid but delivers nothing more.
    bool unplug(const std::string& serial);
    // Unplugs every sensor.
    void clear();

    std::vector<std::string> serials() const;
    // For sensors with framesPerSecond 0: queue `sets` frame sets for its device's thread.
    bool trigger(const std::string& serial, unsigned sets = 1);
    // Changes the size of the infrared and depth frames from the next set on.
    bool setFrameSize(const std::string& serial, int width, int height);
    // Report of the sensor last plugged with this serial (also after it was unplugged).
    SensorReport report(const std::string& serial) const;

    // For the library: the plugged sensor of that serial, or null.
    std::shared_ptr<detail::SensorState> find(const std::string& serial) const;

private:
    VirtualBus();
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Parses one bus description as configure() does; false on the first bad entry.
bool parseBusDescription(const std::string& description, std::vector<VirtualSensor>& sensors, std::string& error);

// Geometry of the moving scene, for a frame of width × height pixels. Camera model: pinhole
// with its principal point at the image centre and a 60 degree vertical field of view over the
// image height; x to the right, y up, looking along -z; depth is the distance along the axis.
struct MovingScene {
    static constexpr float kVerticalFovDegrees = 60.0f;
    static constexpr float kWallDepthMm = 4000.0f;      // back wall, facing the camera
    static constexpr float kCameraHeightMm = 1000.0f;   // floor plane at y = -1000 mm
    static constexpr float kPlateDepthMm = 2000.0f;     // plate parallel to the image plane
    static constexpr float kPlateHalfWidthMm = 300.0f;
    static constexpr float kPlateHalfHeightMm = 300.0f;  // centred on the optical axis in y
    static constexpr int kPlateStepPixels = 2;           // plate motion per frame set, in pixels
    static constexpr int kPlateTravelPixels = 100;       // the plate swings between ±this offset
    static constexpr int kBorderHolePixels = 4;          // depth 0 in this band along the border
    // Infrared of albedo 1 at the plate's depth. A real sensor's infrared lies mostly in the low
    // hundreds: the brightest texels (the plate's, albedo 1.1) stay below 655, and the wall (a
    // quarter of that at 4 m) well above 0.
    static constexpr float kPlateInfrared = 580.0f;

    // Focal length in pixels: (height / 2) / tan(fov / 2).
    static float focalPixels(int height);
    // Horizontal offset of the plate centre from the image centre, in pixels, for the frame set
    // of this sequence number: a triangle wave of kPlateStepPixels per set, starting at
    // -kPlateTravelPixels for sequence 1.
    static int plateOffsetPixels(uint32_t sequence);
};

// Renders the infrared and depth images of a scene; the static background is made once.
class SceneRenderer {
public:
    explicit SceneRenderer(Scene scene);
    // Fills width × height floats of each; depths outside [minDepthMm, maxDepthMm] become 0.
    void render(uint32_t sequence, int width, int height, float* ir, float* depth,
                float minDepthMm = 0.0f, float maxDepthMm = 1e9f);

private:
    void makeBackground(int width, int height);

    Scene scene_;
    int width_ = 0, height_ = 0;
    std::vector<float> backgroundIr_, backgroundDepth_;
};

}  // namespace libfreenect2
