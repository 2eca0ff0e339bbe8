// The script built-ins of the expression engine: arithmetic, comparisons, logic and the
// mathematical functions on numbers and signals, the conditional, derivative, integral and
// the FFTs. They replace the interpreter's own arithmetic names (registered later, they win).
#pragma once

#include <string_view>

#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

// Registers every built-in below; call after QILinitBuiltins() and gdmRegisterBuiltins().
void exprDefineBuiltins();

// A row applied to script values: numbers give numbers, signals give new signals. Refusals
// and faults answer nil with the current error text set.
QILobject* exprApplyBinary(int row, QILobject* a, QILobject* b);
QILobject* exprApplyUnary(int row, QILobject* a);

// Evaluates "name=(expression);" and answers the signal it assigned; null for a number or
// nil, and for anything else with the error text "Illegal result type.". The name must be a
// plain identifier.
QILgdmNode* exprAssign(std::string_view expression, std::string_view name);
