// Prints a sender's header and, with an output path, writes its newest complete frame there.
// Never waits on what stands under the name. Exit codes: 0 done, 1 usage, 2 no such sender (also
// anything that is not a well-formed sender's object of this user), 3 no frame yet (also a frame
// that cannot be read whole), 4 the file cannot be written.
#include "SpoutReceiver.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SENDER-NAME [OUTPUT-FILE]\n", argv[0]);
        return 1;
    }
    const std::string name = argv[1];
    SpoutReceiver receiver;
    if (!receiver.open(name)) {
        std::fprintf(stderr, "no sender named '%s'\n", name.c_str());
        return 2;
    }
    std::vector<uint8_t> pixels;
    uint64_t frame = 0;
    const bool haveFrame = receiver.readFrame(pixels, frame);
    const SpoutSenderInfo info = receiver.info();
    std::printf("name: %s\nwidth: %u\nheight: %u\nformat: %u\nbytes per pixel: %u\nrow stride: %u\nframe: %llu\n"
                "owner pid: %d\n",
                name.c_str(), info.width, info.height, info.format, info.bytesPerPixel, info.rowStride,
                static_cast<unsigned long long>(haveFrame ? frame : info.frame), info.ownerPid);
    if (argc < 3) return 0;
    if (!haveFrame) {
        std::fprintf(stderr, "sender '%s' has no complete frame\n", name.c_str());
        return 3;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write '%s'\n", argv[2]);
        return 4;
    }
    const bool written = std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "cannot write '%s'\n", argv[2]);
        return 4;
    }
    return 0;
}
