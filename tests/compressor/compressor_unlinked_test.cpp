// The compressor whose program does not link: built from a folder whose stage file compiles but
// cannot link, it keeps no program and compress does nothing, raising no GL error.
#include "texturecompressor.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string stagePath() {
    const std::string header = TEXTURECOMPRESSOR_HEADER_PATH;
    return header.substr(0, header.find_last_of('/') + 1) + "shaders/bc5_compression.comp";
}

TEST(UnlinkedCompressor, KeepsNoProgramAndCompressDoesNothing) {
    // A stage needs no main to compile; the program does to link.
    testsupport::writeFile(stagePath(), "#version 430 core\nlayout(local_size_x = 32, local_size_y = 32) in;\n"
                                        "void helper() {}\n");
    while (glGetError() != GL_NO_ERROR) {
    }
    std::unique_ptr<TextureCompressorGPU> compressor;
    const auto out = testsupport::captureOutput([&] { compressor = std::make_unique<TextureCompressorGPU>(); });
    std::error_code ec;
    std::filesystem::remove(stagePath(), ec);
    EXPECT_NE(out.err.find("program failed to link"), std::string::npos) << out.err;

    ofTexture source;
    source.allocate(16, 8, GL_RG8);
    compressor->compress(source);
    EXPECT_EQ(compressor->getWidth(), 0);
    EXPECT_EQ(compressor->getHeight(), 0);
    EXPECT_EQ(compressor->getBuffer().size(), 0);
    EXPECT_FALSE(compressor->getBlockTexture().isAllocated());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
