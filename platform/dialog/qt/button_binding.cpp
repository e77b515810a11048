// Push buttons, check boxes, radio buttons and group boxes.
#include <QCheckBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "platform/dialog/button.h"
#include "platform/dialog/qt/control_binding.h"
#include "platform/dialog/qt/radio_accessible.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

void SetTextIfChanged(QAbstractButton& widget, const QString& text) {
    if (widget.text() != text) widget.setText(text);
}

class ButtonBinding : public ControlBinding {
  public:
    ButtonBinding(DialogView& view, Button& model, QWidget* parent)
        : ControlBinding(view, model), m_Model(model) {
        if (model.IsCheckBox()) {
            m_Widget = new QCheckBox(parent);
        } else if (model.IsRadioButton()) {
            auto* radio = new QRadioButton(parent);
            radio->setAutoExclusive(false);  // the model checks and clears the group
            UseRadioButtonAccessibility();
            m_Widget = radio;
        } else {
            auto* push = new QPushButton(parent);
            push->setAutoDefault(false);  // Return goes to the dialog, as in Windows
            push->setDefault(model.IsDefault());
            m_Widget = push;
        }
        QObject::connect(m_Widget, &QAbstractButton::clicked, Receiver(), [this] {
            Act([](Dialog& dialog, int id) { return User::Click(dialog, id); });
        });
    }

    QWidget* Widget() const override { return m_Widget; }

  protected:
    void SyncState() override {
        SetTextIfChanged(*m_Widget, QString::fromStdString(m_Model.GetWindowText()));
        if (!m_Model.IsPushButton()) m_Widget->setChecked(m_Model.GetCheck() == BST_CHECKED);
    }

  private:
    Button& m_Model;
    QAbstractButton* m_Widget;
};

// A group box drawn as in Windows: the frame's top line runs through the
// middle of the title, which interrupts it, so that the frame stays inside
// the box's rectangle and away from the controls placed below its top.
class GroupFrame : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // An etched line: a shadow and, one pixel down and right, a light one.
        const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.translated(1, 1));
        if (title().isEmpty()) return;
        const int gap = metrics.averageCharWidth() / 2;
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
        QRect text = metrics.boundingRect(QRect(), flags, title());
        text.moveTopLeft(QPoint(metrics.averageCharWidth() + gap, 0));
        text.setHeight(metrics.height());
        painter.fillRect(text.adjusted(-gap, 0, gap, 0), palette().brush(backgroundRole()));
        style()->drawItemText(&painter, text, flags, palette(), isEnabled(), title(),
                              QPalette::WindowText);
    }
};

// A frame with a title; clicks pass through it to the dialog, as in Windows.
class GroupBoxBinding : public ControlBinding {
  public:
    GroupBoxBinding(DialogView& view, Control& model, QWidget* parent)
        : ControlBinding(view, model), m_Widget(new GroupFrame(parent)) {
        m_Widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_Widget->setFocusPolicy(Qt::NoFocus);
    }

    QWidget* Widget() const override { return m_Widget; }
    void Place(const QRect& rect) override {
        m_Widget->setGeometry(rect);
        m_Widget->lower();  // under the controls it frames
    }

  protected:
    void SyncState() override {
        QString text = QString::fromStdString(m_Control.GetWindowText());
        if (m_Widget->title() != text) m_Widget->setTitle(text);
    }

  private:
    QGroupBox* m_Widget;
};

}  // namespace

std::unique_ptr<ControlBinding> MakeButtonBinding(DialogView& view, Control& control,
                                                  QWidget* parent) {
    auto* button = dynamic_cast<Button*>(&control);
    if (button == nullptr) return MakeLabelBinding(view, control, parent);
    return std::make_unique<ButtonBinding>(view, *button, parent);
}

std::unique_ptr<ControlBinding> MakeGroupBoxBinding(DialogView& view, Control& control,
                                                    QWidget* parent) {
    return std::make_unique<GroupBoxBinding>(view, control, parent);
}

}  // namespace dlg::qt
