/*
 * Builds the five sample tables' designs and the rows that fill them, all drawn from one seeded
 * Draw. sampleTables creates that single Draw and passes it through each row builder in a fixed
 * order. Every draw advances the shared engine, so reordering the calls, or adding or removing a
 * draw anywhere, changes every row after it. Designs are put together from the column,
 * autoNumberKey, primaryKey and plainIndex helpers, and each row lists its values in the order of
 * its design's columns. Text comes from fixed UTF-8 lists, so the data holds many non-ASCII
 * letters.
 */
#include "sample_content.h"

#include <array>
#include <cstdint>
#include <random>

#include "jet/core/calendar.h"

namespace sample {

namespace {

using jet::DataType;
using Row = std::vector<db::Variant>;

// mt19937's sequence is fixed by the standard, unlike the distributions of
// the library: draws are taken from it directly, so every build writes the
// same rows.
class Draw {
public:
    // Takes the raw 32-bit draw modulo n, so below(100) gives 0 to 99; n must not be 0.
    std::uint32_t below(std::uint32_t n) { return engine_() % n; }
    template <std::size_t N>
    const char* from(const std::array<const char*, N>& list) {
        // N is the array's own size, so the index below(N) always falls inside the list.
        return list[below(N)];
    }
    // chance(60) is true for the 60 draws 0 to 59 out of 0 to 99.
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    // The fixed seed makes every Draw object start the same sequence.
    std::mt19937 engine_{20131107u};
};

// Only Text and Memo columns accept an empty string; a length of 0 is left for the types whose
// size is fixed.
jet::ColumnDesign column(const char* name, DataType type, std::uint16_t length = 0) {
    jet::ColumnDesign c;
    c.name = name;
    c.type = type;
    c.length = length;
    c.allowZeroLength = type == DataType::Text || type == DataType::Memo;
    return c;
}

// A Long column with autoNumber set; the rows still give each key explicitly.
jet::ColumnDesign autoNumberKey(const char* name) {
    jet::ColumnDesign c = column(name, DataType::Long);
    c.autoNumber = true;
    return c;
}

// Same shape as plainIndex, with the two flags after the column list set where plainIndex leaves
// them false; the column is ascending.
jet::IndexDesign primaryKey(const char* column) { return {"PrimaryKey", {{column, true}}, true, true, false}; }
// The index is named after its column; ascending false makes it descending, as for OrderDate.
jet::IndexDesign plainIndex(const char* column, bool ascending = true) {
    return {column, {{column, ascending}}, false, false, false};
}

// An OLE date: whole days from 1899-12-30, the time of day as the fraction.
jet::DateTime date(int year, int month, int day, int minuteOfDay = 0) {
    // date(1899, 12, 30) gives 0 days, and minuteOfDay 720 adds 720 / 1440 = 0.5, noon.
    const auto days = jet::daysFromCivil(year, month, day) - jet::kDaysFromCivilEpochToOle;
    return jet::DateTime{static_cast<double>(days) + minuteOfDay / 1440.0};
}

// Keeps start's own time fraction; every caller passes a date made at minute 0, so the result's
// time is minuteOfDay alone.
jet::DateTime dayAfter(const jet::DateTime& start, std::uint32_t days, int minuteOfDay = 0) {
    return jet::DateTime{start.days + days + minuteOfDay / 1440.0};
}

// The Currency value counts ten-thousandths of a unit, so 199 cents becomes 19900, that is 1.99.
jet::Currency money(std::uint32_t cents) { return jet::Currency{static_cast<std::int64_t>(cents) * 100}; }

// 14 first words and 12 second words, which companyName combines into 168 distinct names.
constexpr std::array kCompanyFirst = {"Björk",      "Café Lumière", "Müller & Söhne",   "Åkesson",   "Niño",
                                      "Østergaard", "Zürich",       "Crème de la Côte", "Halvorsen", "Brennan",
                                      "Dvořák",     "Lindqvist",    "São Bento",        "Fjällräven"};
constexpr std::array kCompanyLast = {"Trading",  "Imports",  "Feinkost",  "Distribución", "Provisions",   "Handel",
                                     "Supplies", "Épicerie", "Wholesale", "Export",       "Delikatessen", "& Partners"};
constexpr std::array kFirstNames = {"José",  "Zoë",    "François", "Ingrid", "Renée", "Jürgen", "Siobhán", "Ana",
                                    "Håkon", "Thomas", "Inés",     "Noël",   "Marta", "Oskar",  "Céline",  "Pedro"};
constexpr std::array kLastNames = {"García",   "Müller", "Lefèvre", "Nørgaard", "O'Brien",  "Kowalski", "Rossi",
                                   "Ångström", "Smith",  "Peña",    "Dubois",   "Eriksson", "Brontë",   "Yılmaz"};
// Each entry is "City|Country", split by city and country.
constexpr std::array kPlaces = {"São Paulo|Brazil",   "Genève|Switzerland", "Málaga|Spain",    "Reykjavík|Iceland",
                                "München|Germany",    "Montréal|Canada",    "Århus|Denmark",   "Kraków|Poland",
                                "Lyon|France",        "Cork|Ireland",       "Göteborg|Sweden", "Porto|Portugal",
                                "Zürich|Switzerland", "Tromsø|Norway",      "Bordeaux|France", "Sevilla|Spain"};
constexpr std::array kNotes = {
    "Prefers delivery before noon.",
    "Pays by bank transfer; invoices in euros.",
    "Asked for the autumn catalogue, with the new crème brûlée range and the smörgåsbord platters.",
    "Long-standing customer. Orders peak before Christmas and again at Easter; keep the cold store free in "
    "the weeks before, confirm every order by telephone, and send the delivery note with the driver rather "
    "than by post, as their accounts office in the old town only opens on weekday mornings. Discount agreed "
    "in 2019 still applies to orders over 500 units.",
    "Contact changed in spring: ask for the new buyer.",
    "Ships to a warehouse café; loading bay at the rear."};
constexpr std::array kOrderComments = {"Urgent.", "Leave at reception.", "Part delivery accepted.",
                                       "Gift wrapping requested — see note on the invoice.",
                                       "Repeat of last month's order, same quantities, same prices as agreed."};

// Both split at the first '|'; an entry without one would give the whole string to both, since
// npos + 1 wraps to 0.
std::string city(const char* place) { return std::string(place).substr(0, std::string(place).find('|')); }
std::string country(const char* place) { return std::string(place).substr(std::string(place).find('|') + 1); }

// A code of 30 to 49, then three digits 100 to 999, then four digits 1000 to 9999, for example
// "+42 517 3086".
std::string phone(Draw& draw) {
    return "+" + std::to_string(30 + draw.below(20)) + " " + std::to_string(100 + draw.below(900)) + " " +
           std::to_string(1000 + draw.below(9000));
}

// n modulo 14 picks the first word and (n / 14) modulo 12 the second; n = 15 gives "Café Lumière
// Imports". Customers use 0 to 119 and New Customers 120 to 159, so all 160 customer names differ.
std::string companyName(std::size_t n) {
    return std::string(kCompanyFirst[n % kCompanyFirst.size()]) + " " +
           kCompanyLast[(n / kCompanyFirst.size()) % kCompanyLast.size()];
}

// Two draws, first name then last name.
std::string personName(Draw& draw) { return std::string(draw.from(kFirstNames)) + " " + draw.from(kLastNames); }

// CompanyName is required and refuses empty text, overriding what column sets for Text;
// CreditLimit defaults to 0.
jet::TableDesign customersDesign(const char* name) {
    jet::ColumnDesign company = column("CompanyName", DataType::Text, 60);
    company.required = true;
    company.allowZeroLength = false;
    jet::ColumnDesign credit = column("CreditLimit", DataType::Currency);
    credit.defaultValue = "0";
    return {name,
            {autoNumberKey("ID"), company, column("ContactName", DataType::Text, 50),
             column("City", DataType::Text, 40), column("Country", DataType::Text, 40),
             column("Phone", DataType::Text, 24), credit, column("Active", DataType::Boolean),
             column("CustomerSince", DataType::DateTime), column("Notes", DataType::Memo)},
            {primaryKey("ID"), plainIndex("CompanyName")},
            {}};
}

// `count` customers numbered from `firstId`; `nameOffset` keeps the names
// of the two customer tables apart.
std::vector<Row> customerRows(Draw& draw, std::int32_t firstId, std::size_t count, std::size_t nameOffset) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < count; ++i) {
        const char* place = draw.from(kPlaces);
        // The notes are drawn before the row, and the list is read only when the 60 percent chance
        // succeeds, so about 40 percent of customers have no notes.
        db::Variant notes = draw.chance(60) ? db::Variant(std::string(draw.from(kNotes))) : db::Variant();
        // The values of a braced list are evaluated left to right, which fixes the order of the
        // draws. The credit limit runs from 1,000 to 50,000 in steps of 1,000; CustomerSince is 0
        // to 3999 days after 1 January 2012.
        rows.push_back({firstId + static_cast<std::int32_t>(i), companyName(nameOffset + i), personName(draw),
                        city(place), country(place), phone(draw), money(1000 * 100 * (1 + draw.below(50))),
                        draw.chance(85), dayAfter(date(2012, 1, 1), draw.below(4000)), notes});
    }
    return rows;
}

