/*
 * Parses OLE DB connection strings into the three settings the connection reads, and quotes values
 * for writing them back. Keywords are trimmed of blanks (space, tab, CR, LF) and lowercased.
 * Keywords other than the three known ones are parsed and then dropped. When a keyword appears
 * twice, the later pair overwrites the earlier.
 */
#include "db/connection_string.h"

#include <algorithm>
#include <cctype>

#include "db/error.h"

namespace db {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// For example, a;b becomes "a;b" and say"x" becomes "say""x""". An empty value is left unchanged.
std::string quoteConnectionValue(const std::string& v) {
    bool needs = v.find(';') != std::string::npos || v.find('"') != std::string::npos ||
                 (!v.empty() && (isBlank(v.front()) || isBlank(v.back())));
    if (!needs) return v;
    std::string out = "\"";
    for (char c : v) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

ConnectionSettings parseConnectionString(const std::string& s) {
    ConnectionSettings out;
    std::size_t i = 0;
    // Each pass reads one pair from i up to its semicolon or the end of the string.
    while (i < s.size()) {
        std::size_t eq = s.find('=', i);
        std::size_t semi = s.find(';', i);
        // A segment with no "=" before the next ";" must be blank, so ";;" and a trailing ";"
        // pass, while "abc;" throws.
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            // A pair without "=" is only allowed when it is empty.
            std::size_t end = semi == std::string::npos ? s.size() : semi;
            if (!trim(s.substr(i, end - i)).empty())
                throw Error("The connection string is not valid: \"" + trim(s.substr(i, end - i)) + "\" has no value.",
                            error_number::kArgument);
            i = end + 1;
            continue;
        }
        std::string key = lower(trim(s.substr(i, eq - i)));
        std::size_t p = eq + 1;
        while (p < s.size() && isBlank(s[p])) ++p;
        std::string value;
        // Inside quotes a doubled quote yields one quote, so "a""b" gives a"b. After the closing
        // quote only blanks may come before the ";" or the end.
        if (p < s.size() && s[p] == '"') {
            ++p;
            bool closed = false;
            while (p < s.size()) {
                if (s[p] == '"') {
                    if (p + 1 < s.size() && s[p + 1] == '"') {
                        value += '"';
                        p += 2;
                        continue;
                    }
                    closed = true;
                    ++p;
                    break;
                }
                value += s[p++];
            }
            if (!closed)
                throw Error("The connection string is not valid: a quoted value is not closed.",
                            error_number::kArgument);
            while (p < s.size() && isBlank(s[p])) ++p;
            if (p < s.size() && s[p] != ';')
                throw Error("The connection string is not valid: text follows a quoted value.",
                            error_number::kArgument);
            // Steps past the semicolon. At the end of the string i passes size() and the loop
            // ends.
            i = p + 1;
        } else {
            // An unquoted value runs to the next ";" and is trimmed, so it cannot hold a semicolon
            // or outer blanks.
            std::size_t end = s.find(';', eq + 1);
            if (end == std::string::npos) end = s.size();
            value = trim(s.substr(eq + 1, end - eq - 1));
            i = end + 1;
        }
        // The keys were lowercased, so "DATA SOURCE" and "Data Source" land in the same field.
        if (key == "provider") out.provider = value;
        else if (key == "data source") out.dataSource = value;
        else if (key == "jet oledb:database password") out.password = value;
    }
    return out;
}

}  // namespace db
