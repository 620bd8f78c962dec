#pragma once
// The adapter's properties: shows the USB-serial adapter behind a port and lets the user set its latency
// timer. When the system refuses the write, it says so and shows the udev rule that makes 1 ms permanent.

#include <QDialog>

class QLabel;
class QSpinBox;
class QPlainTextEdit;

namespace korven::gui {

class AdapterPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    AdapterPropertiesDialog(const QString& portName, const QString& adapterDescription, const QString& deviceInstance,
                            int latencyMs, QWidget* parent = nullptr);

private:
    void apply();

    QString instance_;
    QSpinBox* latency_ = nullptr;
    QLabel* result_ = nullptr;
    QPlainTextEdit* rule_ = nullptr;
};

}  // namespace korven::gui
