/*
 * Turns a '|'-separated list of description and pattern pairs into Qt name filters, offering each
 * ';'-separated pattern in its own, lower and upper case without duplicates.
 */
#include "kit/FileFilter.h"

#include <QString>

namespace kit {

namespace {

// "*.*" and "*" both become a single "*"; blank patterns are skipped, and an entry left with no
// pattern gets "*".
QStringList PatternsOf(const QString& patterns) {
  QStringList result;
  const auto add = [&result](const QString& pattern) {
    if (!result.contains(pattern)) {
      result.append(pattern);
    }
  };
  for (const QString& part : patterns.split(QLatin1Char(';'))) {
    const QString pattern = part.trimmed();
    if (pattern.isEmpty()) {
      continue;
    }
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) {
      add(QStringLiteral("*"));
      continue;
    }
    add(pattern);
    add(pattern.toLower());
    add(pattern.toUpper());
  }
  if (result.isEmpty()) {
    result.append(QStringLiteral("*"));
  }
  return result;
}

}  // namespace

QStringList ConvertFileFilter(std::string_view filter) {
  const QStringList parts =
      QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(QLatin1Char('|'));
  QStringList filters;
  // Parts are read in pairs, so a trailing description without patterns still gets "*";
  // "Text|*.Txt" gives "Text (*.Txt *.txt *.TXT)".
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    if (description.isEmpty()) {
      break;  // "||" ends the list
    }
    const QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
    filters.append(description + QStringLiteral(" (") + PatternsOf(patterns).join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  return filters;
}

}  // namespace kit
