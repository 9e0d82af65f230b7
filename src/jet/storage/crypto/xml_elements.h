// The reader of the XML encryption descriptor: it lists the elements of a
// document with their attributes and nesting depth, which is all the
// descriptor carries. Text content and namespaces play no part in it, and a
// document type is refused.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jet::crypto {

struct XmlElement {
    std::string name;                                            // local name, any namespace prefix removed
    int depth = 0;                                               // 0 for the root
    std::map<std::string, std::string, std::less<>> attributes;  // qualified names, entity references resolved

    std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
};

// The elements in document order; anything after the root element is
// ignored. Throws Error(Corrupt) when the text is not well-formed (including
// when it ends before the root element closes), declares a document type, or
// is implausibly long or deeply nested.
std::vector<XmlElement> readXmlElements(std::string_view text);

}  // namespace jet::crypto
