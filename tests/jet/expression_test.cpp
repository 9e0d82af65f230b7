// The evaluator of calculated columns' expressions, one group per feature.
// Expected results are VBA's documented ones, or what Access stored in the
// fixtures (the calculated column tests compare those in whole files).
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string_view>

#include "jet/expr/expression.h"
#include "jet/table/calculated.h"
#include "jet/table/table_writer.h"
#include "support/jet_errors.h"

using namespace jet;
using namespace jet::expr;

namespace {

// Renders a value as "Type:value", so a single string comparison in check tests the result type
// and the value together. Byte, Integer and Long all keep their value in i.
std::string describe(const EValue& v) {
    switch (v.type) {
        case VType::Null: return "Null";
        case VType::Boolean: return std::string("Boolean:") + (v.i ? "True" : "False");
        case VType::Byte:
        case VType::Integer:
        case VType::Long: return std::string(typeName(v.type)) + ":" + std::to_string(v.i);
        // Narrowing to float first means a Single prints at its own precision, so CSng(1.1) shows
        // as 1.1.
        case VType::Single: return "Single:" + formatSingle(static_cast<float>(v.d));
        case VType::Double: return "Double:" + formatDouble(v.d);
        // Currency is kept in i scaled by 10,000, so the 15000 of field c prints as 1.5000.
        case VType::Currency: return "Currency:" + formatCurrency(Currency{v.i});
        case VType::Decimal: return "Decimal:" + decToString(v.dec);
        case VType::Date: return "Date:" + formatDateTime(DateTime{v.d});
        case VType::String: return "String:" + v.s;
    }
    // Reached only for a type value outside the enumerators listed above.
    return "?";
}

// Fields for the tests: c Currency 1.5, d Decimal 2.50, s Single 1.5, n Null,
// t text "abc", salary/monthly/popularity as the fixture's first row.
std::map<std::string, EValue> fields() {
    // A Dec is an integer magnitude with a decimal scale: 250 at scale 2 is 2.50, and 50325000 at
    // scale 6 is 50.325000. Currency values are scaled by 10,000, so salary (10^10) is 1,000,000
    // and monthly (833333333) is 83333.3333.
    Dec d;
    d.mag = 250;
    d.scale = 2;
    Dec pop;
    pop.mag = 50325000;
    pop.scale = 6;
    return {{"c", EValue::currency(15000)},
            {"d", EValue::decimal(d)},
            {"s", EValue::single(1.5)},
            {"n", EValue::null()},
            {"t", EValue::string("abc")},
            {"salary", EValue::currency(1000000LL * 10000)},
            {"monthly", EValue::currency(833333333)},
            {"popularity", EValue::decimal(pop)}};
}

// Parses and evaluates one expression against a fresh copy of fields(), so no case can affect
// another. Both parse and evaluation errors come back as "error: " text; any other exception
// leaves the test.
std::string eval(const std::string& text) {
    try {
        Expression e = Expression::parse(text);
        auto f = fields();
        // The evaluator asks for a field by its index; the index is mapped to a name through the
        // expression's own fields() list before the map lookup.
        return describe(e.evaluate([&](std::size_t field) {
            const std::string& name = e.fields()[field];
            auto it = f.find(name);
            // A name missing from the map surfaces as "error: no field ...", the same way an
            // evaluation error would.
            if (it == f.end()) throw ExprError("no field " + name);
            return it->second;
        }));
    } catch (const ExprError& e) {
        return std::string("error: ") + e.what();
    }
}

// Each case reads "expression -> result"; a result "error: ..." matches an
// error whose text starts so.
void check(std::initializer_list<std::string_view> cases) {
    for (std::string_view c : cases) {
        // The split is at the first " -> ", and the 4 skips that separator. The expression itself
        // must therefore not contain " -> ".
        const std::size_t arrow = c.find(" -> ");
        ASSERT_NE(arrow, std::string_view::npos) << c;
        const std::string expression(c.substr(0, arrow)), want(c.substr(arrow + 4));
        const std::string got = eval(expression);
        // rfind with position 0 is a starts-with test. For example, "error: Overflow" passes when
        // the actual text is "error: Overflow" followed by more words.
        if (want.rfind("error: ", 0) == 0) EXPECT_EQ(got.substr(0, want.size()), want) << expression;
        else EXPECT_EQ(got, want) << expression;
    }
}

}  // namespace

