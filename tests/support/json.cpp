/*
 * Parses JSON text into the support Value tree by feeding nlohmann's SAX parser a Builder. Each
 * event either adds a leaf or opens a container inside the innermost open one, kept on a stack of
 * pointers, and the last key seen names the next member of an object. parse returns the finished
 * root; parseLines repeats parse for each non-blank line.
 */
#include "support/json.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace testsupport::json {

namespace {

using nlohmann::json;

// Builds Values from the parser's events. A number with a fraction or an
// exponent arrives as written; an integer arrives as its value, which prints
// back the same but for "-0".
class Builder final : public nlohmann::json_sax<json> {
public:
    // Moves the root out, so it is meant to be called once, after parsing.
    Value result() { return std::move(root_); }

    bool null() override { return leaf(Value{}); }
    bool boolean(bool b) override {
        Value v;
        v.kind = Value::Kind::Bool;
        v.boolean = b;
        return leaf(std::move(v));
    }
    bool number_integer(number_integer_t n) override { return number(std::to_string(n)); }
    bool number_unsigned(number_unsigned_t n) override { return number(std::to_string(n)); }
    // Floats keep the parser's own text, so "1.50" stays "1.50" rather than being reformatted.
    bool number_float(number_float_t, const string_t& text) override { return number(text); }
    bool string(string_t& s) override { return text(Value::Kind::String, std::move(s)); }
    // Returning false stops the parse.
    bool binary(binary_t&) override { return false; }  // only binary formats carry these
    bool start_object(std::size_t) override { return open(Value::Kind::Object); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value::Kind::Array); }
    bool end_array() override { return close(); }
    // Throwing rather than returning false means parse never hands back a partial tree.
    bool parse_error(std::size_t offset, const std::string&, const json::exception& e) override {
        throw std::runtime_error("JSON: " + std::string(e.what()) + " at offset " + std::to_string(offset));
    }

private:
    bool number(std::string written) { return text(Value::Kind::Number, std::move(written)); }

    bool text(Value::Kind kind, std::string t) {
        Value v;
        v.kind = kind;
        v.text = std::move(t);
        return leaf(std::move(v));
    }

    bool leaf(Value v) {
        add(std::move(v));
        return true;
    }

    // A container's parent gains nothing while the container is open, so the
    // pointers to open containers stay valid.
    Value* add(Value v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Value& parent = *open_.back();
        if (parent.kind == Value::Kind::Array) return &parent.items.emplace_back(std::move(v));
        // The pending key is moved into the member, leaving key_ free for the next key event.
        return &parent.members.emplace_back(std::move(key_), std::move(v)).second;
    }

    bool open(Value::Kind kind) {
        Value v;
        v.kind = kind;
        // The pointer from add is the container's place inside its parent, where later events add
        // its children.
        open_.push_back(add(std::move(v)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    Value root_;
    std::vector<Value*> open_;
    std::string key_;
};

}  // namespace

// Linear search; with duplicate keys the first one written is found.
const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

Value parse(std::string_view text) {
    Builder builder;
    json::sax_parse(text.begin(), text.end(), &builder);
    return builder.result();
}

std::vector<Value> parseLines(std::string_view text) {
    std::vector<Value> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A line of only spaces, tabs and '\r' is skipped; other lines keep a trailing '\r', which
        // the parser takes as whitespace.
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) out.push_back(parse(line));
        // After the last line end is text.size(), so start passes the end and the loop stops; a
        // trailing '\n' adds no empty document.
        start = end + 1;
    }
    return out;
}

}  // namespace testsupport::json
