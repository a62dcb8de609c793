#pragma once
// A thin progress bar drawn by itself: Value out of Max, with an optional percentage.
// Screen readers see a progress bar with its value and its changes (AccessibleControls).
#include <QWidget>

namespace qrvn::ui {

class AdvProgressBar : public QWidget {
  public:
    explicit AdvProgressBar(QWidget* parent = nullptr);

    int Value() const { return m_value; }
    // Clamped to 0..Max.
    void SetValue(int value);
    int Max() const { return m_max; }
    // At least 1; the value is clamped again.
    void SetMax(int max);
    void SetShowPercent(bool show);
    // The percentage text as drawn, e.g. "42%".
    QString PercentText() const;

    QSize sizeHint() const override { return {200, 14}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_value = 0;
    int m_max = 100;
    bool m_showPercent = false;
};

}  // namespace qrvn::ui
