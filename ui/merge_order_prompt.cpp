#include "ui/merge_order_prompt.h"

#include <QMessageBox>

#include "ui/shown_text.h"
#include "ui/text_conversion.h"
#include "varnick/history.h"

namespace varnick::ui {

QString MergeOrderQuestion(const Locations& where, std::string_view dateStamp) {
  const SequenceCheck check = CheckSequence(where, dateStamp);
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

bool ConfirmMergeOrder(QWidget* parent, const Locations& where, std::string_view dateStamp) {
  const QString question = MergeOrderQuestion(where, dateStamp);
  if (question.isEmpty()) return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Varnick"), question, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace varnick::ui
