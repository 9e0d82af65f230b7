#include "db/variant.h"

#include <cstdio>

namespace db {

namespace {

struct TextVisitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(std::uint8_t x) const { return std::to_string(x); }
    std::string operator()(std::int16_t x) const { return std::to_string(x); }
    std::string operator()(std::int32_t x) const { return std::to_string(x); }
    std::string operator()(std::int64_t x) const { return std::to_string(x); }
    std::string operator()(const jet::Currency& c) const { return jet::formatCurrency(c); }
    std::string operator()(float f) const { return jet::formatSingle(f); }
    std::string operator()(double d) const { return jet::formatDouble(d); }
    std::string operator()(const jet::DateTime& d) const { return jet::formatDateTime(d); }
    std::string operator()(const jet::ExtDateTime& d) const { return jet::formatExtDateTime(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const jet::Bytes& b) const {
        std::string out;
        char buf[3];
        for (auto x : b) {
            std::snprintf(buf, sizeof buf, "%02x", x);
            out += buf;
        }
        return out;
    }
    std::string operator()(const jet::Guid& g) const { return jet::formatGuid(g); }
    std::string operator()(const jet::Decimal& d) const { return jet::formatDecimal(d); }
};

}  // namespace

std::string toText(const Variant& v) { return std::visit(TextVisitor{}, v.storage()); }

}  // namespace db
