/*
 * A list widget whose delegate lays out each item's text with QTextLayout and makes the row as
 * tall as the wrapped text. The delegate measures against the list's contents width, less any
 * visible scroll bar. It paints the text itself over the style's background. The list lays out its
 * items again on every resize, so row heights follow the width. ContentHeight sums those row
 * heights.
 */
#include "ui/WrappedLines.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace qrvn::ui {

namespace {

// Padding on every side of a line's text, inside its row.
constexpr int kMargin = 3;

// The lines' text laid out in width; its height.
qreal LayOut(QTextLayout& layout, qreal width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // createLine gives an invalid line once all the text is placed; each line goes under the last,
    // so y ends as the total height.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

class WrapDelegate : public QStyledItemDelegate {
  public:
    explicit WrapDelegate(QListWidget* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int width = TextWidth();
        QTextLayout layout(opt.text, opt.font);
        return {width + 2 * kMargin,
                static_cast<int>(std::ceil(LayOut(layout, width))) + 2 * kMargin};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // The style draws the background, selection and focus; the text is drawn here.
        opt.text.clear();
        m_list->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_list);
        QTextLayout layout(text, opt.font);
        // The layout is done again at the row's actual width, which may differ from the width
        // sizeHint measured with.
        LayOut(layout, opt.rect.width() - 2 * kMargin);
        painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        // A selected row uses the highlight text colour over the item's own foreground. Otherwise
        // it uses the item's colour if one is set, else the palette's text colour.
        QPen pen(selected ? opt.palette.color(QPalette::HighlightedText)
                 : index.data(Qt::ForegroundRole).isValid()
                     ? index.data(Qt::ForegroundRole).value<QBrush>().color()
                     : opt.palette.color(QPalette::Text));
        painter->setPen(pen);
        layout.draw(painter, opt.rect.topLeft() + QPointF(kMargin, kMargin));
        painter->restore();
    }

  private:
    int TextWidth() const {
        // From the list's own geometry: its viewport follows only once it is shown.
        const QScrollBar* bar = m_list->verticalScrollBar();
        const int width = m_list->contentsRect().width() - (bar->isVisible() ? bar->width() : 0);
        // Never below 40, so a list not yet given its size still gets a usable width.
        return std::max(40, width - 2 * kMargin);
    }
    QListWidget* m_list;
};

}  // namespace

WrappedLines::WrappedLines(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new WrapDelegate(this));
    setWordWrap(true);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No horizontal bar: lines wrap to the width instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QListWidgetItem* WrappedLines::AddLine(const QString& text) {
    auto* item = new QListWidgetItem(text, this);
    item->setToolTip(text);
    item->setData(Qt::AccessibleDescriptionRole, text);
    return item;
}

int WrappedLines::ContentHeight() const {
    int h = 2 * frameWidth();
    // Each row's height comes from the delegate at the present width, plus the frame at top and
    // bottom.
    for (int i = 0; i < count(); ++i) h += sizeHintForRow(i);
    return h;
}

void WrappedLines::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // The lines' heights follow the width.
    doItemsLayout();
}

}  // namespace qrvn::ui
