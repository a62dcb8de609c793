#pragma once
// Desktop notifications: a line for a user whose eyes are on another window.
#include <string>

namespace qrvn::app {

class INotifier {
  public:
    virtual ~INotifier() = default;
    // Shows title and body; false when no notification service is there to show them.
    virtual bool Notify(const std::string& title, const std::string& body) = 0;
};

}  // namespace qrvn::app
