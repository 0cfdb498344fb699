#include "ofShader.h"

#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofMatrix4x4.h"
#include "ofTexture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

namespace ofShaderIncludes {

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The next word after white space; empty at the end of the line.
std::string nextWord(const std::string& line, size_t& pos) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    // If only blanks remain, start equals the line length and the returned word is empty.
    const size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

}  // namespace

bool matchPragmaInclude(const std::string& line, std::string& filename) {
    filename.clear();
    size_t pos = 0;
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '#') return false;
    ++pos;
    const std::string directive = nextWord(line, pos);
    const std::string keyword = nextWord(line, pos);
    const std::string token = nextWord(line, pos);
    if (directive.empty() || keyword.empty() || token.size() < 2) return false;
    if (directive != "pragma" || keyword != "include") return false;
    const char open = token.front();
    const char close = token.back();
    // A token without one of the three delimiters is no include line.
    if (open == '<') {
        if (close != '>') return false;
    } else if (open == '"' || open == '\'') {
        if (close != open) return false;
    } else {
        return false;
    }
    // Drops the first and last characters, which are the delimiters.
    filename = token.substr(1, token.size() - 2);
    return true;
}

namespace {

// The same message is logged when the nesting level passes its limit and when the shared
// include-line budget runs out.
const char* const kDepthLimit = "glsl header inclusion depth limit reached, might be caused by cyclic header inclusion";

// One expansion's shared state: the list of included identities (with a set beside it, so a
// look-up does not grow with the list) and what is left of its budget of include lines.
struct Expansion {
    // This is a reference to the caller's list, so identities added during expansion stay visible
    // to the caller after expand() returns.
    std::vector<std::string>& included;
    std::set<std::string> listed;
    const Resolver& resolver;
    // This one budget is spent by include lines at every nesting level of the expansion, not per
    // file.
    size_t includeLinesLeft = kMaxIncludeLines;
    // This flag makes the budget message appear once per expansion instead of once for each
    // dropped line.
    bool budgetSaid = false;
};

// Copies every line that is not an include line and appends '\n' to each one. Because of this,
// "a\nb" becomes "a\nb\n", while "a\n" stays "a\n" since the loop ends at the last newline. Empty
// source gives empty output.
std::string expandLines(const std::string& source, int level, const std::string& directory, Expansion& e) {
    // Each nested include adds one to the level. Text at level 33 expands to nothing, so the
    // include line that reached it leaves only a newline.
    if (level > 32) {
        ofLogError("ofShader") << kDepthLimit;
        return std::string();
    }
    const Resolver& resolver = e.resolver;
    std::string output;
    output.reserve(source.size() + 16);
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        const std::string line = source.substr(start, end - start);
        start = end + 1;

        std::string filename;
        if (!matchPragmaInclude(line, filename)) {
            output += line;
            output += '\n';
            continue;
        }
        // Once the budget is spent, every further include line is dropped without being copied.
        if (e.includeLinesLeft == 0) {
            if (!e.budgetSaid) ofLogError("ofShader") << kDepthLimit;
            e.budgetSaid = true;
            continue;
        }
        // The budget is used up before the duplicate and readability checks, so repeated and
        // missing includes also count against it.
        --e.includeLinesLeft;
        const std::string path = resolver.includedPath(directory, filename);
        // When the resolver has no identity function, two spellings of the same file count as
        // different files.
        const std::string identity = resolver.identity ? resolver.identity(path) : path;
        // A repeated include line disappears from the output. For example, if a.glsl and b.glsl
        // both include common.glsl, only the first occurrence is expanded.
        if (e.listed.count(identity)) {
            ofLogVerbose("ofShader") << filename << " already included";
            continue;
        }
        // Listed before the lookup, so that a missing file is listed too.
        e.included.push_back(identity);
        // Because the identity is listed before recursing, a file that includes itself, directly
        // or through others, finds its own identity and is skipped. Cycles therefore end here
        // rather than at the level limit.
        e.listed.insert(identity);
        const std::optional<std::string> text = resolver.read(path);
        // The include line is dropped and expansion goes on. Since the identity stays listed,
        // later includes of the same missing file are skipped with only the verbose message.
        if (!text) {
            ofLogError("ofShader") << "Could not open glsl include file " << path;
            continue;
        }
        // The nested text resolves its own includes from its own directory. Nested output already
        // ends in '\n', so this adds one blank line after each expanded file.
        output += expandLines(*text, level + 1, resolver.directoryOf(path), e);
        output += '\n';
    }
    return output;
}

}  // namespace

