#pragma once
// The library's log: one logger installed for the whole library.
#include "libfreenect2/config.h"

#include <string>

namespace libfreenect2 {

class Logger {
public:
    enum Level { None = 0, Error = 1, Warning = 2, Info = 3, Debug = 4 };

    explicit Logger(Level level) : level_(level) {}
    virtual ~Logger();
    Level level() const { return level_; }
    // Called only for messages at or below level().
    virtual void log(Level level, const std::string& message) = 0;

protected:
    Level level_;
};

// A logger writing "[libfreenect2] <level>: <message>" lines to standard error.
Logger* createConsoleLogger(Logger::Level level);

// Installs `logger` for the whole library and takes ownership of it (null silences the library).
// The previous logger is deleted once no thread of the library is still writing through it.
void setGlobalLogger(Logger* logger);
// The logger in force; valid until the next setGlobalLogger.
Logger* getGlobalLogger();

}  // namespace libfreenect2
