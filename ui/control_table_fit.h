// Captions that fit the font they are shown in. The tables place controls
// for the font the forms were laid out with; in a wider font, or a larger
// one, a label or button whose caption no longer fits its box grows to fit
// it, the controls to its right on the same line move along so that nothing
// overlaps, and the window widens where they reach past it. Everything else
// keeps its place from the table.
#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace varnick::ui {

// The width that `control`, a label or a button, needs to show its caption
// whole in its present font: the text plus the control's frame and margins.
int CaptionWidth(const QWidget& control);

struct PlacedControl {
  QWidget* widget;
  QRect form;        // its place in the table, in pixels
  bool fitsCaption;  // a fixed caption that must show whole
};

// Places the controls and sizes the window (`formSize` in the table) as
// their captions need in their present fonts.
void FitCaptions(QWidget& window, QSize formSize, const std::vector<PlacedControl>& controls);

// Fits the captions now and again whenever the font or style of the window
// or of one of its controls changes.
void KeepCaptionsFitted(QWidget& window, QSize formSize, std::vector<PlacedControl> controls);

}  // namespace varnick::ui
