// "Change Node World Wide Name": the lower half of the driver's node name
// ("NodeId") and "UniqueNodeWwns", written to the service key on OK.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dialog/dialog.h"

class NodeWwnDialog : public dlg::Dialog {
  public:
    explicit NodeWwnDialog(std::string currentWwn);

    bool OnInitDialog() override;
    void DoDataExchange(dlg::DataExchange& dx) override;
    void OnOK() override;

    std::string m_CurrentWwn;
};

inline constexpr const char* kNodeIdValue = "NodeId";
inline constexpr const char* kUniqueNodeWwnsValue = "UniqueNodeWwns";
inline constexpr const char* kHexDigitsMessage = "Please Enter up to 8 Hex Digits";

// The text of edit 1123 as a NodeId: up to 8 hexadecimal digits, either case.
// Nothing for an empty text or one that is not such a number.
std::optional<uint32_t> ParseNodeId(std::string_view text);

// The maker's fixed upper half of the node name, as shown beside edit 1123.
const char* NodeWwnPrefix();
