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
          m_Model(model),
          m_Widget(new RoutedItemView<QListView>(parent)),
          m_Rows(new MirrorModel(RowsOf(model), m_Widget)),
          m_Delegate(new TabStopDelegate(m_Widget)) {
        m_Widget->setModel(m_Rows);
        m_Widget->setItemDelegate(m_Delegate);
        if (!(model.GetStyle() & WS_VSCROLL)) {
            m_Widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        // WS_HSCROLL: the list scrolls sideways when a row is wider than it,
        // which needs each row's own width; other lists size rows alike.
        const bool scrollsSideways = (model.GetStyle() & WS_HSCROLL) != 0;
        m_Widget->setUniformItemSizes(!scrollsSideways);
        m_Widget->setHorizontalScrollBarPolicy(scrollsSideways ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
        m_Widget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // A list of tens of thousands of rows opens with its first rows laid
        // out; the rest follow in the next turns of the event loop.
        m_Widget->setLayoutMode(QListView::Batched);
        m_Widget->setBatchSize(kRowsLaidOutAtOnce);
        // A press below the rows only takes the focus.
        RouteToUser(m_Widget, [](Dialog& dialog, int id) { return User::Focus(dialog, id); });
    }

    QWidget* Widget() const override { return m_Widget; }
    void Unbind() override {
        ControlBinding::Unbind();
        m_Widget->Unroute();
        m_Rows->Detach();
    }

  protected:
    void InsertItem(int index) override { m_Rows->Inserted(index); }
    void DeleteItem(int index) override { m_Rows->Removed(index); }
    void ChangeItem(int index) override { m_Rows->Changed(index); }
    void ReloadItems() override { m_Rows->Reset(); }
    void AppendItems(int first) override { m_Rows->Appended(first); }

    void SyncState() override {
        const DialogUnits& units = m_View.Font().units;
        std::vector<int> stops;
        for (int stop : m_Model.GetTabStops()) stops.push_back(units.X(stop));
        if (m_Delegate->SetTabStops(std::move(stops), units.X(kDefaultTabStopUnits),
                                    m_Model.UsesTabStops(), units.baseX) &&
            !m_Widget->uniformItemSizes()) {
            m_Widget->doItemsLayout();  // the rows' widths follow the stops
        }
        QItemSelectionModel* selection = m_Widget->selectionModel();
        selection->setCurrentIndex(m_Rows->index(m_Model.GetCaretIndex(), 0),
                                   QItemSelectionModel::NoUpdate);
        const QModelIndex selected = m_Rows->index(m_Model.GetCurSel(), 0);
        if (!selected.isValid()) {
            selection->clearSelection();
        } else if (!selection->isSelected(selected)) {
            selection->select(selected, QItemSelectionModel::ClearAndSelect);
            m_Widget->scrollTo(selected);
        }
        m_Widget->viewport()->update();
    }

  private:
    ListBox& m_Model;
    RoutedItemView<QListView>* m_Widget;
    MirrorModel* m_Rows;
    TabStopDelegate* m_Delegate;
};

}  // namespace

std::unique_ptr<ControlBinding> MakeListBoxBinding(DialogView& view, Control& control,
                                                   QWidget* parent) {
    auto* list = dynamic_cast<ListBox*>(&control);
    if (list == nullptr) return MakeLabelBinding(view, control, parent);
    return std::make_unique<ListBoxBinding>(view, *list, parent);
}

}  // namespace dlg::qt
