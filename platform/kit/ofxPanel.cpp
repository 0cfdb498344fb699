/*
 * Draws parameter panels through one ImGui context owned by a layer made on first use, whose
 * beginFrame and endFrame the main loop calls once the layer is registered. setup stores the group
 * and file name and asks for the layer; draw emits nothing unless called between the layer's
 * beginFrame and endFrame. Each draw builds a fixed-width window at the panel's stored position: a
 * header whose free part drags the panel and whose icons load and save through the panel's ofXml
 * document, then one control per recognised parameter, recursing into nested groups. After each
 * item, remember stores its screen rectangle under a key, which getControlRect reports until the
 * next draw overwrites it.
 */
#include "ofxPanel.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <climits>

namespace {

// While active, beginFrame writes x, y and down into ImGui's mouse position and left button each
// frame, after the back-ends' new frame and before NewFrame.
struct MouseOverride {
    bool active = false;
    float x = 0, y = 0;
    bool down = false;
};

// One ImGui context for all panels of the window.
class GuiLayer : public ofInputLayer {
public:
    // Makes (or remakes, for a new window) the context; true when panels can be drawn.
    bool ensure() {
        ofAppGLFWWindow* window = ofGetWindowPtr();
        if (!window || !window->isValid() || !ofIsGLContextCurrent()) return false;
        GLFWwindow* glfw = window->getGLFWWindow();
        // A different GLFW window than last time, or no context yet, makes a fresh context with
        // both back-ends initialised for this window.
        if (glfw != window_ || !context_) {
            if (context_) {
                // The old window and its context are gone: the back-ends' objects went with
                // them, so only the ImGui context itself is released.
                ImGui::DestroyContext(context_);
                context_ = nullptr;
            }
            context_ = ImGui::CreateContext();
            ImGui::SetCurrentContext(context_);
            ImGuiIO& io = ImGui::GetIO();
            // No ini or log file, so panel placement comes only from the panel's own x_ and y_.
            io.IniFilename = nullptr;
            io.LogFilename = nullptr;
            ImGui::StyleColorsDark();
            // The true argument lets the GLFW back-end install its own input callbacks on the
            // window.
            ImGui_ImplGlfw_InitForOpenGL(glfw, true);
            ImGui_ImplOpenGL3_Init("#version 410 core");
            window_ = glfw;
            // A frame begun on the old context must not be rendered by endFrame.
            inFrame_ = false;
        }
        // Registers the layer as the window's input layer on every successful call, not only when
        // the context is made.
        ofSetInputLayer(this);
        return true;
    }

    void beginFrame() override {
        if (!ensure()) return;
        ImGui::SetCurrentContext(context_);
        // A frame begun but never rendered is closed first, so NewFrame is not called twice
        // without an EndFrame between them.
        if (inFrame_) ImGui::EndFrame();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        if (mouse.active) {
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = ImVec2(mouse.x, mouse.y);
            io.MouseDown[0] = mouse.down;
        }
        ImGui::NewFrame();
        inFrame_ = true;
    }

    void endFrame() override {
        // Nothing to render when no frame was begun, for instance when ensure failed in
        // beginFrame.
        if (!inFrame_ || !context_) return;
        ImGui::SetCurrentContext(context_);
        ImGui::Render();
        // The back-end saves and restores the GL state it changes.
        if (ofIsGLContextCurrent()) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        inFrame_ = false;
    }

    // Both report false before a context exists, otherwise what ImGui asked for in the last frame.
    bool capturesKeyboard() const override { return context_ && ImGui::GetIO().WantCaptureKeyboard; }
    bool capturesMouse() const override { return context_ && ImGui::GetIO().WantCaptureMouse; }
    bool inFrame() const { return inFrame_ && context_; }

