#include <QLabel>
#include <QWindow>

#include "UiTestSupport.h"
#include "ui/ChameleonButton.h"
#include "ui/QtMessageBoxes.h"

namespace qrvn::ui::test {
namespace {

using Kind = MessageBox::Kind;

// Each way a user answers a question, and what the program gets.
TEST(MessageBoxes, EveryWayToAnswerAQuestion) {
    struct Case {
        const char* way;
        std::function<void(MessageBox&)> answer;
        bool yes;
        // What Ask (a question that may be dismissed) gets the same way.
        IMessageBoxes::Answer asked;
    };
    using A = IMessageBoxes::Answer;
    const std::vector<Case> cases = {
        {"Yes", [](MessageBox& b) { Click(b.DefaultButton()); }, true, A::Yes},
        {"No", [](MessageBox& b) { Click(b.NoButton()); }, false, A::No},
        {"Enter", [](MessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, true, A::Yes},
        {"Enter on No",
         [](MessageBox& b) {
             b.NoButton()->setFocus();
             QTest::keyClick(&b, Qt::Key_Return);
         },
         false, A::No},
        {"Esc", [](MessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, false, A::Cancel},
        {"strip's close", [](MessageBox& b) { Click(b.CloseButton()); }, false, A::Cancel},
        {"window manager's close", [](MessageBox& b) { b.close(); }, false, A::Cancel},
    };
    for (const Case& c : cases) {
        QtMessageBoxes boxes;
        bool shown = false;
        boxes.onShow = [&](MessageBox& box) {
            shown = true;
            QTimer::singleShot(0, &box, [&box, &c] { c.answer(box); });
        };
        EXPECT_EQ(boxes.Question("Proceed anyway?"), c.yes) << c.way;
        EXPECT_TRUE(shown) << c.way;
        shown = false;
        EXPECT_EQ(boxes.Ask("Lock 1 open file again before closing?"), c.asked) << c.way;
        EXPECT_TRUE(shown) << c.way;
    }
}

// A question whose risky answer is Yes: Enter as the box comes up, Escape and closing all
// answer No; only Yes itself is Yes.
TEST(MessageBoxes, ACautiousQuestionIsYesOnlyWhenYesIsPressed) {
    const std::vector<std::pair<const char*, std::function<void(MessageBox&)>>> ways = {
        {"Enter", [](MessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }},
        {"Esc", [](MessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }},
        {"strip's close", [](MessageBox& b) { Click(b.CloseButton()); }},
        {"No", [](MessageBox& b) { Click(b.NoButton()); }},
        {"Yes", [](MessageBox& b) { Click(b.DefaultButton()); }},
    };
    for (const auto& [way, answer] : ways) {
        QtMessageBoxes boxes;
        boxes.onShow = [&answer = answer](MessageBox& box) {
            QTimer::singleShot(0, &box, [&box, &answer] { answer(box); });
        };
        EXPECT_EQ(boxes.CautiousQuestion("x.QRVN holds a hidden file, \".profile\""),
                  std::string(way) == "Yes")
            << way;
    }
}

// The three kinds, titled with the program's title on a strip of their own, modal
// children of the window they belong to (what a Wayland compositor places them by), and
// over its middle where the program places them itself.
TEST(MessageBoxes, TitledFramelessAndCentredOverTheirWindow) {
    QWidget window;
    window.setGeometry(200, 150, 340, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QtMessageBoxes boxes(&window);
    struct Seen {
        Kind kind;
        QString title, caption, text, buttons;
        bool frameless, modalChild;
        QPoint centre;
    };
    std::vector<Seen> seen;
    boxes.onShow = [&](MessageBox& box) {
        QTimer::singleShot(0, &box, [&box, &seen, &window] {
            QString buttons = box.DefaultButton()->text();
            if (box.NoButton()) buttons += "/" + box.NoButton()->text();
            seen.push_back(
                {box.kind(), box.windowTitle(), box.Strip()->Caption()->text(), box.Text(), buttons,
                 bool(box.windowFlags() & Qt::FramelessWindowHint),
                 box.isModal() && box.windowHandle()->transientParent() == window.windowHandle(),
                 box.geometry().center()});
            box.accept();
        });
    };
    boxes.Question("Proceed?");
    boxes.Info("Done");
    boxes.Warning("Careful <b>not</b> markup");
    ASSERT_EQ(seen.size(), 3u);
    const std::vector<std::pair<Kind, QString>> expected = {
        {Kind::Question, "Yes/No"}, {Kind::Information, "OK"}, {Kind::Warning, "OK"}};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].first) << i;
        EXPECT_EQ(seen[i].buttons, expected[i].second) << i;
        EXPECT_EQ(seen[i].title, "Quorvane") << i;
        EXPECT_EQ(seen[i].caption, "Quorvane") << i;
        EXPECT_TRUE(seen[i].frameless) << i;
        EXPECT_TRUE(seen[i].modalChild) << i;
        EXPECT_LE((seen[i].centre - window.geometry().center()).manhattanLength(), 2)
            << i << ": " << seen[i].centre.x() << "," << seen[i].centre.y();
    }
    EXPECT_EQ(seen[2].text, "Careful <b>not</b> markup");
}

}  // namespace
}  // namespace qrvn::ui::test
