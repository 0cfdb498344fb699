#include "ofXml.h"

#include "ofFileUtils.h"
#include "ofLog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kModule = "ofXml";
const char* const kEol = "\r\n";

// Comments are kept so that a user's notes survive a save; whitespace-only text is kept
// when it is an element's only content (a string parameter of spaces).
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata_single;

// Characters that a parser would not give back as they stand are written as character
// references: a CR anywhere (line ends are normalised to LF), and in attribute values also TAB
// and LF (normalised to spaces).
enum class Context { Text, Attribute };

void appendEscaped(std::string& out, const char* text, Context context) {
    for (const char* c = text; *c; ++c) {
        switch (*c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\r': out += "&#13;"; break;
            case '\t':
            case '\n':
                if (context == Context::Attribute) {
                    out += *c == '\t' ? "&#9;" : "&#10;";
                    break;
                }
                out += *c;
                break;
            default: out += *c;
        }
    }
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// Whitespace-only text that is not its element's only content is formatting: the parser keeps
// such text only when it has no siblings, so written beside anything else (elements appended to a
// hand-emptied group, a comment, CDATA) it would not be read back.
bool isFormatting(const pugi::xml_node& n) {
    if (n.type() != pugi::node_pcdata) return false;
    for (const char* c = n.value(); *c; ++c)
        if (!isXmlSpace(*c)) return false;
    return n.previous_sibling() || n.next_sibling();
}

bool isWritten(const pugi::xml_node& n) {
    return n.type() == pugi::node_element || n.type() == pugi::node_comment || (isText(n) && !isFormatting(n));
}

// Element nesting of the document, without recursion.
size_t depthOf(const pugi::xml_document& doc) {
    size_t depth = 0, deepest = 0;
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.type() == pugi::node_element) deepest = std::max(deepest, depth + 1);
        if (node.type() == pugi::node_element && node.first_child()) {
            ++depth;
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling() && depth > 0) {
            node = node.parent();
            --depth;
        }
        node = node.next_sibling();
    }
    return deepest;
}

void writeStartTag(std::string& out, const pugi::xml_node& element) {
    out += '<';
    out += element.name();
    for (const pugi::xml_attribute& a : element.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        appendEscaped(out, a.value(), Context::Attribute);
        out += '"';
    }
    out += '>';
}

void writeEndTag(std::string& out, const pugi::xml_node& element) {
    out += "</";
    out += element.name();
    out += '>';
}

// Text, CDATA and comments, as they stand.
void writeLeaf(std::string& out, const pugi::xml_node& node) {
    switch (node.type()) {
        case pugi::node_pcdata: appendEscaped(out, node.value(), Context::Text); break;
        case pugi::node_cdata:
            out += "<![CDATA[";
            out += node.value();
            out += "]]>";
            break;
        case pugi::node_comment:
            out += "<!--";
            out += node.value();
            out += "-->";
            break;
        default: break;
    }
}

// An element whose content is only elements and comments puts each on its own line; one with
// text (a value, or text mixed with elements) keeps its content on one line.
bool hasBlockContent(const pugi::xml_node& element) {
    bool hasOther = false;
    for (const pugi::xml_node& c : element.children()) {
        if (!isWritten(c)) continue;
        if (isText(c)) return false;
        hasOther = true;
    }
    return hasOther;
}

void indent(std::string& out, size_t depth) { out.append(depth, '\t'); }

// Depth first without recursion, so that a deeply nested file cannot exhaust the stack.
void writeDocument(std::string& out, const pugi::xml_document& doc) {
    struct Open {
        pugi::xml_node element;
        bool block;  // its content goes on lines of their own
    };
    std::vector<Open> open;  // the elements whose end tag is pending, outermost first
    // Nodes in a block context (the document, or a block element) stand on lines of their own,
    // indented by their depth; in any other context they follow each other on one line.
    const auto inBlock = [&open] { return open.empty() || open.back().block; };
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (isWritten(node)) {
            const bool lines = inBlock();
            if (lines) indent(out, open.size());
            if (node.type() == pugi::node_element) {
                writeStartTag(out, node);
                const bool block = lines && hasBlockContent(node);
                if (block) out += kEol;
                if (node.first_child()) {
                    open.push_back({node, block});
                    node = node.first_child();
                    continue;
                }
                writeEndTag(out, node);
            } else {
                writeLeaf(out, node);
            }
            if (lines) out += kEol;
        }
        while (!node.next_sibling() && !open.empty()) {
            const Open done = open.back();
            open.pop_back();
            if (done.block) indent(out, open.size());
            writeEndTag(out, done.element);
            if (inBlock()) out += kEol;
            node = done.element;
        }
        node = node.next_sibling();
    }
}

