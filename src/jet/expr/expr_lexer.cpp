/*
 * Cuts expression text into tokens in one left-to-right pass. lex looks at the current character
 * and picks a reader for it, and each reader consumes its token and moves the shared index past
 * it. Whitespace is skipped, and literal tokens keep their raw text for the parser to interpret.
 * Anything not recognized falls to readPunctuation, which throws through syntax(). A lex that
 * returns has put an End token after the last real token.
 */
#include "jet/expr/expr_lexer.h"

#include <cctype>
#include <cstring>

#include "jet/expr/expr_errors.h"

namespace jet::expr::detail {

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isNameChar(char c) {
    // Bytes at or above 0x80 count as name characters, so UTF-8 encoded letters stay part of a
    // name.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Each reader takes the token starting at s[i] and moves i past it.

Token readNumber(const std::string& s, std::size_t& i) {
    // Digits and dots are taken without counting the dots, so "1.2.3" comes out as one Number
    // token.
    std::size_t b = i;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '.')) ++i;
    // An exponent is taken only when a digit follows the e or its optional sign. For "2e" the
    // token stays "2", and the "e" is then lexed as a name.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < s.size() && isDigit(s[e])) {
            i = e;
            while (i < s.size() && isDigit(s[i])) ++i;
        }
    }
    return {Tok::Number, s.substr(b, i - b)};
}

bool startsRadixNumber(const std::string& s, std::size_t i) {
    // Needs at least one character after &H or &O, so a lone "&" or "&H" at the end is lexed as
    // the & operator. The hex-digit test admits "&O8", which readRadixNumber then rejects.
    return s[i] == '&' && i + 2 < s.size() && std::strchr("HhOo", s[i + 1]) &&
           std::isxdigit(static_cast<unsigned char>(s[i + 2]));
}

// &H1F and &O17: hexadecimal and octal whole numbers, & at the end for a Long.
Token readRadixNumber(const std::string& s, std::size_t& i) {
    bool hex = s[i + 1] == 'H' || s[i + 1] == 'h';
    std::size_t b = i + 2;
    i = b;
    while (i < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[i])) != 0 : (s[i] >= '0' && s[i] <= '7')))
        ++i;
    // A letter or digit right after the digits, as in "&H1G", is an error rather than the start of
    // a new token. The message quotes from the H through that character: b=2, i=3 gives "H1G".
    if (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i])))
        syntax("the number &" + s.substr(b - 1, i - b + 2) + " is not understood");
    bool longSuffix = i < s.size() && s[i] == '&';
    // The text is rebuilt with an upper-case H or O, so numberLiteral needs to test only text[1]
    // == 'H'.
    Token t{Tok::Number, std::string(hex ? "&H" : "&O") + s.substr(b, i - b) + (longSuffix ? "&" : "")};
    if (longSuffix) ++i;
    return t;
}

// "text", a doubled quote standing for one.
Token readString(const std::string& s, std::size_t& i) {
    std::string v;
    // Starts just past the opening quote. For "a""b" the doubled quote adds one quote, giving a"b.
    for (++i;; ++i) {
        if (i >= s.size()) syntax("a text in quotes is not closed");
        if (s[i] != '"') {
            v += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '"') {
            v += '"';
            ++i;
        } else {
            ++i;
            return {Tok::String, v};
        }
    }
}

// The text up to the closing character; i moves past it.
std::string readEnclosed(const std::string& s, std::size_t& i, char close, const char* what) {
    // The first closing character ends the text and there is no escape, so a bracketed name cannot
    // hold ']' and a date cannot hold '#'.
    std::size_t e = s.find(close, i + 1);
    if (e == std::string::npos) syntax(std::string(what) + " is not closed");
    std::string inside = s.substr(i + 1, e - i - 1);
    i = e + 1;
    return inside;
}

// [Field], or [Table].[Field], which names the field.
Token readField(const std::string& s, std::size_t& i) {
    Token t{Tok::Field, readEnclosed(s, i, ']', "a field name in brackets")};
    // For [T].[F] the table part is read and then replaced, so the token carries only F.
    if (i + 1 < s.size() && s[i] == '.' && s[i + 1] == '[') {
        ++i;
        t.text = readEnclosed(s, i, ']', "a field name in brackets");
    }
    return t;
}

Token readName(const std::string& s, std::size_t& i) {
    std::size_t b = i;
    while (i < s.size() && isNameChar(s[i])) ++i;
    // A type suffix such as Left$ names the same function.
    if (i < s.size() && s[i] == '$') ++i;
    return {Tok::Name, s.substr(b, i - b)};
}

Token readPunctuation(const std::string& s, std::size_t& i) {
    char c = s[i];
    if (c == '(' || c == ')' || c == ',') {
        ++i;
        return {c == '(' ? Tok::LParen : c == ')' ? Tok::RParen : Tok::Comma, ""};
    }
    // Two-character operators come before their one-character prefixes, so "<=" is not split into
    // "<" and "=".
    static const char* ops[] = {"<=", ">=", "<>", "=", "<", ">", "+", "-", "*", "/", "\\", "^", "&"};
    for (const char* op : ops) {
        std::size_t n = std::char_traits<char>::length(op);
        if (s.compare(i, n, op) == 0) {
            i += n;
            return {Tok::Op, op};
        }
    }
    syntax(std::string("the character '") + c + "' is not understood");
}

}  // namespace

std::vector<Token> lex(const std::string& s) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) ++i;
        else if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) out.push_back(readNumber(s, i));
        else if (startsRadixNumber(s, i)) out.push_back(readRadixNumber(s, i));
        else if (c == '"') out.push_back(readString(s, i));
        else if (c == '#') out.push_back({Tok::Date, readEnclosed(s, i, '#', "a date between # signs")});
        else if (c == '[') out.push_back(readField(s, i));
        else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80)
            out.push_back(readName(s, i));
        else out.push_back(readPunctuation(s, i));
    }
    // This End token matches no operator, word or comma, so it stops every loop in the parser.
    out.push_back(Token{});
    return out;
}

}  // namespace jet::expr::detail
