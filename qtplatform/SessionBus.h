#pragma once
// Whether the session has a bus to ask the desktop's services on.

namespace qrvn::qtplatform {

// Without an address the bus library may start a bus of its own for the display: a session
// without one gets no desktop service rather than a new daemon.
bool SessionBusKnown();

}  // namespace qrvn::qtplatform
