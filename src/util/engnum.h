// Numbers typed by users, with the engineering suffixes of circuit work (10k, 2.5u, 3meg),
// read and written without the locale.
#pragma once

#include <string>
#include <string_view>

// Converts a text such as "4.7u" or "3megohm". status is 1 on success and 0 on failure
// (the answer is then 0). A suffix is honoured only directly after a plain decimal number:
// after an exponent or a plus sign the rest of the text is ignored ("1e3k" is 1000).
// Surrounding blanks are ignored. `used`, when given, receives the length of the number
// before any suffix (where the text is cut).
double convTextToNumber(std::string_view text, int& status, std::size_t* used = nullptr);

// The scale of the suffix at the start of the text (only its first two letters count);
// status 0 when it is not a suffix.
double convSuffixScale(std::string_view text, int& status);

// The shortest text that reads back to exactly the same double ("0.1", "1e-15", "inf", "nan").
std::string formatDouble(double value);

// As printf "%g" (six significant digits), independent of the locale.
std::string formatDoubleG(double value);

// Whole-token reads: the text must be exactly one number, nothing before or after it.
bool parseDouble(std::string_view text, double& out);
bool parseInt(std::string_view text, long long& out);
