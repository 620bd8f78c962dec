#pragma once
// How the user moves the main window: by dragging its body (the window surface and the panels named),
// and, wherever it is moved to, it is brought back to stay 10 pixels inside the virtual screen.
// Placements the window makes itself go through place(), which the screen rule leaves alone. A placement
// made before the window system has framed the window lands on its client area (the title bar would go
// above it, off the screen when placed at the top): once the frame is known (the window is exposed)
// the frame is put where it was placed, kept 5 pixels inside the virtual screen.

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
    static constexpr int kPlacementMargin = 5;

    WindowMover(QWidget& window, std::initializer_list<QWidget*> dragSurfaces);

    // Moves the window to `topLeft` (frame position) as its own placement.
    void place(QPoint topLeft);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepInside();
    void settleFrame();

    QWidget& window_;
    std::optional<QPoint> pressOffset_;  // left button down on a surface: pointer minus frame position
    bool systemMove_ = false;            // the window system moves the window for this press
    std::optional<QPoint> placedAt_;     // the latest placement the window made itself
    bool moving_ = false;
    bool framePending_ = false;  // placed while not yet framed: settled when exposed
};

}  // namespace korven::gui
