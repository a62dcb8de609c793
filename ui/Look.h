#pragma once
// Colours shared by the windows, and the enabled and disabled look of the options.
#include <QColor>
#include <QString>

#include "masking/fOptLogic.h"

class QLabel;
class QWidget;

namespace qrvn::ui {

namespace colors {
inline const QColor kTitleStrip(0x3b, 0x4a, 0x5a);
inline const QColor kWindow(0xf7, 0xf8, 0xfa);
inline const QColor kPwdText(128, 128, 128);
inline const QColor kPwdBack(0xE0, 0xE0, 0xE0);
inline const QColor kPwdFocusBack(0xC0, 0xC0, 0xC0);
// The options' enabled and disabled look, as the options logic sets it.
inline const QColor kEnabledBack = QColor::fromRgb(masking::kEnabledBack);
inline const QColor kDisabledBack = QColor::fromRgb(masking::kDisabledBack);
}  // namespace colors

// The background a widget fills itself with (its background role).
void SetBackground(QWidget* w, const QColor& color);
QColor Background(const QWidget* w);
// The enabled state and its look together: white with black text, or light grey with
// the system's grey text.
void SetControlStyle(QWidget* w, bool enabled);

// An SVG of the program's pictures, e.g. Icon("ok") gives ":/icons/ok.svg".
QString Icon(const char* name);
// A label showing that picture at size by size, sharp on any screen.
QLabel* PictureLabel(const char* name, int size, QWidget* parent);
// Makes the pictures, and the accessible roles of our own controls, available; call once
// before the first window.
void InitResources();

}  // namespace qrvn::ui
