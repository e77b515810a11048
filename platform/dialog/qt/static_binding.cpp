// Labels and icon controls: they show, the user does nothing to them.
#include <QLabel>
#include <vector>

#include "platform/dialog/control.h"
#include "platform/dialog/qt/control_binding.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/qt/text_fit.h"

namespace dlg::qt {

namespace {

// "&&" is an ampersand, "&x" underlines x: without a control to move the
// focus to, the mnemonic is only dropped.
QString WithoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// A label's text as a control's name: no mnemonic, no closing colon.
QString SpokenName(const QString& text) {
    QString name = WithoutMnemonic(text).trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name;
}

Qt::Alignment LabelAlignment(uint32_t style) {
    switch (style & SS_TYPEMASK) {
        case SS_CENTER:
            return Qt::AlignHCenter | Qt::AlignTop;
        case SS_RIGHT:
            return Qt::AlignRight | Qt::AlignTop;
        default:
            return Qt::AlignLeft | Qt::AlignTop;
    }
}

class LabelBinding : public ControlBinding {
  public:
    LabelBinding(DialogView& view, Control& model, QWidget* parent)
        : ControlBinding(view, model), m_Widget(new QLabel(parent)) {
        m_Widget->setTextFormat(Qt::PlainText);
        m_Widget->setAlignment(LabelAlignment(model.GetStyle()));
        // Clicks reach the dialog's background (its system menu), as in Windows.
        m_Widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QWidget* Widget() const override { return m_Widget; }
    void Place(const QRect& rect) override {
        m_Place = m_Room = rect;
        m_Widget->setGeometry(rect);
        m_Widget->setWordWrap(LabelWraps(rect.size(), m_View.Font().font));
    }
    void SetRoom(const QRect& room) override {
        m_Room = room;
        SyncState();
    }
    // Qt shows and acts on a label's mnemonic only when it has a buddy.
    void SetBuddy(QWidget* buddy) override {
        m_Widget->setBuddy(buddy);
        SyncState();
    }
    void AddNamed(QWidget* named) override {
        m_Named.push_back(named);
        SyncState();
    }

  protected:
    void SyncState() override {
        QString text = QString::fromStdString(m_Control.GetWindowText());
        if (m_Widget->buddy() == nullptr) text = WithoutMnemonic(text);
        if (m_Widget->text() != text) {
            m_Widget->setText(text);
            FitText(text);
        }
        if (!m_Named.empty()) {
            const QString name = SpokenName(QString::fromStdString(m_Control.GetWindowText()));
            for (QWidget* named : m_Named) {
                if (named->accessibleName() != name) named->setAccessibleName(name);
            }
        }
    }

  private:
    // A text longer than the template's place wraps into the free space
    // below it; what still does not show is a tooltip, which the label then
    // takes the mouse for.
    void FitText(const QString& text) {
        const QFont& font = m_View.Font().font;
        const QStyle& style = *m_Widget->style();
        QRect shown = m_Place;
        if (!TextFits(ControlKind::kLabel, text, m_Place.size(), font, style) &&
            m_Room.height() > m_Place.height()) {
            shown = m_Room;
        }
        m_Widget->setGeometry(shown);
        m_Widget->setWordWrap(LabelWraps(shown.size(), font));
        const bool whole = TextFits(ControlKind::kLabel, text, shown.size(), font, style);
        m_Widget->setToolTip(whole ? QString() : text);
        m_Widget->setAttribute(Qt::WA_TransparentForMouseEvents, whole);
    }

    QLabel* m_Widget;
    QRect m_Place, m_Room;
    std::vector<QWidget*> m_Named;
};

class IconBinding : public ControlBinding {
  public:
    IconBinding(DialogView& view, Control& model, QWidget* parent)
        : ControlBinding(view, model), m_Widget(new QLabel(parent)) {
        m_Widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QWidget* Widget() const override { return m_Widget; }
    // An icon control takes the size of the icon, as in Windows.
    void Place(const QRect& rect) override {
        int side = m_Widget->style()->pixelMetric(QStyle::PM_LargeIconSize);
        m_Widget->setGeometry(rect.x(), rect.y(), side, side);
    }

  protected:
    void SyncState() override {
        auto* label = dynamic_cast<Label*>(&m_Control);
        QIcon icon = label != nullptr ? m_View.Icon(label->GetIcon()) : QIcon();
        m_Widget->setPixmap(icon.pixmap(m_Widget->size()));
    }

  private:
    QLabel* m_Widget;
};

}  // namespace

std::unique_ptr<ControlBinding> MakeLabelBinding(DialogView& view, Control& control,
                                                 QWidget* parent) {
    return std::make_unique<LabelBinding>(view, control, parent);
}

std::unique_ptr<ControlBinding> MakeIconBinding(DialogView& view, Control& control,
                                                QWidget* parent) {
    return std::make_unique<IconBinding>(view, control, parent);
}

}  // namespace dlg::qt
