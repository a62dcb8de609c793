#pragma once
// This run's lines of the run log, read-only, over the main window: other copies write to
// the same daily log, and the person asked about this run. The day's file is named under
// the lines for whoever wants all of it.
#include <string>
#include <vector>

#include "ui/Frameless.h"

class QLabel;
class QPlainTextEdit;

namespace qrvn::ui {

class RunLogView : public FramelessDialog {
  public:
    RunLogView(QWidget* parent, const std::vector<std::string>& lines, const std::string& logFile);

    QPlainTextEdit* Lines() const { return m_lines; }

  private:
    QPlainTextEdit* m_lines;
    QLabel* m_file;
};

}  // namespace qrvn::ui
