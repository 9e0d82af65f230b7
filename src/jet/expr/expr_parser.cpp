/*
 * Builds the syntax tree of an expression from the lexer's tokens by recursive descent. There is
 * one method per precedence level, and each level calls the next tighter one. Every method reads
 * the shared token list through the cursor p_ and advances it, and predicate is the only method
 * that moves the cursor back. While parsing, each distinct field name, compared without case, gets
 * a slot number in order of first appearance, and each distinct function name is recorded once.
 * parseTokens copies these lists into the ParsedTree along with the root.
 */
#include "jet/expr/expr_parser.h"

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>

#include "jet/core/literal.h"
#include "jet/expr/expr_errors.h"
#include "jet/expr/expr_text.h"
#include "jet/expr/expr_value.h"

namespace jet::expr::detail {

namespace {

NodeP make(Kind k, std::string op, std::vector<NodeP> args, bool negated = false) {
    auto n = std::make_shared<Node>();
    n->kind = k;
    n->op = std::move(op);
    n->args = std::move(args);
    n->negated = negated;
    return n;
}

EValue numberLiteral(const std::string& text) {
    // Radix literals arrive as "&H…" or "&O…", with an optional trailing "&", in the form
    // readRadixNumber builds.
    if (text.size() > 2 && text[0] == '&') {
        // Up to 16 bits an Integer, up to 32 a Long, the bits taken as they are.
        bool hex = text[1] == 'H';
        bool longSuffix = text.back() == '&';
        std::string digits = text.substr(2, text.size() - 2 - (longSuffix ? 1 : 0));
        std::uint64_t v = 0;
        for (char ch : digits) {
            v = v * (hex ? 16 : 8) +
                static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(ch))
                                               ? ch - '0'
                                               : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10);
            // Checked after every digit, so the 64-bit accumulator cannot overflow, and any value
            // over 32 bits is an error.
            if (v > 0xFFFFFFFFull) syntax("the number " + text + " is too large");
        }
        // Without the & suffix, a value that fits in 16 bits becomes an Integer with its bits read
        // as signed, so &HFFFF gives -1 and &H8000 gives -32768. Larger values, and any value with
        // the & suffix, become a Long, so &HFFFFFFFF is also -1.
        if (!longSuffix && v <= 0xFFFF) return EValue::integer(static_cast<std::int16_t>(v));
        return EValue::longInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
    bool whole = text.find_first_of(".eE") == std::string::npos;
    if (whole) {
        // Whole-number text holds only digits, and at most ten digits stays below 10^10, so stoll
        // cannot overflow. For example, "32768" becomes a Long, while "3000000000" and any
        // eleven-digit text become a Double.
        if (text.size() <= 10) {
            long long v = std::stoll(text);
            if (v <= 32767) return EValue::integer(v);
            if (v <= 2147483647LL) return EValue::longInt(v);
        }
    }
    double d = 0;
    // A trailing dot, as in "5.", gets a zero appended, so readDouble is given "5.0".
    std::string t = text.back() == '.' ? text + "0" : text;
    if (!readDouble(t, d)) syntax("the number " + text + " is not understood");
    return EValue::dbl(d);
}

class Parser {
public:
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}
    // fields maps a lower-cased name to its slot, and fieldOrder keeps the first spelling seen for
    // each slot. So [Price] then [PRICE] share slot 0, listed as "Price".
    std::map<std::string, std::size_t> fields;
    // functions holds the name lower-cased without its $, and functionOrder holds the first
    // spelling as written. So Left and LEFT$ make one entry.
    std::set<std::string> functions;
    std::vector<std::string> fieldOrder, functionOrder;

    NodeP parseAll() {
        NodeP n = imp();
        // The whole token list must be used up, and only the End token may remain here.
        if (t_[p_].kind != Tok::End) syntax("unexpected text after the end of the expression");
        return n;
    }

private:
    const Token& cur() const { return t_[p_]; }
    bool isWord(const char* w) const { return cur().kind == Tok::Name && lower(cur().text) == w; }
    bool isOp(const char* o) const { return cur().kind == Tok::Op && cur().text == o; }
    bool isWordAt(std::size_t k, const char* w) const {
        return k < t_.size() && t_[k].kind == Tok::Name && lower(t_[k].text) == w;
    }

