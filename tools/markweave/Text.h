// The text that the tool's outputs are made of: markup escaped for the
// gallery's HTML and for XML (the SVG, QGIS style and SLD files), numbers
// written as decimals, bytes as hexadecimal and base64, and the elements of
// an XML document. Names and paths need not be UTF-8: what is written here
// always is.
#pragma once

#include <string>

// Text for the gallery's page, which declares UTF-8: markup characters
// (& < > ") escaped, and U+FFFD for every byte that is not part of a
// well-formed UTF-8 sequence.
std::string HtmlText(const std::string& s);

// Text for an XML attribute or element: markup escaped (' too), U+FFFD for
// bytes that begin no well-formed UTF-8 sequence and for characters XML does
// not allow.
std::string XmlText(const std::string& s);

// v with at most `decimals` decimals, no trailing zeros and no "-0", "."
// always (never the locale's).
std::string Fixed(double v, int decimals);
// A number for SVG coordinates: at most 2 decimals.
inline std::string Num(double v) { return Fixed(v, 2); }
// A number for the style files' lengths: at most 6 decimals.
inline std::string Decimal(double v) { return Fixed(v, 6); }

// Two lower-case hexadecimal digits a byte.
std::string Hex(const std::string& bytes);
// Standard base64 with padding.
std::string Base64(const std::string& bytes);

// What begins every XML file the tool writes.
constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// One XML element's tag, written as it is built: its name, then each
// attribute in the order given, its value escaped (XmlText).
//   XmlTag("prop").Attr("k", "size").Attr("v", "2").Empty()  ->  <prop k="size" v="2"/>
class XmlTag {
public:
    explicit XmlTag(const char* name);
    XmlTag& Attr(const char* name, const std::string& value);
    XmlTag& Attr(const char* name, const char* value) { return Attr(name, std::string(value)); }
    // An attribute whose value is markup-free already (a number, a word of
    // the writer's own): written as it is.
    XmlTag& Plain(const char* name, const std::string& value);
    // "<name ...>" and "<name .../>".
    std::string Open() const { return m_text + ">"; }
    std::string Empty() const { return m_text + "/>"; }

private:
    std::string m_text;
};
