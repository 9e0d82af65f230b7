/*
 * Evaluates a parsed expression tree against one row. Expression::parse lexes and parses the text
 * once and keeps the tree, the referenced field names and any called function that findFunction
 * has no handler for. Each evaluate call builds a fresh Evaluator, which walks the nodes
 * recursively and fetches field values through the caller's lookup by slot. Along the way it
 * applies Null propagation, three-valued logic, bitwise logic on whole numbers, comparisons and
 * Like, and it passes every function its arguments already evaluated. fromValue turns engine
 * values into EValue and throws ExprError for kinds an expression cannot use.
 */
#include "jet/expr/expression.h"

#include <algorithm>
#include <cstdint>
#include <variant>

#include "jet/expr/expr_errors.h"
#include "jet/expr/expr_functions.h"
#include "jet/expr/expr_lexer.h"
#include "jet/expr/expr_parser.h"
#include "jet/expr/expr_text.h"
#include "jet/expr/expr_tree.h"

namespace jet::expr {

namespace detail {

namespace {

// Holds only a reference to the caller's lookup, so an Evaluator must not outlive the evaluate
// call that creates it. It keeps no other state between nodes.
struct Evaluator {
    const Expression::Lookup& lookup;

    // Dispatches on the node kind and recurses into args. Every operand is evaluated before its
    // operator runs, so nothing short-circuits.
    EValue eval(const Node& n) {
        switch (n.kind) {
            case Kind::Literal: return n.value;
            case Kind::Field: return lookup(n.slot);
            case Kind::Unary: return unary(n);
            case Kind::Binary: return binary(n);
            // Is Null never yields Null itself: a Null operand gives True, or False under Is Not
            // Null.
            case Kind::IsNull: {
                bool isNull = eval(*n.args[0]).isNull();
                return EValue::boolean(n.negated ? !isNull : isNull);
            }
            // Built as (x >= lo) And (x <= hi), so the Null rules follow from logic. 5 Between
            // Null And 3 is Null And False, which is False, while 5 Between Null And 9 is Null.
            case Kind::Between: {
                EValue x = eval(*n.args[0]), lo = eval(*n.args[1]), hi = eval(*n.args[2]);
                EValue r = logic("and", compareOp(">=", x, lo), compareOp("<=", x, hi));
                return n.negated ? notOp(r) : r;
            }
            // Folded with Or, starting from False. 2 In (1, Null) gives False Or Null, which is
            // Null, while 2 In (Null, 2) gives Null Or True, which is True.
            case Kind::In: {
                EValue x = eval(*n.args[0]);
                EValue r = EValue::boolean(false);
                for (std::size_t k = 1; k < n.args.size(); ++k) r = logic("or", r, compareOp("=", x, eval(*n.args[k])));
                return n.negated ? notOp(r) : r;
            }
            // Null on either side gives Null. Otherwise both sides go through toText and are
            // matched as code points.
            case Kind::Like: {
                EValue x = eval(*n.args[0]), pat = eval(*n.args[1]);
                if (x.isNull() || pat.isNull()) return EValue::null();
                bool m = like(toU32(toText(x)), toU32(toText(pat)));
                return EValue::boolean(n.negated ? !m : m);
            }
            case Kind::Call: return call(n);
        }
        return EValue::null();
    }

    // Not is handled before the Null check because notOp keeps Null itself. Any unary operator
    // other than minus returns the value unchanged.
    EValue unary(const Node& n) {
        EValue v = eval(*n.args[0]);
        if (n.op == "not") return notOp(v);
        if (v.isNull()) return v;
        if (n.op == "-") return negate(v);
        return v;
    }

    // A Boolean flips. Other types are complemented within their own width, so Byte 5 becomes 250
    // and Integer 5 becomes -6.
    static EValue notOp(const EValue& v) {
        if (v.isNull()) return v;
        if (v.type == VType::Boolean) return EValue::boolean(v.i == 0);
        EValue w = integral(v);
        return withType(w.type, ~w.i);
    }

