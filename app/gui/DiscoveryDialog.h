#pragma once
// "Find Devices": discovery of every device on the chosen port on a worker thread, with a progress bar,
// a Cancel button and the list of what it found, ID conflicts included. A double-click on a device hands
// it to the window (deviceChosen) and closes the dialog.

#include "ops/discovery/Discovery.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korven::ops {
class DiscoveryWorker;
}

namespace korven::gui {

class DiscoveryDialog : public QDialog {
    Q_OBJECT
public:
    DiscoveryDialog(const QString& portName, const QString& portPath, QWidget* parent = nullptr);
    ~DiscoveryDialog() override;

    // Starts a search at the rates chosen in the dialog (also done when the dialog is first shown).
    void start();
    bool running() const { return worker_ != nullptr; }
    const std::vector<discovery::DiscoveredDevice>& found() const { return found_; }

    QComboBox* RatesComboBox = nullptr;
    QPushButton* SearchButton = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* PlanLabel = nullptr;  // the search's steps, its time and what each reply window allows
    QTreeWidget* ResultList = nullptr;
    QPushButton* CancelButton = nullptr;

signals:
    void deviceChosen(int generation, std::uint32_t rate, int id);
    void finished();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void add(const discovery::DiscoveredDevice& d);
    void progress(const discovery::DiscoveryProgress& p);
    void done(const QString& outcome);
    void choose(QTreeWidgetItem* item);
    void stop();

    QString portName_;
    QString portPath_;
    bool shownOnce_ = false;
    std::vector<discovery::DiscoveredDevice> found_;
    std::unique_ptr<ops::DiscoveryWorker> worker_;
    std::unique_ptr<ops::DiscoveryWorker> retired_;  // ended; destroyed outside its own steps
};

}  // namespace korven::gui
