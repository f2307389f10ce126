// The one kind of message box the windows show.
#pragma once

#include <QString>

class QWidget;

namespace varnick::ui {

// A modal box titled "Error" with a warning icon, `text` and an OK button;
// returns when the user has pressed OK. A `detail` is offered behind the
// box's details button.
void ShowError(QWidget* parent, const QString& text, const QString& detail = {});

}  // namespace varnick::ui
