// Plot symbols: the markers drawn on curve points, nine kinds, each a small outline centred on a
// point, drawn with the port's current colour and dash.
#pragma once

#include <memory>

#include "kit/image.h"
#include "kit/port.h"

inline constexpr int kPlotSymbolKinds = 9;
inline constexpr int kPlotSymbolDefaultSize = 5;

class PlotSymbol {
 public:
  virtual ~PlotSymbol() = default;
  // Copies kind, size and image.
  virtual PlotSymbol& assign(const PlotSymbol& other);
  virtual std::unique_ptr<PlotSymbol> clone() const = 0;

  int plotSymbolKind() const { return kind_; }
  int size() const { return size_; }
  void plotSymbolSetSize(int s) { size_ = s; }
  // The kind's picture from the preferences ("Symbol-k"), for choosers and legends.
  kit::Image plotSymbolImage() const;

  // Adds the outline to the port's current path, strokes it and leaves the pen at (x, y), so a
  // polyline drawn through the point continues from the centre.
  void plotSymbolDraw(kit::Port& port, double x, double y) const;

 protected:
  explicit PlotSymbol(int kind);
  PlotSymbol(const PlotSymbol&) = default;
  PlotSymbol& operator=(const PlotSymbol&) = default;

 private:
  int kind_;
  int size_ = kPlotSymbolDefaultSize;
  kit::Image image_;
};

#define SONDRX_PLOT_SYMBOL(Name, Kind)                                                           \
  class Name : public PlotSymbol {                                                               \
   public:                                                                                       \
    Name() : PlotSymbol(Kind) {}                                                                 \
    Name(const Name&) = default;                                                                 \
    std::unique_ptr<PlotSymbol> clone() const override { return std::make_unique<Name>(*this); } \
  };
SONDRX_PLOT_SYMBOL(PlotSymbolX, 0)
SONDRX_PLOT_SYMBOL(PlotSymbolCircle, 1)
SONDRX_PLOT_SYMBOL(PlotSymbolTriangle, 2)
SONDRX_PLOT_SYMBOL(PlotSymbolSquare, 3)
SONDRX_PLOT_SYMBOL(PlotSymbolHourglass, 4)
SONDRX_PLOT_SYMBOL(PlotSymbolAsterisk, 5)
SONDRX_PLOT_SYMBOL(PlotSymbolPlus, 6)
SONDRX_PLOT_SYMBOL(PlotSymbolDiamond, 7)
SONDRX_PLOT_SYMBOL(PlotSymbolDot, 8)
#undef SONDRX_PLOT_SYMBOL

// A new symbol of kind k modulo 9 (a negative k counts from the end).
std::unique_ptr<PlotSymbol> plotSymbolMake(int kind);
// "x", "circle", ... ; "unknown" for 8 and any kind outside 0-7.
const char* plotSymbolName(int kind);
// Draws the outline of a kind without a symbol object (the symbol images are made this way).
void plotSymbolDrawKind(kit::Port& port, int kind, int size, double x, double y);
