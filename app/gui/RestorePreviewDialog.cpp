/*
 * Shows how saved settings differ from the devices and lets the user choose which to write; the
 * reading and writing are left to the owner, which is asked through signals. The dialog starts
 * busy with reading, showPreview fills the list and ends that, and Apply emits applyRequested. The
 * owner then calls showApplying, reports through showProgress and ends with showSummary. Two flags
 * steer the controls: busy_ while work runs, and applied_, which stays set once writing has begun,
 * so a dialog serves one restore.
 */
#include "RestorePreviewDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korven::gui {
namespace {

constexpr int kRowRole = Qt::UserRole;  // index into the preview rows; -1 on a note line

}  // namespace

RestorePreviewDialog::RestorePreviewDialog(const QString& fileName, QWidget* parent)
    : QDialog(parent), fileName_(QFileInfo(fileName).fileName()) {
    setObjectName("RestorePreviewDialog");
    setWindowTitle("Restore Settings - " + QFileInfo(fileName).fileName());
    resize(860, 440);

    state_ = new QLabel(this);
    lines_ = new QTreeWidget(this);
    lines_->setObjectName("RestorePreviewLines");
    lines_->setColumnCount(4);
    lines_->setHeaderLabels({"Device", "Item", "Now", "Saved"});
    lines_->setRootIsDecorated(false);
    lines_->setUniformRowHeights(true);
    lines_->header()->setStretchLastSection(true);
    lines_->setColumnWidth(0, 210);
    lines_->setColumnWidth(1, 190);
    lines_->setColumnWidth(2, 130);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    summary_ = new QPlainTextEdit(this);
    summary_->setObjectName("RestoreSummary");
    summary_->setReadOnly(true);
    summary_->setMaximumHeight(110);
    summary_->hide();
    apply_ = new QPushButton("Apply", this);
    apply_->setObjectName("RestoreApplyButton");
    close_ = new QPushButton("Close", this);
    close_->setObjectName("RestoreCloseButton");
    includeRam_ = new QCheckBox("Include RAM items", this);
    includeRam_->setObjectName("IncludeRamCheckBox");
    includeRam_->setToolTip("Compare the RAM items of the file too (gains, limits, goals); they are listed unchecked, "
                            "as a RAM item acts at once");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(includeRam_);
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(state_);
    layout->addWidget(lines_, 1);
    layout->addWidget(progress_);
    layout->addWidget(summary_);
    layout->addLayout(buttons);

    connect(apply_, &QPushButton::clicked, this, [this] {
        if (busy_ || applied_) return;
        emit applyRequested();
    });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    connect(lines_, &QTreeWidget::itemChanged, this, [this] { updateApply(); });
    // The box changes no rows itself: the owner has to compare again and call showPreview with the
    // new rows.
    connect(includeRam_, &QCheckBox::toggled, this, [this](bool on) {
        if (!busy_ && !applied_) emit includeRamToggled(on);
    });

    showReading();
}

void RestorePreviewDialog::showReading() {
    state_->setText("Reading the devices of " + fileName_ + " ...");
    progress_->setValue(0);
    setBusy(true);
}

// The one place where the controls follow busy_ and applied_; a caller that changes applied_ must
// do so before calling it. After a restore the list stays disabled, so the check marks remain as
// they were written.
void RestorePreviewDialog::setBusy(bool busy) {
    busy_ = busy;
    close_->setText(busy ? "Stop" : "Close");
    progress_->setVisible(busy);
    lines_->setEnabled(!busy && !applied_);
    includeRam_->setEnabled(!busy && !applied_);
    updateApply();
}

void RestorePreviewDialog::updateApply() {
    // Apply needs at least one checked preview row. Note lines carry -1 and do not count, so a
    // list of notes alone leaves the button disabled.
    bool any = false;
    for (int i = 0; i < lines_->topLevelItemCount() && !any; ++i) {
        const QTreeWidgetItem* it = lines_->topLevelItem(i);
        any = it->data(0, kRowRole).toInt() >= 0 && it->checkState(0) == Qt::Checked;
    }
    apply_->setEnabled(!busy_ && !applied_ && any);
}

