#include "data_folder.h"

#include <QDir>
#include <QFile>
#include <system_error>

#include "text_conversion.h"

namespace varnick::ui {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(ResolveCaseBlind(path), ignored);
}

// Writes a new file; never replaces one that exists, even one that appears
// meanwhile.
bool WriteNewFile(const fs::path& path, const QByteArray& content, QString* cause) {
  QFile file(PathText(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (cause) *cause = QStringLiteral("cannot create %1: %2").arg(file.fileName(), file.errorString());
    return false;
  }
  if (file.write(content) != content.size() || !file.flush()) {
    if (cause) *cause = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    file.remove();
    return false;
  }
  return true;
}

bool CreateFolder(const fs::path& path, QString* cause) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error && cause) *cause = QStringLiteral("cannot create %1: %2").arg(PathText(path), QString::fromStdString(error.message()));
  return !error;
}

fs::path DocumentPath(const Locations& where, Document document) {
  return document == Document::Help ? where.HelpDocument() : where.AboutDocument();
}

// The file as it exists (in whatever case), or created with `content`
// (together with its folder) when there is none.
QString EnsureFile(const fs::path& path, const QByteArray& content) {
  const fs::path target = ResolveCaseBlind(path);
  std::error_code ignored;
  if (!fs::exists(target, ignored) && CreateFolder(target.parent_path(), nullptr)) {
    WriteNewFile(target, content, nullptr);
  }
  return PathText(target);
}

}  // namespace

QByteArray BuiltInDocument(Document document) {
  QFile resource(document == Document::Help ? QStringLiteral(":/documents/Ahelpfil.rtf")
                                            : QStringLiteral(":/documents/Aboutfil.rtf"));
  resource.open(QIODevice::ReadOnly);
  return resource.readAll();
}

bool ProvisionDataFolder(const Locations& where, QString* cause) {
  const QByteArray help = BuiltInDocument(Document::Help);
  const QByteArray about = BuiltInDocument(Document::About);
  std::string why;
  if (ProvisionDorvaneFolder(where, {help.constData(), static_cast<std::size_t>(help.size())},
                             {about.constData(), static_cast<std::size_t>(about.size())}, &why)) {
    return true;
  }
  if (cause) *cause = FromEngineText(why);
  return false;
}

QString EnsureDocument(const Locations& where, Document document) {
  return EnsureFile(DocumentPath(where, document), BuiltInDocument(document));
}

QString EnsureSymbolFile(const Locations& where) {
  // DVSymbol.txt and DVSYMBOL.TXT name the same file.
  if (!Exists(where.EditSymbolFile())) EnsureFile(where.SymbolFile(), {});
  return PathText(ResolveCaseBlind(where.EditSymbolFile()));
}

}  // namespace varnick::ui
