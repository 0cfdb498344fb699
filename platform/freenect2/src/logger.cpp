/*
 * The library's one logger lives in a shared pointer behind a mutex, starting as a console logger
 * at Warning. setGlobalLogger swaps it under the lock, and detail::log copies the pointer under
 * the lock and writes after releasing it, so a replaced logger survives until its last writer
 * returns. getGlobalLogger hands out the raw pointer without a share.
 */
#include "libfreenect2/logger.h"

#include "internal.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace libfreenect2 {

Logger::~Logger() = default;

namespace {

const char* levelName(Logger::Level level) {
    switch (level) {
        case Logger::Error: return "error";
        case Logger::Warning: return "warning";
        case Logger::Info: return "info";
        case Logger::Debug: return "debug";
        default: return "none";
    }
}

class ConsoleLogger : public Logger {
public:
    explicit ConsoleLogger(Level level) : Logger(level) {}
    void log(Level level, const std::string& message) override {
        // The line is built first and written with a single fputs.
        const std::string line = std::string("[libfreenect2] ") + levelName(level) + ": " + message + "\n";
        std::fputs(line.c_str(), stderr);
    }
};

// Writers hold a share of the logger while they write, so replacing it never frees one in use.
struct GlobalLogger {
    std::mutex mutex;
    std::shared_ptr<Logger> logger = std::make_shared<ConsoleLogger>(Logger::Warning);
};

GlobalLogger& global() {
    static GlobalLogger instance;
    return instance;
}

}  // namespace

Logger* createConsoleLogger(Logger::Level level) { return new ConsoleLogger(level); }

void setGlobalLogger(Logger* logger) {
    // A null logger becomes an empty pointer, which detail::log skips, silencing the library.
    std::shared_ptr<Logger> replacement(logger);
    std::shared_ptr<Logger> previous;
    {
        std::lock_guard<std::mutex> lock(global().mutex);
        previous = std::move(global().logger);
        global().logger = std::move(replacement);
    }
    // `previous` goes here, or later with the last writer still using it.
}

Logger* getGlobalLogger() {
    std::lock_guard<std::mutex> lock(global().mutex);
    return global().logger.get();
}

namespace detail {

void log(Logger::Level level, const std::string& message) {
    std::shared_ptr<Logger> logger;
    {
        std::lock_guard<std::mutex> lock(global().mutex);
        logger = global().logger;
    }
    // None is never written; a Warning logger (2) drops Info (3) and Debug (4) messages.
    if (logger && level != Logger::None && level <= logger->level()) logger->log(level, message);
}

}  // namespace detail

}  // namespace libfreenect2
