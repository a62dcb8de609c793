/*
 * Watches the signal pipe's read end with a socket notifier and routes SIGTERM, SIGHUP and SIGINT
 * to the pipe, so each signal runs onSignal from the event loop.
 */
#include "ui/StopSignals.h"

#include <signal.h>

#include <QSocketNotifier>

#include "base/SignalPipe.h"

namespace qrvn::ui {

StopSignals::StopSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    const int fd = SignalPipeFd();
    // Without a pipe no notifier is made, no signals are routed, and Installed stays false.
    if (fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this, fd] {
        DrainPipe(fd);
        if (m_onSignal) m_onSignal();
    });
    m_installed = RouteSignals({SIGTERM, SIGHUP, SIGINT});
}

StopSignals::~StopSignals() {
    RouteSignals({SIGTERM, SIGHUP, SIGINT}, false);
}

}  // namespace qrvn::ui
