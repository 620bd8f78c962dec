#include "TargetDevice.h"

#include "MainWindow.h"
#include "catalogue/ModelTable.h"

namespace korven::gui {

QString TargetDeviceName(const TForm1& w) {
    const QString device = QString("Device %1").arg(w.SetIDComboBox->value());
    // The model of the selected table, when the image holds that model's bytes (a read has been made).
    if (w.DXDeviceType() == 0 || w.DXMemoryMap().ModelNumber() != w.DXDeviceType()) return device;
    const std::string_view name = LookupModelName(w.DXDeviceType());
    if (name.empty()) return device;
    return device + " (" + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ")";
}

}  // namespace korven::gui
