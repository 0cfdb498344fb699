// Textures published through SpoutLib::Sender and the layer's sender, read back by the receiver
// tool in another process, byte for byte.
#include "SpoutReceiver.h"
#include "barrier_recorder.h"
#include "SpoutSender.h"
#include "spoutlibsender.h"
#include "test_support.h"

#include "ofBufferObject.h"
#include "ofShader.h"
#include "ofTexture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The process id keeps runs of this test in parallel processes from opening each other's senders
// under the same name.
std::string uniqueName(const std::string& what) { return "gltest-" + std::to_string(getpid()) + "-" + what; }

struct ToolResult {
    int exitCode = -1;
    std::string out;
    Bytes frame;
};

// Runs the receiver tool in its own process and collects what it printed and wrote.
ToolResult receive(const std::string& name) {
    testsupport::TempDir dir;
    const std::string frameFile = dir.file("frame.bin");
    // Path and arguments are each wrapped in single quotes for the shell, and the tool's stderr is
    // thrown away, so out holds only what it prints to stdout.
    const std::string command = std::string("'") + SPOUTRECEIVE_PATH + "' '" + name + "' '" + frameFile + "' 2>/dev/null";
    ToolResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    // An exit by signal, or a failed popen at the earlier return, leaves exitCode at -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The frame file is read only after pclose has waited for the tool; dir and its file are
    // removed when receive returns.
    const std::string bytes = testsupport::readFile(frameFile);
    result.frame.assign(bytes.begin(), bytes.end());
    return result;
}

// Worked example: i = 0, salt = 1 gives 0x3C00 | 11 | 0x8000 = 0xBC0B; the fixed 0x3C00 exponent
// keeps the magnitude in [1, 2), and the 10 mantissa bits vary with i and salt.
uint16_t halfBits(int i, int salt) {
    // Finite halves in [1, 2) with alternating sign; every bit pattern survives unconverted.
    return static_cast<uint16_t>(0x3C00 | ((i * 37 + salt * 11) & 0x3FF) | ((i + salt) % 2 ? 0x8000 : 0));
}

struct Picture {
    ofTexture texture;
    Bytes expected;  // what a receiver must read, rows in the texture's order
};

// An RGBA half-float texture, published as format 10: the bytes pass unchanged.
void fillHalf(Picture& p, int w, int h, int salt) {
    std::vector<uint16_t> halves(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < halves.size(); ++i) halves[i] = halfBits(static_cast<int>(i), salt);
    // Allocated only on the first fill, so later frames load into the same texture object.
    if (!p.texture.isAllocated()) p.texture.allocate(w, h, GL_RGBA16F);
    p.texture.loadData(halves.data(), w, h, GL_RGBA, GL_HALF_FLOAT);
    // Two bytes per half, copied in host byte order: for 13 x 7 that is 13 * 7 * 4 * 2 = 728
    // bytes.
    p.expected.resize(halves.size() * 2);
    std::memcpy(p.expected.data(), halves.data(), p.expected.size());
}

// An 8-bit RGB texture (like the top view), published as format 87: blue, green, red, alpha 255.
void fillRGB(Picture& p, int w, int h, int salt) {
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    // Values wrap modulo 256 through the uint8_t cast.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + salt * 13);
    if (!p.texture.isAllocated()) p.texture.allocate(w, h, GL_RGB8);
    p.texture.loadData(rgb.data(), w, h, GL_RGB);
    p.expected.clear();
    // Each 3-byte pixel becomes 4 bytes in expected, so 9 x 5 gives 180 bytes, 36 per row, the row
    // stride the receiver reports.
    for (size_t px = 0; px < rgb.size() / 3; ++px) {
        p.expected.push_back(rgb[px * 3 + 2]);
        p.expected.push_back(rgb[px * 3 + 1]);
        p.expected.push_back(rgb[px * 3 + 0]);
        p.expected.push_back(255);
    }
}

// Reverses the row order: with 3 rows, output row 0 is input row 2. Bytes past the last whole row
// stay zero.
Bytes flipped(const Bytes& rows, size_t rowBytes) {
    Bytes out(rows.size());
    const size_t n = rows.size() / rowBytes;
    for (size_t r = 0; r < n; ++r) std::memcpy(&out[r * rowBytes], &rows[(n - 1 - r) * rowBytes], rowBytes);
    return out;
}