// The set is seeded from the caller's list, so identities passed in are treated as already
// included. The include-line budget starts fresh on each call.
std::string expand(const std::string& source, std::vector<std::string>& included, int level,
                   const std::string& directory, const Resolver& resolver) {
    Expansion e{included, std::set<std::string>(included.begin(), included.end()), resolver};
    return expandLines(source, level, directory, e);
}

}  // namespace ofShaderIncludes

namespace {

const char* stageName(GLenum type) {
    switch (type) {
        case GL_VERTEX_SHADER: return "GL_VERTEX_SHADER";
        case GL_FRAGMENT_SHADER: return "GL_FRAGMENT_SHADER";
        case GL_GEOMETRY_SHADER: return "GL_GEOMETRY_SHADER";
        case GL_COMPUTE_SHADER: return "GL_COMPUTE_SHADER";
        case GL_TESS_CONTROL_SHADER: return "GL_TESS_CONTROL_SHADER";
        case GL_TESS_EVALUATION_SHADER: return "GL_TESS_EVALUATION_SHADER";
        default: return "UNKNOWN SHADER TYPE";
    }
}

// The reported length counts the terminating null, so a length of 1 or less means the log is
// empty. For example, a length of 42 gives 41 characters after the resize.
std::string shaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, &log[0]);
    log.resize(static_cast<size_t>(std::max(0, length - 1)));
    return log;
}

// Works like shaderInfoLog, but for a program's link log.
std::string programInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    glGetProgramInfoLog(program, length, nullptr, &log[0]);
    log.resize(static_cast<size_t>(std::max(0, length - 1)));
    return log;
}

// Whether the stage is attached to the program (neither may exist).
bool isAttached(GLuint program, GLuint shader) {
    // A zero name would make the GL queries fail, so it returns false without asking GL.
    if (!program || !shader) return false;
    GLint count = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    // With no attachments, this skips allocating a zero-size buffer and making the query.
    if (count <= 0) return false;
    std::vector<GLuint> attached(static_cast<size_t>(count));
    glGetAttachedShaders(program, count, nullptr, attached.data());
    return std::find(attached.begin(), attached.end(), shader) != attached.end();
}

// The directory a caller hands over may be in the lower-case form of the shader keys, which the
// file system the keys were made for resolves without regard to case. This one does not: a name
// that does not exist as written is matched, component by component, ignoring ASCII case (the
// smallest matching name wins, so the choice does not depend on directory order). Each folder is
// listed once per expansion, so many include lines into a large folder cost one listing.
class CaseInsensitiveFiles {
public:
    // The exact spelling is tried first, with a single file-system check. Only when that fails is
    // the path rebuilt from its root.
    std::optional<std::string> find(const std::string& path) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path native = ofToNativePath(ofToDataPath(path, true));
        if (fs::is_regular_file(native, ec)) return native.string();

        fs::path current = native.root_path();
        for (const fs::path& part : native.relative_path()) {
            const std::string name = part.string();
            if (name.empty() || name == ".") continue;
            // An error from exists() counts as absence, so the component falls through to the
            // case-insensitive listing.
            if (fs::exists(current / part, ec)) {
                current /= part;
                continue;
            }
            const auto& names = listing(current);
            // The component is looked up by its lower-case form; for example, "Common.GLSL" is
            // looked up as "common.glsl".
            const auto match = names.find(lower(name));
            if (match == names.end()) return std::nullopt;
            current /= match->second;
        }
        // A path that ends on a directory, or on anything other than a regular file, gives no
        // result.
        if (!fs::is_regular_file(current, ec)) return std::nullopt;
        return current.string();
    }

