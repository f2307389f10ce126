// Windows are described by tables of controls, one row per control, with
// every position and size in twips (1/1440 inch), the unit in which the
// forms were first laid out for Windows. BuildForm turns such a table into Qt widgets placed at
// the screen's logical DPI.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <span>

namespace varnick::ui {

// PathLabel: a label that shows a path, with its middle left out where it
// is longer than the label.
enum class ControlKind { Button, Label, PathLabel, TextBox, DriveListBox, DirListBox, FileListBox };

// What the "Other" column of a control table can say.
enum ControlStyle : unsigned {
  kPlain = 0,
  kTitle = 1u << 0,             // 24 points, bold italic, in the highlight colour
  kHighlighted = 1u << 1,       // bold italic, in the highlight colour
  kAlignRight = 1u << 2,        // text box: text aligned right
  kKeepSelection = 1u << 3,     // text box: selection stays visible without the focus
  kSingleBorder = 1u << 4,      // label: a single-line border
  kDefaultButton = 1u << 5,     // Enter presses it
  kCancelButton = 1u << 6,      // Esc presses it
};

struct Control {
  const char* name;
  ControlKind kind;
  const char* caption;  // "&" marks the access key
  int left, top, width, height;  // twips
  unsigned style;
  int tab;  // place in the keyboard order
};

struct FormTable {
  const char* name;
  const char* caption;
  int width, height;  // client area, twips
  const char* fontFamily;  // nullptr: the program's dialog font (FormFontFamilies, the system's size)
  double pointSize;
  std::span<const Control> controls;
};

inline constexpr int kTwipsPerInch = 1440;

int TwipsToPixels(int twips, int dotsPerInch);

// The controls that BuildForm made, by their names in the table.
class Form {
 public:
  // The control `name` as a T. Throws std::logic_error naming the control
  // when the table has none of that name or it is no T, so that a window
  // asking for a misspelt name fails as it is constructed.
  template <typename T>
  T* Get(const char* name) const {
    if (auto* control = qobject_cast<T*>(Find(name))) return control;
    ThrowWrongKind(name, T::staticMetaObject.className());
  }

 private:
  friend Form BuildForm(QWidget& window, const FormTable& table);
  QWidget* Find(const char* name) const;
  [[noreturn]] void ThrowWrongKind(const char* name, const char* wanted) const;

  QString name_;
  QHash<QString, QWidget*> controls_;
};

// Creates the table's controls as children of `window`, each named as in
// the table, places them, sets the caption, the program's icon, the fixed
// client size, the fonts and the keyboard order. Captions that don't fit
// their boxes in the font they get make room for themselves
// (control_table_fit.h).
[[nodiscard]] Form BuildForm(QWidget& window, const FormTable& table);

// The font families the forms were laid out for, in the order they are
// tried, before the system's sans-serif: every window and message box of the
// program shows the first of them that is installed.
QStringList FormFontFamilies();

// Moves a top-level window so that it sits at the centre of its screen.
void CentreOnScreen(QWidget& window);

// Gives a window of fixed size a frame to match: a caption with the system
// menu, minimize and close buttons, but no maximize button and no sizing
// border.
void SetFixedFrame(QWidget& window);

}  // namespace varnick::ui