    // The operator of `ops` (words or symbols) at the current token, or null.
    const char* atOperator(std::initializer_list<const char*> ops) const {
        // Each entry is tried both as a symbol and as a word with case ignored, so "and" matches
        // AND and "+" matches the + operator.
        for (const char* o : ops)
            if (isOp(o) || isWord(o)) return o;
        return nullptr;
    }
    // One level of left-associative binary operators over operands of the next level.
    NodeP binaryChain(NodeP (Parser::*next)(), std::initializer_list<const char*> ops) {
        NodeP l = (this->*next)();
        while (const char* op = atOperator(ops)) {
            ++p_;
            // Rebuilding l at each step groups a - b - c as (a - b) - c.
            l = make(Kind::Binary, op, {l, (this->*next)()});
        }
        return l;
    }
    // The precedence levels from loosest to tightest are Imp, Eqv, Xor, Or, And, Not, comparisons,
    // &, + and -, Mod, \, * and /, unary sign, and ^.
    NodeP imp() { return binaryChain(&Parser::eqv, {"imp"}); }
    NodeP eqv() { return binaryChain(&Parser::xorE, {"eqv"}); }
    NodeP xorE() { return binaryChain(&Parser::orE, {"xor"}); }
    NodeP orE() { return binaryChain(&Parser::andE, {"or"}); }
    NodeP andE() { return binaryChain(&Parser::notE, {"and"}); }
    NodeP notE() {
        if (isWord("not")) {
            ++p_;
            // Not recurses on itself, so Not Not x nests. It binds looser than comparisons, so Not
            // a = b is Not (a = b).
            return make(Kind::Unary, "not", {notE()});
        }
        return cmp();
    }
    bool atComparison() const {
        static const std::set<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
        return cur().kind == Tok::Op && ops.count(cur().text) > 0;
    }
    // Comparisons chain left to right: a = b = c compares a = b with c.
    NodeP cmp() {
        NodeP l = concat();
        for (;;) {
            if (atComparison()) {
                std::string op = cur().text;
                ++p_;
                l = make(Kind::Binary, op, {l, concat()});
            } else if (isWord("is")) {
                l = isNull(l);
            } else if (NodeP r = predicate(l)) {
                l = r;
            } else {
                return l;
            }
        }
    }
    // Is [Not] Null.
    NodeP isNull(const NodeP& l) {
        ++p_;
        bool negated = isWord("not");
        if (negated) ++p_;
        if (!isWord("null")) syntax("Is must be followed by Null or Not Null");
        ++p_;
        return make(Kind::IsNull, "is", {l}, negated);
    }
    // [Not] Like, [Not] Between ... And ..., [Not] In (...); null when none follows.
    NodeP predicate(const NodeP& l) {
        // A Not here counts only as part of Not Like, Not Between or Not In, and the saved
        // position gives it back in every other case.
        std::size_t at = p_;
        bool negated = isWord("not");
        if (negated) ++p_;
        if (isWord("like")) {
            ++p_;
            return make(Kind::Like, "like", {l, concat()}, negated);
        }
        if (isWord("between")) {
            ++p_;
            NodeP lo = concat();
            // The bounds are parsed at the & level, below And, so the And of Between is not taken
            // as a logical And.
            if (!isWord("and")) syntax("Between needs And");
            ++p_;
            return make(Kind::Between, "between", {l, lo, concat()}, negated);
        }
        if (isWord("in")) {
            ++p_;
            if (cur().kind != Tok::LParen) syntax("In needs a list in parentheses");
            ++p_;
            std::vector<NodeP> args{l};
            // arguments also takes the closing parenthesis, and an empty "In ()" is rejected only
            // after that.
            std::vector<NodeP> list = arguments("the list of In");
            if (list.empty()) syntax("In needs at least one value");
            args.insert(args.end(), list.begin(), list.end());
            return make(Kind::In, "in", std::move(args), negated);
        }
        p_ = at;
        return nullptr;
    }
    // Expressions separated by commas up to a closing parenthesis, which is taken.
    std::vector<NodeP> arguments(const std::string& what) {
        std::vector<NodeP> args;
        // A ")" right away gives an empty list, which function calls accept.
        if (cur().kind == Tok::RParen) {
            ++p_;
            return args;
        }
        for (;;) {
            // Each item is a full expression starting from Imp, so a parenthesized list resets
            // precedence.
            args.push_back(imp());
            if (cur().kind == Tok::Comma) {
                ++p_;
                continue;
            }
            if (cur().kind != Tok::RParen) syntax(what + " is not closed");
            ++p_;
            return args;
        }
    }
    NodeP concat() { return binaryChain(&Parser::additive, {"&"}); }
    NodeP additive() { return binaryChain(&Parser::modE, {"+", "-"}); }
    NodeP modE() { return binaryChain(&Parser::intDiv, {"mod"}); }
    NodeP intDiv() { return binaryChain(&Parser::mul, {"\\"}); }
    NodeP mul() { return binaryChain(&Parser::unary, {"*", "/"}); }
    NodeP unary() {
        // A sign binds looser than ^, so -2^2 parses as -(2^2).
        if (isOp("-")) {
            ++p_;
            return make(Kind::Unary, "-", {unary()});
        }
        if (isOp("+")) {
            ++p_;
            return make(Kind::Unary, "+", {unary()});
        }
        return pow();
    }
    NodeP pow() {
        NodeP l = primary();
        while (isOp("^")) {
            ++p_;
            NodeP r;
            // A minus right after ^ is allowed and binds only to the next primary. Since ^ is
            // left-associative, 2^-3^2 groups as (2^(-3))^2.
            if (isOp("-")) {
                ++p_;
                r = make(Kind::Unary, "-", {primary()});
            } else {
                r = primary();
            }
            l = make(Kind::Binary, "^", {l, r});
        }
        return l;
    }
    // The field's place in fields(), which evaluation looks values up by.
    std::size_t noteField(const std::string& name) {
        // emplace leaves an existing entry unchanged, so a repeated field keeps its first slot. A
        // new slot is the count of fields seen so far, so [A]+[B]+[a] gives slots 0, 1 and 0.
        auto [it, added] = fields.emplace(lower(name), fieldOrder.size());
        if (added) fieldOrder.push_back(name);
        return it->second;
    }
    static NodeP literal(EValue v) {
        auto n = std::make_shared<Node>();
        n->value = std::move(v);
        return n;
    }
    NodeP field(const std::string& name) {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Field;
        n->name = name;
        n->slot = noteField(name);
        return n;
    }
    NodeP primary() {
        // The cursor moves past every token before dispatch. Tokens that cannot start an operand,
        // End included, reach the default case and throw.
        Token t = cur();
        ++p_;
        switch (t.kind) {
            case Tok::Number: return literal(numberLiteral(t.text));
            case Tok::String: return literal(EValue::string(t.text));
            case Tok::Date: {
                double d = 0;
                // The text between the # signs is read as a date in the Vba dialect.
                if (!readDateTime(t.text, Dialect::Vba, d)) syntax("the date #" + t.text + "# is not understood");
                return literal(EValue::date(d));
            }
            case Tok::Field: return field(t.text);
            case Tok::LParen: {
                NodeP n = imp();
                if (cur().kind != Tok::RParen) syntax("a parenthesis is not closed");
                ++p_;
                return n;
            }
            case Tok::Name: return named(t.text);
            default: syntax("an operand is missing");
        }
    }
    // True, False, Null, a function call, or a field named without brackets.
    NodeP named(const std::string& text) {
        std::string w = lower(text);
        // Words are compared lower-cased, so TRUE, true and True give the same literal.
        if (w == "true" || w == "false") return literal(EValue::boolean(w == "true"));
        if (w == "null") return literal(EValue::null());
        // A name followed by "(" is a call. Whatever the name is, it is recorded, and the argument
        // count is not checked here.
        if (cur().kind == Tok::LParen) {
            ++p_;
            std::vector<NodeP> args = arguments("the arguments of " + text);
            // The $ suffix is dropped, so Left$ and Left build a Call node with the same op.
            std::string fn = w.back() == '$' ? w.substr(0, w.size() - 1) : w;
            if (functions.insert(fn).second) functionOrder.push_back(text);
            return make(Kind::Call, fn, std::move(args));
        }
        static const std::set<std::string> reserved = {"and", "or",   "not", "xor",     "eqv", "imp",
                                                       "mod", "like", "is",  "between", "in"};
        // An operator word in operand position, as in "a + And", is a syntax error rather than a
        // field name.
        if (reserved.count(w)) syntax("\"" + text + "\" is out of place");
        // Any other bare name is a field, and it shares a slot with its bracketed form.
        return field(text);
    }

    std::vector<Token> t_;
    std::size_t p_ = 0;
};

}  // namespace

// The fields and functions lists come out in order of first appearance, and each field's index
// there equals the slot stored in its Field nodes.
ParsedTree parseTokens(std::vector<Token> tokens) {
    Parser p(std::move(tokens));
    ParsedTree tree;
    tree.root = p.parseAll();
    tree.fields = p.fieldOrder;
    tree.functions = p.functionOrder;
    return tree;
}

}  // namespace jet::expr::detail
