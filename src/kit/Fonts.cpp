#include "kit/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QStringList>
#include <array>

#include "base/Localisation.h"

namespace kit {

namespace {

bool IsFixedPitchFace(const QString& face) {
  static constexpr std::array<const char*, 5> kFixedFaces = {"fixed", "courier", "terminal", "mono", "console"};
  const QString lower = face.toLower();
  for (const char* fixed : kFixedFaces) {
    if (lower.contains(QLatin1String(fixed))) {
      return true;
    }
  }
  return false;
}

// A family this machine has whose every glyph has one width. Generic names
// such as "monospace" may resolve to a face that fontconfig does not count
// as fixed-pitch (one with a few double-width glyphs), so the families are
// checked one by one: the requested face, well-known monospace faces, then
// any fixed-pitch family, then the platform's fixed font.
QString FixedPitchFamily(const QString& requested) {
  const QStringList available = QFontDatabase::families();
  const auto usable = [&available](const QString& family) {
    return available.contains(family, Qt::CaseInsensitive) && QFontDatabase::isFixedPitch(family);
  };
  if (usable(requested)) {
    return requested;
  }
  static constexpr std::array<const char*, 6> kKnownMonospace = {
      "DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "FreeMono", "Courier New", "Nimbus Mono PS"};
  for (const char* known : kKnownMonospace) {
    if (usable(QString::fromLatin1(known))) {
      return QString::fromLatin1(known);
    }
  }
  for (const QString& family : available) {
    if (QFontDatabase::isFixedPitch(family)) {
      return family;
    }
  }
  return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
}

}  // namespace

QFont MakeFont(std::string_view face, int pointSize) {
  const QString family = QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())).trimmed();
  QFont font;
  if (IsFixedPitchFace(family)) {
    font.setFamilies(QStringList{FixedPitchFamily(family), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
  } else {
    font.setFamilies(QStringList{family, QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPointSize(pointSize > 0 ? pointSize : 8);
  return font;
}

QFont LocalisedDialogFont() {
  const LocFont font = GetLocDialogFont();
  return MakeFont(font.face, font.pointSize);
}

}  // namespace kit
