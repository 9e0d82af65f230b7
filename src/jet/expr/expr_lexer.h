// Internal to the expression evaluator: the lexer, which cuts the text of an
// expression into the tokens the parser (expr_parser.h) reads.
#pragma once

#include <string>
#include <vector>

namespace jet::expr::detail {

enum class Tok { End, Number, String, Date, Field, Name, Op, LParen, RParen, Comma };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // operator text, name, field name, string contents, literal text
};

// The tokens of the text, ending with one of kind End; throws ExprError
// for text that is not made of tokens.
std::vector<Token> lex(const std::string& s);

}  // namespace jet::expr::detail