    MouseOverride mouse;

private:
    GLFWwindow* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    bool inFrame_ = false;
};

// Never destroyed: releasing ImGui's GL objects needs a context that may be gone at exit.
GuiLayer& layer() {
    static GuiLayer* instance = new GuiLayer;
    return *instance;
}

// Starts at 1; each panel gets a distinct number for its ImGui window name.
int nextPanelId() {
    static int id = 0;
    return ++id;
}

// Names go into printf-style slider formats.
std::string formatLabel(const std::string& name, const char* valueFormat) {
    std::string f;
    // Each '%' is doubled so the format prints it literally: "gain %" with "%.3f" becomes "gain %%
    // %.3f", shown as "gain % 0.500".
    for (char c : name) {
        f += c;
        if (c == '%') f += '%';
    }
    // An empty name leaves only the value format, with no leading space.
    if (!f.empty()) f += ' ';
    return f + valueFormat;
}

// ImGui's sliders need a finite range; unranged parameters get a wide one.
float sliderLimit(float v) { return std::max(-FLT_MAX / 4, std::min(FLT_MAX / 4, v)); }
// Halving keeps the span max - min representable: 1073741823 - (-1073741824) is exactly INT_MAX;
// the float overload quarters FLT_MAX for the same reason.
int sliderLimit(int v) { return std::max(INT_MIN / 2, std::min(INT_MAX / 2, v)); }

enum class Icon { Load, Save };

// An invisible square of frame height takes the click and the icon is drawn over it by hand; the
// colour follows the item's state, pressed, hovered, else plain text colour. Returns true on the
// frame it was clicked.
bool iconButton(const char* id, Icon icon) {
    const float s = ImGui::GetFrameHeight();
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(s, s));
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImU32 col = ImGui::GetColorU32(ImGui::IsItemActive()    ? ImGuiCol_ButtonActive
                                         : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                                  : ImGuiCol_Text);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A margin of a fifth of the side on each edge; with s = 20, m = 4 and the icon fills the
    // inner 12 by 12 box.
    const float m = s * 0.2f, l = a.x + m, t = a.y + m, r = a.x + s - m, b = a.y + s - m;
    if (icon == Icon::Load) {
        // An open folder.
        const float tab = (r - l) * 0.4f, lid = t + (b - t) * 0.25f;
        // Back of the folder: bottom-left up to the top, along the tab, down to the lid line and
        // across to the right edge.
        const ImVec2 folder[] = {{l, b}, {l, t}, {l + tab, t}, {l + tab + 2, lid}, {r, lid}, {r, b}};
        dl->AddPolyline(folder, 6, col, ImDrawFlags_Closed, 1.5f);
        // Front flap: from bottom-left up to just below the lid line, across 2 px past the right
        // edge, and back down to bottom-right.
        dl->AddLine(ImVec2(l, b), ImVec2(l + 3, lid + 3), col, 1.5f);
        dl->AddLine(ImVec2(l + 3, lid + 3), ImVec2(r + 2, lid + 3), col, 1.5f);
        dl->AddLine(ImVec2(r + 2, lid + 3), ImVec2(r, b), col, 1.5f);
    } else {
        // A floppy disk: outline, shutter and label.
        dl->AddRect(ImVec2(l, t), ImVec2(r, b), col, 1.f, 0, 1.5f);
        const float w = r - l, h = b - t;
        // Shutter: filled, the middle half of the width, top 35% of the height; the label then
        // fills the lower 45%.
        dl->AddRectFilled(ImVec2(l + w * 0.25f, t), ImVec2(r - w * 0.25f, t + h * 0.35f), col);
        dl->AddRect(ImVec2(l + w * 0.2f, t + h * 0.55f), ImVec2(r - w * 0.2f, b), col, 0.f, 0, 1.f);
    }
    return pressed;
}

}  // namespace

ofxPanel::ofxPanel() : id_(nextPanelId()) {}
ofxPanel::~ofxPanel() = default;

ofxPanel* ofxPanel::setup(const ofParameterGroup& parameters, const std::string& filename, float x, float y) {
    parameters_ = parameters;
    filename_ = filename;
    setPosition(x, y);
    // The result is ignored; if no window is ready yet, beginFrame retries through ensure on each
    // frame.
    layer().ensure();
    return this;
}

void ofxPanel::loadFromFile(const std::string& filename) {
    // A missing file leaves xml_ as it was and a bad one empties it; ofDeserialize still runs and
    // only applies what the document holds, warning when the group's element is absent.
    xml_.load(filename);
    ofDeserialize(xml_, parameters_);
}

