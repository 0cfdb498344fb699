#pragma once
// File support of the kit: path operations, whole-file buffers and the data folder.
//
// On this platform both '/' and '\' count as separators in every path operation, so that
// paths written with backslashes (such as shader keys) resolve like ordinary ones; the
// separator the kit writes itself is '/'. Relative paths are taken relative to the data
// folder "data" beside the executable.
#include <string>
#include <vector>

class ofBuffer {
public:
    ofBuffer() = default;
    ofBuffer(const char* data, size_t size) : bytes_(data, data + size) {}

    // The text of the buffer, which ends at the first NUL byte.
    std::string getText() const;
    const char* getData() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    void set(const char* data, size_t size) { bytes_.assign(data, data + size); }
    void clear() { bytes_.clear(); }

private:
    std::vector<char> bytes_;
};

// Whole-file read; a missing or unreadable file gives an empty buffer without any message.
ofBuffer ofBufferFromFile(const std::string& path, bool binary = true);
// Writes the whole buffer, creating missing folders; false when the file cannot be written.
bool ofBufferToFile(const std::string& path, const ofBuffer& buffer, bool binary = true);

namespace ofFilePath {
bool isSeparator(char c);
bool isAbsolute(const std::string& path);
// The part after the last separator.
std::string getFileName(const std::string& path);
// The absolute folder of a path, with a trailing separator.
std::string getEnclosingDirectory(const std::string& path, bool relativeToData = true);
// A relative path taken against the data folder (or the working directory); absolute paths unchanged.
std::string getAbsolutePath(const std::string& path, bool relativeToData = true);
std::string join(const std::string& folder, const std::string& name);
std::string addTrailingSlash(const std::string& path);
// The folder of the running executable, with a trailing separator.
std::string getCurrentExeDir();
}  // namespace ofFilePath

// The data folder: "data" beside the executable unless set otherwise (tests set their own).
void ofSetDataPathRoot(const std::string& root);
std::string ofGetDataPathRoot();
std::string ofToDataPath(const std::string& path, bool absolute = false);
// The path as the operating system opens it ('\' turned into '/').
std::string ofToNativePath(const std::string& path);

class ofFile {
public:
    ofFile() = default;
    explicit ofFile(const std::string& path) : path_(path) {}

    const std::string& path() const { return path_; }
    std::string getFileName() const { return ofFilePath::getFileName(path_); }
    std::string getEnclosingDirectory() const { return ofFilePath::getEnclosingDirectory(path_); }
    std::string getAbsolutePath() const { return ofFilePath::getAbsolutePath(path_); }
    bool exists() const;
    ofBuffer readToBuffer() const { return ofBufferFromFile(path_); }
    bool writeFromBuffer(const ofBuffer& buffer) const { return ofBufferToFile(path_, buffer); }
    bool remove() const;

    static bool doesFileExist(const std::string& path, bool relativeToData = true);
    static bool removeFile(const std::string& path, bool relativeToData = true);

private:
    std::string path_;
};
