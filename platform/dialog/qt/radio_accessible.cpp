/*
 * Gives radio buttons that are not auto-exclusive an accessible interface with the radio role and
 * a press action. Once registered, RadioFactory is asked by Qt for an object's interface and
 * answers null for what it does not handle, which leaves that object to other factories or to Qt
 * itself.
 */
#include "platform/dialog/qt/radio_accessible.h"

#include <QAccessibleWidget>
#include <QRadioButton>

namespace dlg::qt {

namespace {

QString WithoutMnemonic(QString text) {
    // Double ampersands are parked as \x01 while the single ones are dropped: "R&&D &x" becomes
    // "R\x01D x" and then "R&D x".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

class RadioButtonAccessible : public QAccessibleWidget {
  public:
    explicit RadioButtonAccessible(QRadioButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        return state;
    }
    QString text(QAccessible::Text t) const override {
        // A name set on the widget wins over the caption.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return WithoutMnemonic(Button()->text());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && Button()->isEnabled()) {
            Button()->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

  private:
    // The cast holds because the constructor accepts nothing but a QRadioButton.
    QRadioButton* Button() const { return static_cast<QRadioButton*>(widget()); }
};

QAccessibleInterface* RadioFactory(const QString& className, QObject* object) {
    auto* button =
        className == QLatin1String("QRadioButton") ? qobject_cast<QRadioButton*>(object) : nullptr;
    // The setting is read when the interface is made, so turn auto-exclusive off before then.
    if (button == nullptr || button->autoExclusive()) return nullptr;
    return new RadioButtonAccessible(button);
}

}  // namespace

void UseRadioButtonAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(RadioFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace dlg::qt
