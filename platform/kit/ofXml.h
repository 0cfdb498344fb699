#pragma once
// The kit's XML document for parameter groups (module "ofXml"), over pugixml.
//
// The parser takes any well-formed XML (declaration, comments, attributes, LF or CR LF) up to
// kMaxDepth levels deep. The writer's text: no declaration, one element per line indented by
// TABs, CR LF line ends, text-only elements on one line ("<Name></Name>" when empty); comments
// and attributes read from a file are written back. Saving a loaded document is a fixed point:
// whitespace-only text beside other content is formatting and not written, and characters the parser
// would normalise (CR; TAB and LF in attribute values) are written as character references.
#include "ofParameterGroup.h"

#include <pugixml.hpp>

#include <string>

class ofXml {
public:
    // Deepest element nesting a document may have, the root being level 1. Settings files nest
    // three levels; a deeper document is refused as a parse error, which keeps the indented text
    // of a hostile file (growing with the square of its depth) small.
    static constexpr size_t kMaxDepth = 64;

    ofXml() = default;
    ofXml(const ofXml&) = delete;
    ofXml& operator=(const ofXml&) = delete;

    // Reads and parses a file (relative names in the data folder). A missing or unreadable
    // file logs "couldn't load, "<path>" not found" and leaves the document as it was; one
    // that does not parse logs "parse error: <message>" and leaves the document empty.
    bool load(const std::string& path);
    // Parses text into the document; on failure logs the parse error and empties it.
    bool parse(const std::string& text);
    // Writes the document's text, creating missing folders; false, silently, when the
    // file cannot be written.
    bool save(const std::string& path) const;

    std::string toString() const;
    void clear() { doc_.reset(); }
    // True when there is no root element.
    bool empty() const { return !doc_.document_element(); }

    pugi::xml_document& getDocument() { return doc_; }
    const pugi::xml_document& getDocument() const { return doc_; }

private:
    pugi::xml_document doc_;
};

// The element name of a parameter: its escaped name, "UnknownName" for an empty one.
std::string ofXmlElementName(const ofAbstractParameter& parameter);

// Writes the group's values into the document: the root is made when the document is empty;
// missing elements are appended after the existing ones and each value's text replaced.
// Parameters and groups marked not serializable are skipped.
void ofSerialize(ofXml& xml, const ofParameterGroup& group);
// Sets the group's parameters (through their setters) from the document's elements.
// The group's element is the root when the names match or the group is unnamed, otherwise
// the root's child of that name. False, with the kit's warning, when there is none.
bool ofDeserialize(const ofXml& xml, ofParameterGroup& group);
