// "Remove Adapter Warning...": "Continue" ends it with OK, "Cancel" with cancel.
#pragma once

#include <string>

#include "platform/dialog/dialog.h"

class RemoveAdapterDialog : public dlg::Dialog {
  public:
    explicit RemoveAdapterDialog(std::string description);

    void DoDataExchange(dlg::DataExchange& dx) override;

    std::string m_Description;
};
