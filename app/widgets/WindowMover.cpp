#include "WindowMover.h"

#include "app/util/ScreenPlacement.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace korven::gui {
namespace {

TRect toRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

// The window is also the QObject parent, so the mover is destroyed with it.
WindowMover::WindowMover(QWidget& window, std::initializer_list<QWidget*> dragSurfaces)
    : QObject(&window), window_(window) {
    window_.installEventFilter(this);
    for (QWidget* w : dragSurfaces) w->installEventFilter(this);
}

void WindowMover::place(QPoint topLeft) {
    placedAt_ = topLeft;
    if (!window_.testAttribute(Qt::WA_Mapped)) {
        framePending_ = true;
        if (QWindow* handle = window_.windowHandle()) handle->installEventFilter(this);
    }
    moving_ = true;
    window_.move(topLeft);
    moving_ = false;
}

void WindowMover::settleFrame() {
    framePending_ = false;
    if (!placedAt_ || !window_.isVisible()) return;
    const QScreen* s = window_.screen() != nullptr ? window_.screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) return;
    // The frame as placed, at the size the window system gives it now; one move puts it there.
    const QRect f(*placedAt_, window_.frameGeometry().size());
    const TRect r = KeepOnVirtualScreen(toRect(f), toRect(s->virtualGeometry()), kPlacementMargin);
    if (r.height() != f.height())
        window_.resize(window_.width(), static_cast<int>(r.height()) - (f.height() - window_.height()));
    if (QPoint(r.Left, r.Top) != window_.frameGeometry().topLeft()) place({r.Left, r.Top});
}

void WindowMover::keepInside() {
    // Until the frame is settled, the window system's moves are its framing, not the user's.
    if (moving_ || framePending_ || !window_.isVisible()) return;
    const QRect frame = window_.frameGeometry();
    // The window system reports our own placement back: that is not the user's move.
    if (placedAt_ && frame.topLeft() == *placedAt_) return;
    const QScreen* s = window_.screen() != nullptr ? window_.screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) return;
    const TRect r = ClampMovingRect(toRect(frame), toRect(s->virtualGeometry()), kMovingMargin);
    if (r.Left != frame.left() || r.Top != frame.top()) place({r.Left, r.Top});
}

bool WindowMover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Move) keepInside();
        // Placed before it had a window of its own: the window is there once it is shown.
        if (event->type() == QEvent::Show && framePending_ && window_.windowHandle() != nullptr)
            window_.windowHandle()->installEventFilter(this);
        return false;
    }
    if (watched == window_.windowHandle()) {
        if (event->type() == QEvent::Expose && framePending_ && window_.windowHandle()->isExposed()) settleFrame();
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return false;
            pressOffset_ = me->globalPosition().toPoint() - window_.frameGeometry().topLeft();
            systemMove_ = false;
            return true;
        }
        case QEvent::MouseMove: {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (!pressOffset_ || (me->buttons() & Qt::LeftButton) == 0) return false;
            if (!systemMove_ && window_.windowHandle() != nullptr && window_.windowHandle()->startSystemMove()) {
                // The window system follows the pointer from here on.
                systemMove_ = true;
                pressOffset_.reset();
                return true;
            }
            // Without the window system's help the window follows the pointer itself.
            window_.move(me->globalPosition().toPoint() - *pressOffset_);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pressOffset_.reset();
                systemMove_ = false;
            }
            return false;
        default: return false;
    }
}

}  // namespace korven::gui
