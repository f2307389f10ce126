// Varnick's own window for the help and about documents, for a desktop
// without an application for RTF. It shows the text built into the program
// (the same document as the RTF file, converted when the program was
// built), not the file on disk: that one may be older than this program,
// and reading RTF is left to the applications made for it.
#pragma once

#include <QDialog>

#include "ui/data_folder.h"

class QTextBrowser;

namespace varnick::ui {

// The built-in text of a document, as HTML.
QString BuiltInDocumentHtml(Document document);

class DocumentViewer : public QDialog {
  Q_OBJECT

 public:
  DocumentViewer(Document document, QWidget* parent);

  QTextBrowser* Text() const { return text_; }

 private:
  QTextBrowser* text_;
};

// Shows the viewer of `document` over `parent`: the one already made for it
// when there is one, so that pressing the button again brings it forward.
DocumentViewer* ShowDocumentViewer(QWidget* parent, Document document);

}  // namespace varnick::ui
