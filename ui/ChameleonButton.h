#pragma once
// The windows' push button: a caption or an SVG picture, drawn by itself in one of a
// few colour schemes, with hover and keyboard-focus feedback. Clicks come through
// QAbstractButton::clicked; Space, Enter and Return click it when it has the focus. A
// picture button needs an accessible name: screen readers have no caption to read.
#include <QAbstractButton>
#include <QColor>
#include <QString>

class QSvgRenderer;

namespace qrvn::ui {

class chameleonButton : public QAbstractButton {
  public:
    enum class Scheme {
        Light,  // light face with a dark caption (panel buttons)
        Title,  // flat on the title strip; only hover shows a face
        Accent  // the accent colour with a light caption
    };

    explicit chameleonButton(QWidget* parent = nullptr, Scheme scheme = Scheme::Light);
    ~chameleonButton() override;

    // A picture replaces the caption; an empty path brings the caption back.
    void SetPicture(const QString& svgPath);
    bool HasPicture() const { return m_picture != nullptr; }
    void SetScheme(Scheme scheme);
    Scheme scheme() const { return m_scheme; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    struct Colors {
        QColor face, hover, down, border, text;
    };
    Colors SchemeColors() const;

    Scheme m_scheme;
    QSvgRenderer* m_picture = nullptr;
    bool m_hover = false;
};

}  // namespace qrvn::ui
