/*
 * Provides up-down arrows whose position lives in a buddy QLineEdit. An arrow click, or Up/Down
 * pressed in the buddy through the event filter, calls Step. Step reads the buddy with
 * ParseDecimal, clamps the result to the range, writes it back with SetPos and calls the handler.
 * position_ keeps the last number written, for when the buddy text is not a valid number.
 */
#include "kit/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace kit {

std::optional<std::int64_t> ParseDecimal(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    return std::nullopt;
  }
  qsizetype index = 0;
  bool negative = false;
  // A single leading sign is allowed; only "-" makes the number negative.
  if (trimmed[0] == QLatin1Char('-') || trimmed[0] == QLatin1Char('+')) {
    negative = trimmed[0] == QLatin1Char('-');
    index = 1;
  }
  // A lone sign with no digits is rejected.
  if (index >= trimmed.size()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (; index < trimmed.size(); ++index) {
    const QChar c = trimmed[index];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
      return std::nullopt;
    }
    const int digit = c.unicode() - '0';
    // Rejects a digit that would pass INT64_MAX. After 922337203685477580, a 7 is accepted and
    // gives INT64_MAX, but an 8 exceeds the limit of (max - 8) / 10 = 922337203685477579.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

UpDown::UpDown(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* button : {up_, down_}) {
    button->setAutoRepeat(true);
    // NoFocus keeps the keyboard focus in the buddy while the arrows are clicked.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(button);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

QLineEdit* UpDown::Buddy() const {
  return qobject_cast<QLineEdit*>(buddy_.data());
}

void UpDown::SetBuddy(QLineEdit* buddy) {
  // The filter is moved from the old buddy to the new one, so only the current buddy's keys are
  // caught.
  if (buddy_ != nullptr) {
    buddy_->removeEventFilter(this);
  }
  buddy_ = buddy;
  if (buddy_ != nullptr) {
    buddy_->installEventFilter(this);
  }
}

void UpDown::SetRange(std::int64_t minimum, std::int64_t maximum) {
  minimum_ = std::min(minimum, maximum);
  maximum_ = std::max(minimum, maximum);
  // Narrowing the range pulls the stored position inside it.
  position_ = std::clamp(position_, minimum_, maximum_);
}

void UpDown::SetPos(std::int64_t position) {
  position_ = std::clamp(position, minimum_, maximum_);
  if (QLineEdit* buddy = Buddy()) {
    buddy->setText(QString::number(position_));
  }
}

std::optional<std::int64_t> UpDown::BuddyValue() const {
  const QLineEdit* buddy = Buddy();
  if (buddy == nullptr) {
    return std::nullopt;
  }
  const auto value = ParseDecimal(buddy->text());
  // Text that does not parse, or falls outside the range, counts as no value.
  if (!value || *value < minimum_ || *value > maximum_) {
    return std::nullopt;
  }
  return value;
}

std::int64_t UpDown::Pos() const {
  return BuddyValue().value_or(position_);
}

void UpDown::Step(int direction) {
  if (!isEnabled()) {
    return;
  }
  const std::int64_t current = Pos();
  // For example, range 0..100 with "100" in the buddy: Up gives 100 again.
  const std::int64_t next = std::clamp(current + (direction > 0 ? 1 : -1), minimum_, maximum_);
  // Returns without a write only when nothing changes. If the buddy text is invalid, such as "abc"
  // with position_ 100, SetPos rewrites "100" and the handler still runs.
  if (next == current && BuddyValue().has_value()) {
    return;
  }
  SetPos(next);
  if (handler_) {
    handler_();
  }
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in the current buddy are handled; other events pass through.
  if (event->type() == QEvent::KeyPress && watched == buddy_.data()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      Step(key->key() == Qt::Key_Up ? +1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kit
