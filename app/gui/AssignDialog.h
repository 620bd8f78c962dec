#pragma once
// "Assign IDs": commissioning of new devices plugged in one at a time, on a worker thread, on the
// window's port at the window's protocol and rate: each device that answers at "From ID" gets the next
// free ID of the list (and the new rate), and joins the list of assigned devices.

#include "ops/discovery/Commissioning.h"

#include <QDialog>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace korven::ops {
class DiscoveryWorker;
}

namespace korven::gui {

class AssignDialog : public QDialog {
    Q_OBJECT
public:
    AssignDialog(const QString& portName, const QString& portPath, int generation, std::uint32_t rate,
                 QWidget* parent = nullptr);
    ~AssignDialog() override;

    void start();
    bool running() const { return worker_ != nullptr; }

    QLineEdit* IdsEdit = nullptr;
    QSpinBox* FromSpinBox = nullptr;
    QComboBox* NewRateComboBox = nullptr;
    QPushButton* StartButton = nullptr;
    QLabel* StatusLabel = nullptr;
    QTreeWidget* AssignedList = nullptr;
    QPushButton* CloseButton = nullptr;

    // How long the dialog waits for the next device (tests shorten it).
    std::chrono::milliseconds timeout{120000};

signals:
    void finished();

protected:
    void reject() override;

private:
    void assigned(const discovery::AssignedDevice& d);
    void ended(const discovery::CommissioningResult& r);
    void setInputsEnabled(bool on);

    QString portName_;
    QString portPath_;
    int generation_;
    std::uint32_t rate_;
    std::unique_ptr<ops::DiscoveryWorker> worker_;
    std::unique_ptr<ops::DiscoveryWorker> retired_;  // ended; destroyed outside its own steps
};

}  // namespace korven::gui
