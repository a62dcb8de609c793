#pragma once
// Desktop notifications through the freedesktop notification service on the session bus.
#include "app/Notifier.h"

namespace qrvn::qtplatform {

class DesktopNotifier : public app::INotifier {
  public:
    // Sent without waiting for the answer: a slow service must not hold the window.
    bool Notify(const std::string& title, const std::string& body) override;
};

}  // namespace qrvn::qtplatform
