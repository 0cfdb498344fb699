#pragma once
// GLSL program object of the kit: stages compiled from source, linked into one program.
#include "ofConstants.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ofTexture;
class ofMatrix4x4;

// Include lines ('#', "pragma", "include", a delimited file name) and their expansion,
// shared by the kit's expansion from disk and by callers with their own sources.
namespace ofShaderIncludes {
// True when the line is an include line; the file name is written (emptied otherwise).
bool matchPragmaInclude(const std::string& line, std::string& filename);

struct Resolver {
    // The normalised absolute path of an include, from the including text's directory.
    std::function<std::string(const std::string& directory, const std::string& filename)> includedPath;
    // The text of an included path, or nothing when it cannot be read.
    std::function<std::optional<std::string>(const std::string& path)> read;
    // The directory (with trailing separator) from which the included text's own includes resolve.
    std::function<std::string(const std::string& path)> directoryOf;
};

// Expands the include lines of a source; the list of included paths is shared by all levels.
// Logs (module "ofShader") the depth limit, repeated includes (verbose) and unreadable files.
std::string expand(const std::string& source, std::vector<std::string>& included, int level,
                   const std::string& directory, const Resolver& resolver);
}  // namespace ofShaderIncludes

class ofShader {
public:
    ofShader() = default;
    ~ofShader();
    ofShader(const ofShader&) = delete;
    ofShader& operator=(const ofShader&) = delete;
    ofShader(ofShader&& other) noexcept;
    ofShader& operator=(ofShader&& other) noexcept;

    // Compiles one stage and keeps it for the next link. A program linked before is discarded
    // first, with all its stages. Include lines are expanded from disk relative to the directory.
    bool setupShaderFromSource(GLenum type, std::string source, std::string sourceDirectoryPath = "");
    bool setupShaderFromFile(GLenum type, const std::string& filename);
    // Attaches the kept stages and links; true only when the program linked. A failed link is
    // logged with the GL info log, and the program is then not loaded (begin() does nothing).
    bool linkProgram();
    void unload();

    // True while the program is linked and usable.
    bool isLoaded() const { return loaded_; }
    GLuint getProgram() const { return program_; }
    // The stage types kept for the next link (or linked), in the order they were set up.
    std::vector<GLenum> getStageTypes() const;
    GLuint getShader(GLenum type) const;

    void begin() const;
    void end() const;
    void dispatchCompute(GLuint x, GLuint y, GLuint z) const;

    // Uniform setters do nothing for a program that is not linked or a name it does not have.
    GLint getUniformLocation(const std::string& name) const;
    void setUniform1i(const std::string& name, int v) const;
    void setUniform2i(const std::string& name, int v1, int v2) const;
    void setUniform1f(const std::string& name, float v) const;
    void setUniform2f(const std::string& name, float v1, float v2) const;
    void setUniform3f(const std::string& name, float v1, float v2, float v3) const;
    void setUniform4f(const std::string& name, float v1, float v2, float v3, float v4) const;
    void setUniformMatrix4f(const std::string& name, const float* columnMajor16) const;
    // The kit's matrix as getPtr() gives it (transpose GL_FALSE): `m * vec4(p, 1)` in the shader
    // is the point p * m of the kit.
    void setUniformMatrix4f(const std::string& name, const ofMatrix4x4& m) const;
    // Binds the texture to a texture unit and points the sampler uniform at it.
    void setUniformTexture(const std::string& name, const ofTexture& texture, int textureLocation) const;
    void setUniformTexture(const std::string& name, GLenum target, GLuint textureId, int textureLocation) const;

    // Name of a stage type as the kit's messages print it ("GL_COMPUTE_SHADER").
    static std::string nameForType(GLenum type);
    // The kit's include expansion of a text from disk.
    static std::string parseIncludesFromDisk(const std::string& source, const std::string& directory);

private:
    void release();
    GLuint program_ = 0;
    bool loaded_ = false;         // linked successfully: usable
    bool linkAttempted_ = false;  // linked before, successfully or not: the next stage starts anew
    std::vector<std::pair<GLenum, GLuint>> stages_;
};
