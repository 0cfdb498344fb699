/*
 * Implements the kit's paths and whole-file reads and writes on top of std::filesystem. The public
 * path calls turn a relative path into one under the data folder, or the working directory, and
 * turn backslashes into '/' before the path reaches the file system. File system failures come
 * back through error codes as empty buffers or false. The data folder root is shared process
 * state: it is held under a mutex and filled in lazily from the executable's folder.
 */
#include "ofFileUtils.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Function-local statics are created on first use, so the mutex and root are ready even when they
// are asked for during other static initialisation.
std::mutex& dataRootMutex() {
    static std::mutex m;
    return m;
}

std::string& dataRootStorage() {
    static std::string root;
    return root;
}

// Either separator counts; the result is npos when the path has none.
size_t lastSeparator(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash;
}

}  // namespace

std::string ofBuffer::getText() const {
    if (bytes_.empty()) return std::string();  // memchr must not see a null pointer
    // The bytes 'a', 'b', 0, 'c' give "ab"; without a NUL the whole buffer becomes the text.
    const void* nul = std::memchr(bytes_.data(), '\0', bytes_.size());
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes_.data()) : bytes_.size();
    return std::string(bytes_.data(), n);
}

std::string ofToNativePath(const std::string& path) {
    // Only backslashes change; drive letters and repeated separators are kept as they are.
    std::string native = path;
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

ofBuffer ofBufferFromFile(const std::string& path, bool) {
    ofBuffer buffer;
    std::error_code ec;
    // The path is placed in the data folder first and then has its backslashes turned, so
    // "shaders\a.frag" opens data/shaders/a.frag.
    const std::string native = ofToNativePath(ofToDataPath(path, true));
    // Directories, missing paths and file system errors reported through ec all give the empty
    // buffer.
    if (!fs::is_regular_file(native, ec)) return buffer;
    std::ifstream in(native, std::ios::binary);
    if (!in) return buffer;
    // Reads the rest of the stream through its buffer; an empty file yields an empty buffer.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    buffer.set(bytes.data(), bytes.size());
    return buffer;
}

bool ofBufferToFile(const std::string& path, const ofBuffer& buffer, bool) {
    const fs::path native = ofToNativePath(ofToDataPath(path, true));
    std::error_code ec;
    // A failure to create the folders is not reported here; it shows up as the open below failing.
    if (native.has_parent_path()) fs::create_directories(native.parent_path(), ec);
    // An existing file is overwritten from its start.
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(buffer.getData(), static_cast<std::streamsize>(buffer.size()));
    // The bytes may still be buffered: only a successful close has written them.
    out.close();
    return !out.fail();
}

namespace ofFilePath {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Only a leading separator makes a path absolute, so "C:/x" counts as relative.
bool isAbsolute(const std::string& path) { return !path.empty() && isSeparator(path[0]); }

std::string getFileName(const std::string& path) {
    const size_t slash = lastSeparator(path);
    // "a/b\c.txt" gives "c.txt", a path ending in a separator gives "", and a path with no
    // separator gives itself.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string addTrailingSlash(const std::string& path) {
    // An empty path stays empty rather than becoming "/", which would make it absolute.
    if (path.empty() || isSeparator(path.back())) return path;
    return path + "/";
}

std::string getAbsolutePath(const std::string& path, bool relativeToData) {
    if (isAbsolute(path)) return path;
    if (relativeToData) return ofToDataPath(path, true);
    std::error_code ec;
    // If the working directory cannot be read, current_path gives an empty path and join returns
    // the path unchanged.
    return join(fs::current_path(ec).string(), path);
}

std::string getEnclosingDirectory(const std::string& path, bool relativeToData) {
    const std::string absolute = getAbsolutePath(path, relativeToData);
    const size_t slash = lastSeparator(absolute);
    // The separator is kept, so "/d/a/b.txt" gives "/d/a/".
    if (slash == std::string::npos) return std::string();
    return absolute.substr(0, slash + 1);
}

std::string join(const std::string& folder, const std::string& name) {
    // An empty folder adds no separator, so the name stays relative.
    if (folder.empty()) return name;
    return addTrailingSlash(folder) + name;
}

std::string getCurrentExeDir() {
    std::error_code ec;
    // This Linux link names the running binary; when it cannot be read, the working directory is
    // used instead.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return addTrailingSlash(fs::current_path(ec).string());
    return addTrailingSlash(exe.parent_path().string());
}

}  // namespace ofFilePath

void ofSetDataPathRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(dataRootMutex());
    // Storing an empty root brings back the default on the next ofGetDataPathRoot() call.
    dataRootStorage() = ofFilePath::addTrailingSlash(root);
}

std::string ofGetDataPathRoot() {
    std::lock_guard<std::mutex> lock(dataRootMutex());
    // The default is computed under the lock, so concurrent first calls compute it once.
    if (dataRootStorage().empty()) dataRootStorage() = ofFilePath::getCurrentExeDir() + "data/";
    // The copy is made while the lock is held, so a concurrent ofSetDataPathRoot() cannot change
    // it midway.
    return dataRootStorage();
}

std::string ofToDataPath(const std::string& path, bool absolute) {
    // Absolute paths pass through without the root being read.
    if (ofFilePath::isAbsolute(path)) return path;
    (void)absolute;  // the data folder is always absolute here
    return ofGetDataPathRoot() + path;
}

bool ofFile::exists() const { return doesFileExist(path_); }
bool ofFile::remove() const { return removeFile(path_); }

bool ofFile::doesFileExist(const std::string& path, bool relativeToData) {
    std::error_code ec;
    const std::string full = relativeToData ? ofToDataPath(path, true) : ofFilePath::getAbsolutePath(path, false);
    // A file system error counts as the file not existing.
    return fs::exists(ofToNativePath(full), ec);
}

bool ofFile::removeFile(const std::string& path, bool relativeToData) {
    std::error_code ec;
    const std::string full = relativeToData ? ofToDataPath(path, true) : ofFilePath::getAbsolutePath(path, false);
    // fs::remove gives false both when nothing was there and on error; a directory is removed only
    // when it is empty.
    return fs::remove(ofToNativePath(full), ec);
}
