// "Networking Configuration": the packed Network value of the selected
// adapter (enabled, class of service, FCP poll, MTU), edited in its record.
#pragma once

#include <cstdint>

#include "platform/dialog/dialog.h"

class NetworkDialog : public dlg::Dialog {
  public:
    // The record's Network value and the main window's m_Modified; both must
    // outlive the dialog.
    NetworkDialog(uint32_t& network, int& modified);

    bool OnInitDialog() override;
    void OnOK() override;
    void EnableControls();

  private:
    void OnClass2();
    void OnClass3();

    uint32_t& m_Network;
    int& m_Modified;
    // The parts of the value as found.
    bool m_Enabled;
    bool m_Class2;
    bool m_PollDisabled;
    uint32_t m_Mtu;
};
