// The JSON documents tests read from the output of programs, as a plain tree
// whose objects keep their members in the order written. Numbers keep their
// text so that a test decides how exactly to compare them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport::json {

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's UTF-8 content, or a number as written
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;  // in the order written

    bool isNull() const { return kind == Kind::Null; }
    // The member called `key`, or nullptr.
    const Value* find(std::string_view key) const;
};

// Parses one JSON document. Throws std::runtime_error naming the offset of
// the first fault.
Value parse(std::string_view text);

// Parses one document per line, as JSON-lines output is written; blank lines
// are skipped. Only '\n' ends a line, since strings may hold other line
// separators.
std::vector<Value> parseLines(std::string_view text);

}  // namespace testsupport::json
