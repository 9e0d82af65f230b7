/*
 * Reads the encryption descriptor's XML into a flat list of elements in document order, each with
 * its local name, its nesting depth and a map of its attributes. Text between tags is never kept.
 * Reader jumps from one '<' to the next, skips declarations, comments, CDATA and "<!" blocks, and
 * keeps a stack of open qualified names so that each end tag can be matched. It stops as soon as
 * the first top-level element closes, so nothing after it is read. Every malformation throws
 * Error(Corrupt).
 */
#include "jet/crypto/xml_elements.h"

#include "jet/error.h"

namespace jet::crypto {

namespace {

[[noreturn]] void malformed(const std::string& why) {
    throw Error(ErrorCode::Corrupt, "the encryption descriptor is not well-formed XML: " + why);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameChar(char c) {
    return !isSpace(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'' && c != '\0';
}

// Only element names lose their prefix. Attributes keep their qualified names, so a lookup must
// give the prefix as the document writes it.
std::string_view localPart(std::string_view qualified) {
    auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Only the five predefined entities are known, so a numeric reference such as "&#65;" fails as
// unknown. For example, "a&amp;b" becomes "a&b".
std::string resolveEntities(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '<') malformed("a '<' inside an attribute value");
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        auto semi = raw.find(';', i);
        if (semi == std::string_view::npos) malformed("an unterminated entity reference");
        std::string_view ref = raw.substr(i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else malformed("an unknown entity reference &" + std::string(ref) + ";");
        // Moves i to the ';', so that the loop's increment resumes just past the reference.
        i = semi;
    }
    return out;
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    // The first element opened counts as the root. Once the stack is empty after it, the list is
    // returned, and anything further in the text is ignored.
    std::vector<XmlElement> run() {
        bool rootSeen = false;
        while (true) {
            auto lt = s_.find('<', pos_);
            if (lt == std::string_view::npos) break;
            pos_ = lt;
            if (startsWith("<?")) skipPast("?>");
            else if (startsWith("<!--")) skipPast("-->");
            else if (startsWith("<![CDATA[")) skipPast("]]>");
            else if (startsWith("<!")) skipPast(">");
            else if (startsWith("</")) closeTag();
            else {
                openTag();
                rootSeen = true;
            }
            // A self-closing root such as "<a/>" never enters open_, so the list is returned right
            // after openTag.
            if (rootSeen && open_.empty()) return std::move(elements_);
        }
        // Reached when no '<' remains: either no element was ever opened, or open_ still holds the
        // names of unclosed elements.
        malformed(rootSeen ? "the document ends inside <" + open_.back() + ">" : "no root element");
    }

private:
    bool startsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

    void skipPast(std::string_view end) {
        auto e = s_.find(end, pos_);
        if (e == std::string_view::npos) malformed("an unterminated declaration or comment");
        pos_ = e + end.size();
    }

    void skipSpace() {
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    }

    std::string_view name() {
        std::size_t start = pos_;
        while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
        if (pos_ == start) malformed("a missing name");
        return s_.substr(start, pos_ - start);
    }

    void openTag() {
        ++pos_;
        XmlElement el;
        std::string_view qname = name();
        el.name = localPart(qname);
        // The depth is the number of open ancestors, so the root gets 0 and its children get 1.
        el.depth = static_cast<int>(open_.size());
        while (true) {
            skipSpace();
            if (pos_ >= s_.size()) malformed("the document ends inside a tag");
            if (s_[pos_] == '>') {
                ++pos_;
                // Only a tag closed by '>' goes on the stack. A self-closing element has no end
                // tag to match.
                open_.emplace_back(qname);
                break;
            }
            if (startsWith("/>")) {
                pos_ += 2;
                break;
            }
            std::string attr(name());
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '=') malformed("attribute " + attr + " has no value");
            ++pos_;
            skipSpace();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) malformed("attribute " + attr + " is not quoted");
            char quote = s_[pos_++];
            auto close = s_.find(quote, pos_);
            if (close == std::string_view::npos) malformed("attribute " + attr + " is not closed");
            std::string value = resolveEntities(s_.substr(pos_, close - pos_));
            pos_ = close + 1;
            // emplace refuses a key that is already present, so a second attribute with the same
            // qualified name is reported.
            if (!el.attributes.emplace(std::move(attr), std::move(value)).second) malformed("a repeated attribute");
        }
        elements_.push_back(std::move(el));
    }

    void closeTag() {
        pos_ += 2;
        std::string_view qname = name();
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '>') malformed("a damaged end tag");
        ++pos_;
        // End tags are compared by qualified name, so "<a:x>" closed by "</x>" fails even though
        // both have the local name x.
        if (open_.empty() || open_.back() != qname) malformed("</" + std::string(qname) + "> does not match the open element");
        open_.pop_back();
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::vector<std::string> open_;
    std::vector<XmlElement> elements_;
};

}  // namespace

std::optional<std::string_view> XmlElement::attribute(std::string_view qualifiedName) const {
    auto it = attributes.find(qualifiedName);
    if (it == attributes.end()) return std::nullopt;
    return it->second;
}

std::vector<XmlElement> readXmlElements(std::string_view text) { return Reader(text).run(); }

}  // namespace jet::crypto