void RestorePreviewDialog::showProgress(std::size_t index, std::size_t count, const QString& what) {
    // Multiplied before the division, as index / count would be 0 in whole numbers: index 3 of 8
    // gives 300 / 8 = 37. A count of zero shows 0 and avoids dividing by it.
    progress_->setValue(count == 0 ? 0 : static_cast<int>(index * 100 / count));
    progress_->setFormat(what);
    progress_->setTextVisible(true);
}

void RestorePreviewDialog::showPreview(const std::vector<ops::PreviewRow>& rows, const QStringList& notes,
                                       bool ramIncluded) {
    // The copy is kept because the tree items hold just an index into it, which leftOut uses
    // later; rows_ and the tree must be replaced together.
    rows_ = rows;
    // Otherwise each text and check mark set below would run updateApply on a half-filled list;
    // the setBusy call at the end does it once.
    const QSignalBlocker block(lines_);
    lines_->clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ops::PreviewRow& r = rows[i];
        auto* it = new QTreeWidgetItem(lines_);
        it->setText(0, QString::fromStdString(r.deviceName));
        const bool ram = r.storage == dsRAM;
        it->setText(1, QString::fromStdString(r.caption) + (ram ? " (RAM)" : ""));
        it->setText(2, QString::fromStdString(r.now));
        it->setText(3, QString::fromStdString(r.saved));
        it->setData(0, kRowRole, static_cast<int>(i));
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // RAM items start unchecked because writing one takes effect at once, so the user has to
        // ask for each.
        it->setCheckState(0, ram ? Qt::Unchecked : Qt::Checked);
    }
    // Sized before the notes are added, so a long note that spans the columns does not widen the
    // first one.
    for (int c = 0; c < 3; ++c) lines_->resizeColumnToContents(c);
    // Devices with nothing to choose: one grey line each, across the columns.
    for (const QString& note : notes) {
        auto* it = new QTreeWidgetItem(lines_);
        it->setText(0, note);
        it->setData(0, kRowRole, -1);
        // Without the checkable and selectable flags a note cannot be chosen.
        it->setFlags(Qt::ItemIsEnabled);
        it->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        it->setFirstColumnSpanned(true);
    }
    const QString compared = ramIncluded ? QString(" The EEPROM and RAM items were compared; check a RAM item to "
                                                   "write it.")
                                         : QString(" Only the EEPROM settings were compared: check \"Include RAM "
                                                   "items\" to compare the RAM items (gains, limits) too.");
    state_->setText((rows.empty() ? QString("Nothing to restore: every saved setting is as on the devices.")
                                  : QString("%1 item(s) differ from the file. Clear the check box of an item to "
                                            "leave it as it is, then Apply.")
                                        .arg(rows.size())) +
                    compared);
    state_->setWordWrap(true);
    setBusy(false);
}

void RestorePreviewDialog::showApplying() {
    // Set before setBusy, which reads it to lock the list and the RAM box.
    applied_ = true;
    progress_->setValue(0);
    state_->setText("Writing the checked items ...");
    setBusy(true);
}

void RestorePreviewDialog::showSummary(const QString& text) {
    // A summary that comes before writing began means that the reading was stopped.
    state_->setText(applied_ ? "Restore finished." : "Stopped.");
    summary_->setPlainText(text);
    summary_->show();
    setBusy(false);
}

QString RestorePreviewDialog::summaryText() const { return summary_->toPlainText(); }
QString RestorePreviewDialog::stateText() const { return state_->text(); }

// Collects device and address of the preview rows that are not checked, RAM rows left as they were
// included. With three rows and the second one cleared, the result holds that one pair. An item
// that has no row is not in the set.
ops::LeftOutItems RestorePreviewDialog::leftOut() const {
    ops::LeftOutItems out;
    for (int i = 0; i < lines_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = lines_->topLevelItem(i);
        const int row = it->data(0, kRowRole).toInt();
        if (row < 0 || it->checkState(0) == Qt::Checked) continue;
        const ops::PreviewRow& r = rows_[static_cast<std::size_t>(row)];
        out.insert({r.device, r.address});
    }
    return out;
}

// The Close button, the Esc key and the window's own close button all arrive here. While busy the
// dialog stays open and just asks the owner to stop; it can be closed after showPreview or
// showSummary has ended the busy state.
void RestorePreviewDialog::reject() {
    if (busy_) {
        emit stopRequested();
        return;
    }
    QDialog::reject();
}

}  // namespace korven::gui
