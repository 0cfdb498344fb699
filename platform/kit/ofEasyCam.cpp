/*
 * An orbit camera whose view comes from a position, a target and an orientation quaternion. begin
 * pushes the view and loads projection and model-view matrices built from them, and end pops it.
 * Mouse input arrives through listeners on ofEvents() that run before the application's own. A
 * press inside area_, the rectangle from the last begin, starts a drag whose button picks orbit,
 * zoom or pan, and the wheel zooms.
 */
#include "ofEasyCam.h"

#include "ofEvents.h"
#include "ofGraphics.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

// Degrees of orbit for a drag across the whole area; zoom factor per wheel step and for a
// drag over the area's height.
constexpr float kOrbitDegreesPerArea = 180.f;
constexpr float kZoomPerWheelStep = 0.9f;
// Example: a right-button drag down the whole area height scales the distance by e^2, about 7.4,
// and the same drag upward scales it by about 0.14.
constexpr float kZoomDragExponent = 2.f;

// The returned listener removes the handler by id. It keeps a reference to the event, which here
// is always a member of the static ofEvents() object.
template <class Handler>
ofEventListener listen(ofEvent<ofMouseEventArgs>& event, Handler handler) {
    const size_t id = event.add(handler, OF_EVENT_ORDER_BEFORE_APP);
    return ofEventListener([&event, id] { event.remove(id); });
}

// A non-zero draw framebuffer means drawing goes into a frame buffer rather than the window.
bool inFrameBuffer() {
    if (!ofIsGLContextCurrent()) return false;
    GLint fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    return fbo != 0;
}

}  // namespace

ofEasyCam::ofEasyCam() { enableMouseInput(); }

ofEasyCam::~ofEasyCam() = default;

void ofEasyCam::setupPerspective(bool vFlip, float fov, float nearDist, float farDist) {
    vFlip_ = vFlip;
    fov_ = fov;
    near_ = nearDist;
    far_ = farDist;
}

void ofEasyCam::lookAt(const ofVec3f& target, const ofVec3f& up) {
    const ofVec3f dir = target - position_;
    // The look direction must be non-zero and not parallel to up; otherwise the orientation is
    // left unchanged.
    if (dir.lengthSquared() == 0.f || dir.getCrossed(up).lengthSquared() == 0.f) return;
    // Rotation whose columns are the camera's side, up and backward axes in the world.
    const glm::quat q = glm::quatLookAtRH(glm::normalize(glm::vec3(dir.x, dir.y, dir.z)), glm::vec3(up.x, up.y, up.z));
    orientation_ = ofQuaternion(q);
}

// The camera's +z axis points backward, so this places the camera behind the target at that
// distance, along the current orientation.
void ofEasyCam::setDistance(float distance) {
    position_ = target_ + orientation_ * ofVec3f(0, 0, 1) * distance;
}

// A second begin before end is ignored. area_ is kept in kit coordinates, with the origin at the
// top left, for mouse hit tests.
void ofEasyCam::begin(const ofRectangle& viewport) {
    if (begun_) return;
    ofPushView();
    const bool fbo = inFrameBuffer();
    float w = viewport.width, h = viewport.height;
    if (viewport.isEmpty()) {
        // The current viewport, as kit pixels from the top-left of the target.
        const std::array<int, 4> vp = ofGetCurrentViewport();
        w = static_cast<float>(vp[2]);
        h = static_cast<float>(vp[3]);
        float top = static_cast<float>(vp[1]);
        // For the window, GL's bottom-left y becomes a top y: in a 768-pixel window, a viewport at
        // y 100 with height 300 gives 768 − 400 = 368. In a frame buffer, y is used unchanged.
        if (!fbo) top = static_cast<float>(ofGetHeight()) - static_cast<float>(vp[1] + vp[3]);
        area_ = ofRectangle(static_cast<float>(vp[0]), top, w, h);
    } else {
        area_ = viewport;
        const int targetHeight = fbo ? 0 : ofGetHeight();
        // The reverse conversion when a viewport is given: y 100 and height 300 in a 768-pixel
        // window give a GL y of 368.
        const float glY = fbo ? viewport.y : static_cast<float>(targetHeight) - (viewport.y + viewport.height);
        ofViewport(static_cast<int>(viewport.x), static_cast<int>(glY), static_cast<int>(w), static_cast<int>(h));
    }
    const ofMatrix4x4 projection = getProjectionMatrix(w, h, fbo);
    const ofMatrix4x4 view = getModelViewMatrix();
    ofSetMatrixMode(OF_MATRIX_PROJECTION);
    ofLoadMatrix(projection);
    ofSetMatrixMode(OF_MATRIX_MODELVIEW);
    ofLoadMatrix(view);
    begun_ = true;
}

void ofEasyCam::end() {
    if (!begun_) return;
    begun_ = false;
    ofPopView();
}

ofMatrix4x4 ofEasyCam::getProjectionMatrix(float viewportWidth, float viewportHeight, bool inFbo) const {
    // A zero height falls back to an aspect of 1.
    const double aspect = viewportHeight > 0.f ? static_cast<double>(viewportWidth) / viewportHeight : 1.0;
    ofMatrix4x4 p = ofMatrix4x4::newPerspectiveMatrix(fov_, aspect > 0.0 ? aspect : 1.0, near_, far_);
    // Inside a frame buffer the kit's row 0 is the texture's first row: flip so that up stays up.
    if (inFbo != vFlip_) p = p * ofMatrix4x4::newScaleMatrix({1, -1, 1});
    return p;
}

