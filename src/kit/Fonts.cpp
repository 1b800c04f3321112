#include "kit/Fonts.h"

#include <QString>
#include <QStringList>
#include <array>

#include "app/Localisation.h"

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

}  // namespace

QFont MakeFont(std::string_view face, int pointSize) {
  const QString family = QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())).trimmed();
  QFont font;
  if (IsFixedPitchFace(family)) {
    font.setFamilies(QStringList{family, QStringLiteral("monospace")});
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
