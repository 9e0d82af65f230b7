/*
 * Pulls the table name out of the one query shape the data layer accepts. Scanner walks the text
 * with a single cursor, and keyword and symbol move it only on a match, so a failed test leaves
 * the cursor in place for the next alternative. tableNameFromQuery calls them in grammar order and
 * throws kSyntax for anything else.
 */
#include "db/query.h"

#include <cctype>

#include "db/error.h"

namespace db {

namespace {

class Scanner {
public:
    explicit Scanner(const std::string& s) : s_(s) {}

    void skipBlanks() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    // Compares the uppercased input with word, so word must be written in upper case.
    bool keyword(const char* word) {
        skipBlanks();
        std::size_t q = p_;
        for (const char* w = word; *w; ++w, ++q)
            if (q >= s_.size() || std::toupper(static_cast<unsigned char>(s_[q])) != *w) return false;
        // A keyword must end at a blank or a delimiter, not run into a name.
        if (q < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[q])) || s_[q] == '_')) return false;
        p_ = q;
        return true;
    }
    bool symbol(char c) {
        skipBlanks();
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Called just after the opening quote. The name is everything up to the first close character:
    // "[Order Lines]" yields "Order Lines" and leaves the cursor after the ']'.
    std::string delimited(char close, const std::string& query) {
        std::size_t end = s_.find(close, p_);
        if (end == std::string::npos)
            throw Error("Syntax error in query: the table name is not closed with " + std::string(1, close) + " in \"" +
                            query + "\".",
                        error_number::kSyntax);
        std::string name = s_.substr(p_, end - p_);
        p_ = end + 1;
        return name;
    }
    // Stops at a blank or a semicolon, so an unquoted name cannot hold spaces.
    std::string bare() {
        std::size_t start = p_;
        while (p_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[p_])) && s_[p_] != ';') ++p_;
        return s_.substr(start, p_ - start);
    }
    bool atEnd() {
        skipBlanks();
        return p_ >= s_.size();
    }

private:
    // A reference, so the scanned string must outlive the scanner.
    const std::string& s_;
    std::size_t p_ = 0;
};

[[noreturn]] void syntaxError(const std::string& query) {
    throw Error("Syntax error in query: only \"SELECT * FROM `table`\" can be run, not \"" + query + "\".",
                error_number::kSyntax);
}

}  // namespace

std::string tableNameFromQuery(const std::string& query) {
    Scanner sc(query);
    if (!sc.keyword("SELECT") || !sc.symbol('*') || !sc.keyword("FROM")) syntaxError(query);
    sc.skipBlanks();
    std::string name;
    if (sc.symbol('`')) name = sc.delimited('`', query);
    else if (sc.symbol('[')) name = sc.delimited(']', query);
    else name = sc.bare();
    // The semicolon is optional; atEnd then rejects any other trailing text.
    sc.symbol(';');
    if (!sc.atEnd()) syntaxError(query);
    if (name.empty())
        throw Error("Syntax error in query: the table name is empty in \"" + query + "\".", error_number::kSyntax);
    return name;
}

}  // namespace db
