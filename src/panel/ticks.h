// Tick arithmetic and label texts of the plot axes: nice numbers, minor tick counts and
// the label formats. Pure functions, no display needed; pnlAxis (panel/axis.h) uses them.
#pragma once

#include <memory>
#include <string>

#include "kit/font.h"

// Label formats of an axis.
enum pnlLabelFormat {
  pnlLabelFixed = 0,        // "%.Nf", trailing zeros removed
  pnlLabelEngExponent = 1,  // mantissa in [1, 1000) and "e+03"
  pnlLabelExponent = 2,     // "%.Ne", zeros before the exponent removed
  pnlLabelEngLetters = 3,   // mantissa and f p n u m k x g t (the default)
};

// A nice number near |x| (1, 2 or 5 times a power of ten, the sign kept): mode 1 rounds
// (2, 5 or 10, never 1), mode 0 takes the ceiling (1, 2, 5 or 10). 0 (and a non-finite x)
// gives 0.
double axisNiceNumber(double x, int mode);

// (a - b) / (c - d); a zero or non-finite denominator or result gives 1.
double axisRatio(double a, double b, double c, double d);

// The label of a value. Ordinary labels use `precision` digits after the point (of the
// mantissa in the engineering formats); range-end labels (ordinary = false) use the
// default conversions ("%f", "%e"). Never truncated; a non-finite value reads "inf",
// "-inf" or "nan".
std::string axisFormatLabel(double value, int format, int precision, bool ordinary);

// Splits |value| into a mantissa in [1, 1000) and an exponent that is a multiple of 3
// (0 gives 0, 0).
void axisEngineering(double value, double* mantissa, int* exponent);

// Digits after the point that the labels of ticks `step` apart need so that neighbours
// read differently: the axis' precision rule (2 to 8 digits by the step) widened, for a
// span that is tiny beside its values, to what the largest tick's mantissa needs (at most
// 15, what a double holds).
int axisLabelPrecision(double step, double largestTick, int format);

// Minor ticks between two major ticks for an axis `length` pixels long that had
// `previousTicks` ticks: 1 (1-2 pixels per eighth of an interval), 4 (3-6), 9 (7 and
// more), -1 when an interval has fewer than 8 pixels, 0 when there were no ticks.
// `degenerate` (no data span or no length) counts as 1 pixel.
int axisMinorTickCount(double length, unsigned previousTicks, bool degenerate);

// Text metrics of an axis: the line height and text widths, rounded to whole pixels. The
// default measures a kit font (which needs a started kit::App); tests give fixed ones.
class pnlTextMetrics {
 public:
  virtual ~pnlTextMetrics() = default;
  virtual int lineHeight() const = 0;
  virtual int textWidth(const std::string& text) const = 0;
  // The font measured, when the metrics are a font's: texts measured here are drawn in it.
  virtual const kit::Font* font() const { return nullptr; }
};

// Metrics of a kit font.
std::shared_ptr<const pnlTextMetrics> pnlFontMetrics(const kit::Font& font);
// Fixed metrics: `charWidth` pixels per character, lines `lineHeight` high.
std::shared_ptr<const pnlTextMetrics> pnlFixedMetrics(int charWidth, int lineHeight);
