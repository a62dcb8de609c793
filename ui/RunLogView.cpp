/*
 * Builds a fixed-size dialog under the title strip with three parts: a read-only text area holding
 * this run's log lines, a selectable label naming the whole log file, and a CLOSE button that
 * accepts the dialog. Each line is made printable and ends with a newline.
 */
#include "ui/RunLogView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>

#include "base/TextCodec.h"
#include "ui/ChameleonButton.h"
#include "ui/Look.h"
#include "ui/MakeButton.h"

namespace qrvn::ui {

RunLogView::RunLogView(QWidget* parent, const std::vector<std::string>& lines,
                       const std::string& logFile)
    : FramelessDialog(parent, QStringLiteral("Run log"), QStringLiteral("Close")) {
    // Positions count from the title strip's foot. The text area runs 12 to 228, the label 234 to
    // 254, and the button 258 to 290.
    constexpr int top = TitleStrip::kHeight, width = 560, height = 300;
    setFixedSize(width, top + height);
    m_lines = new QPlainTextEdit(this);
    m_lines->setGeometry(12, top + 12, width - 24, height - 84);
    m_lines->setReadOnly(true);
    // Long lines wrap at the widget's width instead of scrolling sideways.
    m_lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString text;
    // Names are outside input: what cannot be shown is shown escaped, as in the file.
    for (const std::string& line : lines)
        text += QString::fromStdString(text::Printable(line)) + QLatin1Char('\n');
    m_lines->setPlainText(text);
    // Shows only when no lines were given, because the text set above is then empty.
    m_lines->setPlaceholderText(QStringLiteral("This run wrote nothing to the run log."));
    m_file = new QLabel(QStringLiteral("The whole day's log, with other runs' lines: ") +
                            QString::fromStdString(logFile),
                        this);
    m_file->setGeometry(12, top + height - 66, width - 24, 20);
    // The path can be selected and copied but not edited; the tooltip holds it whole where the
    // label cuts it.
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_file->setToolTip(QString::fromStdString(logFile));
    auto* close = MakeButton(this, chameleonButton::Scheme::Light, {"CLOSE", nullptr, "Close"},
                             QRect(width - 112, top + height - 42, 100, 32));
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    m_lines->setFocus(Qt::OtherFocusReason);
}

}  // namespace qrvn::ui
