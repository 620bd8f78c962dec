#pragma once
// What every monitor window shares: shown beside the main window for the model that needs it, hidden
// (its sampling stopped) otherwise, kept on the virtual screen while dragged.

#include <QPushButton>
#include <QWidget>

namespace korven::gui {
class WindowMover;
}

namespace korven::monitors {

class TMonitorForm : public QWidget {
    Q_OBJECT
public:
    TMonitorForm(const QString& caption, QSize minimum, QWidget* parent = nullptr);

    using QWidget::update;
    // Shows the window right beside `org` when `en` is set and `org` is visible; hides it otherwise.
    void update(QWidget* org, bool en);

    // The Start/Stop button.
    QPushButton* Button2 = nullptr;

    bool TrendRunning() const { return trendRunning_; }

signals:
    void shownBesideMain();
    void hiddenByMain();

protected:
    virtual void StartTrend() { trendRunning_ = true; }
    virtual void StopTrend() { trendRunning_ = false; }
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool trendRunning_ = false;
    gui::WindowMover* mover_ = nullptr;  // keeps the window on the virtual screen when the user moves it
};

}  // namespace korven::monitors
