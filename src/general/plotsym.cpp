/*
 * Draws curve markers and creates the objects that stand for them. The drawing is one switch on
 * the kind in plotSymbolDrawKind; a PlotSymbol adds a size and a picture obtained from prefSymbol.
 * The preference code in turn calls plotSymbolDrawKind to make missing pictures, so that function
 * must work without a PlotSymbol, whose constructor would ask for the picture again.
 */
#include "general/plotsym.h"

#include "general/pref.h"

namespace {

int wrapKind(int k) {
  int m = k % kPlotSymbolKinds;
  return m < 0 ? m + kPlotSymbolKinds : m;
}

void segment(kit::Port& p, double x0, double y0, double x1, double y1) {
  p.moveTo(x0, y0);
  p.lineTo(x1, y1);
}

// A closed outline drawn as lines back to its first point.
void polygon(kit::Port& p, std::initializer_list<kit::PointF> pts) {
  const kit::PointF* first = pts.begin();
  p.moveTo(first->x, first->y);
  for (const kit::PointF* q = first + 1; q != pts.end(); ++q) p.lineTo(q->x, q->y);
  p.lineTo(first->x, first->y);
}

}  // namespace

// The picture may come back null here; plotSymbolImage then asks again on each call, since it does
// not store the answer.
PlotSymbol::PlotSymbol(int kind) : kind_(kind), image_(prefSymbol(kind)) {}

// Drawing follows kind_, not the class, so a PlotSymbolX assigned from a circle draws a circle.
PlotSymbol& PlotSymbol::assign(const PlotSymbol& other) {
  if (this != &other) {
    kind_ = other.kind_;
    size_ = other.size_;
    image_ = other.image_;
  }
  return *this;
}

kit::Image PlotSymbol::plotSymbolImage() const {
  // A symbol made before the kit ran has no picture yet.
  return image_.isNull() ? prefSymbol(kind_) : image_;
}

void PlotSymbol::plotSymbolDraw(kit::Port& port, double x, double y) const {
  plotSymbolDrawKind(port, kind_, size_, x, y);
}

// The kind is not wrapped here: 9 or -1 draws the dot, whereas plotSymbolMake turns 9 into kind 0.
// Size is the reach from the centre, so size 5 spans 10 units.
void plotSymbolDrawKind(kit::Port& p, int kind, int size, double x, double y) {
  const double s = size;
  switch (kind) {
    case 0:
      segment(p, x - s, y - s, x + s, y + s);
      segment(p, x - s, y + s, x + s, y - s);
      break;
    case 1:
      // Puts the pen where the arc begins, at angle 0, so no line joins it to the previous point.
      p.moveTo(x + s, y);
      p.arc(x, y, s, 0, 360);
      break;
    case 2: {
      // Puts the corners at distance s from the centre: for s = 10 the base corners lie 8.66
      // sideways and 5 down the other axis, and 75 + 25 = 100.
      const double h = 0.8660254 * s;
      polygon(p, {{x, y + s}, {x - h, y - 0.5 * s}, {x + h, y - 0.5 * s}});
      break;
    }
    case 3:
      polygon(p, {{x - s, y - s}, {x + s, y - s}, {x + s, y + s}, {x - s, y + s}});
      break;
    case 4: {
      const double w = 0.8 * s;
      // The corner order makes the two slanted sides cross at the centre.
      polygon(p, {{x - w, y + s}, {x + w, y + s}, {x - w, y - s}, {x + w, y - s}});
      break;
    }
    case 5: {
      segment(p, x, y - s, x, y + s);
      segment(p, x - s, y, x + s, y);
      // The upright cross is stroked by itself; the stroke after the switch handles the diagonals.
      p.stroke();
      const double d = 0.7 * s;
      segment(p, x - d, y - d, x + d, y + d);
      segment(p, x + d, y - d, x - d, y + d);
      break;
    }
    case 6:
      segment(p, x - s, y, x + s, y);
      segment(p, x, y - s, x, y + s);
      break;
    case 7:
      polygon(p, {{x + s, y}, {x, y + s}, {x - s, y}, {x, y - s}});
      break;
    default:  // the dot: a fixed 2 by 2 box whatever the size
      polygon(p, {{x - 1, y - 1}, {x + 1, y - 1}, {x + 1, y + 1}, {x - 1, y + 1}});
      break;
  }
  p.stroke();
  p.moveTo(x, y);
}

// Wrapping sends -1 to 8, the dot, and 10 to 1, the circle.
std::unique_ptr<PlotSymbol> plotSymbolMake(int kind) {
  switch (wrapKind(kind)) {
    case 0:
      return std::make_unique<PlotSymbolX>();
    case 1:
      return std::make_unique<PlotSymbolCircle>();
    case 2:
      return std::make_unique<PlotSymbolTriangle>();
    case 3:
      return std::make_unique<PlotSymbolSquare>();
    case 4:
      return std::make_unique<PlotSymbolHourglass>();
    case 5:
      return std::make_unique<PlotSymbolAsterisk>();
    case 6:
      return std::make_unique<PlotSymbolPlus>();
    case 7:
      return std::make_unique<PlotSymbolDiamond>();
    default:
      return std::make_unique<PlotSymbolDot>();
  }
}

const char* plotSymbolName(int kind) {
  static const char* const names[] = {"x", "circle", "triangle", "square", "hourglass", "asterisk", "plus", "diamond"};
  // The range test guards the array, which has no entry for the dot.
  return kind >= 0 && kind < 8 ? names[kind] : "unknown";
}