TEST(Expr, ArithmeticOperatorsAndTheirResultTypes) {
    check({"1+2 -> Integer:3",        "40000+1 -> Long:40001",   "1.5+1 -> Double:2.5",
           "7-10 -> Integer:-3",      "6*7 -> Integer:42",       "1/2 -> Double:0.5",
           "[s]/2 -> Single:0.75",    "7\\2 -> Integer:3",       "7.5\\2 -> Long:4",
           "6.5\\1 -> Long:6",        "7 Mod 3 -> Integer:1",    "-7 Mod 3 -> Integer:-1",
           "2^10 -> Double:1024",     "-2^2 -> Double:-4",       "2^-1 -> Double:0.5",
           "2^3^2 -> Double:64",      "&H10+&O10 -> Integer:24", "&HFFFF -> Integer:-1",
           "&HFFFF& -> Long:65535",   "&H10000 -> Long:65536",   "1.+1 -> Double:2",
           "1+2*3 -> Integer:7",      "2*3^2 -> Double:18",      "(1+2)*3 -> Integer:9",
           "10-2-3 -> Integer:5",     "1+2 & 3 -> String:33",    "\"a\" & 1 & \"b\" -> String:a1b",
           "-[c] -> Currency:-1.5000"});
}

TEST(Expr, OverflowAndDivisionByZeroAreErrors) {
    // Each result is checked against the range of its own type. Two Bytes add as a Byte, so 255+1
    // overflows, and negating the Integer -32768 overflows.
    check({"32767+1 -> error: Overflow", "CByte(255)+CByte(1) -> error: Overflow",
           "CLng(2147483647)+1 -> error: Overflow", "-CInt(-32768) -> error: Overflow",
           "1/0 -> error: Division by zero", "1\\0 -> error: Division by zero", "5 Mod 0 -> error: Division by zero",
           "CDec(1)/0 -> error: Division by zero", "CCur(922337203685477)*10 -> error: Overflow"});
}

TEST(Expr, ComparisonAndPatternOperators) {
    // Text compares without regard to case. A number compared with a Currency or Decimal field
    // gives an answer or an error, never a guess.
    check({"3>2 -> Boolean:True", "3<=2 -> Boolean:False", "2<>2 -> Boolean:False", "[c]=1.5 -> Boolean:True",
           "[c]<1.5001 -> Boolean:True", "[d]>2.4 -> Boolean:True",
           "[c]=1.50001 -> error: a comparison of a Single or Double", "[salary]>100000 -> Boolean:True",
           "\"abc\"=\"ABC\" -> Boolean:True", "\"abc\"<\"abd\" -> Boolean:True"});
    // In Like, * matches any run of characters, ? one character, # one digit, [a-c] a range and
    // [!a-c] its complement; case is ignored here too. Text compared with a number is refused, not
    // converted.
    check({"\"abc\" Like \"a*\" -> Boolean:True", "\"ABC\" Like \"a?c\" -> Boolean:True",
           "\"a1\" Like \"a#\" -> Boolean:True", "\"b\" Like \"[a-c]\" -> Boolean:True",
           "\"d\" Like \"[!a-c]\" -> Boolean:True", "\"abc\" Not Like \"x*\" -> Boolean:True",
           "5 Between 1 And 10 -> Boolean:True", "5 Not Between 1 And 4 -> Boolean:True",
           "3 In (1,2,3) -> Boolean:True", "4 In (1,2) -> Boolean:False", "4 Not In (1,2) -> Boolean:True",
           "[n] Is Null -> Boolean:True", "1 Is Not Null -> Boolean:True", "1=1 And 2>3 -> Boolean:False",
           "Not 1=2 -> Boolean:True", "\"10\"=10 -> error: a comparison of text with a number"});
}

TEST(Expr, LogicalOperatorsAreBitwiseOnNumbers) {
    // On numbers the operators work bit by bit: 5 And 3 is 101 & 011 = 1, 5 Or 3 is 7, 5 Xor 3 is
    // 6, and Not 0 is all bits set, -1. And binds tighter than Or.
    check({"True And False -> Boolean:False", "True Or False And False -> Boolean:True",
           "True Xor True -> Boolean:False", "True Eqv False -> Boolean:False", "False Imp True -> Boolean:True",
           "True Imp False -> Boolean:False", "5 And 3 -> Integer:1", "5 Or 3 -> Integer:7", "5 Xor 3 -> Integer:6",
           "Not 0 -> Integer:-1", "Not True -> Boolean:False"});
}

