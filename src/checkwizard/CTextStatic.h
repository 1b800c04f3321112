#pragma once

#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

// A static text that draws itself in large bold letters, one line per
// "\n", from its top-left corner on a transparent background.
class CTextStatic : public QWidget {
 public:
  static constexpr int kPointSize = 27;

  explicit CTextStatic(QWidget* parent = nullptr);

  void SetText(const std::string& text);
  const std::string& Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string text_;
  std::optional<QFont> font_;  // made at the first paint
};
