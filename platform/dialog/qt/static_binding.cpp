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
        : ControlBinding(view, model), widget_(new QLabel(parent)) {
        widget_->setTextFormat(Qt::PlainText);
        widget_->setAlignment(LabelAlignment(model.GetStyle()));
        // Clicks reach the dialog's background (its system menu), as in Windows.
        widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QWidget* Widget() const override { return widget_; }
    void Place(const QRect& rect) override {
        place_ = room_ = rect;
        widget_->setGeometry(rect);
        widget_->setWordWrap(LabelWraps(rect.size(), view_.Font().font));
    }
    void SetRoom(const QRect& room) override {
        room_ = room;
        SyncState();
    }
    // Qt shows and acts on a label's mnemonic only when it has a buddy.
    void SetBuddy(QWidget* buddy) override {
        widget_->setBuddy(buddy);
        SyncState();
    }
    void AddNamed(QWidget* named) override {
        named_.push_back(named);
        SyncState();
    }

  protected:
    void SyncState() override {
        QString text = QString::fromStdString(control_.GetWindowText());
        if (widget_->buddy() == nullptr) text = WithoutMnemonic(text);
        if (widget_->text() != text) {
            widget_->setText(text);
            FitText(text);
        }
        if (!named_.empty()) {
            const QString name = SpokenName(QString::fromStdString(control_.GetWindowText()));
            for (QWidget* named : named_) {
                if (named->accessibleName() != name) named->setAccessibleName(name);
            }
        }
    }

  private:
    // A text longer than the template's place wraps into the free space
    // below it; what still does not show is a tooltip, which the label then
    // takes the mouse for.
    void FitText(const QString& text) {
        const QFont& font = view_.Font().font;
        const QStyle& style = *widget_->style();
        QRect shown = place_;
        if (!TextFits(ControlKind::kLabel, text, place_.size(), font, style) &&
            room_.height() > place_.height()) {
            shown = room_;
        }
        widget_->setGeometry(shown);
        widget_->setWordWrap(LabelWraps(shown.size(), font));
        const bool whole = TextFits(ControlKind::kLabel, text, shown.size(), font, style);
        widget_->setToolTip(whole ? QString() : text);
        widget_->setAttribute(Qt::WA_TransparentForMouseEvents, whole);
    }

    QLabel* widget_;
    QRect place_, room_;
    std::vector<QWidget*> named_;
};

class IconBinding : public ControlBinding {
  public:
    IconBinding(DialogView& view, Control& model, QWidget* parent)
        : ControlBinding(view, model), widget_(new QLabel(parent)) {
        widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QWidget* Widget() const override { return widget_; }
    // An icon control takes the size of the icon, as in Windows.
    void Place(const QRect& rect) override {
        int side = widget_->style()->pixelMetric(QStyle::PM_LargeIconSize);
        widget_->setGeometry(rect.x(), rect.y(), side, side);
    }

  protected:
    void SyncState() override {
        auto* label = dynamic_cast<Label*>(&control_);
        QIcon icon = label != nullptr ? view_.Icon(label->GetIcon()) : QIcon();
        widget_->setPixmap(icon.pixmap(widget_->size()));
    }

  private:
    QLabel* widget_;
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
