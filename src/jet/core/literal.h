// The one reader of the texts of numbers, decimals, dates and times, for the
// values given to fields and for the expressions of calculated columns. It
// reads the forms that mean one value whatever the regional settings are and
// refuses the rest rather than guess. Where a field assignment and VBA read a
// text differently, the Dialect picks the rule; the rules stand side by side
// in literal.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jet/core/value.h"

namespace jet {

enum class Dialect {
    Field,  // a value assigned to a field: Jet's coercion of text to the field's type
    Vba,    // the conversions of an expression: CDbl, CDec, CCur, CDate, CBool
};

// The text without the blanks (spaces, tabs, line ends) around it.
std::string trimBlanks(std::string_view text);

// The text with its ASCII letters in lower case, for comparing the words
// of a text (truth words, type names, flags) as Access does, without
// regard to case.
std::string lowerAscii(std::string text);

// Numbers: [+|-]digits[.digits][E[+|-]digits], or the digits after the point
// alone, blanks around allowed; hexadecimal, thousands separators and
// currency signs are refused, their reading depends on the settings.
// A Double: false when the text is no number or beyond a Double's range.
bool readDouble(std::string_view text, double& out);
// A Decimal of up to 38 digits (Field) or one VBA holds exactly (Vba).
bool readDecimal(std::string_view text, Dialect dialect, Decimal& out);

// Dates: YYYY-MM-DD or M/D/YYYY, then optionally a time after a T or
// blanks; or a time alone, on 1899-12-30. Times: H:MM[:SS] with an
// optional AM/PM, under Field also fractions of a second after SS.
// The result is an OLE date, days since 1899-12-30.
bool readDateTime(std::string_view text, Dialect dialect, double& days);

// True or False; under Field also Yes/No and On/Off, any case. None for
// any other text (the caller may read it as a number).
std::optional<bool> readTruth(std::string_view text, Dialect dialect);

// VBA's Val: the number at the start of the text, blanks anywhere ignored,
// D as well as E before the exponent; 0 when the text starts with no
// number. False when that number is beyond a Double's range.
bool readLeadingNumber(std::string_view text, double& out);

}  // namespace jet