    // A value for bitwise logic: Boolean stays, whole numbers stay, others
    // become Long, rounded half to even.
    static EValue integral(const EValue& v) {
        switch (v.type) {
            case VType::Boolean:
            case VType::Byte:
            case VType::Integer:
            case VType::Long: return v;
            // A non-whole type becomes Long through toWhole: Double 2.5 becomes 2 and 3.5 becomes
            // 4, and a value outside Long's range throws there.
            default: return EValue::longInt(toWhole(v, INT32_MIN, INT32_MAX));
        }
    }
    // Narrows a 64-bit result back to the chosen width. Byte keeps the low eight bits, and Integer
    // and Long wrap through the cast, so a complement stays inside the factory's range.
    static EValue withType(VType t, std::int64_t v) {
        switch (t) {
            case VType::Boolean: return EValue::boolean(v != 0);
            case VType::Byte: return EValue::byte(v & 0xFF);
            case VType::Integer: return EValue::integer(static_cast<std::int16_t>(v));
            default: return EValue::longInt(static_cast<std::int32_t>(v));
        }
    }
    static std::int64_t bitwise(const std::string& op, std::int64_t x, std::int64_t y) {
        if (op == "and") return x & y;
        if (op == "or") return x | y;
        if (op == "xor") return x ^ y;
        if (op == "eqv") return ~(x ^ y);
        return (~x) | y;  // imp
    }
    // With both operands present, the result type is the wider one: Byte with Byte stays Byte,
    // Byte or Boolean with Integer gives Integer, anything with Long gives Long, and two Booleans
    // stay Boolean.
    static EValue logic(const std::string& op, const EValue& a, const EValue& b) {
        if (a.isNull() || b.isNull()) {
            // Three-valued logic: Null And False is False, Null Or True is
            // True, False Imp anything and anything Imp True are True.
            const EValue& other = a.isNull() ? b : a;
            if (other.isNull()) return EValue::null();
            // Null combined with anything but a Boolean goes to unsure rather than being computed.
            if (other.type != VType::Boolean) unsure("bitwise logic of Null with a number");
            bool o = other.i != 0;
            if (op == "and" && !o) return EValue::boolean(false);
            if (op == "or" && o) return EValue::boolean(true);
            if (op == "imp") {
                // For Imp, which side is Null matters: Null Imp True and False Imp Null are True.
                // Every other mix falls through to Null.
                if (a.isNull() && o) return EValue::boolean(true);
                if (b.isNull() && !o) return EValue::boolean(true);
            }
            return EValue::null();
        }
        EValue x = integral(a), y = integral(b);
        VType t = VType::Boolean;
        if (x.type != VType::Boolean || y.type != VType::Boolean) {
            auto rank = [](VType v) {
                return v == VType::Byte ? 0 : (v == VType::Boolean || v == VType::Integer) ? 1 : 2;
            };
            int r = std::max(rank(x.type), rank(y.type));
            // Byte with Boolean widens to Integer.
            if (r == 0 && (x.type == VType::Boolean || y.type == VType::Boolean)) r = 1;
            t = r == 0 ? VType::Byte : r == 1 ? VType::Integer : VType::Long;
        }
        return withType(t, bitwise(op, x.i, y.i));
    }

    // Null on either side gives Null before compare runs; compare throws for types it cannot
    // order.
    static EValue compareOp(const std::string& op, const EValue& a, const EValue& b) {
        if (a.isNull() || b.isNull()) return EValue::null();
        int c = compare(a, b);
        bool r = op == "="    ? c == 0
                 : op == "<>" ? c != 0
                 : op == "<"  ? c < 0
                 : op == ">"  ? c > 0
                 : op == "<=" ? c <= 0
                              : c >= 0;
        return EValue::boolean(r);
    }

    // & treats a single Null as empty text and gives Null only when both sides are Null.
    // Comparisons and logic handle Null themselves, and arithmetic with any Null operand gives
    // Null.
    EValue binary(const Node& n) {
        EValue a = eval(*n.args[0]);
        EValue b = eval(*n.args[1]);
        const std::string& op = n.op;
        if (op == "and" || op == "or" || op == "xor" || op == "eqv" || op == "imp") return logic(op, a, b);
        if (op == "&") {
            if (a.isNull() && b.isNull()) return EValue::null();
            return EValue::string((a.isNull() ? "" : toText(a)) + (b.isNull() ? "" : toText(b)));
        }
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") return compareOp(op, a, b);
        if (a.isNull() || b.isNull()) return EValue::null();
        if (op == "+") return add(a, b);
        if (op == "-") return subtract(a, b);
        if (op == "*") return multiply(a, b);
        if (op == "/") return divide(a, b);
        if (op == "\\") return intDivide(a, b);
        if (op == "mod") return modulo(a, b);
        if (op == "^") return power(a, b);
        syntax("unknown operator " + op);
    }

