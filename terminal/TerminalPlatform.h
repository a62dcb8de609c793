#pragma once
// The terminal's platform: a hand-over to a running copy said on the terminal as it goes,
// Ctrl-C while it waits, and the program's end through the session.
#include <string>
#include <vector>

#include "qtplatform/QtPlatform.h"

namespace qrvn::terminal {

class TerminalProgress;
class TerminalSession;

class TerminalPlatform final : public qtplatform::QtPlatform {
  public:
    // ownPassword: a script's password, which runs a batch of its own. canAsk: a terminal
    // to ask the password on.
    TerminalPlatform(std::vector<std::string> args, TerminalSession& session, TerminalProgress& out,
                     bool ownPassword, bool canAsk);
    bool PrevInstance() override;
    void ServeLinks(app::LinkHandlers handlers) override;
    void EndProgram(int exitCode) override;

  protected:
    void HandOverSent() override;
    void HandOverAnswered(const app::HandOverAnswer& a) override;
    bool AfterHandOver(const qtplatform::HandOverReply& reply, int& exitCode) override;

  private:
    TerminalSession& m_session;
    TerminalProgress& m_out;
    bool m_ownPassword;
    bool m_canAsk;
    bool m_handedOver = false;
};

}  // namespace qrvn::terminal
