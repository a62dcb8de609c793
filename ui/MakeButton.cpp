#include "ui/MakeButton.h"

#include "ui/Look.h"

namespace qrvn::ui {

chameleonButton* MakeButton(QWidget* parent, chameleonButton::Scheme scheme, const ButtonFace& face,
                            const QRect& area) {
    auto* button = new chameleonButton(parent, scheme);
    if (face.picture)
        button->SetPicture(Icon(face.picture));
    else
        button->setText(QString::fromUtf8(face.caption));
    button->setToolTip(QString::fromUtf8(face.tip));
    // A picture says nothing to a screen reader: the tip is its name; a caption's tip
    // is what it does.
    if (face.picture)
        button->setAccessibleName(QString::fromUtf8(face.tip));
    else
        button->setAccessibleDescription(QString::fromUtf8(face.tip));
    button->setGeometry(area);
    return button;
}

}  // namespace qrvn::ui
