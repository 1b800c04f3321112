#pragma once

#include <QStringList>
#include <string_view>

namespace kit {

// Converts a file-dialog filter of the old form, pairs of description and
// patterns separated by '|' and ended by "||" ("MOT File(*.MOT)|*.mot|All
// Files(*.*)|*.*||"), into Qt's name filters ("MOT File(*.MOT) (*.mot
// *.MOT)", "All Files(*.*) (*)"). The old dialogs matched names without
// regard to case, so every pattern is offered in its own, lower and upper
// case; "*.*" matched every name, with or without a dot, and becomes "*".
// Several patterns of one entry were separated by ';'.
QStringList ConvertFileFilter(std::string_view filter);

}  // namespace kit
