/*
 * Puts the driver version into the About box's label, using a fixed text when the constructor
 * receives none.
 */
#include "ui/about_dialog.h"

#include "platform/dialog/data_exchange.h"
#include "resources/resource.h"

AboutDialog::AboutDialog(const std::optional<std::string>& driverVersion)
    : dlg::Dialog(IDD_ABOUT), m_DriverVersion(driverVersion.value_or(kDriverVersionUnavailable)) {}

void AboutDialog::DoDataExchange(dlg::DataExchange& dx) {
    dlg::DDX_Text(dx, IDC_DRIVER_VERSION, m_DriverVersion);
}
