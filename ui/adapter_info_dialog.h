// "Adapter Information": the adapter's description and World Wide Names,
// and the way to Change Node World Wide Name.
#pragma once

#include <string>

#include "platform/dialog/dialog.h"

class AdapterInfoDialog : public dlg::Dialog {
  public:
    AdapterInfoDialog(std::string nodeWwn, std::string portWwn, std::string description);

    void DoDataExchange(dlg::DataExchange& dx) override;

    std::string m_NodeWwn;
    std::string m_PortWwn;
    std::string m_Description;

  private:
    void OnChangeNodeWwn();
};
