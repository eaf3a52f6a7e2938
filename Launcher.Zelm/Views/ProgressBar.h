#pragma once

// A progress bar drawn by the sheets: the bar itself is the track (its background and frame) and
// its child "PART_Indicator" the fill. The fill is left-aligned inside the track with a 1 px
// margin and (inner width - 2) * fraction wide, the fraction being
// (Value - Minimum) / (Maximum - Minimum), held to 0..1. Value is bindable, so a view binds it
// both ways.

#include <QFrame>
#include <QProperty>

namespace Launcher::Zelm::Views {

class ProgressBar : public QFrame {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue NOTIFY ValueChanged BINDABLE bindableValue)

public:
    static constexpr int IndicatorMargin = 1;

    explicit ProgressBar(const QStringList& classes = {}, QWidget* parent = nullptr);

    double Value() const { return value_.value(); }
    void SetValue(double value) { value_ = value; }
    QBindable<double> bindableValue() { return &value_; }

    double Minimum() const noexcept { return minimum_; }
    double Maximum() const noexcept { return maximum_; }
    void SetMaximum(double maximum);

    QFrame* Indicator() const noexcept { return indicator_; }

signals:
    void ValueChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceIndicator();

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ProgressBar, double, value_, 0.0, &ProgressBar::ValueChanged)
    double minimum_ = 0.0;
    double maximum_ = 100.0;
    QFrame* indicator_;
};

} // namespace Launcher::Zelm::Views
