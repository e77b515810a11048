// Report-view list views: header columns, rows with their sub-items, the
// selection kept by the model.
#include <QHeaderView>
#include <QTreeWidget>

#include "platform/dialog/list_view.h"
#include "platform/dialog/qt/item_binding.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

Qt::Alignment ColumnAlignment(int format) {
    switch (format & 0x3) {
        case LVCFMT_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

class ListViewBinding : public ItemBinding {
  public:
    ListViewBinding(DialogView& view, ListView& model, QWidget* parent)
        : ItemBinding(view, model),
          model_(model),
          widget_(new RoutedItemView<QTreeWidget>(parent)) {
        widget_->setRootIsDecorated(false);
        widget_->setUniformRowHeights(true);
        widget_->setItemsExpandable(false);
        widget_->setAllColumnsShowFocus(true);
        if (!model.SingleSelection())
            widget_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A press below the rows is a click on the empty space.
        RouteToUser(widget_, [](Dialog& dialog, int id) { return User::Click(dialog, id); });
        SyncColumns();
        ReloadItems();
    }

    QWidget* Widget() const override { return widget_; }
    void Unbind() override {
        ControlBinding::Unbind();
        widget_->Unroute();
    }

  protected:
    void InsertItem(int index) override { widget_->insertTopLevelItem(index, MakeRow(index)); }
    void DeleteItem(int index) override { delete widget_->takeTopLevelItem(index); }
    void ChangeItem(int index) override { FillRow(index); }
    void ReloadItems() override {
        widget_->clear();
        // The rows the model holds go in as one insertion.
        QList<QTreeWidgetItem*> rows;
        rows.reserve(model_.GetItemCount());
        for (int i = 0; i < model_.GetItemCount(); ++i) rows.append(MakeRow(i));
        widget_->addTopLevelItems(rows);
    }
    bool ApplyOther(Change what) override {
        if (what != Change::kColumns) return false;
        SyncColumns();
        return true;
    }

    void SyncState() override {
        for (int row = 0; row < widget_->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = widget_->topLevelItem(row);
            uint32_t state = model_.GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
            bool selected = (state & LVIS_SELECTED) != 0;
            if (item->isSelected() != selected) item->setSelected(selected);
            if (state & LVIS_FOCUSED) {
                widget_->selectionModel()->setCurrentIndex(widget_->model()->index(row, 0),
                                                           QItemSelectionModel::NoUpdate);
            }
        }
    }

  private:
    void SyncColumns() {
        const auto& columns = model_.Columns();
        widget_->setColumnCount(std::max<int>(1, static_cast<int>(columns.size())));
        QTreeWidgetItem* header = widget_->headerItem();
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            header->setText(c, QString::fromStdString(columns[c].heading));
            header->setTextAlignment(c, ColumnAlignment(columns[c].format));
            if (columns[c].width > 0) widget_->setColumnWidth(c, columns[c].width);
        }
        for (int row = 0; row < widget_->topLevelItemCount(); ++row) FillRow(row);
    }

    QTreeWidgetItem* MakeRow(int row) {
        auto* item = new QTreeWidgetItem();
        Fill(*item, row);
        return item;
    }
    void FillRow(int row) {
        if (QTreeWidgetItem* item = widget_->topLevelItem(row)) Fill(*item, row);
    }
    void Fill(QTreeWidgetItem& item, int row) {
        const auto& columns = model_.Columns();
        int count = std::max<int>(1, static_cast<int>(columns.size()));
        for (int c = 0; c < count; ++c) {
            item.setText(c, QString::fromStdString(model_.GetItemText(row, c)));
            if (c < static_cast<int>(columns.size())) {
                item.setTextAlignment(c, ColumnAlignment(columns[c].format));
            }
        }
    }

    ListView& model_;
    RoutedItemView<QTreeWidget>* widget_;
};

}  // namespace

std::unique_ptr<ControlBinding> MakeListViewBinding(DialogView& view, Control& control,
                                                    QWidget* parent) {
    auto* list = dynamic_cast<ListView*>(&control);
    if (list == nullptr) return MakeLabelBinding(view, control, parent);
    return std::make_unique<ListViewBinding>(view, *list, parent);
}

}  // namespace dlg::qt
