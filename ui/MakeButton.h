#pragma once
// The windows' push buttons made one way: a caption or a picture, a tip, a place.
#include <QRect>

#include "ui/ChameleonButton.h"

namespace qrvn::ui {

struct ButtonFace {
    const char* caption;  // ignored when there is a picture
    const char* picture;  // a name for Icon(), or nullptr
    const char* tip;
};

chameleonButton* MakeButton(QWidget* parent, chameleonButton::Scheme scheme, const ButtonFace& face,
                            const QRect& area);

}  // namespace qrvn::ui