    // Like: * ? # [list] [!list], compared without regard to case.
    static bool like(const std::u32string& s0, const std::u32string& p) {
        std::u32string s = foldText(s0);
        return likeAt(s, 0, p, 0);
    }
    // Walks the pattern from left to right. A '*' tries every split from i through the end of the
    // subject inclusive, so it also matches nothing.
    static bool likeAt(const std::u32string& s, std::size_t i, const std::u32string& p, std::size_t j) {
        while (j < p.size()) {
            char32_t c = p[j];
            if (c == '*') {
                for (std::size_t k = i; k <= s.size(); ++k)
                    if (likeAt(s, k, p, j + 1)) return true;
                return false;
            }
            if (i >= s.size()) return false;
            if (c == '?') {
                ++i, ++j;
            } else if (c == '#') {
                if (s[i] < '0' || s[i] > '9') return false;
                ++i, ++j;
            } else if (c == '[') {
                // A bracket class ends at the first ']' after '[', so ']' cannot be a member. An
                // unclosed class throws "Invalid pattern string".
                std::size_t e = p.find(']', j + 1);
                if (e == std::u32string::npos) throw ExprError("Invalid pattern string");
                std::u32string set = p.substr(j + 1, e - j - 1);
                bool negate = !set.empty() && set[0] == '!';
                if (negate) set.erase(0, 1);
                bool hit = false;
                for (std::size_t k = 0; k < set.size(); ++k) {
                    char32_t a = foldAscii(set[k]);
                    if (a >= 0x80) unsure("a Like pattern with letters beyond ASCII");
                    // A '-' between two members makes a range, so "[a-c]" matches "b". A '-' in
                    // the last place of the class is taken literally.
                    if (k + 2 < set.size() && set[k + 1] == '-') {
                        char32_t b = foldAscii(set[k + 2]);
                        if (s[i] >= a && s[i] <= b) hit = true;
                        k += 2;
                    } else if (s[i] == a) {
                        hit = true;
                    }
                }
                // A plain class needs a hit and a "!" class needs a miss. Either way, one subject
                // character is consumed.
                if (hit == negate) return false;
                ++i;
                j = e + 1;
            } else {
                char32_t f = foldAscii(c);
                if (f >= 0x80) unsure("a Like pattern with letters beyond ASCII");
                if (s[i] != f) return false;
                ++i, ++j;
            }
        }
        // The pattern is used up, so the match holds only if the subject is used up too: "ab" Like
        // "a" is False.
        return i == s.size();
    }

    EValue call(const Node& n);
};

void arity(const std::string& fn, const Args& a, std::size_t min, std::size_t max) {
    if (a.size() < min || a.size() > max) throw ExprError("wrong number of arguments to " + fn);
}

// Arguments are evaluated before the arity check, so an error inside an argument is reported ahead
// of a wrong argument count.
EValue Evaluator::call(const Node& n) {
    const FunctionDef* def = findFunction(n.op);
    if (!def) throw ExprError("the function " + n.op + " is not known to this program");
    // Every argument is evaluated, as VBA evaluates them; an error in a branch
    // IIf does not take still fails the row, rather than guess.
    Args a;
    for (const auto& arg : n.args) a.push_back(eval(*arg));
    arity(n.op, a, def->minArgs, def->maxArgs);
    return def->run(n.op, a);
}

}  // namespace

}  // namespace detail

// Unknown functions are recorded here rather than thrown, so a caller can refuse a table before
// any row. Evaluating such a call throws in Evaluator::call.
Expression Expression::parse(const std::string& text) {
    detail::ParsedTree tree = detail::parseTokens(detail::lex(text));
    Expression e;
    e.text_ = text;
    e.root_ = tree.root;
    e.fields_ = tree.fields;
    for (const std::string& f : tree.functions)
        if (!knownFunction(f)) e.unknown_.push_back(f);
    return e;
}

EValue Expression::evaluate(const Lookup& lookup) const {
    detail::Evaluator ev{lookup};
    return ev.eval(*root_);
}

EValue fromValue(const Value& v) {
    struct V {
        EValue operator()(std::monostate) const { return EValue::null(); }
        EValue operator()(bool b) const { return EValue::boolean(b); }
        EValue operator()(std::uint8_t x) const { return EValue::byte(x); }
        EValue operator()(std::int16_t x) const { return EValue::integer(x); }
        EValue operator()(std::int32_t x) const { return EValue::longInt(x); }
        EValue operator()(std::int64_t) const {
            throw ExprError("a Large Number field cannot be used in an expression here");
        }
        EValue operator()(const Currency& c) const { return EValue::currency(c.tenThousandths); }
        EValue operator()(float f) const { return EValue::single(f); }
        EValue operator()(double d) const { return EValue::dbl(d); }
        EValue operator()(const DateTime& d) const { return EValue::date(d.days); }
        EValue operator()(const ExtDateTime&) const {
            throw ExprError("an extended date cannot be used in an expression here");
        }
        EValue operator()(const std::string& s) const { return EValue::string(s); }
        EValue operator()(const Bytes&) const { throw ExprError("binary data cannot be used in an expression"); }
        EValue operator()(const Guid&) const { throw ExprError("a GUID cannot be used in an expression here"); }
        EValue operator()(const ComplexValue&) const {
            throw ExprError("an attachment or multi-value field cannot be used in an expression");
        }
        // A high part above 32 bits means a magnitude of 2^96 or more, which a Dec cannot hold.
        // Otherwise mag is high shifted left by 64, plus low: high 1 with low 5 gives 2^64 + 5.
        EValue operator()(const Decimal& d) const {
            if (d.high >> 32 || d.scale > kMaxDecScale)
                throw ExprError("the decimal value is too large for an expression");
            Dec x;
            x.negative = d.negative;
            x.scale = d.scale;
            x.mag = (static_cast<U128>(d.high) << 64) | d.low;
            return EValue::decimal(x);
        }
    };
    return std::visit(V{}, v.storage());
}

}  // namespace jet::expr