void ofxPanel::saveToFile(const std::string& filename) {
    // Loading first keeps elements other code wrote to the file; when loading fails the previous
    // or empty document is used, and ofSerialize makes the root when none exists. The result of
    // save is not checked.
    xml_.load(filename);
    ofSerialize(xml_, parameters_);
    xml_.save(filename);
}

void ofxPanel::add(const ofParameterGroup& group) { parameters_.add(group); }

void ofxPanel::setName(const std::string& name) { parameters_.setName(name); }
std::string ofxPanel::getName() const { return parameters_.getName(); }

void ofxPanel::setPosition(float x, float y) {
    x_ = x;
    y_ = y;
}

bool ofxPanel::getControlRect(const std::string& key, ofxPanelRect& rect) const {
    // Only controls drawn at least once have a rectangle; any other key leaves rect untouched and
    // returns false.
    auto it = rects_.find(key);
    if (it == rects_.end()) return false;
    rect = it->second;
    return true;
}

void ofxPanel::remember(const std::string& key) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // Overwritten on each draw; parameters of the same name in different nested groups share one
    // key, so the one drawn last wins.
    rects_[key] = {a.x, a.y, b.x - a.x, b.y - a.y};
}

void ofxPanel::dragHeader(float width, float height) {
    // The header's free part (left of the icons) is the handle; the icons are items of their
    // own, so a click on one never starts a drag.
    ImGui::InvisibleButton("#header", ImVec2(std::max(1.f, width), height));
    remember("#header");
    const ImGuiIO& io = ImGui::GetIO();
    // The grab offset is taken on the click's first frame so the panel does not jump under the
    // cursor: panel at (10, 10), click at (50, 18) gives (40, 8), and the mouse later at (300,
    // 100) places the panel at (260, 92).
    if (ImGui::IsItemActivated()) {
        grabX_ = io.MousePos.x - x_;
        grabY_ = io.MousePos.y - y_;
    }
    if (!ImGui::IsItemActive()) return;
    // Takes effect from the next frame on; the whole header stays inside the window so the
    // panel can always be taken back.
    const float maxX = std::max(0.f, io.DisplaySize.x - kWidth), maxY = std::max(0.f, io.DisplaySize.y - height);
    x_ = std::clamp(io.MousePos.x - grabX_, 0.f, maxX);
    y_ = std::clamp(io.MousePos.y - grabY_, 0.f, maxY);
}

void ofxPanel::draw() {
    if (!layer().inFrame()) return;
    // ImGuiCond_Always makes x_ and y_ decide the position every frame.
    ImGui::SetNextWindowPos(ImVec2(x_, y_), ImGuiCond_Always);
    // Width fixed at kWidth by equal minimum and maximum; height free and fitted to content by
    // AlwaysAutoResize.
    ImGui::SetNextWindowSizeConstraints(ImVec2(kWidth, 0), ImVec2(kWidth, FLT_MAX));
    // The panel moves only through its header (dragHeader); stacking is the order of drawing,
    // not of the last click.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    // "##" hides the label while the number keeps each panel's window separate.
    const std::string windowName = "##ofxPanel" + std::to_string(id_);
    if (ImGui::Begin(windowName.c_str(), nullptr, flags)) {
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        // Header: the name over the drag handle, then the load and save icons at the right edge.
        const std::string name = getName();
        const float icon = ImGui::GetFrameHeight();
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // In window-local coordinates: the content's right edge minus two icons and the spacing
        // between them.
        const float iconsX = ImGui::GetWindowContentRegionMax().x - 2 * icon - spacing;
        const ImVec2 headerPos = ImGui::GetCursorScreenPos();
        // Screen x of the handle's right edge, one spacing left of the icons.
        const float handleRight = ImGui::GetWindowPos().x + iconsX - spacing;
        dragHeader(handleRight - headerPos.x, icon);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // Clipped so a long name stops at the handle instead of running under the icons.
        dl->PushClipRect(headerPos, ImVec2(handleRight, headerPos.y + icon), true);
        dl->AddText(ImVec2(headerPos.x, headerPos.y + ImGui::GetStyle().FramePadding.y),
                    ImGui::GetColorU32(ImGuiCol_Text), name.c_str());
        dl->PopClipRect();
        ImGui::SameLine(iconsX);
        if (iconButton("#load", Icon::Load)) loadFromFile(filename_);
        remember("#load");
        ImGui::SameLine();
        if (iconButton("#save", Icon::Save)) saveToFile(filename_);
        remember("#save");
        ImGui::Separator();

        // -FLT_MIN stretches each item to the window's right edge.
        ImGui::PushItemWidth(-FLT_MIN);
        drawGroup(parameters_);
        ImGui::PopItemWidth();
    }
    // Read and End called whether or not Begin returned true, as ImGui requires End after every
    // Begin.
    height_ = ImGui::GetWindowHeight();
    ImGui::End();
}