TEST(Expr, NullPropagation) {
    // Arithmetic, comparison and most functions give Null for a Null operand. & treats Null as
    // empty text unless both sides are Null. And, Or and Imp give Null only when the known operand
    // does not settle the result, as with Null And True.
    check({"[n]+1 -> Null", "[n]*0 -> Null", "[n] & \"a\" -> String:a", "[n] & [n] -> Null", "[n]=[n] -> Null",
           "[n]=1 -> Null", "[n] And False -> Boolean:False", "[n] And True -> Null", "[n] Or True -> Boolean:True",
           "[n] Or False -> Null", "Not [n] -> Null", "False Imp [n] -> Boolean:True", "Len([n]) -> Null",
           "Left([n],2) -> Null", "Nz([n],5) -> Integer:5", "IIf([n],1,2) -> Integer:2", "IsNull([n]) -> Boolean:True",
           "CInt([n]) -> error: Invalid use of Null"});
}

TEST(Expr, TypeCoercion) {
    // + adds when either side is a number ("1"+2 is Double 3) and joins text when both are text.
    // The cases fix the result type of each mix. Currency with a Double gives Currency for + and -
    // but Double for * and /. Single with a Long literal gives Double. True counts as -1.
    // Subtracting dates gives the day count as a Double.
    check({"\"1\"+2 -> Double:3", "\"1\"+\"2\" -> String:12", "1 & 2 -> String:12", "[c]*2 -> Currency:3.0000",
           "[c]/2 -> Double:0.75", "[c]+0.25 -> Currency:1.7500", "[c]*0.5 -> Double:0.75", "[s]*[c] -> Double:2.25",
           "[s]*2 -> Single:3", "[s]-[c] -> Currency:0.0000", "[d]+1 -> Decimal:3.50", "[s]+1 -> Single:2.5",
           "[s]+100000 -> Double:100001.5", "#2020-01-31#+1 -> Date:2020-02-01T00:00:00",
           "#2020-01-02#-#2020-01-01# -> Double:1", "True+True -> Integer:-2", "\"x\"+1 -> error: Type mismatch",
           "CStr(True) -> error: a Yes/No value as text"});
}

TEST(Expr, CurrencyAndDecimalPrecision) {
    // CCur rounds to four places, half to even: 2.00005 drops to 2.0000 and 2.00015 rises to
    // 2.0002. Decimal division keeps at most 28 digits and rounds the last, so 2/3 ends in 7. A
    // quotient that ends early keeps the dividend's scale, as "1.000"/4 gives 0.250. Multiplying
    // adds the scales, so 2.50*2.50 has four places. The largest 96-bit magnitude plus 1
    // overflows.
    check({"CCur(\"2.00005\") -> Currency:2.0000", "CCur(\"2.00015\") -> Currency:2.0002",
           "CCur(1.23456) -> Currency:1.2346", "CCur(1.00015) -> Currency:1.0002",
           "[salary]/12 -> Double:83333.33333333333", "CCur([salary]/12) -> Currency:83333.3333",
           "CDec(1)/3 -> Decimal:0.3333333333333333333333333333", "CDec(2)/3 -> Decimal:0.6666666666666666666666666667",
           "CDec(1)/4 -> Decimal:0.25", "CDec(\"1.000\")/4 -> Decimal:0.250", "CDec(10)/4 -> Decimal:2.5",
           "[d]*[d] -> Decimal:6.2500", "CDec([salary]/52) -> Decimal:19230.7692307692",
           "CDec(\"79228162514264337593543950335\")+1 -> error: Overflow",
           // The fixture's BigNumTest, first row: Access stored these digits.
           "([salary]*[monthly]/[popularity])*34.12342134 -> Decimal:56505085819.424791296572280180",
           "[salary]*0.13/[popularity] -> Decimal:2583.2091405861897665176353701"});
}

