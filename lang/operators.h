// The operators of the expression language and the operand kinds its
// tokenizer tells apart: the one list that the evaluator, the reading of
// task parameters and the condition translation of the data layer share.
//
// An operator's code is its position in kOperators (from 1); code 0 ends an
// expression. A higher precedence binds tighter; operators of equal
// precedence associate to the left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rt {

enum OpCode : std::uint8_t {
    OP_NONE = 0,
    OP_MUL = 1,
    OP_DIV,
    OP_ROUND,     // x ! n
    OP_PCT,       // x % y: y per cent of x
    OP_LESSPCT,   // x 0xF7 y: x less y per cent
    OP_ADD,
    OP_SUB,
    OP_ASSIGN,
    OP_GT,
    OP_LT,
    OP_EQ,
    OP_GE,
    OP_LE,
    OP_NE,
    OP_AND,       // &
    OP_BAR,       // single vertical bar
    OP_AT,        // @
    OP_LAND,      // &&
    OP_LOR,       // double vertical bar
    OP_DISJOINT,  // @@
};

struct OpDef {
    std::string_view text;
    std::uint8_t code;
    std::uint8_t prec;
};

inline constexpr OpDef kOperators[] = {
    {"*", OP_MUL, 4},  {"/", OP_DIV, 4},  {"!", OP_ROUND, 4}, {"%", OP_PCT, 4},  {"\xF7", OP_LESSPCT, 4},
    {"+", OP_ADD, 3},  {"-", OP_SUB, 3},  {"=", OP_ASSIGN, 0}, {">", OP_GT, 2},  {"<", OP_LT, 2},
    {"==", OP_EQ, 2},  {">=", OP_GE, 2},  {"<=", OP_LE, 2},   {"<>", OP_NE, 2},  {"&", OP_AND, 1},
    {"|", OP_BAR, 5},  {"@", OP_AT, 1},   {"&&", OP_LAND, 1}, {"||", OP_LOR, 1}, {"@@", OP_DISJOINT, 1},
};
constexpr std::uint8_t OP_COUNT = static_cast<std::uint8_t>(std::size(kOperators));

// Characters that end an operand (those of the operators and the separators
// "(;,:)"), and those that can be the second character of an operator.
inline constexpr std::string_view kOperatorChars = "*/!%\xF7+-(;,:)=><&@|";
inline constexpr std::string_view kSecondChars = "=><&@|";

constexpr bool operatorListHolds() {
    for (std::size_t i = 0; i < std::size(kOperators); ++i) {
        const OpDef& d = kOperators[i];
        if (d.code != i + 1 || d.text.empty() || d.text.size() > 2) return false;
        if (kOperatorChars.find(d.text[0]) == std::string_view::npos) return false;
        if (d.text.size() == 2 && kSecondChars.find(d.text[1]) == std::string_view::npos) return false;
    }
    return true;
}
static_assert(OP_COUNT == OP_DISJOINT && operatorListHolds());

// Operand kind bits of a tokenizer step (EvalStep::kind).
namespace opkind {
constexpr std::uint8_t STRING = 1;    // a literal, or a string variable
constexpr std::uint8_t VAR = 2;       // a variable
constexpr std::uint8_t NUMVAR = 4;    // a number variable
constexpr std::uint8_t FIELD = 8;     // a field reference
constexpr std::uint8_t ELEMENT = 16;  // an array element
constexpr std::uint8_t CALL = 32;     // a built-in function call
constexpr std::uint8_t GROUP = 64;    // a parenthesised group
}  // namespace opkind

}  // namespace rt
