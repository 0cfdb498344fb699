#include "ofParameter.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace ofParameterText {

std::string escapeName(const std::string& name) {
    static const char kReplaced[] = " <>{}[],()/\\.";
    std::string escaped = name;
    for (char& c : escaped) {
        if (c != '\0' && std::strchr(kReplaced, c)) c = '_';
    }
    return escaped;
}

std::string toString(bool v) { return v ? "1" : "0"; }

std::string toString(int v) { return std::to_string(v); }

std::string toString(float v) {
    // %g: six significant digits, exponent form below 1e-4 and from 1e6, trailing zeros dropped.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
    return text;
}

std::string toString(const ofVec3f& v) { return toString(v.x) + ", " + toString(v.y) + ", " + toString(v.z); }

std::string toString(const std::string& v) { return v; }

namespace {
template <typename T>
T readNumber(std::istream& in) {
    T v{};
    in >> v;  // a failed read stores 0
    return v;
}
}  // namespace

bool parseBool(const std::string& text) {
    // Any number other than 0 counts as true (a hand-edited 2 or 0.5 means on); text that is
    // no number reads as 0, so false.
    std::istringstream in(text);
    return readNumber<double>(in) != 0.0;
}

int parseInt(const std::string& text) {
    std::istringstream in(text);
    return readNumber<int>(in);
}

float parseFloat(const std::string& text) {
    std::istringstream in(text);
    return readNumber<float>(in);
}

ofVec3f parseVec3f(const std::string& text) {
    std::istringstream in(text);
    ofVec3f v;
    in >> v.x;
    in.ignore(2);
    in >> v.y;
    in.ignore(2);
    in >> v.z;  // a component that did not read is 0, as are all after it
    return v;
}

}  // namespace ofParameterText
