#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace kit {

// Up-down arrows bound to a buddy edit, like the old up-down control with
// its "set buddy integer" style: the position lives in the buddy's text; an
// arrow (or the Up / Down key in the buddy) reads the buddy, steps by one
// within the range and writes the new number back into the buddy.
class UpDown : public QWidget {
 public:
  using Handler = std::function<void()>;

  explicit UpDown(QWidget* parent = nullptr);

  void SetBuddy(QLineEdit* buddy);
  QLineEdit* Buddy() const;
  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  void SetRange(std::int64_t minimum, std::int64_t maximum);
  std::int64_t Minimum() const { return minimum_; }
  std::int64_t Maximum() const { return maximum_; }

  // Writes the position (clamped to the range) into the buddy.
  void SetPos(std::int64_t position);
  // The buddy's number when it reads as one within the range, else the last
  // position the control wrote.
  std::int64_t Pos() const;

  // One step up (+1) or down (-1), as the operator's click does.
  void Step(int direction);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<std::int64_t> BuddyValue() const;

  QPointer<QObject> buddy_;  // compared as an object: it may be half destroyed
  QToolButton* up_;
  QToolButton* down_;
  Handler handler_;
  std::int64_t minimum_ = 0;
  std::int64_t maximum_ = 100;
  std::int64_t position_ = 0;
};

// Reads a whole decimal number: optional blanks, an optional sign, digits,
// optional blanks; nothing else.
std::optional<std::int64_t> ParseDecimal(const QString& text);

}  // namespace kit
