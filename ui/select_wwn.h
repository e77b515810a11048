// "Select World Wide Name": the nodes of an adapter that may be bound to a
// SCSI ID. OK asks for the ID, appends the new entry to the main window's
// target list and queues the binding on the adapter.
#pragma once

#include <memory>
#include <vector>

#include "model/adapter.h"
#include "model/binding_rules.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/list_box.h"

class SelectWwn : public dlg::Dialog {
  public:
    // allowMultiplePaths: nodes claimed by another path are offered too.
    explicit SelectWwn(bool allowMultiplePaths);

    // Before DoModal.
    void SetAdapter(Adapter& adapter) { m_Adapter = &adapter; }
    void SetTargetList(dlg::ListBox& targets) { m_Targets = &targets; }

    bool OnInitDialog() override;
    void OnOK() override;

  private:
    void OnSelchangeNodeList();

    bool m_AllowMultiplePaths;
    Adapter* m_Adapter = nullptr;
    dlg::ListBox* m_Targets = nullptr;
    // The list's rows, by row; the list makes a row's text when it shows it.
    std::shared_ptr<const std::vector<OfferableNode>> m_Nodes;
};
