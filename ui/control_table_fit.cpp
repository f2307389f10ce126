#include "ui/control_table_fit.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <numeric>

namespace varnick::ui {

namespace {

// The caption as drawn: "&" marks the access key, "&&" is one "&".
QString WithoutAccessMark(const QString& caption) {
  QString shown;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

int ButtonWidth(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  if (button.autoDefault() || button.isDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  const int frame = option.rect.width() - contents.width();
  const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
  return button.fontMetrics().horizontalAdvance(WithoutAccessMark(button.text())) + frame + margin;
}

int LabelWidth(const QLabel& label) {
  const int frame = label.width() - label.contentsRect().width() + 2 * label.margin();
  return std::max(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(label.text()) + frame);
}

int End(const QRect& rect) { return rect.left() + rect.width(); }

bool ShareALine(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }

// Where each control goes: from left to right, each keeps its place unless a
// control before it on its line grew or moved into it; then it moves
// along, keeping the gap it had to that control, and at least a
// character's width: a form's label box may reach into the control beside
// it when its text stops short of it.
std::vector<QRect> Placements(const std::vector<PlacedControl>& controls) {
  std::vector<std::size_t> order(controls.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return controls[a].form.left() < controls[b].form.left(); });
  std::vector<QRect> placed(controls.size());
  for (std::size_t n = 0; n < order.size(); ++n) {
    const PlacedControl& control = controls[order[n]];
    int left = control.form.left();
    for (std::size_t m = 0; m < n; ++m) {
      const QRect& before = controls[order[m]].form;
      const QRect& now = placed[order[m]];
      if (End(now) <= End(before) || !ShareALine(before, control.form)) continue;
      // A character's width, measured: the average some fonts report (under
      // Wine, say) is far off.
      const int spacing = controls[order[m]].widget->fontMetrics().horizontalAdvance(QLatin1Char('x'));
      left = std::max(left, End(now) + std::max(spacing, control.form.left() - End(before)));
    }
    const int width = control.fitsCaption ? std::max(control.form.width(), CaptionWidth(*control.widget))
                                          : control.form.width();
    placed[order[n]] = QRect(left, control.form.top(), width, control.form.height());
  }
  return placed;
}

class CaptionFitter : public QObject {
 public:
  CaptionFitter(QWidget& window, QSize formSize, std::vector<PlacedControl> controls)
      : QObject(&window), window_(window), formSize_(formSize), controls_(std::move(controls)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
      FitCaptions(window_, formSize_, controls_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget& window_;
  QSize formSize_;
  std::vector<PlacedControl> controls_;
};

}  // namespace

int CaptionWidth(const QWidget& control) {
  if (auto* button = qobject_cast<const QPushButton*>(&control)) return ButtonWidth(*button);
  if (auto* label = qobject_cast<const QLabel*>(&control)) return LabelWidth(*label);
  return control.width();
}

void FitCaptions(QWidget& window, QSize formSize, const std::vector<PlacedControl>& controls) {
  const std::vector<QRect> placed = Placements(controls);
  int width = formSize.width();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    controls[i].widget->setGeometry(placed[i]);
    // A control that moved keeps the room it had to the window's edge.
    if (placed[i] != controls[i].form) {
      width = std::max(width, End(placed[i]) + std::max(0, formSize.width() - End(controls[i].form)));
    }
  }
  window.setFixedSize(width, formSize.height());
}

void KeepCaptionsFitted(QWidget& window, QSize formSize, std::vector<PlacedControl> controls) {
  FitCaptions(window, formSize, controls);
  auto* fitter = new CaptionFitter(window, formSize, controls);
  window.installEventFilter(fitter);
  for (const PlacedControl& control : controls) {
    if (control.fitsCaption) control.widget->installEventFilter(fitter);
  }
}

}  // namespace varnick::ui
