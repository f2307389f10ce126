// Before Update: a question when the transit file is of the same day as the
// file merged last, or older, since merging it would add its lines a second
// time or put them after newer ones.
#pragma once

#include <QString>
#include <optional>
#include <string_view>

#include "varnick/engine.h"
#include "varnick/day_order.h"

class QWidget;

namespace varnick::ui {

// The question to ask before merging the file of `dateStamp`, as it stands
// to the last merged file; empty when it comes after it or there is
// nothing to compare.
QString MergeOrderQuestion(const SequenceCheck& check, std::string_view dateStamp);

// How to run the merge: without a question, as it is; after a Yes in a
// modal box titled "Varnick" whose default is No, again, but only while the
// file merged last is still the one asked about (the merge checks that
// under its lock, and refuses otherwise, so that the user is asked again).
// nullopt after a No.
std::optional<UpdateOptions> AskMergeOrder(QWidget* parent, const SequenceCheck& check, std::string_view dateStamp);

}  // namespace varnick::ui
