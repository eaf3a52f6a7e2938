/*
 * Sizes a child frame by hand to show a value as a filled share of the bar. No layout manages the
 * child, so each change that affects its geometry (value, maximum, size or style) has to end in
 * PlaceIndicator.
 */
#include "Launcher.Zelm/Views/ProgressBar.h"

#include "Launcher.Zelm/Views/Markup.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace Launcher::Zelm::Views {

ProgressBar::ProgressBar(const QStringList& classes, QWidget* parent) : QFrame(parent), indicator_(new QFrame(this))
{
    Markup::Classed(this, classes);
    indicator_->setObjectName(QStringLiteral("PART_Indicator"));
    // The bindable property emits this signal, so a value set through a binding moves the fill
    // just as SetValue does.
    connect(this, &ProgressBar::ValueChanged, this, &ProgressBar::PlaceIndicator);
    PlaceIndicator();
}

void ProgressBar::SetMaximum(double maximum)
{
    maximum_ = maximum;
    PlaceIndicator();
}

void ProgressBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    PlaceIndicator();
}

void ProgressBar::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // A new style may change the frame and with it the track's inner area.
    if (event->type() == QEvent::StyleChange)
        PlaceIndicator();
}

void ProgressBar::PlaceIndicator()
{
    const QRect track = contentsRect().adjusted(IndicatorMargin, IndicatorMargin, -IndicatorMargin, -IndicatorMargin);
    const double range = maximum_ - minimum_;
    const double raw = range > 0 ? (Value() - minimum_) / range : 0.0;
    // Infinity and NaN give an empty bar; clamp would let NaN through to lround, which has no
    // defined result for it.
    const double fraction = std::isfinite(raw) ? std::clamp(raw, 0.0, 1.0) : 0.0;
    // With a track 200 wide and 25 of 100, the width is 50. A value of 0.2 gives 0.4, which rounds
    // to 0 and hides the fill.
    const int width = static_cast<int>(std::lround(std::max(track.width(), 0) * fraction));
    indicator_->setGeometry(track.x(), track.y(), width, std::max(track.height(), 0));
    indicator_->setVisible(width > 0 && track.height() > 0);
}

} // namespace Launcher::Zelm::Views
