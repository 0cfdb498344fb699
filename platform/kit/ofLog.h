#pragma once
// The kit's log: "[" + seven-character level label + "] " + optional "module: " + message.
// Verbose, notice and warning go to standard output; error and fatal to standard error.
#include "ofConstants.h"

#include <sstream>
#include <string>

void ofSetLogLevel(ofLogLevel level);
ofLogLevel ofGetLogLevel();
// The seven-character label used inside the brackets.
const char* ofGetLogLevelLabel(ofLogLevel level);
// Formats one whole line (with its line feed) as the console channel writes it.
std::string ofFormatLogLine(ofLogLevel level, const std::string& module, const std::string& message);
// Writes one line if the level passes the threshold; the whole line is written at once.
void ofLogMessage(ofLogLevel level, const std::string& module, const std::string& message);

// Stream form: ofLog(OF_LOG_NOTICE) << "text"; ofLogError("module") << "text";
// The line is written when the temporary ends.
class ofLog {
public:
    ofLog();
    explicit ofLog(ofLogLevel level);
    ofLog(ofLogLevel level, const std::string& message);
    // printf-style message, as the kit's log offers it.
    ofLog(ofLogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    ~ofLog();
    ofLog(const ofLog&) = delete;
    ofLog& operator=(const ofLog&) = delete;

    template <class T>
    ofLog& operator<<(const T& value) {
        stream_ << value;
        return *this;
    }

protected:
    struct WithModule {};
    ofLog(WithModule, ofLogLevel level, const std::string& module);
    ofLogLevel level_ = OF_LOG_NOTICE;
    std::string module_;
    std::ostringstream stream_;
    bool printed_ = false;
};

class ofLogVerbose : public ofLog {
public:
    explicit ofLogVerbose(const std::string& module = "") : ofLog(WithModule{}, OF_LOG_VERBOSE, module) {}
    ofLogVerbose(const std::string& module, const char* format, ...) __attribute__((format(printf, 3, 4)));
};
class ofLogNotice : public ofLog {
public:
    explicit ofLogNotice(const std::string& module = "") : ofLog(WithModule{}, OF_LOG_NOTICE, module) {}
    ofLogNotice(const std::string& module, const char* format, ...) __attribute__((format(printf, 3, 4)));
};
class ofLogWarning : public ofLog {
public:
    explicit ofLogWarning(const std::string& module = "") : ofLog(WithModule{}, OF_LOG_WARNING, module) {}
    ofLogWarning(const std::string& module, const char* format, ...) __attribute__((format(printf, 3, 4)));
};
class ofLogError : public ofLog {
public:
    explicit ofLogError(const std::string& module = "") : ofLog(WithModule{}, OF_LOG_ERROR, module) {}
    ofLogError(const std::string& module, const char* format, ...) __attribute__((format(printf, 3, 4)));
};
class ofLogFatalError : public ofLog {
public:
    explicit ofLogFatalError(const std::string& module = "") : ofLog(WithModule{}, OF_LOG_FATAL_ERROR, module) {}
    ofLogFatalError(const std::string& module, const char* format, ...) __attribute__((format(printf, 3, 4)));
};