// The view matrix is the inverse of the camera's pose, which is built from its orientation and
// position.
ofMatrix4x4 ofEasyCam::getModelViewMatrix() const {
    ofMatrix4x4 pose = ofMatrix4x4::newRotationMatrix(orientation_);
    pose.translate(position_);
    return pose.getInverse();
}

ofVec3f ofEasyCam::worldToScreen(const ofVec3f& world, const ofRectangle& area) const {
    // Maps normalized device coordinates to area pixels with y flipped: x = −1 lands on area.x,
    // and y = 1 lands on area.y, the top.
    const ofVec3f ndc = world * (getModelViewMatrix() * getProjectionMatrix(area.width, area.height));
    return {area.x + (ndc.x + 1.f) * 0.5f * area.width, area.y + (1.f - ndc.y) * 0.5f * area.height, ndc.z};
}

// A second call registers nothing more.
void ofEasyCam::enableMouseInput() {
    if (mouseInput_) return;
    mouseInput_ = true;
    ofCoreEvents& e = ofEvents();
    pressedListener_ = listen(e.mousePressed, [this](ofMouseEventArgs& a) { mousePressed(a); });
    draggedListener_ = listen(e.mouseDragged, [this](ofMouseEventArgs& a) { mouseDragged(a); });
    releasedListener_ = listen(e.mouseReleased, [this](ofMouseEventArgs& a) { mouseReleased(a); });
    scrolledListener_ = listen(e.mouseScrolled, [this](ofMouseEventArgs& a) { mouseScrolled(a); });
}

// Also ends any drag in progress.
void ofEasyCam::disableMouseInput() {
    mouseInput_ = false;
    dragButton_ = -1;
    pressedListener_.unsubscribe();
    draggedListener_.unsubscribe();
    releasedListener_.unsubscribe();
    scrolledListener_.unsubscribe();
}

void ofEasyCam::mousePressed(const ofMouseEventArgs& args) {
    if (!area_.inside(args.x, args.y)) return;
    dragButton_ = args.button;
    lastX_ = args.x;
    lastY_ = args.y;
}

void ofEasyCam::mouseDragged(const ofMouseEventArgs& args) {
    // Only the button that was pressed inside the area drives the camera, even after the cursor
    // leaves the area.
    if (args.button != dragButton_) return;
    const float dx = args.x - lastX_, dy = args.y - lastY_;
    lastX_ = args.x;
    lastY_ = args.y;
    // An empty area would divide by zero in the steps below.
    if (area_.width <= 0.f || area_.height <= 0.f) return;
    if (dragButton_ == OF_MOUSE_BUTTON_LEFT)
        orbit(dx, dy);
    else if (dragButton_ == OF_MOUSE_BUTTON_RIGHT)
        zoom(std::exp(kZoomDragExponent * dy / area_.height));
    else if (dragButton_ == OF_MOUSE_BUTTON_MIDDLE)
        pan(dx, dy);
}

void ofEasyCam::mouseReleased(const ofMouseEventArgs& args) {
    if (args.button == dragButton_) dragButton_ = -1;
}

void ofEasyCam::mouseScrolled(const ofMouseEventArgs& args) {
    if (!area_.inside(args.x, args.y) || args.scrollY == 0.f) return;
    // One step away from the user gives a factor of 0.9, bringing the camera from 10 units to 9.
    // One step toward the user gives 1/0.9, moving it to about 11.1.
    zoom(std::pow(kZoomPerWheelStep, args.scrollY));
}

// The scene follows the drag: dragging right turns it to the right (the camera goes left
// around the target), dragging down tips its top toward the viewer.
void ofEasyCam::orbit(float dx, float dy) {
    // A drag across the whole width turns the view 180 degrees.
    const float yaw = -dx / area_.width * kOrbitDegreesPerArea;
    const float pitch = -dy / area_.height * kOrbitDegreesPerArea;
    const ofQuaternion turn = ofQuaternion(yaw, getUpDir()) * ofQuaternion(pitch, getSideDir());
    position_ = target_ + turn * (position_ - target_);
    orientation_ = orientation_ * turn;
}

// Scales the distance to the target; never reaches or passes it.
void ofEasyCam::zoom(float factor) {
    // Zero, negative, NaN or infinite factors are refused, which keeps the camera on its own side
    // of the target.
    if (!(factor > 0.f) || !std::isfinite(factor)) return;
    position_ = target_ + (position_ - target_) * factor;
}

// The point under the cursor at the target's distance follows the cursor.
void ofEasyCam::pan(float dx, float dy) {
    // World units per pixel at the target's distance: with a 60 degree fov, a distance of 10 and a
    // 600-pixel area, 2 × 10 × tan(30°) / 600 ≈ 0.019. Camera and target move together, so the
    // distance and orientation stay the same.
    const float perPixel = 2.f * getDistance() * std::tan(fov_ * float(M_PI) / 360.f) / area_.height;
    const ofVec3f move = getSideDir() * (-dx * perPixel) + getUpDir() * (dy * perPixel);
    position_ += move;
    target_ += move;
}
