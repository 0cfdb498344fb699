/*
 * Keeps one library sender alive across send calls, sized to the last texture published. Each
 * failed create or send releases it, so the following send makes a fresh one.
 */
#include "spoutlibsender.h"

#include "SpoutSender.h"
#include "ofTexture.h"

#include <cstdio>

namespace SpoutLib {

Sender::Sender(const std::string& name) : name(name) {}

Sender::~Sender() { release(); }

void Sender::release() {
    if (!sender) return;
    sender->ReleaseSender(0);
    sender.reset();
}

void Sender::send(const ofTexture& texture, bool invert, uint32_t format) {
    if (!texture.isAllocated()) {
        std::printf("[%s] texture is not allocated\n", module.c_str());
        return;
    }
    // The kit keeps sizes as floats; the library takes whole pixels.
    const int32_t w = static_cast<int32_t>(texture.getWidth());
    const int32_t h = static_cast<int32_t>(texture.getHeight());
    // A new size cannot go through the existing sender, so it is withdrawn and recreated below at
    // the new size.
    if (w != width || h != height) {
        release();
        width = w;
        height = h;
    }
    if (!sender) {
        sender = std::make_unique<SpoutSender>();
        // Releasing on failure leaves no sender, so the next send tries creation again.
        if (!sender->CreateSender(name.c_str(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), format)) {
            release();
            return;
        }
        std::printf("[%s] '%s' is created\n", module.c_str(), name.c_str());
    }
    const ofTextureData& data = texture.getTextureData();
    if (!sender->SendTexture(data.textureID, data.textureTarget, static_cast<uint32_t>(width),
                             static_cast<uint32_t>(height), invert, 0)) {
        release();
    }
}

}  // namespace SpoutLib
