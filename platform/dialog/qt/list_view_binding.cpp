// Report-view list views: header columns, rows with their sub-items read
// where the model keeps them, the selection kept by the model.
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "platform/dialog/list_view.h"
#include "platform/dialog/qt/item_binding.h"
#include "platform/dialog/qt/mirror_model.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

// The two low bits of a column's format hold its justification; masking drops the other flags,
// which would otherwise match no case.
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

// The functions keep a reference to the list view rather than a copy of its items, so they must
// not be called once it is gone. Unbind sees to that by detaching the mirror.
MirrorModel::Source RowsOf(const ListView& model) {
    return {
        .rows = [&model] { return model.GetItemCount(); },
        .columns = [&model] { return model.GetColumnCount(); },
        .text = [&model](
                    int row,
                    int column) { return QString::fromStdString(model.GetItemText(row, column)); },
        .heading =
            [&model](int column) {
                // There is no range check here: MirrorModel::headerData compares the section with
                // the column count before it asks for a heading.
                return QString::fromStdString(model.Columns()[column].heading);
            },
        .alignment =
            [&model](int column) {
                const auto& columns = model.Columns();
                // The mirror reports at least one column, so a list view without columns can still
                // be asked about column 0; it then gets left alignment.
                return column < static_cast<int>(columns.size())
                           ? ColumnAlignment(columns[column].format)
                           : ColumnAlignment(LVCFMT_LEFT);
            },
    };
}

// Ties one report-style list view to a tree view. User input goes to the model through the routed
// view, and the model's changes come back through Apply, which updates the rows and then calls
// SyncState to show the selection and focus.
class ListViewBinding : public ItemBinding {
  public:
    ListViewBinding(DialogView& view, ListView& model, QWidget* parent)
        : ItemBinding(view, model),
          m_Model(model),
          m_Widget(new RoutedItemView<QTreeView>(parent)),
          m_Rows(new MirrorModel(RowsOf(model), m_Widget)) {
        m_Widget->setModel(m_Rows);
        m_Widget->setRootIsDecorated(false);
        m_Widget->setUniformRowHeights(true);
        m_Widget->setItemsExpandable(false);
        m_Widget->setAllColumnsShowFocus(true);
        if (!model.SingleSelection())
            m_Widget->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A press below the rows is a click on the empty space.
        RouteToUser(m_Widget, [](Dialog& dialog, int id) { return User::Click(dialog, id); });
        // This has to follow setModel, because the header has no sections to size before it.
        SyncColumnWidths();
    }

    QWidget* Widget() const override { return m_Widget; }
    void Unbind() override {
        ControlBinding::Unbind();
        m_Widget->Unroute();
        // Detaching empties the mirror, so the widget can live on without reading the list view.
        m_Rows->Detach();
    }

  protected:
    void InsertItem(int index) override { m_Rows->Inserted(index); }
    void DeleteItem(int index) override { m_Rows->Removed(index); }
    void ChangeItem(int index) override { m_Rows->Changed(index); }
    void ReloadItems() override { m_Rows->Reset(); }
    bool ApplyOther(Change what) override {
        if (what != Change::kColumns) return false;
        m_Rows->Reset();
        // Widths are set after the reset, when the header knows the new columns. The reset also
        // drops the view's selection, which Apply restores through SyncState once this returns
        // true.
        SyncColumnWidths();
        return true;
    }

    void SyncState() override {
        QItemSelection wanted;
        for (int row = m_Model.GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = m_Model.GetNextItem(row, LVNI_SELECTED)) {
            // The range runs from the first to the last column, so the whole row shows as
            // selected.
            wanted.select(m_Rows->index(row, 0), m_Rows->index(row, m_Rows->columnCount() - 1));
        }
        const int focused = m_Model.GetNextItem(-1, LVNI_FOCUSED);
        QItemSelectionModel* selection = m_Widget->selectionModel();
        // Rows are compared instead of ranges, since the same rows can be split into ranges
        // differently. Equal rows cause no selection signals; an empty `wanted` clears what was
        // selected.
        if (SelectedRows(selection->selection()) != SelectedRows(wanted))
            selection->select(wanted, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the focus alone and leaves the selection just set as it is. With no
        // focused item the current index stays where it was.
        if (focused >= 0)
            selection->setCurrentIndex(m_Rows->index(focused, 0), QItemSelectionModel::NoUpdate);
    }

  private:
    // Flattens the ranges into sorted row numbers without repeats: ranges 4 to 5 and 2 to 2 give
    // 2, 4, 5.
    static std::vector<int> SelectedRows(const QItemSelection& selection) {
        std::vector<int> rows;
        for (const QItemSelectionRange& range : selection) {
            for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    }

    void SyncColumnWidths() {
        const auto& columns = m_Model.Columns();
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            // A column whose width is zero or less keeps the width the header gave it.
            if (columns[c].width > 0) m_Widget->setColumnWidth(c, columns[c].width);
        }
    }

    ListView& m_Model;
    // Must stay declared before m_Rows, whose initializer passes the widget as the mirror's
    // parent.
    RoutedItemView<QTreeView>* m_Widget;
    MirrorModel* m_Rows;
};

}  // namespace

std::unique_ptr<ControlBinding> MakeListViewBinding(DialogView& view, Control& control,
                                                    QWidget* parent) {
    auto* list = dynamic_cast<ListView*>(&control);
    if (list == nullptr) return MakeLabelBinding(view, control, parent);
    return std::make_unique<ListViewBinding>(view, *list, parent);
}

}  // namespace dlg::qt
