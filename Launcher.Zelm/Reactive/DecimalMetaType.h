#pragma once

// Decimal as a Qt property and variant type. The progress bar of the footer binds a decimal to a
// double value both ways: RegisterDecimalConversions makes QVariant convert between them.

#include "Updater.Core/Common/Decimal.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Updater::Core::Common::Decimal)

namespace Launcher::Zelm::Reactive {

// A double as the decimal of its shortest round-trip text with at most 15 significant digits.
Updater::Core::Common::Decimal DecimalFromDouble(double value);
double DecimalToDouble(const Updater::Core::Common::Decimal& value);

} // namespace Launcher::Zelm::Reactive
