#pragma once
// The scan's word on devices it heard of the other Protocol 2.0 generation ("DYNAMIXEL2" and
// "DYNAMIXEL2(PRO)" speak the same packets, so a scan under one hears the other's devices but lists them by
// the wrong layout, or not at all): a line in the status bar naming them, and a button that switches the
// protocol to theirs and opens the port again.

#include "ops/rules/DeviceList.h"

#include <QObject>

#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace korven::gui {

class TForm1;

class GenerationNotice : public QObject {
    Q_OBJECT
public:
    explicit GenerationNotice(TForm1& window);

    // A device of `generation` answered the scan; shown at once, each device once.
    void heard(const DeviceListRow& row, int generation);
    // Gone when a scan starts or the protocol changes.
    void clear();

    QLabel* NoticeLabel = nullptr;
    QPushButton* SwitchButton = nullptr;

private:
    void switchProtocol();

    TForm1& w_;
    int generation_ = 0;
    std::vector<std::string> devices_;  // "XM430-W350 (ID 1)"
};

}  // namespace korven::gui
