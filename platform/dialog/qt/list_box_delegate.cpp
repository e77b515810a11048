#include "platform/dialog/qt/list_box_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace dlg::qt {

namespace {

// The stop a tab at x (pixels) moves to; -1 when there is none.
int NextStop(int x, const std::vector<int>& stops, int interval) {
    if (stops.size() == 1 && stops[0] > 0) interval = stops[0];
    if (stops.size() <= 1) return interval > 0 ? (x / interval + 1) * interval : -1;
    for (int stop : stops) {
        if (stop > x) return stop;
    }
    return -1;
}

}  // namespace

std::vector<TextRun> TabbedRuns(const QString& text, const QFontMetrics& metrics,
                                const std::vector<int>& stops, int defaultInterval) {
    std::vector<TextRun> runs;
    int x = 0;
    for (const QString& piece : text.split(QLatin1Char('\t'))) {
        if (!runs.empty()) {
            int end = runs.back().x + metrics.horizontalAdvance(runs.back().text);
            int stop = NextStop(end, stops, defaultInterval);
            if (stop < 0) {
                runs.back().text += QLatin1Char(' ') + piece;
                continue;
            }
            x = stop;
        }
        runs.push_back({x, piece});
    }
    return runs;
}

bool TabStopDelegate::SetTabStops(std::vector<int> stops, int defaultInterval, bool expand) {
    if (stops == stops_ && defaultInterval == interval_ && expand == expand_) return false;
    stops_ = std::move(stops);
    interval_ = defaultInterval;
    expand_ = expand;
    return true;
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QString text = item.text;
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QRect area = item.rect.adjusted(margin, 0, -margin, 0);
    QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                 : (item.state & QStyle::State_Active) ? QPalette::Active
                                                                       : QPalette::Inactive;
    QPalette::ColorRole role =
        (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;

    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(group, role));
    painter->setClipRect(area);
    if (!expand_) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QFontMetrics metrics(item.font);
    for (const TextRun& run : TabbedRuns(text, metrics, stops_, interval_)) {
        QRect cell(area.left() + run.x, area.top(), area.width() - run.x, area.height());
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, run.text);
    }
    painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QWidget* widget = item.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QString text = item.text;
    if (!expand_) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QFontMetrics metrics(item.font);
    int width = 0;
    for (const TextRun& run : TabbedRuns(text, metrics, stops_, interval_))
        width = std::max(width, run.x + metrics.horizontalAdvance(run.text));
    size.setWidth(width + 2 * margin);
    return size;
}

}  // namespace dlg::qt
