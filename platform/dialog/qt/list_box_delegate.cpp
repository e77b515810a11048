/*
 * Lays out and paints list rows whose text holds tabs. TabbedRuns cuts the text into runs with
 * pixel positions, and both sizeHint and paint go through it with the same stops, so the width
 * reported for a row matches what is drawn. SetTabStops supplies the state they share and tells
 * its caller whether a new layout is due.
 */
#include "platform/dialog/qt/list_box_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace dlg::qt {

namespace {

// The stop a tab at x (pixels) moves to; -1 when there is none.
int NextStop(int x, const std::vector<int>& stops, int interval) {
    // A single stop repeats: with 50, a tab at 120 moves to (120 / 50 + 1) * 50 = 150. A tab
    // exactly at 100 also moves to 150, since the result must lie past x. A single stop of zero or
    // less leaves the default interval in force.
    if (stops.size() == 1 && stops[0] > 0) interval = stops[0];
    if (stops.size() <= 1) return interval > 0 ? (x / interval + 1) * interval : -1;
    for (int stop : stops) {
        if (stop > x) return stop;
    }
    return -1;
}

}  // namespace

std::vector<TextRun> TabbedRuns(const QString& text, const QFontMetrics& metrics,
                                const std::vector<int>& stops, int defaultInterval, int charWidth) {
    std::vector<TextRun> runs;
    int x = 0;
    for (const QString& piece : text.split(QLatin1Char('\t'))) {
        if (!runs.empty()) {
            const QString& before = runs.back().text;
            // With a charWidth of 6, "1234" counts as 24 pixels even if the font draws it in 22.
            int width = std::max(metrics.horizontalAdvance(before),
                                 static_cast<int>(before.size()) * charWidth);
            int end = runs.back().x + width;
            int stop = NextStop(end, stops, defaultInterval);
            if (stop < 0) {
                // The piece joins the run before it, so a later tab is measured from the end of
                // the joined text.
                runs.back().text += QLatin1Char(' ') + piece;
                continue;
            }
            x = stop;
        }
        runs.push_back({x, piece});
    }
    return runs;
}

QString OneRowText(QString text) {
    // Qt's item text has its "\n" turned into line separators already.
    for (QChar brk : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::LineSeparator),
                      QChar(QChar::ParagraphSeparator)}) {
        text.remove(brk);
    }
    return text;
}

bool TabStopDelegate::SetTabStops(std::vector<int> stops, int defaultInterval, bool expand,
                                  int charWidth) {
    // Equal settings return false, which spares the list a new layout each time its state is
    // synced.
    if (stops == m_Stops && defaultInterval == m_Interval && expand == m_Expand &&
        charWidth == m_CharWidth) {
        return false;
    }
    m_Stops = std::move(stops);
    m_Interval = defaultInterval;
    m_Expand = expand;
    m_CharWidth = charWidth;
    return true;
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // Line breaks must go before the style measures the item, or the row would be sized for
    // several lines.
    item.text = OneRowText(item.text);
    const QWidget* widget = item.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), widget);
    QString text = item.text;
    // With the tabs gone, TabbedRuns returns the whole text as one run at 0.
    if (!m_Expand) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QFontMetrics metrics(item.font);
    int width = 0;
    for (const TextRun& run : TabbedRuns(text, metrics, m_Stops, m_Interval, m_CharWidth))
        width = std::max(width, run.x + metrics.horizontalAdvance(run.text));
    // paint insets the text by this same margin on both sides; if the two differ, the end of the
    // widest row is clipped or padded.
    int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    size.setWidth(width + 2 * margin);
    return size;
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QString text = OneRowText(item.text);
    // With no text the style draws just the background, selection and focus; the runs are painted
    // over that below.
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

    // The view goes on using this painter for other rows, so the font, pen and clip set here must
    // be undone.
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(group, role));
    painter->setClipRect(area);
    if (!m_Expand) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QFontMetrics metrics(item.font);
    for (const TextRun& run : TabbedRuns(text, metrics, m_Stops, m_Interval, m_CharWidth)) {
        QRect cell(area.left() + run.x, area.top(), area.width() - run.x, area.height());
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, run.text);
    }
    painter->restore();
}

}  // namespace dlg::qt
