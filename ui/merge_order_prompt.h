// Before Update: a question when the transit file is of the same day as the
// file merged last, or older, since merging it would add its lines a second
// time or put them after newer ones.
#pragma once

#include <QString>
#include <string_view>

#include "varnick/engine.h"

class QWidget;

namespace varnick::ui {

// The question to ask before merging the file of `dateStamp`; empty when the
// file comes after the last merged one or there is nothing to compare.
QString MergeOrderQuestion(const Locations& where, std::string_view dateStamp);

// True when the merge may go ahead: nothing to ask, or the user answered Yes
// in a modal box titled "Varnick" whose default is No.
bool ConfirmMergeOrder(QWidget* parent, const Locations& where, std::string_view dateStamp);

}  // namespace varnick::ui
