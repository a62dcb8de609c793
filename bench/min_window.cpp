// The least a Qt Widgets window that asks for a password costs: a label, a password box
// and a button. It stops itself (SIGSTOP) once the window is shown and painted and what it
// asked of the display server has reached it, as the program does at its password view;
// a benchmark reads its time and memory there. Any signal that continues it ends it.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <csignal>

namespace {

class Window : public QWidget {
  protected:
    void paintEvent(QPaintEvent* e) override {
        QWidget::paintEvent(e);
        if (m_painted) return;
        m_painted = true;
        QTimer::singleShot(0, [] {
            QCoreApplication::processEvents();
            QGuiApplication::sync();
            std::raise(SIGSTOP);
            QCoreApplication::quit();
        });
    }

  private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window w;
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(new QLabel("Password:"));
    auto* box = new QLineEdit;
    box->setEchoMode(QLineEdit::Password);
    layout->addWidget(box);
    layout->addWidget(new QPushButton("OK"));
    w.show();
    return app.exec();
}
