#pragma once
// Publishes one texture under one fixed name through the texture-sharing library. The library's
// sender is made lazily with the texture's size, and thrown away on a size change or a failure,
// to be made again on a later call. Main thread only, with the GL context current.
#include <cstdint>
#include <memory>
#include <string>

class SpoutSender;
class ofTexture;

namespace SpoutLib {

class Sender {
public:
    explicit Sender(const std::string& name);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Sends the texture; `format` (a DXGI format number) counts only when a sender is created.
    void send(const ofTexture& texture, bool invert, uint32_t format);
    // Withdraws the library's sender, if there is one.
    void release();

private:
    std::string module = "SpoutLib::Sender";
    std::unique_ptr<SpoutSender> sender;
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace SpoutLib
