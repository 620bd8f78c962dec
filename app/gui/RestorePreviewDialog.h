#pragma once
// The preview of a settings restore: while the devices of the file are read, a progress bar; then one line
// per item that would change (device, item, the value now and the saved value) with a check box, and a
// note per device that is left alone; Apply writes the checked items with a progress bar and ends with a
// summary. The EEPROM settings are compared; "Include RAM items" asks for the RAM items too (listed
// unchecked: they act at once). It shows what it is given and tells what the user chose; the bus work is
// not its own.

#include "ops/backup/BusRestore.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace korven::gui {

class RestorePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit RestorePreviewDialog(const QString& fileName, QWidget* parent = nullptr);

    void showProgress(std::size_t index, std::size_t count, const QString& what);
    // The devices are being read (again).
    void showReading();
    // The items that differ (the EEPROM ones checked, the RAM ones not) and the notes of the devices that
    // have none to show; `ramIncluded` tells whether the RAM items were compared.
    void showPreview(const std::vector<ops::PreviewRow>& rows, const QStringList& notes, bool ramIncluded);
    void showApplying();
    void showSummary(const QString& text);

    // The items whose check box the user cleared.
    ops::LeftOutItems leftOut() const;
    bool busy() const { return busy_; }

    // The parts, for the tests and the screenshot.
    QTreeWidget* lines() const { return lines_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* closeButton() const { return close_; }
    QCheckBox* includeRamBox() const { return includeRam_; }
    QProgressBar* progressBar() const { return progress_; }
    QString summaryText() const;
    QString stateText() const;

signals:
    void applyRequested();
    // "Include RAM items" changed: the devices are to be compared again.
    void includeRamToggled(bool on);
    // Close pressed (or the window closed) while reading or writing.
    void stopRequested();

public:
    void reject() override;

private:
    void setBusy(bool busy);
    void updateApply();

    QLabel* state_ = nullptr;
    QTreeWidget* lines_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* summary_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* close_ = nullptr;
    QCheckBox* includeRam_ = nullptr;
    QString fileName_;
    std::vector<ops::PreviewRow> rows_;
    bool busy_ = true;
    bool applied_ = false;
};

}  // namespace korven::gui
