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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the longest decimal number at the stream's position (after blanks) and leaves the
// stream just behind it. The stream alone takes an exponent mark without digits ("2e",
// "1.5e+") into the number and then fails on it; here such a mark ends the number before it.
// False, with the stream failed, when no number starts there.
template <typename T>
bool readDecimal(std::istream& in, T& value) {
    value = T{};
    in >> std::ws;
    std::string text;
    const auto take = [&](auto accept) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || !accept(static_cast<char>(c))) return false;
        text += static_cast<char>(in.get());
        return true;
    };
    const auto digits = [&] {
        size_t n = 0;
        while (take(isDigit)) ++n;
        return n;
    };
    take([](char c) { return c == '+' || c == '-'; });
    size_t n = digits();
    if (take([](char c) { return c == '.'; })) n += digits();
    if (n == 0) {
        in.setstate(std::ios::failbit);
        return false;
    }
    if (take([](char c) { return c == 'e' || c == 'E'; })) {
        const size_t mark = text.size();
        take([](char c) { return c == '+' || c == '-'; });
        if (digits() == 0) {
            // Not an exponent: give the mark (and its sign) back to the stream.
            for (size_t k = text.size(); k > mark - 1; --k) in.unget();
            text.resize(mark - 1);
        }
    }
    std::istringstream number(text);
    number >> value;  // out of range: the largest value of the sign, as the stream gives
    return true;
}
}  // namespace

bool parseBool(const std::string& text) {
    // Any number other than 0 counts as true (a hand-edited 2 or 0.5 means on); text that is
    // no number reads as 0, so false.
    std::istringstream in(text);
    double v = 0;
    readDecimal(in, v);
    return v != 0.0;
}

int parseInt(const std::string& text) {
    std::istringstream in(text);
    return readNumber<int>(in);
}

float parseFloat(const std::string& text) {
    std::istringstream in(text);
    float v = 0;
    readDecimal(in, v);
    return v;
}

ofVec3f parseVec3f(const std::string& text) {
    std::istringstream in(text);
    ofVec3f v;
    // A component that did not read is 0, as are all after it.
    if (!readDecimal(in, v.x)) return v;
    in.ignore(2);
    if (!readDecimal(in, v.y)) return v;
    in.ignore(2);
    readDecimal(in, v.z);
    return v;
}

}  // namespace ofParameterText
