// Reads a sender's frames in a process of its own until its standard input ends. It keeps the
// name open while frames come, and opens it afresh once they stop, so that it follows a sender
// that is made again. The tests paint each frame in one value (blue, green and red alike, alpha
// 255), so a frame that is not whole shows. Prints "read WxH" for the first frame after each
// open, then "reads R torn T" at the end.
#include "SpoutReceiver.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

bool inputEnded() {
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) return false;
    char c;
    return read(0, &c, 1) <= 0;
}

bool isWhole(const std::vector<uint8_t>& pixels, const SpoutSenderInfo& info) {
    if (pixels.size() != static_cast<size_t>(info.rowStride) * info.height || pixels.size() < 4) return false;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != (i % 4 == 3 ? 255 : pixels[0])) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    SpoutReceiver receiver;
    std::vector<uint8_t> pixels;
    uint64_t frame = 0, last = 0;
    long reads = 0, torn = 0;
    int misses = 0;
    bool announced = false;
    while (!inputEnded()) {
        if (!receiver.isOpen() || misses > 200) {
            misses = 0;
            announced = false;
            last = 0;
            if (!receiver.open(argv[1])) {
                receiver.close();
                std::this_thread::yield();
                continue;
            }
        }
        // A frame number that does not advance counts as a miss too: the sender may be gone.
        if (!receiver.readFrame(pixels, frame) || frame == last) {
            ++misses;
            std::this_thread::yield();
            continue;
        }
        misses = 0;
        last = frame;
        ++reads;
        const SpoutSenderInfo info = receiver.info();
        if (!isWhole(pixels, info)) ++torn;
        if (!announced) {
            std::printf("read %ux%u\n", info.width, info.height);
            std::fflush(stdout);
            announced = true;
        }
    }
    std::printf("reads %ld torn %ld\n", reads, torn);
    return 0;
}
