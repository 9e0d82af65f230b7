// Internal to the expression evaluator: text as VBA's strings hold it, and
// the ASCII case folding that Like and the text functions compare with.
#pragma once

#include <string>

namespace jet::expr::detail {

std::string lower(const std::string& s);
// Refuses characters beyond the Basic Multilingual Plane.
std::u32string toU32(const std::string& s);
std::string toU8(const std::u32string& s);
char32_t foldAscii(char32_t c);
// Refuses letters beyond ASCII, which fold by rules this program does not model.
std::u32string foldText(const std::u32string& s);

}  // namespace jet::expr::detail
