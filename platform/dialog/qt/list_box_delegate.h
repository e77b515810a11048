// Draws list box items whose text holds tabs as columns at the list's tab
// stops, as a Windows list box with LBS_USETABSTOPS does.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>
#include <vector>

namespace dlg::qt {

struct TextRun {
    int x = 0;  // pixels from the start of the text
    QString text;
};

// Splits text at tabs. Each tab moves to the next stop (pixels from the text's
// start) past the text before it; no stops means one every defaultInterval
// pixels, one stop means one every that many. Past the last of several stops
// a tab is a space.
// The text before a tab counts as at least charWidth pixels a character: the
// template font's average width, which its digits have, so that columns of
// numbers land on the stops they land on in that font even where the font
// drawn is a little narrower.
std::vector<TextRun> TabbedRuns(const QString& text, const QFontMetrics& metrics,
                                const std::vector<int>& stops, int defaultInterval,
                                int charWidth = 0);

// What a list row shows of its text: line breaks are drawn as nothing, so
// that every line stays on its one row (the text itself is unchanged).
QString OneRowText(QString text);

class TabStopDelegate : public QStyledItemDelegate {
  public:
    explicit TabStopDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    // Stops in pixels; expand false shows each tab as a space. charWidth:
    // see TabbedRuns. True when that changed how rows are laid out.
    bool SetTabStops(std::vector<int> stops, int defaultInterval, bool expand, int charWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // One row high, and as wide as the text drawn at the stops, so that a
    // list that scrolls sideways reaches the end of its widest row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    std::vector<int> m_Stops;
    int m_Interval = 48;
    bool m_Expand = true;
    int m_CharWidth = 0;
};

}  // namespace dlg::qt
