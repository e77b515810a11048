// Single-line edits: what the user types replaces the model's text.
#include <QLineEdit>

#include "platform/dialog/edit.h"
#include "platform/dialog/qt/control_binding.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

Qt::Alignment EditAlignment(uint32_t style) {
    switch (style & ES_ALIGNMASK) {
        case ES_CENTER:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case ES_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

class EditBinding : public ControlBinding {
  public:
    EditBinding(DialogView& view, Edit& model, QWidget* parent)
        : ControlBinding(view, model), m_Model(model), m_Widget(new QLineEdit(parent)) {
        m_Widget->setAlignment(EditAlignment(model.GetStyle()));
        m_Widget->setReadOnly((model.GetStyle() & ES_READONLY) != 0);
        QObject::connect(m_Widget, &QLineEdit::textEdited, Receiver(), [this](const QString& text) {
            std::string typed = text.toStdString();
            Act([&](Dialog& dialog, int id) { return User::Type(dialog, id, typed); });
        });
    }

    QWidget* Widget() const override { return m_Widget; }

  protected:
    void SyncState() override {
        QString text = QString::fromStdString(m_Model.GetWindowText());
        // The limit holds what the user types; code may set a longer text.
        // Qt puts the text anew, and the cursor at its end, on every new
        // limit: only a changed one is given, and the cursor kept.
        const int limit = std::max(m_Model.GetLimitText(), static_cast<int>(text.size()));
        if (m_Widget->maxLength() != limit) {
            const int kept = m_Widget->cursorPosition();
            m_Widget->setMaxLength(limit);
            m_Widget->setCursorPosition(kept);
        }
        if (m_Widget->text() == text) return;
        // The model took what was typed only in part (limit, digits only,
        // upper case): the cursor stays where the user was.
        int cursor = std::min(m_Widget->cursorPosition(), static_cast<int>(text.size()));
        m_Widget->setText(text);
        // Text the program sets is shown from its start, as a Windows edit
        // shows it; a longer one is scrolled to its beginning.
        m_Widget->setCursorPosition(m_Widget->hasFocus() ? cursor : 0);
    }

  private:
    Edit& m_Model;
    QLineEdit* m_Widget;
};

}  // namespace

std::unique_ptr<ControlBinding> MakeEditBinding(DialogView& view, Control& control,
                                                QWidget* parent) {
    auto* edit = dynamic_cast<Edit*>(&control);
    if (edit == nullptr) return MakeLabelBinding(view, control, parent);
    return std::make_unique<EditBinding>(view, *edit, parent);
}

}  // namespace dlg::qt
