#pragma once
// A list whose lines wrap instead of being cut: at spaces where it can, anywhere within a
// long path where it must, so that every word of a reason and every part of a name is
// read. Each line carries its whole text as tooltip and accessible description too.
#include <QListWidget>

namespace qrvn::ui {

class WrappedLines : public QListWidget {
  public:
    explicit WrappedLines(QWidget* parent);
    // Adds one line; returns it for its font and colour.
    QListWidgetItem* AddLine(const QString& text);
    // The height that shows every line without scrolling, at the list's present width.
    int ContentHeight() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace qrvn::ui
