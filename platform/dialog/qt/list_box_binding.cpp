// List boxes: rows read the model's items where it keeps them; a click
// selects through the model, keys go to the model (VKeyToItem and the list's
// own keys).
#include <QListView>

#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/qt/item_binding.h"
#include "platform/dialog/qt/list_box_delegate.h"
#include "platform/dialog/qt/mirror_model.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

// Windows puts a list box's default tab stops every 32 dialog units.
constexpr int kDefaultTabStopUnits = 32;
// Far more than a list box shows, far fewer than the longest lists hold.
constexpr int kRowsLaidOutAtOnce = 4096;

MirrorModel::Source RowsOf(const ListBox& model) {
    return {
        .rows = [&model] { return model.GetCount(); },
        .columns = [] { return 1; },
        .text = [&model](int row, int) { return QString::fromStdString(model.GetText(row)); },
        .heading = nullptr,
        .alignment = nullptr,
    };
}

class ListBoxBinding : public ItemBinding {
  public:
    ListBoxBinding(DialogView& view, ListBox& model, QWidget* parent)
        : ItemBinding(view, model),
          model_(model),
          widget_(new RoutedItemView<QListView>(parent)),
          rows_(new MirrorModel(RowsOf(model), widget_)),
          delegate_(new TabStopDelegate(widget_)) {
        widget_->setModel(rows_);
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
        // A list of tens of thousands of rows opens with its first rows laid
        // out; the rest follow in the next turns of the event loop.
        widget_->setLayoutMode(QListView::Batched);
        widget_->setBatchSize(kRowsLaidOutAtOnce);
        // A press below the rows only takes the focus.
        RouteToUser(widget_, [](Dialog& dialog, int id) { return User::Focus(dialog, id); });
    }

    QWidget* Widget() const override { return widget_; }
    void Unbind() override {
        ControlBinding::Unbind();
        widget_->Unroute();
        rows_->Detach();
    }

  protected:
    void InsertItem(int index) override { rows_->Inserted(index); }
    void DeleteItem(int index) override { rows_->Removed(index); }
    void ChangeItem(int index) override { rows_->Changed(index); }
    void ReloadItems() override { rows_->Reset(); }
    void AppendItems(int first) override { rows_->Appended(first); }

    void SyncState() override {
        const DialogUnits& units = view_.Font().units;
        std::vector<int> stops;
        for (int stop : model_.GetTabStops()) stops.push_back(units.X(stop));
        if (delegate_->SetTabStops(std::move(stops), units.X(kDefaultTabStopUnits),
                                   model_.UsesTabStops(), units.baseX) &&
            !widget_->uniformItemSizes()) {
            widget_->doItemsLayout();  // the rows' widths follow the stops
        }
        QItemSelectionModel* selection = widget_->selectionModel();
        selection->setCurrentIndex(rows_->index(model_.GetCaretIndex(), 0),
                                   QItemSelectionModel::NoUpdate);
        const QModelIndex selected = rows_->index(model_.GetCurSel(), 0);
        if (!selected.isValid()) {
            selection->clearSelection();
        } else if (!selection->isSelected(selected)) {
            selection->select(selected, QItemSelectionModel::ClearAndSelect);
            widget_->scrollTo(selected);
        }
        widget_->viewport()->update();
    }

  private:
    ListBox& model_;
    RoutedItemView<QListView>* widget_;
    MirrorModel* rows_;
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
