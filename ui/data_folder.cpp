#include "ui/data_folder.h"

#include <QFile>

#include "ui/text_conversion.h"

namespace varnick::ui {

namespace {

std::string_view Bytes(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// The file's path as it is found (in whatever case), after the Dorvane set
// has been completed; the path as written when it can't be looked up.
QString FoundPath(const Locations& where, const std::filesystem::path& path) {
  const Result<std::filesystem::path> found = ResolveCaseBlind(EngineContext{where}, path);
  return PathText(found ? *found : path);
}

}  // namespace

QByteArray BuiltInDocument(Document document) {
  QFile resource(document == Document::Help ? QStringLiteral(":/documents/Ahelpfil.rtf")
                                            : QStringLiteral(":/documents/Aboutfil.rtf"));
  resource.open(QIODevice::ReadOnly);
  return resource.readAll();
}

bool ProvisionDataFolder(const Locations& where, QString* cause) {
  const Status provisioned =
      ProvisionDorvaneFolder(EngineContext{where}, Bytes(BuiltInDocument(Document::Help)),
                             Bytes(BuiltInDocument(Document::About)));
  if (!provisioned && cause) *cause = FromEngineText(provisioned.error().cause);
  return provisioned.ok();
}

QString EnsureDocument(const Locations& where, Document document) {
  ProvisionDataFolder(where);
  return FoundPath(where, document == Document::Help ? where.HelpDocument() : where.AboutDocument());
}

QString EnsureSymbolFile(const Locations& where) {
  ProvisionDataFolder(where);
  // DVSymbol.txt and DVSYMBOL.TXT name the same file.
  return FoundPath(where, where.EditSymbolFile());
}

}  // namespace varnick::ui
