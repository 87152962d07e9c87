#pragma once
// Texts of the errors and console lines of the LP layer that several places
// use, and the one helper that builds the text of an index outside its range.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mivo::lp_messages {

inline constexpr const char* kNanRhs = "NaN in constraint RHS";
inline constexpr const char* kNanCoefficient = "NaN coefficient in constraint expression";
inline constexpr const char* kNanOffset = "NaN offset in constraint expression";

inline constexpr const char* kVarDivisionByZero = "Division by zero in Var /";
inline constexpr const char* kExpDivisionByZero = "Division by zero in LpExp /";
inline constexpr const char* kExpInPlaceDivisionByZero = "Division by zero in LpExp /=";

inline constexpr const char* kAsVar = "LpAtom::asVar(): atom does not contain an LpVarPtr";
inline constexpr const char* kToExpConstraint = "LpAtom::toExp: constraint cannot be converted to expression";
inline constexpr const char* kEnsureMutableConstraint =
    "LpAtom::ensureMutableExp: constraint cannot be converted to expression";
inline constexpr const char* kAddAtomConstraint =
    "LpAtom::addAtomToExp: constraint cannot be converted to expression";
inline constexpr const char* kEvalUnhandled = "LpAtom::eval: unhandled variant type";
inline constexpr const char* kEvalExpressionDual = "LpAtom::eval: cannot evaluate expression dual!";

inline constexpr const char* kMatIndex = "LpMat: index out of range";
inline constexpr const char* kMatRowSum = "LpMat::rowSum: row out of range";

inline constexpr const char* kUnhandledConstraintType = "HighsInterface: Unhandled constraint type";
inline constexpr const char* kUnrecognizedSolver = "Unrecognized solver, running with Highs...\n";
inline constexpr const char* kLargeCoefficient = "Model error: LP matrix packed vector contains greater than 1e+15 in ";

// std::out_of_range "<what> <index> is outside <owner> of <size> <unit>",
// e.g. "column 100 is outside a model of 2 columns".
[[noreturn]] inline void throw_outside(const char* what, uint64_t index, const char* owner, uint64_t size,
                                       const char* unit) {
    throw std::out_of_range(std::string(what) + " " + std::to_string(index) + " is outside " + owner + " of " +
                            std::to_string(size) + " " + unit);
}

}  // namespace mivo::lp_messages