private:
    // Only ASCII A–Z change: adding 32 turns 'A' (65) into 'a' (97). Other bytes, including
    // non-ASCII ones, are compared as written.
    static std::string lower(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return text;
    }
    // Lower-case name to the smallest real name of that spelling.
    const std::map<std::string, std::string>& listing(const std::filesystem::path& folder) {
        namespace fs = std::filesystem;
        // Listings are cached by the folder's string. A folder that cannot be listed is cached as
        // empty, so its later lookups fail for as long as this object lives.
        auto [entry, added] = listings_.try_emplace(folder.string());
        if (added) {
            std::error_code ec;
            // Iteration stops at the first error, and the names collected up to that point are
            // kept.
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string candidate = it->path().filename().string();
                auto [slot, fresh] = entry->second.try_emplace(lower(candidate), candidate);
                // For example, "Lib.glsl" and "LIB.glsl" share the key "lib.glsl", and "LIB.glsl"
                // is kept because 'I' (73) sorts before 'i' (105).
                if (!fresh && candidate < slot->second) slot->second = candidate;
            }
        }
        return entry->second;
    }
    // Maps each folder to its listing. This object is created anew for each parseIncludesFromDisk
    // call, so listings are never reused across expansions.
    std::map<std::string, std::map<std::string, std::string>> listings_;
};

}  // namespace

std::string ofShader::nameForType(GLenum type) { return stageName(type); }

std::string ofShader::parseIncludesFromDisk(const std::string& source, const std::string& directory) {
    // The identity and read lambdas capture this one shared object, so they both use the same
    // folder listings.
    auto files = std::make_shared<CaseInsensitiveFiles>();
    ofShaderIncludes::Resolver disk;
    disk.includedPath = [](const std::string& dir, const std::string& name) {
        return ofFilePath::getAbsolutePath(ofFilePath::join(dir, name));
    };
    // A file is known by its real path (links, "." and "..", repeated separators and the case
    // matching resolved), one that cannot be found by its spelling made lexically normal.
    disk.identity = [files](const std::string& path) {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (const std::optional<std::string> found = files->find(path)) {
            const fs::path real = fs::canonical(*found, ec);
            if (!ec) return real.string();
        }
        // This is the fallback for files that cannot be found or canonicalised. For example,
        // "a/./b/../c.glsl" becomes "a/c.glsl", so two spellings of one missing file are listed
        // once.
        return fs::path(ofToNativePath(ofToDataPath(path, true))).lexically_normal().string();
    };
    disk.read = [files](const std::string& path) -> std::optional<std::string> {
        const std::optional<std::string> found = files->find(path);
        // A file that is missing gives nothing, and expandLines logs it. An existing but empty
        // file expands to nothing without an error.
        if (!found) return std::nullopt;
        return ofBufferFromFile(*found).getText();
    };
    disk.directoryOf = [](const std::string& path) { return ofFilePath::getEnclosingDirectory(path); };
    std::vector<std::string> included;
    // Starts at level 0 with an empty list, so nothing counts as already included.
    return ofShaderIncludes::expand(source, included, 0, directory, disk);
}

ofShader::~ofShader() { release(); }

// Takes over the GL names and zeroes the source, so the source's destructor deletes nothing.
ofShader::ofShader(ofShader&& other) noexcept
    : program_(other.program_),
      loaded_(other.loaded_),
      linkAttempted_(other.linkAttempted_),
      stages_(std::move(other.stages_)) {
    other.program_ = 0;
    other.loaded_ = false;
    other.linkAttempted_ = false;
    other.stages_.clear();
}

ofShader& ofShader::operator=(ofShader&& other) noexcept {
    if (this != &other) {
        // This object's own program and stages are freed before it takes over the other's.
        release();
        program_ = other.program_;
        loaded_ = other.loaded_;
        linkAttempted_ = other.linkAttempted_;
        stages_ = std::move(other.stages_);
        other.program_ = 0;
        other.loaded_ = false;
        other.linkAttempted_ = false;
        other.stages_.clear();
    }
    return *this;
}

