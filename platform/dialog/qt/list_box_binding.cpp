// List boxes: rows mirror the model's items; a click selects through the
// model, keys go to the model (VKeyToItem and the list's own keys).
#include <QListWidget>
#include <QStringList>

#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/qt/item_binding.h"
#include "platform/dialog/qt/list_box_delegate.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

// Windows puts a list box's default tab stops every 32 dialog units.
constexpr int kDefaultTabStopUnits = 32;

class ListBoxBinding : public ItemBinding {
  public:
    ListBoxBinding(DialogView& view, ListBox& model, QWidget* parent)
        : ItemBinding(view, model),
          model_(model),
          widget_(new RoutedItemView<QListWidget>(parent)),
          delegate_(new TabStopDelegate(widget_)) {
        widget_->setItemDelegate(delegate_);
        if (!(model.GetStyle() & WS_VSCROLL)) {
            widget_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        // WS_HSCROLL: the list scrolls sideways when a row is wider than it,
        // which needs each row's own width; other lists size rows alike.
        const bool scrollsSideways = (model.GetStyle() & WS_HSCROLL) != 0;
        widget_->setUniformItemSizes(!scrollsSideways);
        widget_->setHorizontalScrollBarPolicy(scrollsSideways ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
        widget_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // A press below the rows only takes the focus.
        RouteToUser(widget_, [](Dialog& dialog, int id) { return User::Focus(dialog, id); });
        ReloadItems();
    }

    QWidget* Widget() const override { return widget_; }
    void Unbind() override {
        ControlBinding::Unbind();
        widget_->Unroute();
    }

  protected:
    void InsertItem(int index) override { widget_->insertItem(index, Text(index)); }
    void DeleteItem(int index) override { delete widget_->takeItem(index); }
    void ChangeItem(int index) override {
        if (QListWidgetItem* item = widget_->item(index)) item->setText(Text(index));
    }
    void ReloadItems() override {
        widget_->clear();
        AppendItems(0);
    }
    void AppendItems(int first) override {
        QStringList texts;
        texts.reserve(model_.GetCount() - first);
        for (int i = first; i < model_.GetCount(); ++i) texts << Text(i);
        widget_->addItems(texts);
    }

    void SyncState() override {
        const DialogUnits& units = view_.Font().units;
        std::vector<int> stops;
        for (int stop : model_.GetTabStops()) stops.push_back(units.X(stop));
        if (delegate_->SetTabStops(std::move(stops), units.X(kDefaultTabStopUnits),
                                   model_.UsesTabStops(), units.baseX) &&
            !widget_->uniformItemSizes()) {
            widget_->doItemsLayout();  // the rows' widths follow the stops
        }
        int selected = model_.GetCurSel();
        QModelIndex caret = widget_->model()->index(model_.GetCaretIndex(), 0);
        widget_->selectionModel()->setCurrentIndex(caret, QItemSelectionModel::NoUpdate);
        if (selected < 0) {
            widget_->clearSelection();
        } else if (QListWidgetItem* item = widget_->item(selected);
                   item != nullptr && !item->isSelected()) {
            widget_->clearSelection();
            item->setSelected(true);
            widget_->scrollToItem(item);
        }
        widget_->viewport()->update();
    }

  private:
    QString Text(int index) const { return QString::fromStdString(model_.GetText(index)); }

    ListBox& model_;
    RoutedItemView<QListWidget>* widget_;
    TabStopDelegate* delegate_;
};

}  // namespace

std::unique_ptr<ControlBinding> MakeListBoxBinding(DialogView& view, Control& control,
                                                   QWidget* parent) {
    auto* list = dynamic_cast<ListBox*>(&control);
    if (list == nullptr) return MakeLabelBinding(view, control, parent);
    return std::make_unique<ListBoxBinding>(view, *list, parent);
}

}  // namespace dlg::qt