jet::TableDesign ordersDesign(const char* name) {
    // Quantity defaults to 1; OrderDate is indexed descending.
    jet::ColumnDesign quantity = column("Quantity", DataType::Integer);
    quantity.defaultValue = "1";
    return {
        name,
        {autoNumberKey("OrderID"), column("CustomerID", DataType::Long), column("OrderDate", DataType::DateTime),
         column("ShippedDate", DataType::DateTime), quantity, column("UnitPrice", DataType::Currency),
         column("Discount", DataType::Double), column("Paid", DataType::Boolean), column("Comments", DataType::Memo)},
        {primaryKey("OrderID"), plainIndex("CustomerID"), plainIndex("OrderDate", false)},
        {}};
}

std::vector<Row> orderRows(Draw& draw, std::int32_t firstId, std::size_t count, const jet::DateTime& from) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < count; ++i) {
        // The order day lies 0 to 699 days after from.
        const std::uint32_t day = draw.below(700);
        // 8 * 60 = 480 plus 0 to 599 minutes puts each order between 08:00 and 17:59.
        const jet::DateTime ordered = dayAfter(from, day, 8 * 60 + static_cast<int>(draw.below(600)));
        // Shipping falls 1 to 10 days after the order day at midnight; about 10 percent of orders
        // stay unshipped (null).
        db::Variant shipped = draw.chance(90) ? db::Variant(dayAfter(from, day + 1 + draw.below(10))) : db::Variant();
        db::Variant comments = draw.chance(30) ? db::Variant(std::string(draw.from(kOrderComments))) : db::Variant();
        // CustomerID 1 to 120 matches the keys of "Customers". Quantity 1 to 250, unit price 0.99
        // to 200.98, and discount one of 0, 0.05, 0.10, 0.15 or 0.20.
        rows.push_back({firstId + static_cast<std::int32_t>(i), static_cast<std::int32_t>(1 + draw.below(120)), ordered,
                        shipped, static_cast<std::int16_t>(1 + draw.below(250)), money(99 + draw.below(20000)),
                        draw.below(5) * 0.05, draw.chance(75), comments});
    }
    return rows;
}

