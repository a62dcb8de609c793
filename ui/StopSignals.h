#pragma once
// SIGTERM, SIGHUP and SIGINT as events of the window's loop, like the terminal's Ctrl-C: a
// logout or a kill from a script is the exit request without a question. The handler only
// writes a byte to a pipe; nothing of the program runs inside it.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qrvn::ui {

class StopSignals : public QObject {
  public:
    explicit StopSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~StopSignals() override;
    // False when the handlers could not be set up.
    bool Installed() const { return m_installed; }

  private:
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};

}  // namespace qrvn::ui