pugi::xml_node childOrAppend(pugi::xml_node parent, const std::string& name) {
    pugi::xml_node child = parent.child(name.c_str());
    return child ? child : parent.append_child(name.c_str());
}

void setText(pugi::xml_node element, const std::string& text) {
    while (pugi::xml_node c = element.first_child()) element.remove_child(c);
    if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void writeGroup(pugi::xml_node element, const ofParameterGroup& group) {
    for (const auto& p : group) {
        if (!p->isSerializable()) continue;
        pugi::xml_node child = childOrAppend(element, ofXmlElementName(*p));
        if (auto* sub = dynamic_cast<const ofParameterGroup*>(p.get()))
            writeGroup(child, *sub);
        else
            setText(child, p->toString());
    }
}

void readGroup(const pugi::xml_node& element, const ofParameterGroup& group) {
    for (const auto& p : group) {
        if (!p->isSerializable()) continue;
        const std::string name = ofXmlElementName(*p);
        const pugi::xml_node child = element.child(name.c_str());
        if (auto* sub = dynamic_cast<const ofParameterGroup*>(p.get())) {
            if (child)
                readGroup(child, *sub);
            else
                ofLogWarning(kModule) << "setCurrentElement(): passed invalid path \"" << name << "\"";
        } else if (child) {
            p->fromString(child.text().get());
        }
    }
}

}  // namespace

std::string ofXmlElementName(const ofAbstractParameter& parameter) {
    const std::string name = parameter.getEscapedName();
    return name.empty() ? "UnknownName" : name;
}

bool ofXml::load(const std::string& path) {
    const std::string native = ofToNativePath(ofToDataPath(path, true));
    std::error_code ec;
    std::ifstream in;
    if (fs::is_regular_file(native, ec)) in.open(native, std::ios::binary);
    if (!in.is_open() || !in) {
        ofLogError(kModule) << "couldn't load, \"" << path << "\" not found";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        ofLogError(kModule) << "couldn't load, \"" << path << "\" not found";
        return false;
    }
    return parse(text);
}

bool ofXml::parse(const std::string& text) {
    const pugi::xml_parse_result result = doc_.load_buffer(text.data(), text.size(), kParseOptions);
    const char* error = !result                      ? result.description()
                        : !doc_.document_element()    ? "No document element found"
                        : depthOf(doc_) > kMaxDepth     ? "Elements nested too deeply"
                                                      : nullptr;
    if (error) {
        doc_.reset();
        ofLogError(kModule) << "parse error: " << error;
        return false;
    }
    return true;
}

std::string ofXml::toString() const {
    std::string out;
    writeDocument(out, doc_);
    return out;
}

bool ofXml::save(const std::string& path) const {
    const std::string text = toString();
    return ofBufferToFile(path, ofBuffer(text.data(), text.size()));
}

void ofSerialize(ofXml& xml, const ofParameterGroup& group) {
    if (!group.isSerializable()) return;
    pugi::xml_document& doc = xml.getDocument();
    const std::string name = ofXmlElementName(group);
    pugi::xml_node root = doc.document_element();
    pugi::xml_node element;
    if (!root)
        element = doc.append_child(name.c_str());
    else if (group.getName().empty() || name == root.name())
        element = root;
    else
        // A file whose root is another group's: ours goes beside its content, which stays.
        element = childOrAppend(root, name);
    writeGroup(element, group);
}

bool ofDeserialize(const ofXml& xml, ofParameterGroup& group) {
    if (!group.isSerializable()) return false;
    const pugi::xml_node root = xml.getDocument().document_element();
    if (!root) {
        ofLogWarning(kModule) << "setTo(): empty document";
        return false;
    }
    const std::string name = ofXmlElementName(group);
    const pugi::xml_node element = (group.getName().empty() || name == root.name()) ? root : root.child(name.c_str());
    if (!element) {
        ofLogWarning(kModule) << "setCurrentElement(): passed invalid path \"" << name << "\"";
        return false;
    }
    readGroup(element, group);
    return true;
}
