/*
 * Implements SpoutSender against one process-wide recording::Script: the constructor, the
 * destructor and each method append one text line tagged with the object's number, and
 * CreateSender and SendTexture return the script's createResult and sendResult. Each object takes
 * its number by incrementing the script's object counter, so after reset() the first object made
 * is #1 and later ones count up from there.
 */
#include "recording_spoutsender.h"

#include "SpoutSender.h"

#include <sstream>

namespace recording {

// Function-local static, so every SpoutSender and every test shares one script, built on first
// use.
Script& script() {
    static Script s;
    return s;
}

// Assigning a default Script clears the log, sets both results back to true and restarts the
// numbering at zero.
void reset() { script() = Script(); }

}  // namespace recording

struct SpoutSender::Shared {
    int id = 0;
};

namespace {

// For example, tag("new", 2) gives "new#2".
std::string tag(const char* op, int id) { return std::string(op) + "#" + std::to_string(id); }

}  // namespace

SpoutSender::SpoutSender() : shared_(std::make_unique<Shared>()) {
    shared_->id = ++recording::script().objects;
    recording::script().calls.push_back(tag("new", shared_->id));
}

SpoutSender::~SpoutSender() { recording::script().calls.push_back(tag("delete", shared_->id)); }

bool SpoutSender::CreateSender(const char* name, uint32_t width, uint32_t height, uint32_t format) {
    std::ostringstream line;
    line << tag("CreateSender", shared_->id) << " '" << name << "' " << width << "x" << height << " fmt " << format;
    recording::script().calls.push_back(line.str());
    return recording::script().createResult;
}

bool SpoutSender::SendTexture(GLuint textureId, GLuint textureTarget, uint32_t width, uint32_t height, bool invert,
                              GLuint hostFbo) {
    std::ostringstream line;
    // The target is printed in hex and std::dec switches back for the sizes; invert prints as 1 or
    // 0, since no boolalpha is set.
    line << tag("SendTexture", shared_->id) << " tex " << textureId << " target 0x" << std::hex << textureTarget
         << std::dec << " " << width << "x" << height << " invert " << invert << " fbo " << hostFbo;
    recording::script().calls.push_back(line.str());
    return recording::script().sendResult;
}

void SpoutSender::ReleaseSender(uint32_t delayMs) {
    recording::script().calls.push_back(tag("ReleaseSender", shared_->id) + " " + std::to_string(delayMs));
}