TEST(Expr, ConversionFunctions) {
    // CInt rounds half to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    check({"CInt(2.5) -> Integer:2", "CInt(3.5) -> Integer:4", "CInt(-2.5) -> Integer:-2", "CLng(\"12\") -> Long:12",
           "CByte(256) -> error: Overflow", "CDbl(\"1.5\") -> Double:1.5", "CSng(1.1) -> Single:1.1",
           "CCur(1) -> Currency:1.0000", "CDec(1.5) -> Decimal:1.5"});
    // CStr gives a Double at most 15 significant digits and drops a Decimal's trailing zeros:
    // popularity's 50.325000 prints as 50.325. A date prints as month/day/year, and the time is
    // added only when there is one.
    check({"CStr(1.5) -> String:1.5", "CStr(0.0001) -> String:0.0001", "CStr(1/3) -> String:0.333333333333333",
           "CStr(-2.5) -> String:-2.5", "CStr([c]) -> String:1.5", "CStr(CDec(\"1.50\")) -> String:1.5",
           "[popularity] & \"\" -> String:50.325", "CStr(CDec(\"0.0000000001\")) -> String:0.0000000001",
           "CStr(#2020-01-02#) -> String:1/2/2020", "CStr(#2020-01-02 13:04:05#) -> String:1/2/2020 1:04:05 PM",
           "CDate(\"2020-01-02\") -> Date:2020-01-02T00:00:00",
           "CDate(\"1/2/2020 1:00 PM\") -> Date:2020-01-02T13:00:00", "CBool(0) -> Boolean:False",
           "CBool(\"True\") -> Boolean:True", "CBool(2) -> Boolean:True"});
}

TEST(Expr, ChoiceFunctions) {
    // Switch with no true condition and Choose with an index past its list both give Null.
    // Function names match regardless of case, as iif shows.
    check({"IIf(1>2,\"y\",\"n\") -> String:n", "IIf(2>1,\"y\",\"n\") -> String:y",
           "Switch(1>2,\"a\",2>1,\"b\") -> String:b", "Switch(1>2,\"a\") -> Null",
           "Choose(2,\"a\",\"b\",\"c\") -> String:b", "Choose(4,\"a\",\"b\",\"c\") -> Null", "Nz(1,2) -> Integer:1",
           "iif(1,2,3) -> Integer:2"});
}

TEST(Expr, TextFunctions) {
    // Mid with a start past the end gives empty text, but a start of 0 is an error. The last
    // argument of InStr is the compare mode: 1 ignores case and 0 does not. Without the mode, a
    // search that would depend on case is refused.
    check({"Len(\"abc\") -> Long:3", "Len(\"\xc3\xa9t\xc3\xa9\") -> Long:3", "Left(\"abcdef\",2) -> String:ab",
           "Right(\"abcdef\",2) -> String:ef", "Left$(\"abc\",10) -> String:abc", "Mid(\"abcdef\",2,3) -> String:bcd",
           "Mid(\"abcdef\",4) -> String:def",
           "Mid(\"abc\",5) -> String:", "Mid(\"abc\",0) -> error: Invalid procedure call",
           "InStr(\"abcabc\",\"c\") -> Long:3", "InStr(4,\"abcabc\",\"c\") -> Long:6", "InStr(\"abc\",\"x\") -> Long:0",
           "InStr(1,\"abc\",\"B\",1) -> Long:2", "InStr(1,\"abc\",\"B\",0) -> Long:0",
           "InStr(\"abc\",\"B\") -> error: InStr without a compare mode", "InStrRev(\"abcabc\",\"b\") -> Long:5"});
    // Replace's last two arguments are the start and the count of replacements, so 1,1 replaces
    // only the first "-". String repeats only the first character of its text, or the character
    // with the given code.
    check({"Replace(\"a-b-c\",\"-\",\"+\") -> String:a+b+c", "Replace(\"a-b-c\",\"-\",\"\",1,1) -> String:ab-c",
           "Trim(\"  x  \") -> String:x", "LTrim(\"  x  \") -> String:x  ", "RTrim(\"  x  \") -> String:  x",
           "UCase(\"abc1\") -> String:ABC1", "LCase(\"ABC\") -> String:abc",
           "StrConv(\"hello world\",3) -> String:Hello World", "StrReverse(\"abc\") -> String:cba",
           "Space(3) -> String:   ", "String(3,\"xy\") -> String:xxx", "String(2,65) -> String:AA",
           "Asc(\"A\") -> Integer:65", "Chr(66) -> String:B"});
    // Val skips spaces even between digits and stops at the first character that cannot continue a
    // number, so "  12 34abc" reads as 1234. Str puts a space before a number that is not
    // negative.
    check({"Val(\"  12 34abc\") -> Double:1234", "Val(\"1.5e2\") -> Double:150", "Val(\"abc\") -> Double:0",
           "Str(5) -> String: 5", "Str(-5) -> String:-5", "[t] & \"!\" -> String:abc!"});
}

