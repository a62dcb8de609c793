#pragma once
// The three message boxes of the program; the windows supply the real ones.
#include <string>

namespace qrvn {

class IMessageBoxes {
  public:
    virtual ~IMessageBoxes() = default;
    // True unless the answer is No.
    virtual bool Question(const std::string& text) = 0;
    virtual void Info(const std::string& text) = 0;
    virtual void Warning(const std::string& text) = 0;
};

// Until a front-end installs its own: the text on standard error, and No to questions.
class StderrMessageBoxes final : public IMessageBoxes {
  public:
    bool Question(const std::string& text) override;
    void Info(const std::string& text) override;
    void Warning(const std::string& text) override;
};

}  // namespace qrvn
