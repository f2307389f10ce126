/*
 * Turns the engine's check of how the transit file stands to the last merged file into a Yes/No
 * question and, from the answer, into the options the merge runs with.
 */
#include "ui/merge_order_prompt.h"

#include <QMessageBox>

#include "ui/shown_text.h"
#include "ui/text_conversion.h"

namespace varnick::ui {

QString MergeOrderQuestion(const SequenceCheck& check, std::string_view dateStamp) {
  const QString last = Shown(FromEngineText(check.lastMerged));
  switch (check.sequence) {
    case Sequence::Next: return {};
    case Sequence::SameDay:
      return QStringLiteral("%1 was merged last. Merge it again? Its lines would be added a second time.").arg(last);
    case Sequence::Older:
      return QStringLiteral("%1 was merged last. %2.txt is older: merge it anyway? Its lines would come after "
                            "the newer ones.")
          .arg(last, Shown(FromEngineText(dateStamp)));
  }
  return {};
}

std::optional<UpdateOptions> AskMergeOrder(QWidget* parent, const SequenceCheck& check, std::string_view dateStamp) {
  const QString question = MergeOrderQuestion(check, dateStamp);
  // An empty question means the file comes next, so the merge runs with default options and no box
  // is shown.
  if (question.isEmpty()) return UpdateOptions{};
  QMessageBox box(QMessageBox::Question, QStringLiteral("Varnick"), question, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return std::nullopt;
  // The Yes passes true with the last merged name the user was asked about, which the merge
  // compares under its lock.
  return UpdateOptions{true, check.lastMerged};
}

}  // namespace varnick::ui
