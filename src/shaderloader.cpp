/*
 * Loads GLSL stages from files beside a component's header or, when a file yields no text, from
 * the built-in source table, then links them. Table keys and lookups both pass through
 * normalizeShaderPath, so a stage path built at run time as header folder plus stage name finds
 * the entry that makeShaderSources stored for the same pair. Include lines in table text are
 * expanded by ofShaderIncludes against the same table, through a resolver built once.
 */
#include "shaderloader.h"

#include "ofFileUtils.h"
#include "ofLog.h"

#include <initializer_list>
#include <utility>

namespace {

// Include resolution against the built-in table: paths are normalised keys.
const ofShaderIncludes::Resolver& tableResolver() {
    // Built once on first use and shared by every expansion; each hook works on normalised paths,
    // so its results compare equal to table keys.
    static const ofShaderIncludes::Resolver resolver = [] {
        ofShaderIncludes::Resolver r;
        r.includedPath = [](const std::string& directory, const std::string& filename) {
            // Joining, making the path absolute and normalising gives the same key form as
            // makeShaderSources, so an included file is found by table lookup.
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

// Example: C:/Shaders/IxIy.COMP becomes c:\shaders\ixiy.comp; only ASCII capitals and forward
// slashes change.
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
        // On a duplicate key, emplace keeps the first entry's text.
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
    // A fresh list and level 0 start a top-level expansion.
    return parseEmbeddedIncludeLines(std::move(source), included, 0, std::move(directory));
}

bool setupShaderStage(ofShader& shader, GLenum type, std::string path) {
    std::string text = ofBufferFromFile(path, false).getText();
    const std::string key = normalizeShaderPath(path);
    const std::string directory = normalizeShaderPath(ofFilePath::getEnclosingDirectory(key, false));
    // An empty read is taken as a missing file; only then are the table and include expansion
    // used, and file text goes to the compiler as read.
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

namespace {

// Sets up every named stage, then links; a failed stage stops neither the others nor the link.
// True only when every named stage compiled and the program linked: a program that lacks a
// stage it was asked for can link and still not be the program the caller meant.
bool setupStagesAndLink(ofShader& shader, const std::string& headerPath,
                        std::initializer_list<std::pair<GLenum, const std::string*>> stages) {
    const std::string folder = ofFilePath::getEnclosingDirectory(headerPath);
    bool stagesCompiled = true;
    for (const auto& [type, name] : stages) {
        // An empty stage name skips that stage without counting as a failure, so loadShader with
        // no geometry name sets up just two stages.
        if (!name->empty() && !setupShaderStage(shader, type, folder + *name)) stagesCompiled = false;
    }
    const bool linked = shader.linkProgram();
    return stagesCompiled && linked;
}

}  // namespace

bool loadShader(ofShader& shader, std::string headerPath, std::string vertexName, std::string fragmentName,
                std::string geometryName) {
    return setupStagesAndLink(shader, headerPath,
                              {{GL_VERTEX_SHADER, &vertexName},
                               {GL_FRAGMENT_SHADER, &fragmentName},
                               {GL_GEOMETRY_SHADER, &geometryName}});
}

bool loadComputeShader(ofShader& shader, std::string headerPath, std::string computeName) {
    return setupStagesAndLink(shader, headerPath, {{GL_COMPUTE_SHADER, &computeName}});
}
