#pragma once
// Loading of the program's GLSL programs: each stage from its file in the calling component's
// "shaders" folder, or, when the file yields no text, from the built-in table of sources.
#include "ofShader.h"

#include <map>
#include <string>
#include <vector>

// Built-in sources, keyed by the normalised absolute path of each stage file. Defined by the
// generated table that the executable links (one per build of the shader folders).
extern const std::map<std::string, const char*> shaderSources;

struct BuiltinShaderSource {
    const char* headerPath;  // absolute path of the loading component's header at build time
    const char* fileName;    // stage file name as the component loads it ("shaders/IxIy.comp")
    const char* text;
};
// Forms each key from its header path and file name as setupShaderStage does at run time.
std::map<std::string, const char*> makeShaderSources(const std::vector<BuiltinShaderSource>& entries);

// Each sets up its named stages and links. True only when every named stage compiled and the
// program linked (isLoaded() then holds); a failed stage does not stop the others or the link.
bool loadShader(ofShader& shader, std::string headerPath, std::string vertexName, std::string fragmentName,
                std::string geometryName);
bool loadComputeShader(ofShader& shader, std::string headerPath, std::string computeName);
bool setupShaderStage(ofShader& shader, GLenum type, std::string path);
// '/' becomes '\', 'A' to 'Z' become small letters; every other byte stays.
std::string normalizeShaderPath(std::string path);

std::string parseEmbeddedIncludes(std::string source, std::string directory);
std::string parseEmbeddedIncludeLines(std::string source, std::vector<std::string>& includedPaths, int level,
                                      std::string directory);
bool matchPragmaInclude(std::string line, std::string& filename);
