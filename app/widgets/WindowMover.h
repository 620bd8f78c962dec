#pragma once
// How the user moves the main window: by dragging its body (the window surface and the panels named),
// and, wherever it is moved to, it is brought back to stay 10 pixels inside the virtual screen.
// Placements the window makes itself go through place(), which the screen rule leaves alone.

#include <QObject>
#include <QPoint>

#include <initializer_list>
#include <optional>

class QWidget;

namespace korven::gui {

class WindowMover : public QObject {
    Q_OBJECT
public:
    static constexpr int kMovingMargin = 10;

    WindowMover(QWidget& window, std::initializer_list<QWidget*> dragSurfaces);

    // Moves the window to `topLeft` (frame position) as its own placement.
    void place(QPoint topLeft);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepInside();

    QWidget& window_;
    std::optional<QPoint> pressOffset_;  // left button down on a surface: pointer minus frame position
    bool systemMove_ = false;            // the window system moves the window for this press
    std::optional<QPoint> placedAt_;     // the latest placement the window made itself
    bool moving_ = false;
};

}  // namespace korven::gui