// Each format sends two frames through one sender; only the first send prints the creation line,
// and the receiver checks the frame number, header and bytes of each frame.
TEST(SpoutRoundTrip, ReceiverInAnotherProcessReadsEveryFrameByteForByte) {
    struct Case {
        uint32_t format;
        int width, height;
        void (*fill)(Picture&, int, int, int);
        const char* header;
    };
    const Case cases[] = {
        {10, 13, 7, fillHalf, "width: 13\nheight: 7\nformat: 10\nbytes per pixel: 8\nrow stride: 104\n"},
        {87, 9, 5, fillRGB, "width: 9\nheight: 5\nformat: 87\nbytes per pixel: 4\nrow stride: 36\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string name = uniqueName("fmt" + std::to_string(c.format));
        Picture picture;
        // Held by unique_ptr so the sender can be destroyed before the last receive below.
        auto sender = std::make_unique<SpoutLib::Sender>(name);
        for (int frame = 1; frame <= 2; ++frame) {
            c.fill(picture, c.width, c.height, frame);
            const auto printed = testsupport::captureOutput([&] { sender->send(picture.texture, false, c.format); });
            EXPECT_EQ(printed.out, frame == 1 ? "[SpoutLib::Sender] '" + name + "' is created\n" : "");
            const ToolResult got = receive(name);
            ASSERT_EQ(got.exitCode, 0) << got.out;
            EXPECT_NE(got.out.find(c.header), std::string::npos) << got.out;
            EXPECT_NE(got.out.find("frame: " + std::to_string(frame) + "\n"), std::string::npos) << got.out;
            // find must return 0: the name line comes first in the tool's output.
            EXPECT_EQ(got.out.find("name: " + name + "\n"), 0u) << got.out;
            EXPECT_TRUE(got.frame == picture.expected) << "frame " << frame << " differs";
        }
        sender.reset();
        // With the sender destroyed, the tool must exit with code 2.
        EXPECT_EQ(receive(name).exitCode, 2);
    }
}

TEST(SpoutRoundTrip, InvertPublishesTheRowsInReverseOrder) {
    const std::string name = uniqueName("invert");
    Picture picture;
    fillRGB(picture, 6, 4, 3);
    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 6, 4, 87));
    const ofTextureData& data = picture.texture.getTextureData();
    // invert is true here; each published row is 6 pixels * 4 bytes = 24 bytes, the row size
    // passed to flipped below.
    ASSERT_TRUE(sender.SendTexture(data.textureID, data.textureTarget, 6, 4, true, 0));
    const ToolResult got = receive(name);
    ASSERT_EQ(got.exitCode, 0);
    EXPECT_TRUE(got.frame == flipped(picture.expected, 6 * 4));
}

TEST(SpoutRoundTrip, ABoundPixelPackBufferNeitherRedirectsNorIsLost) {
    const std::string name = uniqueName("pack");
    Picture picture;
    fillHalf(picture, 8, 3, 5);
    ofBufferObject pack;
    pack.allocate(4096, GL_STREAM_READ);
    // The pack buffer and non-default pack parameters are set before the send so the checks after
    // it can show that each is left as it was and that the readback went elsewhere.
    pack.bind(GL_PIXEL_PACK_BUFFER);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 3);
    glPixelStorei(GL_PACK_SKIP_ROWS, 1);
    glActiveTexture(GL_TEXTURE0);
    // Texture unit 0 is left with no 2D texture, so the later check shows the sender does not
    // leave its own texture bound there.
    glBindTexture(GL_TEXTURE_2D, 0);

    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 8, 3, 10));
    const ofTextureData& data = picture.texture.getTextureData();
    ASSERT_TRUE(sender.SendTexture(data.textureID, data.textureTarget, 8, 3, false, 0));

    GLint bound = 0, alignment = 0, rowLength = 0, skipRows = 0, texture = -1;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(static_cast<GLuint>(bound), pack.getId());
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 3);
    EXPECT_EQ(skipRows, 1);
    EXPECT_EQ(texture, 0);
    const auto* inBuffer = pack.map<uint8_t>(GL_READ_ONLY);
    ASSERT_NE(inBuffer, nullptr);
    // All 4096 bytes still zero means nothing was written into the caller's buffer.
    EXPECT_EQ(std::count(inBuffer, inBuffer + 4096, 0), 4096) << "the readback went into the caller's buffer";
    pack.unmap();
    pack.unbind(GL_PIXEL_PACK_BUFFER);
    // Put back to the GL defaults (alignment 4, row length 0, skip 0) so the receive and later
    // tests start from them.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);

    const ToolResult got = receive(name);
    ASSERT_EQ(got.exitCode, 0);
    EXPECT_TRUE(got.frame == picture.expected);
}

