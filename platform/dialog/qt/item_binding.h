// Controls that hold items (list boxes, combo boxes, list views): the model's
// item changes reach the widget through one switch; the kinds say how.
#pragma once

#include "platform/dialog/qt/control_binding.h"
#include "platform/dialog/qt/item_view_routing.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

class ItemBinding : public ControlBinding {
  public:
    using ControlBinding::ControlBinding;

  protected:
    virtual void InsertItem(int index) = 0;
    virtual void DeleteItem(int index) = 0;
    virtual void ChangeItem(int index) = 0;
    // Mirrors every item of the model anew.
    virtual void ReloadItems() = 0;
    // Items from first to the end were appended at once (list boxes only).
    virtual void AppendItems(int /*first*/) {}
    // Other changes of the kind (list view columns); false: not the kind's.
    virtual bool ApplyOther(Change /*what*/) { return false; }

    // Item changes, then the selection again; the rest as every control.
    void Apply(Change what, int index) override {
        switch (what) {
            case Change::kItemInserted:
                InsertItem(index);
                break;
            case Change::kItemsAppended:
                AppendItems(index);
                break;
            case Change::kItemDeleted:
                DeleteItem(index);
                break;
            case Change::kItemChanged:
                ChangeItem(index);
                break;
            case Change::kItemsReset:
                ReloadItems();
                break;
            default:
                if (!ApplyOther(what)) {
                    ControlBinding::Apply(what, index);
                    return;
                }
        }
        SyncState();
    }

    // A routed view's presses, double-clicks and keys become user actions;
    // `belowRows` is what a press below the last row does.
    template <class View>
    void RouteToUser(RoutedItemView<View>* view, bool (*belowRows)(Dialog&, int)) {
        view->onPress = [this, belowRows](int row) {
            if (row >= 0) {
                Act([row](Dialog& dialog, int id) { return User::Select(dialog, id, row); });
            } else {
                Act(belowRows);
            }
        };
        view->onDoubleClick = [this](int row) {
            Act([row](Dialog& dialog, int id) { return User::DoubleClick(dialog, id, row); });
        };
        view->onKey = [this](int key) {
            Act([key](Dialog& dialog, int id) { return User::KeyPress(dialog, id, key); });
        };
    }
};

}  // namespace dlg::qt