TEST(Expr, FormatFunction) {
    // A "0" placeholder rounds 2.5 to 3, half away from zero, unlike CInt and Round. "0.##" on a
    // whole number keeps the point. A format after ";" applies to negative numbers.
    check({"Format(1234.5,\"#,##0.00\") -> String:1,234.50", "Format(3,\"000\") -> String:003",
           "Format(2.5,\"0\") -> String:3", "Format(1,\"0.##\") -> String:1.",
           "Format(1.005,\"0.00\") -> error: Format of a number at an exact half", "Format(0.5,\"0%\") -> String:50%",
           "Format(1234.5,\"Standard\") -> String:1,234.50", "Format(2.5,\"Fixed\") -> String:2.50",
           "Format(-3,\"0;(0)\") -> String:(3)", "Format(True,\"Yes/No\") -> String:Yes",
           "Format(#2020-03-04#,\"yyyy-mm-dd\") -> String:2020-03-04",
           "Format(#2020-03-04#,\"mmmm d, yyyy\") -> String:March 4, 2020",
           "Format(#2020-03-04#,\"ddd dd/mm/yy\") -> String:Wed 04/03/20",
           "Format(#2020-03-04#,\"Short Date\") -> String:3/4/2020",
           "Format(#2020-03-04#,\"Long Date\") -> String:Wednesday, March 4, 2020",
           "Format(#13:05:06#,\"hh:nn:ss\") -> String:13:05:06", "Format(1,\"@\") -> error: the Format character '@'"});
}

TEST(Expr, MathematicalFunctionsAndRounding) {
    // Int rounds down and Fix toward zero. Round rounds half to even: 0.125 to two places gives
    // 0.12, and a Decimal 2.675 gives 2.68 while 2.665 gives 2.66. Round keeps Integer, Currency
    // and Decimal types and gives Integer -1 for True.
    check({"Abs(-3) -> Integer:3", "Abs(-[c]) -> Currency:1.5000", "Int(-2.5) -> Double:-3", "Fix(-2.5) -> Double:-2",
           "Int([d]) -> Decimal:2", "Round(2.5) -> Double:2", "Round(3.5) -> Double:4", "Round(-2.5) -> Double:-2",
           "Round(0.125,2) -> Double:0.12", "Round(1.2345,3) -> Double:1.234", "Round(CCur(2.5)) -> Currency:2.0000",
           "Round(CDec(\"2.675\"),2) -> Decimal:2.68", "Round(CDec(\"2.665\"),2) -> Decimal:2.66",
           "Round(7) -> Integer:7", "Round(True) -> Integer:-1"});
    // Exp(710) exceeds the largest Double, and Atn(1)*4 gives pi to Double precision.
    check({"Sgn(-5) -> Integer:-1", "Sgn(0) -> Integer:0", "Sqr(16) -> Double:4",
           "Sqr(-1) -> error: Invalid procedure call", "Exp(1) -> Double:2.718281828459045",
           "Exp(710) -> error: Overflow", "Log(Exp(2)) -> Double:2", "Log(0) -> error: Invalid procedure call",
           "Atn(1)*4 -> Double:3.141592653589793", "Sin(0)+Cos(0)+Tan(0) -> Double:1"});
}

