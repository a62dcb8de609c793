#pragma once
// What the program's frameless windows share: the border, the title strip with its
// caption and buttons, moving the window by the strip or the background, and a dialog
// base that puts all of it together.
#include <QDialog>
#include <QWidget>
#include <vector>

class QEvent;
class QLabel;

namespace qrvn::ui {

class chameleonButton;

// The border of a frameless window, in the title strip's colour; call from its paintEvent.
void PaintFrame(QWidget* window);
// A left press on the window or its title moves it, as a caption bar would; true when
// the press started a move (and was used).
bool MoveOnLeftPress(QWidget* window, QEvent* event);

// The strip across the top of a window: the caption on the strip's colour and small
// picture buttons at its right end. A left press anywhere on it but a button moves the
// window, as a caption bar would.
class TitleStrip : public QWidget {
  public:
    static constexpr int kHeight = 30;

    // Spans the top of window, whose width it follows.
    TitleStrip(QWidget* window, const QString& caption);

    QLabel* Caption() const { return m_caption; }
    // A button right of those added before; icon names a picture of Icon().
    chameleonButton* AddButton(const char* icon, const QString& tip);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();

    QLabel* m_caption;
    std::vector<chameleonButton*> m_buttons;
};

// A dialog in the main window's look: no system title bar, the title strip with its own
// close button, the border, moved by its strip or background, and centred over the
// window it belongs to each time it is shown.
class FramelessDialog : public QDialog {
  public:
    FramelessDialog(QWidget* parent, const QString& caption, const QString& closeTip);

    TitleStrip* Strip() const { return m_strip; }
    chameleonButton* CloseButton() const { return m_close; }

  protected:
    // What the strip's close button does; closing without an answer by default.
    virtual void CloseClicked() { reject(); }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    TitleStrip* m_strip;
    chameleonButton* m_close;
};

}  // namespace qrvn::ui
