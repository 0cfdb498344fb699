#pragma once
// A parameter panel drawn with Dear ImGui: a header with the name and a load and a save icon,
// then one control per parameter of its group (toggle, slider, three sliders, read-only label,
// nested groups under their names). Every change goes through the parameter's setter.
// The panel keeps one XML document for its whole life; every load and save goes through it.
#include "ofAppRunner.h"
#include "ofParameterGroup.h"
#include "ofXml.h"

#include <map>
#include <string>

struct ofxPanelRect {
    float x = 0, y = 0, width = 0, height = 0;
};

class ofxPanel {
public:
    static constexpr float kWidth = 200.f;

    ofxPanel();
    ~ofxPanel();
    ofxPanel(const ofxPanel&) = delete;
    ofxPanel& operator=(const ofxPanel&) = delete;

    // Shows `parameters` (shared, not copied) and keeps `filename` for the header icons.
    ofxPanel* setup(const ofParameterGroup& parameters, const std::string& filename = "settings.xml",
                    float x = 10, float y = 10);

    // Reads the file into the panel's document and applies it to the group.
    void loadFromFile(const std::string& filename);
    // Reads the file first (so unknown elements survive), writes the group in, saves.
    void saveToFile(const std::string& filename);

    // Appends a nested group to the panel's group.
    void add(const ofParameterGroup& group);

    // The panel's name is its group's name.
    void setName(const std::string& name);
    std::string getName() const;

    // Places the panel. The user can drag it by its header; a panel that is not placed again
    // stays where it was dragged.
    void setPosition(float x, float y);
    float getX() const { return x_; }
    float getY() const { return y_; }
    float getWidth() const { return kWidth; }
    // Height as last drawn (0 before the first draw).
    float getHeight() const { return height_; }

    // Emits the panel into the current frame of the panels' layer; nothing outside a frame.
    void draw();

    ofParameterGroup& getParameters() { return parameters_; }
    const std::string& getFilename() const { return filename_; }
    const ofXml& getDocument() const { return xml_; }

    // Window rectangle of a control as last drawn: a parameter by its name (an ofVec3f's
    // sliders as name + ".x", ".y", ".z"), the header icons as "#load" and "#save", the header's
    // drag handle as "#header".
    bool getControlRect(const std::string& key, ofxPanelRect& rect) const;

private:
    void dragHeader(float width, float height);
    void drawGroup(const ofParameterGroup& group);
    void remember(const std::string& key);

    ofParameterGroup parameters_;
    std::string filename_;
    ofXml xml_;
    float x_ = 10, y_ = 10;
    float height_ = 0;
    float grabX_ = 0, grabY_ = 0;  // where the header was taken, relative to the panel
    int id_ = 0;
    std::map<std::string, ofxPanelRect> rects_;
};

// The panels' ImGui layer: made with the first panel set up while a window exists and
// registered as the window's input layer, so the main loop begins and ends its frames and
// key input reaches the application unless a panel is using it.
namespace ofxGui {
// The layer (made on first use when a window exists; null otherwise).
ofInputLayer* getInputLayer();
// Replaces the window's mouse in the following frames (drivers without a pointer device).
void setMouseOverride(float x, float y, bool leftDown);
void clearMouseOverride();
}  // namespace ofxGui
