#pragma once
// The three message boxes of the program; the windows supply the real ones.
#include <string>

namespace qrvn {

class IMessageBoxes {
  public:
    virtual ~IMessageBoxes() = default;
    // True unless the answer is No.
    virtual bool Question(const std::string& text) = 0;
    // A question that may be dismissed: the window's close button and Escape are Cancel,
    // and only an explicit No is No. Boxes without a way to dismiss answer as Question.
    enum class Answer { Yes, No, Cancel };
    virtual Answer Ask(const std::string& text) {
        return Question(text) ? Answer::Yes : Answer::No;
    }
    // A question whose risky answer is Yes: Enter, Escape and closing answer No.
    virtual bool CautiousQuestion(const std::string& text) { return Question(text); }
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
