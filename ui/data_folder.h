// The data folder that the program keeps under drive C:, and the files in it
// that the window provides itself: the two documents and the symbol file.
// Nothing here ever overwrites or changes a file that exists.
#pragma once

#include <QString>

#include "varnick/engine.h"

namespace varnick::ui {

enum class Document { Help, About };

// The built-in copy of a document (RTF).
QByteArray BuiltInDocument(Document document);

// Every start: creates whatever is missing of the Dorvane folder, its
// Datafile folder, both documents and an empty symbol file. False (with
// the reason in `cause`) when something could not be created.
bool ProvisionDataFolder(const Locations& where, QString* cause = nullptr);

// The document's path, after restoring it from the built-in copy when it
// is missing (the restoring may fail; the path is returned anyway).
QString EnsureDocument(const Locations& where, Document document);

// The symbol file's path for editing, after creating it empty when there
// is none.
QString EnsureSymbolFile(const Locations& where);

}  // namespace varnick::ui
