/*
 * Builds a small form around one spin box and sends its value to the adapter when Apply is
 * pressed. The constructor keeps the device instance, and apply() passes it with the chosen
 * milliseconds to SetFtdiLatency. The outcome goes into a label, and a read-only text box stays
 * hidden until a permission failure calls for it.
 */
#include "AdapterPropertiesDialog.h"

#include "bus/adapter/FtdiLatency.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korven::gui {

AdapterPropertiesDialog::AdapterPropertiesDialog(const QString& portName, const QString& adapterDescription,
                                                 const QString& deviceInstance, int latencyMs, QWidget* parent)
    : QDialog(parent), instance_(deviceInstance) {
    setWindowTitle(portName + " - adapter properties");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    form->addRow("Port", new QLabel(portName, this));
    form->addRow("Adapter", new QLabel(adapterDescription, this));
    form->addRow("Device", new QLabel(deviceInstance, this));
    latency_ = new QSpinBox(this);
    // The range must be set before the value: QSpinBox clamps setValue to the range in force, so a
    // latencyMs outside the limits is shown as the nearest limit.
    latency_->setRange(static_cast<int>(adapter::kMinLatencyMs), static_cast<int>(adapter::kMaxLatencyMs));
    latency_->setSuffix(" ms");
    latency_->setValue(latencyMs);
    form->addRow("Latency timer", latency_);
    layout->addLayout(form);
    result_ = new QLabel(this);
    result_->setWordWrap(true);
    layout->addWidget(result_);
    rule_ = new QPlainTextEdit(this);
    rule_->setReadOnly(true);
    rule_->hide();
    layout->addWidget(rule_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    // Apply has the apply role, for which the button box emits neither accepted nor rejected, so
    // its click is connected directly. Close arrives through rejected.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { apply(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void AdapterPropertiesDialog::apply() {
    const auto r = adapter::SetFtdiLatency(instance_.toStdString(), static_cast<std::uint32_t>(latency_->value()));
    if (r.ok) {
        result_->setText(QString("The latency timer is now %1 ms.").arg(latency_->value()));
        rule_->hide();
        return;
    }
    result_->setText(QString::fromStdString(r.message) +
                     (r.needsPermission()
                          ? QString("\nTo set 1 ms at every plug-in, an administrator can put this rule into %1:")
                                .arg(QString::fromUtf8(adapter::kLatencyUdevRuleFile.data(),
                                                       static_cast<qsizetype>(adapter::kLatencyUdevRuleFile.size())))
                          : QString()));
    // The rule text is filled in after any failure but shown only when permission was the cause. A
    // later success hides it again.
    rule_->setPlainText(QString::fromStdString(adapter::LatencyUdevRule()));
    rule_->setVisible(r.needsPermission());
}

}  // namespace korven::gui
