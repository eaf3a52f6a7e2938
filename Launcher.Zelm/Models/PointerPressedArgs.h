#pragma once

#include <QPointF>

namespace Launcher::Zelm::Models {

// What a view passes on of a pointer press: where it happened, in screen coordinates.
struct PointerPressedArgs {
    QPointF GlobalPosition;
};

} // namespace Launcher::Zelm::Models
