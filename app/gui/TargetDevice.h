#pragma once
// The window's target device as its questions name it: "Device 1 (XM430-W350)", the model once it is known.

#include <QString>

namespace korven::gui {

class TForm1;

QString TargetDeviceName(const TForm1& w);

}  // namespace korven::gui
