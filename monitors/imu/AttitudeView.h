#pragma once
// The widget that shows the attitude scene, filling its whole area.

#include "monitors/imu/AttitudeScene.h"

#include <QWidget>

namespace korven::monitors::imu {

class AttitudeView : public QWidget {
    Q_OBJECT
public:
    explicit AttitudeView(QWidget* parent = nullptr);

    AttitudeScene& scene() { return scene_; }
    const AttitudeScene& scene() const { return scene_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    AttitudeScene scene_;
};

}  // namespace korven::monitors::imu
