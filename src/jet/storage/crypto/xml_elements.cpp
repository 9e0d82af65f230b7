#include "jet/storage/crypto/xml_elements.h"

#include <expat.h>

#include <exception>
#include <memory>
#include <new>

#include "jet/core/error.h"

namespace jet::crypto {

namespace {

// Access writes about a kilobyte, four elements deep. The bounds leave room
// for other writers and keep a hostile file from making the reader work at
// length on a text no writer produces.
constexpr std::size_t kMaxTextBytes = 64 * 1024;
constexpr std::size_t kMaxDepth = 16;

[[noreturn]] void malformed(const std::string& why) {
    throw Error(ErrorCode::Corrupt, "the encryption descriptor is not well-formed XML: " + why);
}

std::string_view localPart(std::string_view qualified) {
    auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

using Parser = std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)>;

// Collects the elements from expat's callbacks. A callback may not throw
// through expat, so a fault stops the parser and is thrown once it returns.
class Reader {
public:
    Reader() : parser_(XML_ParserCreate(nullptr), &XML_ParserFree) {
        if (!parser_) throw std::bad_alloc();
        XML_SetUserData(parser_.get(), this);
        XML_SetElementHandler(parser_.get(), &Reader::onStart, &Reader::onEnd);
        XML_SetStartDoctypeDeclHandler(parser_.get(), &Reader::onDoctype);
    }

    std::vector<XmlElement> run(std::string_view text) {
        if (text.size() > kMaxTextBytes) malformed("it is longer than " + std::to_string(kMaxTextBytes) + " bytes");
        XML_Parse(parser_.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
        if (fault_) std::rethrow_exception(fault_);
        if (!rootClosed_) malformed(expatError());
        return std::move(elements_);
    }

private:
    std::string expatError() const {
        XML_Parser p = parser_.get();
        return std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
               std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(p));
    }

    template <typename F>
    static void guarded(void* self, F&& step) {
        auto* r = static_cast<Reader*>(self);
        try {
            step(*r);
        } catch (...) {
            r->fault_ = std::current_exception();
            XML_StopParser(r->parser_.get(), XML_FALSE);
        }
    }

    // Access never writes a document type, and refusing it keeps entity
    // declarations, external ones included, out of reach.
    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        guarded(self, [](Reader&) { malformed("it declares a document type"); });
    }

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        guarded(self, [&](Reader& r) { r.open(name, attributes); });
    }

    static void XMLCALL onEnd(void* self, const XML_Char*) {
        guarded(self, [](Reader& r) { r.close(); });
    }

    void open(std::string_view qualifiedName, const XML_Char** attributes) {
        if (depth_ == kMaxDepth) malformed("elements nest deeper than " + std::to_string(kMaxDepth));
        XmlElement el;
        el.name = localPart(qualifiedName);
        el.depth = static_cast<int>(depth_++);
        for (const XML_Char** a = attributes; *a; a += 2) el.attributes.emplace(a[0], a[1]);
        elements_.push_back(std::move(el));
    }

    // What follows the root is no part of the descriptor.
    void close() {
        if (--depth_ > 0) return;
        rootClosed_ = true;
        XML_StopParser(parser_.get(), XML_FALSE);
    }

    Parser parser_;
    std::size_t depth_ = 0;
    bool rootClosed_ = false;
    std::exception_ptr fault_;
    std::vector<XmlElement> elements_;
};

}  // namespace

std::optional<std::string_view> XmlElement::attribute(std::string_view qualifiedName) const {
    auto it = attributes.find(qualifiedName);
    if (it == attributes.end()) return std::nullopt;
    return it->second;
}

std::vector<XmlElement> readXmlElements(std::string_view text) { return Reader().run(text); }

}  // namespace jet::crypto
