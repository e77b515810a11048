// Drop-down-list combo boxes: the list reads the model's items where it keeps
// them; the user's pick goes to the model.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtMath>
#include <algorithm>

#include "platform/dialog/combo_box.h"
#include "platform/dialog/qt/item_binding.h"
#include "platform/dialog/qt/mirror_model.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

MirrorModel::Source ItemsOf(const ComboBox& model) {
    return {
        .rows = [&model] { return model.GetCount(); },
        .columns = [] { return 1; },
        .text = [&model](int row, int) { return QString::fromStdString(model.GetLBText(row)); },
        .heading = nullptr,
        .alignment = nullptr,
    };
}

// A drop-down whose list opens below the field (the application's style
// never lays it over the field), as high as the template allows.
class TemplateHighCombo : public QComboBox {
  public:
    explicit TemplateHighCombo(QWidget* parent) : QComboBox(parent) {}
    void SetListHeight(int pixels) { m_ListHeight = pixels; }

    void showPopup() override {
        const int row = count() > 0 ? std::max(1, view()->sizeHintForRow(0)) : 1;
        const int frame = 2 * view()->frameWidth() + 2;
        setMaxVisibleItems(std::max(1, (m_ListHeight - frame) / row));
        QComboBox::showPopup();
    }

  private:
    int m_ListHeight = 0;
};

class ComboBoxBinding : public ItemBinding {
  public:
    ComboBoxBinding(DialogView& view, ComboBox& model, QWidget* parent)
        : ItemBinding(view, model),
          m_Model(model),
          m_Widget(new TemplateHighCombo(parent)),
          m_Items(new MirrorModel(ItemsOf(model), m_Widget)) {
        m_Widget->setEditable(false);
        m_Widget->setModel(m_Items);
        // A pick from the list, the arrow keys or the wheel: all the user's.
        QObject::connect(m_Widget, &QComboBox::activated, Receiver(), [this](int index) {
            Act([index](Dialog& dialog, int id) { return User::Select(dialog, id, index); });
        });
    }

    QWidget* Widget() const override { return m_Widget; }
    void Unbind() override {
        ControlBinding::Unbind();
        m_Items->Detach();
    }

    // The template's height includes the dropped-down list.
    void Place(const QRect& rect) override {
        int field = FieldHeight();
        m_Widget->setGeometry(rect.x(), rect.y(), rect.width(), std::min(rect.height(), field));
        m_Widget->SetListHeight(rect.height() - field);
    }

  protected:
    void InsertItem(int index) override { m_Items->Inserted(index); }
    void DeleteItem(int index) override { m_Items->Removed(index); }
    void ChangeItem(int index) override { m_Items->Changed(index); }
    void ReloadItems() override { m_Items->Reset(); }

    void SyncState() override {
        if (m_Widget->currentIndex() != m_Model.GetCurSel())
            m_Widget->setCurrentIndex(m_Model.GetCurSel());
    }

  private:
    // The closed field's height as Qt's own size hint gives it, without
    // measuring every item for a width the template fixes anyway.
    int FieldHeight() const {
        QStyleOptionComboBox option;
        option.initFrom(m_Widget);
        option.editable = false;
        QSize text(0, std::max(qCeil(QFontMetricsF(m_Widget->font()).height()), 14) + 2);
        return m_Widget->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &option, text, m_Widget)
            .height();
    }

    ComboBox& m_Model;
    TemplateHighCombo* m_Widget;
    MirrorModel* m_Items;
};

}  // namespace

std::unique_ptr<ControlBinding> MakeComboBoxBinding(DialogView& view, Control& control,
                                                    QWidget* parent) {
    auto* combo = dynamic_cast<ComboBox*>(&control);
    if (combo == nullptr) return MakeLabelBinding(view, control, parent);
    return std::make_unique<ComboBoxBinding>(view, *combo, parent);
}

}  // namespace dlg::qt
