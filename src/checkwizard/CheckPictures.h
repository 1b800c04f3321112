#pragma once

#include <QImage>
#include <string>

// The check wizard's own pictures, painted in code so that they stay crisp
// at any scale: the OK and NG marks of the summaries and the live pictures
// of the inputs.
namespace checkwizard {

// A green circle with a tick (OK) or a red circle with a cross (NG).
QImage OkMark(int size);
QImage NgMark(int size);
// A lamp with a label: lit (amber) when `on`, grey otherwise.
QImage InputPicture(const std::string& label, bool on, int width, int height);

}  // namespace checkwizard
