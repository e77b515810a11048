/*
 * Measures a text in the given font and compares it with the control's box, less the room the
 * style takes for indicators, margins and frames. TextFits chooses the measure by control kind.
 * For labels LabelWraps decides between one line and wrapped text; the label binding sets its word
 * wrap by the same function, so measuring and drawing agree.
 */
#include "platform/dialog/qt/text_fit.h"

#include <QFontMetrics>
#include <QStyleOptionGroupBox>
#include <climits>

namespace dlg::qt {

namespace {

// With this flag a mnemonic's ampersand takes no width: "&Open" measures as "Open".
constexpr int kMnemonic = Qt::TextShowMnemonic;

bool LineFits(const QString& text, const QSize& box, const QFontMetrics& metrics, int decoration) {
    QSize size = metrics.size(kMnemonic, text);
    return size.width() + decoration <= box.width() && metrics.height() <= box.height();
}

bool LabelFits(const QString& text, const QSize& box, const QFont& font) {
    QFontMetrics metrics(font);
    if (!LabelWraps(box, font)) return LineFits(text, box, metrics, 0);
    // The height is left open so that the result tells how tall the wrapped text really gets. A
    // single word wider than the box shows up as excess width.
    QRect used =
        metrics.boundingRect(QRect(0, 0, box.width(), INT_MAX), Qt::TextWordWrap | kMnemonic, text);
    return used.width() <= box.width() && used.height() <= box.height();
}

bool GroupTitleFits(const QString& text, const QSize& box, const QFont& font, const QStyle& style) {
    QStyleOptionGroupBox option;
    option.rect = QRect(QPoint(0, 0), box);
    option.text = text;
    option.fontMetrics = QFontMetrics(font);
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = Qt::AlignLeft;
    // The style itself says where the title would go. right() is the last pixel inside, so in a
    // box 100 wide it may be 99 at most.
    QRect label = style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel);
    int need = option.fontMetrics.size(kMnemonic, text).width();
    return label.width() >= need && label.left() >= 0 && label.right() < box.width();
}

}  // namespace

bool LabelWraps(const QSize& box, const QFont& font) {
    // With a line spacing of 15, a box 30 high wraps and one 29 high does not.
    return box.height() >= 2 * QFontMetrics(font).lineSpacing();
}

bool TextFits(ControlKind kind, const QString& text, const QSize& box, const QFont& font,
              const QStyle& style) {
    if (text.isEmpty()) return true;
    QFontMetrics metrics(font);
    switch (kind) {
        case ControlKind::kPushButton:
        case ControlKind::kDefPushButton: {
            int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth);
            // The frame counts on both sides: a margin of 6 and a frame of 1 take 8 pixels.
            int decoration = style.pixelMetric(QStyle::PM_ButtonMargin) + 2 * frame;
            return LineFits(text, box, metrics, decoration);
        }
        case ControlKind::kCheckBox:
            return LineFits(text, box, metrics,
                            style.pixelMetric(QStyle::PM_IndicatorWidth) +
                                style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
        case ControlKind::kRadioButton:
            return LineFits(text, box, metrics,
                            style.pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                                style.pixelMetric(QStyle::PM_RadioButtonLabelSpacing));
        case ControlKind::kGroupBox:
            return GroupTitleFits(text, box, font, style);
        case ControlKind::kLabel:
            return LabelFits(text, box, font);
        default:
            return true;
    }
}

}  // namespace dlg::qt