void ofShader::release() {
    // Without a current context, GL names are forgotten without any GL call.
    if (ofIsGLContextCurrent()) {
        // Only what is attached is detached: detaching a stage that was kept but never linked
        // would leave GL_INVALID_OPERATION queued for the next error check.
        for (const auto& stage : stages_) {
            if (isAttached(program_, stage.second)) glDetachShader(program_, stage.second);
            glDeleteShader(stage.second);
        }
        if (program_) glDeleteProgram(program_);
    }
    // A program that goes while begun leaves kit drawing to the kit's own programs.
    if (program_ != 0 && ofGetActiveProgram() == program_) ofSetActiveProgram(0);
    stages_.clear();
    program_ = 0;
    loaded_ = false;
    linkAttempted_ = false;
}

void ofShader::unload() { release(); }

bool ofShader::setupShaderFromSource(GLenum type, std::string source, std::string sourceDirectoryPath) {
    if (!ofIsGLContextCurrent()) return false;
    // After any link attempt, successful or not, all stages go. For example, after linking vertex
    // and fragment stages, setting up a new fragment stage leaves a fresh program holding only
    // that fragment stage.
    if (linkAttempted_) unload();
    // The program is created lazily, with the first stage after a reset.
    if (!program_) program_ = glCreateProgram();

    // Include problems are only logged, and the stage is still compiled from whatever text
    // expanded.
    const std::string expanded = parseIncludesFromDisk(source, sourceDirectoryPath);
    const GLuint shader = glCreateShader(type);
    if (!shader) {
        ofLogError("ofShader") << "setupShaderFromSource(): failed creating " << nameForType(type) << " shader";
        return false;
    }
    const char* text = expanded.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // A failed compile leaves any earlier stage of the same type in place, because replacement
    // happens only after a successful compile.
    if (status != GL_TRUE) {
        ofLogError("ofShader") << "setupShaderFromSource(): " << nameForType(type) << " shader failed to compile";
        const std::string log = shaderInfoLog(shader);
        if (!log.empty()) ofLogError("ofShader") << nameForType(type) << " shader reports:\n" << log;
        glDeleteShader(shader);
        return false;
    }
    // A stage of the same type replaces the one kept before.
    for (auto it = stages_.begin(); it != stages_.end(); ++it) {
        if (it->first == type) {
            if (isAttached(program_, it->second)) glDetachShader(program_, it->second);
            glDeleteShader(it->second);
            stages_.erase(it);
            break;
        }
    }
    // A replacement goes to the end of the list. For example, vertex and fragment stages, after a
    // vertex replacement, are listed as fragment then vertex.
    stages_.emplace_back(type, shader);
    return true;
}

bool ofShader::setupShaderFromFile(GLenum type, const std::string& filename) {
    const ofBuffer buffer = ofBufferFromFile(filename);
    // An empty file is rejected in the same way as one that cannot be read.
    if (buffer.size() == 0) {
        ofLogError("ofShader") << "setupShaderFromFile(): couldn't load " << nameForType(type) << " shader from \""
                               << filename << "\"";
        return false;
    }
    // Includes in the file resolve from the file's own directory.
    return setupShaderFromSource(type, buffer.getText(), ofFilePath::getEnclosingDirectory(filename));
}

bool ofShader::linkProgram() {
    if (stages_.empty()) {
        ofLogError("ofShader") << "linkProgram(): trying to link GLSL program, but no shaders created yet";
        return false;
    }
    if (!ofIsGLContextCurrent()) return false;
    // A second link of the same stages (after a failed one) attaches nothing twice.
    for (const auto& stage : stages_)
        if (!isAttached(program_, stage.second)) glAttachShader(program_, stage.second);
    glLinkProgram(program_);
    // This is set whether or not the link succeeds, so the next stage setup always starts a new
    // program.
    linkAttempted_ = true;
    GLint status = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    loaded_ = status == GL_TRUE;
    if (!loaded_) {
        ofLogError("ofShader") << "checkProgramLinkStatus(): program failed to link";
        const std::string log = programInfoLog(program_);
        if (!log.empty()) ofLogError("ofShader") << "ofShader: program reports:\n" << log;
    }
    return loaded_;
}