jet::TableDesign suppliersDesign() {
    return {"Suppliers",
            {autoNumberKey("ID"), column("CompanyName", DataType::Text, 60), column("ContactName", DataType::Text, 50),
             column("Country", DataType::Text, 40), column("Rating", DataType::Byte),
             column("Preferred", DataType::Boolean)},
            {primaryKey("ID"), plainIndex("CompanyName")},
            {}};
}

// Keys run 1 to count; names start at index count * 3 and step by 5, so for 25 suppliers they use
// indexes 75 to 195, wrapping past 167.
std::vector<Row> supplierRows(Draw& draw, std::size_t count) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back({static_cast<std::int32_t>(i + 1), companyName(count * 3 + i * 5), personName(draw),
                        country(draw.from(kPlaces)), static_cast<std::uint8_t>(1 + draw.below(5)), draw.chance(40)});
    return rows;
}

}  // namespace

// The call order fixes which draws each table gets. The second table of each pair starts its keys
// at 1001 or 50001, outside the 1 to 120 and 1 to 200 of the first.
std::vector<SampleTable> sampleTables() {
    Draw draw;
    std::vector<SampleTable> tables;
    tables.push_back({customersDesign("Customers"), customerRows(draw, 1, 120, 0)});
    tables.push_back({customersDesign("New Customers"), customerRows(draw, 1001, 40, 120)});
    tables.push_back({ordersDesign("Orders"), orderRows(draw, 1, 200, date(2022, 1, 3))});
    tables.push_back({ordersDesign("Orders Archive"), orderRows(draw, 50001, 100, date(2019, 1, 2))});
    tables.push_back({suppliersDesign(), supplierRows(draw, 25)});
    return tables;
}

}  // namespace sample
