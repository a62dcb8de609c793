#pragma once
// Desktop notifications through the freedesktop notification service on the session bus.
#include "app/Notifier.h"

namespace qrvn::app {

class DesktopNotifier : public INotifier {
  public:
    // Sent without waiting for the answer: a slow service must not hold the window.
    bool Notify(const std::string& title, const std::string& body) override;
};

}  // namespace qrvn::app