// Tries the parameter types in order with dynamic_cast; a parameter of any other type draws
// nothing and stores no rectangle.
void ofxPanel::drawGroup(const ofParameterGroup& group) {
    const ImGuiSliderFlags sliderFlags = ImGuiSliderFlags_AlwaysClamp;
    for (const auto& entry : group) {
        ofAbstractParameter* p = entry.get();
        const std::string name = p->getName();
        // The parameter's internal object scopes the IDs, so every slider can share the label
        // "##value" without clashing.
        ImGui::PushID(p->getInternalObject());
        if (auto* b = dynamic_cast<ofParameter<bool>*>(p)) {
            bool v = b->get();
            // The setter runs only on the frame the control reports a change.
            if (ImGui::Checkbox(name.c_str(), &v)) b->set(v);
            remember(name);
        } else if (auto* i = dynamic_cast<ofParameter<int>*>(p)) {
            int v = i->get();
            // The visible name is inside the slider's format; AlwaysClamp keeps a typed-in value
            // within the range.
            if (ImGui::SliderInt("##value", &v, sliderLimit(i->getMin()), sliderLimit(i->getMax()),
                                 formatLabel(name, "%d").c_str(), sliderFlags))
                i->set(v);
            remember(name);
        } else if (auto* f = dynamic_cast<ofParameter<float>*>(p)) {
            float v = f->get();
            if (ImGui::SliderFloat("##value", &v, sliderLimit(f->getMin()), sliderLimit(f->getMax()),
                                   formatLabel(name, "%.3f").c_str(), sliderFlags))
                f->set(v);
            remember(name);
        } else if (auto* v3 = dynamic_cast<ofParameter<ofVec3f>*>(p)) {
            ImGui::TextUnformatted(name.c_str());
            static const char* const axes[] = {"x", "y", "z"};
            for (int a = 0; a < 3; ++a) {
                float v = v3->get()[a];
                ImGui::PushID(a);
                if (ImGui::SliderFloat("##value", &v, sliderLimit(v3->getMin()[a]), sliderLimit(v3->getMax()[a]),
                                       formatLabel(axes[a], "%.3f").c_str(), sliderFlags)) {
                    // The whole vector is read again and only this axis changed, so the other two
                    // keep their current values.
                    ofVec3f changed = v3->get();
                    changed[a] = v;
                    v3->set(changed);
                }
                ImGui::PopID();
                remember(name + "." + axes[a]);
            }
        } else if (auto* s = dynamic_cast<ofParameter<std::string>*>(p)) {
            // Read-only: always the current value.
            const std::string text = name + ": " + s->get();
            ImGui::TextUnformatted(text.c_str());
            remember(name);
        } else if (auto* g = dynamic_cast<ofParameterGroup*>(p)) {
            // "##group" is the node's ID within the parameter's scope, the name only its text; the
            // node starts open.
            const bool open = ImGui::TreeNodeEx("##group", ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_SpanAvailWidth,
                                                "%s", name.c_str());
            remember(name);
            if (open) {
                drawGroup(*g);
                // TreePop only when the node was open, matching ImGui's rule for TreeNodeEx.
                ImGui::TreePop();
            }
        }
        ImGui::PopID();
    }
}

namespace ofxGui {
// Null while no valid window with a current GL context exists.
ofInputLayer* getInputLayer() { return layer().ensure() ? &layer() : nullptr; }
// Stays in force until clearMouseOverride; the real mouse is ignored meanwhile.
void setMouseOverride(float x, float y, bool leftDown) { layer().mouse = {true, x, y, leftDown}; }
void clearMouseOverride() { layer().mouse = {}; }
}  // namespace ofxGui