std::vector<GLenum> ofShader::getStageTypes() const {
    std::vector<GLenum> types;
    for (const auto& stage : stages_) types.push_back(stage.first);
    return types;
}

GLuint ofShader::getShader(GLenum type) const {
    for (const auto& stage : stages_)
        if (stage.first == type) return stage.second;
    // Returns 0 when no stage of that type is kept.
    return 0;
}

// The kit keeps the matrices of the begun program up to date and draws with it.
void ofShader::begin() const {
    if (!loaded_ || !program_) return;
    glUseProgram(program_);
    // The active program is recorded so that release() can clear it if this program goes while
    // begun.
    ofSetActiveProgram(program_);
}

void ofShader::end() const {
    if (!loaded_ || !program_) return;
    // Binds program 0 rather than restoring whatever program was in use before begin().
    glUseProgram(0);
    ofSetActiveProgram(0);
}

void ofShader::dispatchCompute(GLuint x, GLuint y, GLuint z) const {
    // GL dispatches with the program currently in use, so begin() must come first for this
    // program's compute stage to run.
    if (loaded_ && program_) glDispatchCompute(x, y, z);
}

GLint ofShader::getUniformLocation(const std::string& name) const {
    if (!loaded_ || !program_) return -1;
    GLint linked = GL_FALSE;
    // The link status is asked of GL again rather than relying only on the loaded flag.
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return -1;
    // GL returns -1 for names the program does not have, and the setters skip those names.
    return glGetUniformLocation(program_, name.c_str());
}

void ofShader::setUniform1i(const std::string& name, int v) const {
    const GLint loc = getUniformLocation(name);
    // Program-uniform calls write into program_ directly, so the program need not be in use.
    if (loc >= 0) glProgramUniform1i(program_, loc, v);
}

void ofShader::setUniform2i(const std::string& name, int v1, int v2) const {
    const GLint loc = getUniformLocation(name);
    if (loc >= 0) glProgramUniform2i(program_, loc, v1, v2);
}

void ofShader::setUniform1f(const std::string& name, float v) const {
    const GLint loc = getUniformLocation(name);
    if (loc >= 0) glProgramUniform1f(program_, loc, v);
}

void ofShader::setUniform2f(const std::string& name, float v1, float v2) const {
    const GLint loc = getUniformLocation(name);
    if (loc >= 0) glProgramUniform2f(program_, loc, v1, v2);
}

void ofShader::setUniform3f(const std::string& name, float v1, float v2, float v3) const {
    const GLint loc = getUniformLocation(name);
    if (loc >= 0) glProgramUniform3f(program_, loc, v1, v2, v3);
}

void ofShader::setUniform4f(const std::string& name, float v1, float v2, float v3, float v4) const {
    const GLint loc = getUniformLocation(name);
    if (loc >= 0) glProgramUniform4f(program_, loc, v1, v2, v3, v4);
}

void ofShader::setUniformMatrix4f(const std::string& name, const float* m) const {
    const GLint loc = getUniformLocation(name);
    // m must point to 16 floats in column-major order.
    if (loc >= 0) glProgramUniformMatrix4fv(program_, loc, 1, GL_FALSE, m);
}

void ofShader::setUniformMatrix4f(const std::string& name, const ofMatrix4x4& m) const {
    setUniformMatrix4f(name, m.getPtr());
}

void ofShader::setUniformTexture(const std::string& name, const ofTexture& texture, int textureLocation) const {
    const ofTextureData& data = texture.getTextureData();
    setUniformTexture(name, data.textureTarget, data.textureID, textureLocation);
}

void ofShader::setUniformTexture(const std::string& name, GLenum target, GLuint textureId, int textureLocation) const {
    const GLint loc = getUniformLocation(name);
    if (loc < 0) return;
    // For example, textureLocation 2 binds the texture on GL_TEXTURE2 and sets the sampler to 2.
    glActiveTexture(GL_TEXTURE0 + textureLocation);
    glBindTexture(target, textureId);
    glProgramUniform1i(program_, loc, textureLocation);
    // Unit 0 is left active afterwards, and the texture stays bound on its own unit.
    glActiveTexture(GL_TEXTURE0);
}
