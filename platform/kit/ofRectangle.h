#pragma once
// An axis-aligned rectangle in kit pixels (origin top-left, y down).

class ofRectangle {
public:
    float x = 0, y = 0, width = 0, height = 0;

    ofRectangle() = default;
    ofRectangle(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    bool isEmpty() const { return width == 0.f && height == 0.f; }
    // The edges at x and y belong to the rectangle, those at x + width and y + height do not.
    bool inside(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool operator==(const ofRectangle& r) const {
        return x == r.x && y == r.y && width == r.width && height == r.height;
    }
    bool operator!=(const ofRectangle& r) const { return !(*this == r); }
};