TEST(Expr, DateFunctions) {
    // Weekday counts from Sunday by default, so Wednesday 2020-03-04 is 4. With 2 as the first day
    // (Monday), it is 3.
    check({"Year(#2020-03-04 13:05:06#) -> Integer:2020", "Month(#2020-03-04 13:05:06#) -> Integer:3",
           "Day(#2020-03-04 13:05:06#) -> Integer:4", "Hour(#2020-03-04 13:05:06#) -> Integer:13",
           "Minute(#2020-03-04 13:05:06#) -> Integer:5", "Second(#2020-03-04 13:05:06#) -> Integer:6",
           "Weekday(#2020-03-04#) -> Integer:4", "Weekday(#2020-03-04#,2) -> Integer:3"});
    // DateAdd clamps to the month's last day: January 31 plus a month is February 29 in 2020.
    // DateDiff counts the boundaries crossed rather than whole units, so January 31 to February 1
    // is one month and 01:59 to 02:01 is one hour. January 1 to March 1 is 31+29 = 60 days.
    check(
        {"DateAdd(\"m\",1,#2020-01-31#) -> Date:2020-02-29T00:00:00",
         "DateAdd(\"yyyy\",1,#2020-02-29#) -> Date:2021-02-28T00:00:00",
         "DateAdd(\"d\",-1,#2020-03-01#) -> Date:2020-02-29T00:00:00",
         "DateAdd(\"h\",25,#2020-01-01#) -> Date:2020-01-02T01:00:00",
         "DateAdd(\"q\",1,#2020-11-30#) -> Date:2021-02-28T00:00:00",
         "DateDiff(\"d\",#2020-01-01#,#2020-03-01#) -> Long:60", "DateDiff(\"m\",#2020-01-31#,#2020-02-01#) -> Long:1",
         "DateDiff(\"yyyy\",#2019-12-31#,#2020-01-01#) -> Long:1",
         "DateDiff(\"ww\",#2020-03-01#,#2020-03-08#) -> Long:1",
         "DateDiff(\"h\",#2020-01-01 01:59#,#2020-01-01 02:01#) -> Long:1", "DatePart(\"q\",#2020-05-01#) -> Integer:2",
         "DatePart(\"y\",#2020-03-01#) -> Integer:61", "DatePart(\"ww\",#2020-01-05#) -> Integer:2"});
    // DateSerial carries overflowing parts, so month 13 is January of the next year and day 0 is
    // the last day of the previous month. A time alone sits on day zero, 1899-12-30.
    check({"DateSerial(2020,13,1) -> Date:2021-01-01T00:00:00", "DateSerial(2020,3,0) -> Date:2020-02-29T00:00:00",
           "TimeSerial(13,5,6) -> Date:1899-12-30T13:05:06",
           "DateValue(\"2020-03-04 10:00\") -> Date:2020-03-04T00:00:00",
           "TimeValue(\"13:05\") -> Date:1899-12-30T13:05:00", "MonthName(3) -> String:March",
           "MonthName(3,True) -> String:Mar", "WeekdayName(1) -> String:Sunday", "WeekdayName(1,True,2) -> String:Mon",
           "IsDate(\"2020-01-02\") -> Boolean:True", "IsDate(\"x\") -> Boolean:False",
           "IsNumeric(\"1.5\") -> Boolean:True", "IsNumeric(\"x\") -> Boolean:False"});
}

// Where this program cannot be sure to compute what Access computes, it
// refuses the row rather than store a guess.
TEST(Expr, UncertainResultsAreRefusedNotGuessed) {
    // eval turns the refusal into "error: ..." text, and the phrase may stand anywhere in it.
    const char* unsure = "which this program does not compute exactly as Access would";
    for (const char* e :
         {"CStr(1E+20)", "CStr(0.00001)", "CStr(True)", "\"a b\" < \"ab\"", "\"\xc3\xa9\" = \"e\"", "Asc(\"\xc3\xa9\")",
          "Chr(200)", "UCase(\"\xc3\xa9\")", "Format([n],\"0\")",
          "CDec(\"0.5\")*CDec(\"0.0000000000000000000000000001\")", "2^0.5", "Nz([n])", "DateSerial(20,1,1)",
          "Round(2.675,2)", "CDbl(CDec(\"1234567890.1234567890123\"))", "CCur(1.00005)"}) {
        std::string got = eval(e);
        EXPECT_NE(got.find(unsure), std::string::npos) << e << " gave " << got;
    }
}

TEST(Expr, SyntaxErrorsAndUnknownFunctionsAreFoundWhenParsed) {
    for (const char* broken : {"1 +", "[a", "\"abc", "(1"})
        EXPECT_THROW(Expression::parse(broken), ExprError) << broken;
    // Unknown functions are collected by parse instead of raising an error, in order of
    // appearance. UCASE is known despite its case, and field names are listed without their
    // brackets.
    Expression e = Expression::parse("Foo([x]) + Len(Bar(1)) + UCASE(\"a\")");
    EXPECT_EQ(e.unknownFunctions(), (std::vector<std::string>{"Foo", "Bar"}));
    EXPECT_EQ(e.fields(), (std::vector<std::string>{"x"}));
    // knownFunction ignores case, as parse does.
    EXPECT_TRUE(knownFunction("dAtEaDd"));
    EXPECT_FALSE(knownFunction("DLookup"));
}

