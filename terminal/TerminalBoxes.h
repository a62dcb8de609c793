#pragma once
#include <functional>
#include <optional>
#include <string>

#include "base/MessageBoxes.h"
#include "terminal/TerminalProgress.h"

namespace qrvn::terminal {

// Message boxes on the terminal. Questions are answered by --yes/--no, else asked on the
// controlling terminal, else answered No with a note saying how to answer them.
class TerminalBoxes : public IMessageBoxes {
  public:
    TerminalBoxes(TerminalProgress& progress, std::optional<bool> answer, int ttyFd,
                  int interruptFd);
    bool Question(const std::string& text) override;
    void Info(const std::string& text) override;
    void Warning(const std::string& text) override;

    // Answers a question in place of the user; returns no value to let it be asked.
    std::function<std::optional<bool>(const std::string&)> preempt;
    std::function<void(const std::string&)> onWarning;

  private:
    std::optional<bool> AskOnTerminal(const std::string& text);

    TerminalProgress& m_progress;
    std::optional<bool> m_answer;
    int m_ttyFd;
    int m_interruptFd;
};

}  // namespace qrvn::terminal