TEST(SpoutRoundTrip, ATextureWrittenThroughImageStoresIsReadBackAfterAnUpdateBarrier) {
    // A compute pass stores (0.5, 0.25, 1, 1) into every texel; the sender issues the barrier
    // its own readback needs, whoever wrote the texture.
    ofShader pass;
    ASSERT_TRUE(pass.setupShaderFromSource(GL_COMPUTE_SHADER,
                                           "#version 430 core\nlayout(local_size_x = 1, local_size_y = 1) in;\n"
                                           "layout(binding = 0, rgba16f) uniform writeonly image2D out_img;\n"
                                           "void main() { imageStore(out_img, ivec2(gl_GlobalInvocationID.xy),"
                                           " vec4(0.5, 0.25, 1.0, 1.0)); }\n"));
    ASSERT_TRUE(pass.linkProgram());
    ofTexture texture;
    texture.allocate(4, 2, GL_RGBA16F);
    pass.begin();
    texture.bindAsImage(0, GL_WRITE_ONLY);
    // Local size is 1 x 1, so 4 x 2 groups give one invocation per texel.
    pass.dispatchCompute(4, 2, 1);
    pass.end();

    const std::string name = uniqueName("stored");
    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 4, 2, 10));
    {
        testsupport::BarrierRecorder barriers;
        ASSERT_TRUE(sender.SendTexture(texture.getTextureData().textureID, GL_TEXTURE_2D, 4, 2, false, 0));
        // The send must issue exactly one barrier, and it must include the texture-update bit its
        // readback needs after image stores.
        ASSERT_EQ(barriers.calls().size(), 1u);
        EXPECT_NE(barriers.last() & GL_TEXTURE_UPDATE_BARRIER_BIT, 0u);
    }
    // Half-float bits of 0.5, 0.25, 1.0 and 1.0, the value the compute pass stores.
    const uint16_t texel[4] = {0x3800, 0x3400, 0x3C00, 0x3C00};
    Bytes expected;
    // 4 x 2 = 8 texels of 8 bytes each, 64 bytes in all.
    for (int i = 0; i < 8; ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(texel);
        expected.insert(expected.end(), bytes, bytes + sizeof texel);
    }
    const ToolResult got = receive(name);
    ASSERT_EQ(got.exitCode, 0) << got.out;
    EXPECT_TRUE(got.frame == expected);
}

TEST(SpoutRoundTrip, RefusesTexturesThatDoNotFitTheStagingBuffer) {
    const std::string name = uniqueName("fit");
    Picture big, small;
    fillHalf(big, 16, 16, 1);
    fillHalf(small, 8, 8, 2);
    ofTexture integer;
    integer.allocate(8, 8, GL_R32UI);
    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 8, 8, 10));
    struct Case {
        const char* what;
        GLuint texture;
        GLenum target;
        uint32_t width, height;
    };
    // Each case differs from the created 8 x 8, format 10 sender in one way: texture size,
    // announced size, sample type, target, or no texture at all.
    const Case refused[] = {
        {"texture larger than announced", big.texture.getTextureData().textureID, GL_TEXTURE_2D, 8, 8},
        {"size other than the created one", small.texture.getTextureData().textureID, GL_TEXTURE_2D, 16, 16},
        {"integer texture", integer.getTextureData().textureID, GL_TEXTURE_2D, 8, 8},
        {"texture of another target", small.texture.getTextureData().textureID, GL_TEXTURE_RECTANGLE, 8, 8},
        {"no texture", 0, GL_TEXTURE_2D, 8, 8},
    };
    SpoutReceiver receiver;
    ASSERT_TRUE(receiver.open(name));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(sender.SendTexture(c.texture, c.target, c.width, c.height, false, 0));
        // A refused send must publish nothing, so the receiver's frame count stays 0.
        EXPECT_EQ(receiver.info().frame, 0u);
    }
    // Drains any GL errors the refused sends raised, so the check after the good send sees only
    // its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_TRUE(sender.SendTexture(small.texture.getTextureData().textureID, GL_TEXTURE_2D, 8, 8, false, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Bytes pixels;
    uint64_t frame = 0;
    ASSERT_TRUE(receiver.readFrame(pixels, frame));
    // Frame 1: the refused sends did not advance the count.
    EXPECT_EQ(frame, 1u);
    EXPECT_TRUE(pixels == small.expected);
}

TEST(SpoutRoundTrip, AReaderNeverSeesAFrameHalfWritten) {
    const std::string name = uniqueName("torn");
    constexpr int w = 64, h = 64;
    ofTexture texture;
    texture.allocate(w, h, GL_RGB8);
    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), w, h, 87));
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0}, reads{0};
    SpoutReceiver receiver;
    ASSERT_TRUE(receiver.open(name));
    std::thread reader([&] {
        Bytes pixels;
        uint64_t frame = 0;
        while (writing) {
            // No frame read this time; poll again while the writer is still sending.
            if (!receiver.readFrame(pixels, frame)) continue;
            ++reads;
            // Frame k is painted all in the value k (blue, green and red; alpha 255).
            const uint8_t value = static_cast<uint8_t>(frame);
            for (size_t i = 0; i < pixels.size(); ++i) {
                if (pixels[i] != (i % 4 == 3 ? 255 : value)) {
                    ++torn;
                    break;
                }
            }
        }
    });
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    // Frames go out until the reader has read a good number of them while they were written.
    for (int k = 1; k <= 200 || (reads < 50 && k <= 100000); ++k) {
        std::fill(rgb.begin(), rgb.end(), static_cast<uint8_t>(k));
        texture.loadData(rgb.data(), w, h, GL_RGB);
        ASSERT_TRUE(sender.SendTexture(texture.getTextureData().textureID, GL_TEXTURE_2D, w, h, false, 0));
    }
    // Ends the reader's loop after its current read; join then waits for it before the counts are
    // checked.
    writing = false;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
