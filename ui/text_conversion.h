// Text crosses between the windows (QString) and the engine (8-bit text in
// the system's code page, as file names are encoded).
#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnick::ui {

inline std::string ToEngineText(const QString& text) { return QFile::encodeName(text).toStdString(); }

inline QString FromEngineText(std::string_view text) {
  return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

inline QString PathText(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.wstring());
#else
  return FromEngineText(path.string());
#endif
}

inline std::filesystem::path ToPath(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString());
#else
  return std::filesystem::path(ToEngineText(text));
#endif
}

}  // namespace varnick::ui
