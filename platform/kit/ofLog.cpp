/*
 * Writes level-filtered log lines to standard output or standard error, one locked write per line.
 * A process-wide atomic threshold is set and read through ofSetLogLevel and ofGetLogLevel.
 * ofLogMessage drops lines below it, builds the text with ofFormatLogLine and writes it. An ofLog
 * object either logs at once in its message or printf constructor and marks printed_, or collects
 * streamed text in stream_ and logs it with its level and module in the destructor.
 */
#include "ofLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Atomic so that one thread may change the threshold while others are logging, without a lock.
std::atomic<int> logLevel{OF_LOG_NOTICE};

// Measures on a copy of the argument list first, because vsnprintf consumes the list it is given.
// It then formats the original into a buffer one byte longer, which leaves room for the
// terminator. A formatting error (negative n) or an empty result gives an empty string.
std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<size_t>(n));
}

}  // namespace

void ofSetLogLevel(ofLogLevel level) { logLevel = level; }
ofLogLevel ofGetLogLevel() { return static_cast<ofLogLevel>(logLevel.load()); }

const char* ofGetLogLevelLabel(ofLogLevel level) {
    switch (level) {
        case OF_LOG_VERBOSE: return "verbose";
        case OF_LOG_NOTICE: return "notice ";
        case OF_LOG_WARNING: return "warning";
        case OF_LOG_ERROR: return " error ";
        case OF_LOG_FATAL_ERROR: return " fatal ";
        case OF_LOG_SILENT: return "silent ";
    }
    return "unknown";
}

std::string ofFormatLogLine(ofLogLevel level, const std::string& module, const std::string& message) {
    std::string line = "[";
    line += ofGetLogLevelLabel(level);
    line += "] ";
    if (!module.empty()) {
        line += module;
        line += ": ";
    }
    line += message;
    line += '\n';
    return line;
}

void ofLogMessage(ofLogLevel level, const std::string& module, const std::string& message) {
    // Levels from OF_LOG_SILENT up are always dropped, so a threshold of OF_LOG_SILENT suppresses
    // every line.
    if (level < ofGetLogLevel() || level >= OF_LOG_SILENT) return;
    const std::string line = ofFormatLogLine(level, module, message);
    FILE* out = level >= OF_LOG_ERROR ? stderr : stdout;
    // One write per line so that lines of several threads never interleave.
    static std::mutex writeMutex;
    std::lock_guard<std::mutex> lock(writeMutex);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

ofLog::ofLog() : ofLog(OF_LOG_NOTICE) {}
ofLog::ofLog(ofLogLevel level) : level_(level) {}
ofLog::ofLog(WithModule, ofLogLevel level, const std::string& module) : level_(level), module_(module) {}

// Logs immediately and sets printed_, so text streamed into this object afterwards is never
// written.
ofLog::ofLog(ofLogLevel level, const std::string& message) : level_(level) {
    ofLogMessage(level, "", message);
    printed_ = true;
}

ofLog::ofLog(ofLogLevel level, const char* format, ...) : level_(level) {
    va_list args;
    va_start(args, format);
    ofLogMessage(level, "", vformat(format, args));
    va_end(args);
    printed_ = true;
}

ofLog::~ofLog() {
    // Only stream-form objects arrive here unprinted; the immediate constructors set printed_ so
    // that their line is not written a second time.
    if (!printed_) ofLogMessage(level_, module_, stream_.str());
}

// Assigns level_ in the body because the base is first built by the default constructor at
// OF_LOG_NOTICE. The line is logged at once with the module, and printed_ stops the destructor
// from repeating it.
#define OF_KIT_LOG_FORMAT_CTOR(Class, Level)                                   \
    Class::Class(const std::string& module, const char* format, ...) {         \
        level_ = Level;                                                        \
        va_list args;                                                          \
        va_start(args, format);                                                \
        ofLogMessage(Level, module, vformat(format, args));                    \
        va_end(args);                                                          \
        printed_ = true;                                                       \
    }
OF_KIT_LOG_FORMAT_CTOR(ofLogVerbose, OF_LOG_VERBOSE)
OF_KIT_LOG_FORMAT_CTOR(ofLogNotice, OF_LOG_NOTICE)
OF_KIT_LOG_FORMAT_CTOR(ofLogWarning, OF_LOG_WARNING)
OF_KIT_LOG_FORMAT_CTOR(ofLogError, OF_LOG_ERROR)
OF_KIT_LOG_FORMAT_CTOR(ofLogFatalError, OF_LOG_FATAL_ERROR)
#undef OF_KIT_LOG_FORMAT_CTOR