namespace {

// A Long column A, and a column `name` calculated as `expression`.
ColumnDef longColumnA() {
    ColumnDef a;
    a.name = "A";
    a.rawType = static_cast<std::uint8_t>(DataType::Long);
    return a;
}

// Starts from column A, so every setting not overridden here is that of a plain Long column.
ColumnDef calculated(const std::string& name, DataType result, const std::string& expression) {
    ColumnDef c = longColumnA();
    c.name = name;
    c.rawType = static_cast<std::uint8_t>(result);
    c.extFlags = column_flags::kExtCalculated;
    c.expression = expression;
    return c;
}

}  // namespace

// writeProblem returns empty text when the table can be written, and otherwise text naming the
// problem: the unknown function, the unreadable expression in parentheses, a reference to its own
// column, or a column the table lacks.
TEST(Calc, WriteProblemNamesAnUnknownFunctionOrQuotesAnUnreadableExpression) {
    TableDef def;
    ColumnDef calc = calculated("B", DataType::Long, "");
    calc.length = 39;
    def.columns = {longColumnA(), calc};

    def.columns[1].expression = "[A]*2";
    EXPECT_EQ(writeProblem(def), "");
    def.columns[1].expression = "DLookup([A])";
    EXPECT_NE(writeProblem(def).find("the function DLookup"), std::string::npos) << writeProblem(def);
    def.columns[1].expression = "[A] +* 2";
    EXPECT_NE(writeProblem(def).find("([A] +* 2)"), std::string::npos) << writeProblem(def);
    def.columns[1].expression = "[B]+1";
    EXPECT_NE(writeProblem(def).find("depends on itself"), std::string::npos) << writeProblem(def);
    def.columns[1].expression = "[C]+1";
    EXPECT_NE(writeProblem(def).find("[C]"), std::string::npos) << writeProblem(def);
}

TEST(Calc, ComputedValuesTakeTheResultTypeAndRefuseGivenValues) {
    TableDef def;
    ColumnDef c = calculated("C", DataType::Text, "[B] & \"x\"");
    // The length leaves room for "42x" but not for the six characters of "24690x" below.
    c.length = 23 + 2 * 5;
    def.columns = {longColumnA(), c,
                   calculated("B", DataType::Integer, "[A]*2")};  // C depends on B, which comes after it
    // C reads B, which comes after it in column order, so the expected row shows that values are
    // computed in dependency order, not column order.
    CalculatedColumns calc(def);
    ASSERT_EQ(calc.problem(), "");
    const Format& f = formatFor(Version::Ace14);
    std::vector<Value> row{Value(std::int32_t{21}), Value(), Value()};
    // compute fills the calculated slots of the row in place; row[0] is input only.
    calc.compute(f, def, row);
    // B's result is stored as its Integer type, a 16-bit value, while C's comes out as text.
    EXPECT_EQ(row[2], Value(std::int16_t{42}));
    EXPECT_EQ(row[1], Value(std::string("42x")));

    // 20000*2 = 40000 exceeds the Integer limit of 32767. The error is a Conversion that quotes
    // the column and its expression.
    std::vector<Value> big{Value(std::int32_t{20000}), Value(), Value()};
    EXPECT_TRUE(testsupport::throwsJetError([&] { calc.compute(f, def, big); }, ErrorCode::Conversion,
                                            {"\"B\" ([A]*2)", "Overflow"}));
    std::vector<Value> longText{Value(std::int32_t{12345}), Value(), Value()};
    EXPECT_THROW(calc.compute(f, def, longText), Error);  // "24690x" is six characters

    // A calculated slot that already holds a value is refused with Constraint rather than
    // overwritten.
    std::vector<Value> given{Value(std::int32_t{1}), Value(), Value(std::int16_t{5})};
    try {
        calc.compute(f, def, given);
        ADD_FAILURE() << "a given value was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Constraint);
        EXPECT_EQ(std::string(e.what()), "Field 'B' is based on an expression and cannot be edited");
    }
}
