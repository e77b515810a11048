// "Change Node World Wide Name": the lower half of the driver's node name
// ("NodeId") and "UniqueNodeWwns", written to the service key on OK.
#pragma once

#include <string>

#include "model/node_wwn_settings.h"  // the values it edits and the reading of edit 1123
#include "platform/dialog/dialog.h"

class NodeWwnDialog : public dlg::Dialog {
  public:
    explicit NodeWwnDialog(std::string currentWwn);

    bool OnInitDialog() override;
    void DoDataExchange(dlg::DataExchange& dx) override;
    void OnOK() override;

    std::string m_CurrentWwn;
};

inline constexpr const char* kHexDigitsMessage = "Please Enter up to 8 Hex Digits";
inline constexpr const char* kNotSavedMessage = "The node name settings could not be saved.";

// The maker's fixed upper half of the node name, as shown beside edit 1123.
const char* NodeWwnPrefix();
