#pragma once
// Texture sender of the texture-sharing layer. A sender publishes one GL texture under a name
// in a POSIX shared-memory object (layout in SpoutShared.h) for receivers in other processes.
// Main thread only, with the GL context of the texture current.
#include <GL/glew.h>

#include <cstdint>
#include <memory>

class SpoutSender {
public:
    SpoutSender();
    ~SpoutSender();
    SpoutSender(const SpoutSender&) = delete;
    SpoutSender& operator=(const SpoutSender&) = delete;

    // Announces a sender of this name, size and DXGI format (10: RGBA half float, 87: BGRA
    // 8-bit). False on a bad name, a side of 0 or above 16384 pixels, an unknown format, a name
    // that a live process holds or that something else takes (said once on standard error, see
    // SpoutShared.h), or when the memory cannot be had. A live sender is released first.
    bool CreateSender(const char* name, uint32_t width, uint32_t height, uint32_t format);

    // Reads level 0 of the texture back and publishes it as the newest frame. The size must be
    // the created one and the texture's real size; `invert` publishes the rows in reverse
    // order; the host frame buffer is not used. False when nothing was published.
    bool SendTexture(GLuint textureId, GLuint textureTarget, uint32_t width, uint32_t height, bool invert,
                     GLuint hostFbo);

    // Withdraws the sender: its name is gone for receivers. Nothing happens when none exists.
    void ReleaseSender(uint32_t delayMs);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};
