// The About box: the program's version and the driver's.
#pragma once

#include <optional>
#include <string>

#include "platform/dialog/dialog.h"

inline constexpr const char* kDriverVersionUnavailable = "Driver Version Unavailable";

class AboutDialog : public dlg::Dialog {
  public:
    // The driver version text; none gives "Driver Version Unavailable", an
    // empty text an empty label.
    explicit AboutDialog(const std::optional<std::string>& driverVersion);

    void DoDataExchange(dlg::DataExchange& dx) override;

    std::string m_DriverVersion;
};
