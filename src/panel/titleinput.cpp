// The plot's own parts under the pointer: its title and its short legend.
#include <cmath>

#include "kit/event.h"
#include "panel/wavelist.h"
#include "panel/xyplot.h"

bool XYPlot::partsInput(const kit::Event& e, kit::Point p) {
  pnlTitle& t = title();
  if (t.editing()) {
    if (e.isKey()) {
      t.editKey(e);
      redraw(0);
      return true;
    }
    if (e.isPress() && t.rect().contains(p)) return true;
    if (e.isPress()) {
      t.commitEdit();
      redraw(0);
    }
  }
  if (printing()) return false;
  if (e.kind == kit::event::Wheel) {
    if (!waveListRect().contains(p) || e.wheelDelta == 0) return false;
    scrollWaveList(e.wheelDelta > 0 ? -3 : 3);
    return true;
  }
  if (!e.isPress() || e.button != 1) return false;
  if (t.shown() && t.rect().contains(p)) {
    // A single press selects the pane as anywhere else in it; a double press edits the title.
    if (e.clickCount < 2) return false;
    t.beginEdit();
    redraw(0);
    return true;
  }
  if (!shortLegend_.contains(p)) return false;
  // Below the rows a press selects the pane as elsewhere.
  const int row = waveRowAt(p);
  if (row < 0) return false;
  WaveList& w = waveList();
  if (e.clickCount >= 2 && !w.isSweepRow(row)) {
    w.doubleClick(row);
    // The rows below moved: keep the first row in sight when the list got shorter.
    scrollWaveList(0);
  } else {
    w.press(e.binding.empty() ? "Select" : e.binding, row);
  }
  redraw(0);
  return true;
}
