#pragma once
// Shared by the window tests: clicks and typing that go through the real widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

namespace qrvn::ui::test {

// A click where a user would click: inside the indicator of a check or option button,
// in the middle of anything else.
inline void Click(QWidget* w) {
    ASSERT_TRUE(w->isVisible()) << "clicking a hidden control";
    ASSERT_TRUE(w->isEnabled()) << "clicking a disabled control";
    const QPoint at = qobject_cast<QAbstractButton*>(w) && w->width() > 60
                          ? QPoint(8, w->height() / 2)
                          : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Enters the box with the mouse, then types.
inline void Type(QWidget* box, const QString& text) {
    Click(box);
    QTest::keyClicks(box, text);
}

// Runs check on the modal window that opens next, while the opening call is blocked.
// Fails the test, and closes the window, if check does not close it within a few seconds.
inline void OnNextModal(std::function<void(QWidget*)> check) {
    QTimer::singleShot(0, [check] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            ADD_FAILURE() << "no modal window opened";
            return;
        }
        QPointer<QWidget> guard(modal);
        QTimer::singleShot(5000, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the modal window stayed open";
                guard->close();
            }
        });
        check(modal);
    });
}

}  // namespace qrvn::ui::test
