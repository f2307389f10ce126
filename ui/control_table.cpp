/*
 * Builds a window's widgets from a static table: each entry becomes a widget of its kind, gets its
 * caption and style flags, and is placed at its twip coordinates converted to pixels at the
 * window's logical DPI. BuildForm sets the application font, then any window font, then reads the
 * DPI. It hands the placed controls and the form size to KeepCaptionsFitted, then links keyboard
 * order by the table's tab values. The returned Form maps object names to widgets; Find throws a
 * logic_error for any name not in the table.
 */
#include "ui/control_table.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/control_table_fit.h"
#include "ui/directory_list.h"
#include "ui/directory_list_label.h"
#include "ui/drive_list.h"
#include "ui/file_list.h"
#include "ui/selection_keeping_line_edit.h"

namespace varnick::ui {

int TwipsToPixels(int twips, int dotsPerInch) {
  // Multiplies in double so a large twip value cannot overflow int before the division, and lround
  // rounds to the nearest pixel, halves away from zero, rather than truncating.
  return static_cast<int>(std::lround(static_cast<double>(twips) * dotsPerInch / kTwipsPerInch));
}

namespace {

// Every widget is parented to the form window, which owns it and deletes it with itself.
QWidget* CreateControl(ControlKind kind, QWidget& form) {
  switch (kind) {
    case ControlKind::Button: return new QPushButton(&form);
    case ControlKind::Label: return new QLabel(&form);
    case ControlKind::PathLabel: return new DirectoryPathLabel(&form);
    case ControlKind::TextBox: return new SelectionKeepingLineEdit(&form);
    case ControlKind::DriveListBox: return new DriveList(&form);
    case ControlKind::DirListBox: return new DirectoryList(&form);
    case ControlKind::FileListBox: return new FileList(&form);
  }
  return nullptr;
}

void SetCaption(QWidget& widget, const QString& caption) {
  if (auto* button = qobject_cast<QPushButton*>(&widget)) {
    button->setText(caption);
  } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
    // Labels show their text as it is: a path may hold "&" or "<".
    label->setTextFormat(Qt::PlainText);
    // Top alignment matches where the form's captions sit; ApplyStyle may later change it for
    // titles and bordered labels.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(caption);
  } else if (auto* box = qobject_cast<QLineEdit*>(&widget)) {
    box->setText(caption);
  }
}

// A pointSize of zero or less keeps the current size; the colour comes from the palette's
// Highlight role, so it follows the theme.
void Emphasise(QWidget& widget, double pointSize) {
  QFont font = widget.font();
  if (pointSize > 0) font.setPointSizeF(pointSize);
  font.setBold(true);
  font.setItalic(true);
  widget.setFont(font);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
  widget.setPalette(palette);
}

void ApplyStyle(QWidget& widget, unsigned style) {
  if (style & kTitle) {
    Emphasise(widget, 24);
    // A large font's line is taller than the title's box: centred, only
    // the empty space above and below the letters is cut.
    static_cast<QLabel&>(widget).setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  // Highlighted text keeps its size and differs from a title only in that.
  if (style & kHighlighted) Emphasise(widget, 0);
  if (auto* box = qobject_cast<SelectionKeepingLineEdit*>(&widget)) {
    if (style & kAlignRight) box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Called for every line edit, so a box without kKeepSelection gets the setting explicitly
    // cleared rather than left at its default.
    box->SetKeepSelection(style & kKeepSelection);
  }
  // Runs after SetCaption, so a bordered label's vertical centring overrides the top alignment set
  // there.
  if (auto* label = qobject_cast<QLabel*>(&widget); label && (style & kSingleBorder)) {
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (auto* button = qobject_cast<QPushButton*>(&widget)) {
    // As on Windows, Enter presses the button that has the focus.
    button->setAutoDefault(true);
    if (style & kDefaultButton) button->setDefault(true);
    if (style & kCancelButton) {
      // The shortcut is parented to the top-level window, so Escape works from any control and the
      // shortcut lives as long as the window.
      auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), widget.window());
      QObject::connect(escape, &QShortcut::activated, button, &QPushButton::click);
    }
  }
}

// The family the forms were laid out for, for every window and message box
// that sets no font of its own, at the system's size.
void UseFormFontEverywhere() {
  QFont font = QApplication::font();
  // BuildForm calls this for every form; returning early when the families already match avoids
  // resetting the application font, which would send font-change events to every widget again.
  if (font.families() == FormFontFamilies()) return;
  font.setFamilies(FormFontFamilies());
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
}

void SetKeyboardOrder(const Form& form, std::span<const Control> controls) {
  std::vector<const Control*> order;
  for (const Control& control : controls) order.push_back(&control);
  // stable_sort keeps table order among controls with equal tab values.
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->tab < b->tab; });
  QWidget* previous = nullptr;
  for (const Control* control : order) {
    auto* widget = form.Get<QWidget>(control->name);
    // Controls that take no focus, such as plain labels, are left out of the chain instead of
    // breaking it.
    if (widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

}  // namespace

QStringList FormFontFamilies() {
  // MS Sans Serif itself on Windows; where it is not installed, fonts of the
  // same width stand in first: Liberation Sans is Arial's width. Without
  // them, DejaVu Sans (Debian's default) rather than whatever fontconfig
  // falls back to, which may be a serif face; the captions grow to fit it.
  return {"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans", "DejaVu Sans", "sans-serif"};
}

QWidget* Form::Find(const char* name) const {
  // value() gives nullptr for an absent name, which falls through to the throw.
  if (QWidget* control = controls_.value(QString::fromUtf8(name))) return control;
  throw std::logic_error("form " + name_.toStdString() + " has no control " + name);
}

void Form::ThrowWrongKind(const char* name, const char* wanted) const {
  throw std::logic_error("control " + std::string(name) + " of form " + name_.toStdString() + " is a " +
                         Find(name)->metaObject()->className() + ", not a " + wanted);
}

Form BuildForm(QWidget& window, const FormTable& table) {
  window.setObjectName(table.name);
  window.setWindowTitle(table.caption);
  window.setWindowIcon(QIcon(QStringLiteral(":/icons/varnick.png")));
  UseFormFontEverywhere();
  if (table.fontFamily) {
    // The font's families list takes precedence over the family it was constructed with, so the
    // fallback list decides which face is resolved.
    QFont font(table.fontFamily);
    font.setFamilies(FormFontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(table.pointSize);
    window.setFont(font);
  }
  // Read once after the fonts are set and used for every control and the form's own size.
  const int dpiX = window.logicalDpiX();
  const int dpiY = window.logicalDpiY();
  Form form;
  form.name_ = table.name;
  std::vector<PlacedControl> placed;
  for (const Control& control : table.controls) {
    QWidget* widget = CreateControl(control.kind, window);
    widget->setObjectName(control.name);
    SetCaption(*widget, control.caption);
    ApplyStyle(*widget, control.style);
    const QRect where(TwipsToPixels(control.left, dpiX), TwipsToPixels(control.top, dpiY),
                      TwipsToPixels(control.width, dpiX), TwipsToPixels(control.height, dpiY));
    widget->setGeometry(where);
    // Only buttons and labels whose caption is a non-empty string are marked as fixed captions;
    // text boxes and list boxes are not.
    const bool fixedCaption = (control.kind == ControlKind::Button || control.kind == ControlKind::Label) &&
                              *control.caption != '\0';
    placed.push_back({widget, where, fixedCaption});
    form.controls_.insert(widget->objectName(), widget);
  }
  KeepCaptionsFitted(window, QSize(TwipsToPixels(table.width, dpiX), TwipsToPixels(table.height, dpiY)),
                     std::move(placed));
  SetKeyboardOrder(form, table.controls);
  return form;
}

void CentreOnScreen(QWidget& window) {
  // Before the window is shown it may have no screen, so the primary screen is used; with no
  // screen at all the window stays where it is.
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Centres within the available geometry, which excludes areas such as taskbars.
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

void SetFixedFrame(QWidget& window) {
  // The flag list leaves out the maximise button, so the window offers only minimise and close.
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

}  // namespace varnick::ui
