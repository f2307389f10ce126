/*
 * Shows the built-in help or about document, read as HTML from the program's resources, in a
 * dialog with a Close button. Each document's dialog gets its own object name, which
 * ShowDocumentViewer uses to find an open one under the parent and bring it forward rather than
 * make a second.
 */
#include "ui/document_viewer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace varnick::ui {

namespace {

QString ViewerName(Document document) {
  return document == Document::Help ? QStringLiteral("helpViewer") : QStringLiteral("aboutViewer");
}

}  // namespace

QString BuiltInDocumentHtml(Document document) {
  QFile resource(document == Document::Help ? QStringLiteral(":/documents/Ahelpfil.html")
                                            : QStringLiteral(":/documents/Aboutfil.html"));
  // When the resource can't be opened, readAll gives nothing and the viewer shows an empty
  // document.
  resource.open(QIODevice::ReadOnly);
  return QString::fromUtf8(resource.readAll());
}

DocumentViewer::DocumentViewer(Document document, QWidget* parent)
    : QDialog(parent), text_(new QTextBrowser(this)) {
  setObjectName(ViewerName(document));
  setWindowTitle(document == Document::Help ? QStringLiteral("Help") : QStringLiteral("About"));
  text_->setHtml(BuiltInDocumentHtml(document));
  text_->setOpenLinks(false);  // the documents link nowhere; a link may not lead out either

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);  // Escape does the same

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  resize(document == Document::Help ? QSize(560, 480) : QSize(400, 220));
}

DocumentViewer* ShowDocumentViewer(QWidget* parent, Document document) {
  // Only direct children are searched, so a viewer opened under another parent is not reused here.
  auto* viewer = parent->findChild<DocumentViewer*>(ViewerName(document), Qt::FindDirectChildrenOnly);
  if (!viewer) viewer = new DocumentViewer(document, parent);
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return viewer;
}

}  // namespace varnick::ui
