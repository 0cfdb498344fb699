#include "shaderloader.h"

#include "ofFileUtils.h"
#include "ofLog.h"

namespace {

// Include resolution against the built-in table: paths are normalised keys.
const ofShaderIncludes::Resolver& tableResolver() {
    static const ofShaderIncludes::Resolver resolver = [] {
        ofShaderIncludes::Resolver r;
        r.includedPath = [](const std::string& directory, const std::string& filename) {
            return normalizeShaderPath(ofFilePath::getAbsolutePath(ofFilePath::join(directory, filename)));
        };
        r.read = [](const std::string& path) -> std::optional<std::string> {
            const auto it = shaderSources.find(path);
            if (it == shaderSources.end()) return std::nullopt;
            return std::string(it->second);
        };
        r.directoryOf = [](const std::string& path) {
            return normalizeShaderPath(ofFilePath::getEnclosingDirectory(path, false));
        };
        return r;
    }();
    return resolver;
}

}  // namespace

std::string normalizeShaderPath(std::string path) {
    for (char& c : path) {
        if (c == '/')
            c = '\\';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return path;
}

std::map<std::string, const char*> makeShaderSources(const std::vector<BuiltinShaderSource>& entries) {
    std::map<std::string, const char*> table;
    for (const BuiltinShaderSource& e : entries) {
        const std::string folder = ofFilePath::getEnclosingDirectory(e.headerPath);
        table.emplace(normalizeShaderPath(folder + e.fileName), e.text);
    }
    return table;
}

bool matchPragmaInclude(std::string line, std::string& filename) {
    return ofShaderIncludes::matchPragmaInclude(line, filename);
}

std::string parseEmbeddedIncludeLines(std::string source, std::vector<std::string>& includedPaths, int level,
                                      std::string directory) {
    return ofShaderIncludes::expand(source, includedPaths, level, directory, tableResolver());
}

std::string parseEmbeddedIncludes(std::string source, std::string directory) {
    std::vector<std::string> included;
    return parseEmbeddedIncludeLines(std::move(source), included, 0, std::move(directory));
}

bool setupShaderStage(ofShader& shader, GLenum type, std::string path) {
    std::string text = ofBufferFromFile(path, false).getText();
    const std::string key = normalizeShaderPath(path);
    const std::string directory = normalizeShaderPath(ofFilePath::getEnclosingDirectory(key, false));
    const bool fromTable = text.empty();
    if (fromTable) {
        const auto it = shaderSources.find(key);
        if (it != shaderSources.end()) {
            ofLogNotice() << "Can't find \"" << ofFilePath::getFileName(key) << "\", so use default shader!!!";
            text = it->second;
        }
        text = parseEmbeddedIncludes(text, directory);
    }
    return shader.setupShaderFromSource(type, text, directory);
}

bool loadShader(ofShader& shader, std::string headerPath, std::string vertexName, std::string fragmentName,
                std::string geometryName) {
    const std::string folder = ofFilePath::getEnclosingDirectory(headerPath);
    if (!vertexName.empty()) setupShaderStage(shader, GL_VERTEX_SHADER, folder + vertexName);
    if (!fragmentName.empty()) setupShaderStage(shader, GL_FRAGMENT_SHADER, folder + fragmentName);
    if (!geometryName.empty()) setupShaderStage(shader, GL_GEOMETRY_SHADER, folder + geometryName);
    return shader.linkProgram();
}

bool loadComputeShader(ofShader& shader, std::string headerPath, std::string computeName) {
    const std::string folder = ofFilePath::getEnclosingDirectory(headerPath);
    if (!computeName.empty()) setupShaderStage(shader, GL_COMPUTE_SHADER, folder + computeName);
    return shader.linkProgram();
}
