/*
 * Converts between double and Decimal through text, so 0.1 becomes exactly 0.1 and not its long
 * binary expansion.
 */
#include "Launcher.Zelm/Reactive/DecimalMetaType.h"

#include <QString>

#include <cmath>

namespace Launcher::Zelm::Reactive {

using Updater::Core::Common::Decimal;

Decimal DecimalFromDouble(double value)
{
    // NaN and the infinities have no decimal form and become a default Decimal.
    if (!std::isfinite(value))
        return Decimal();
    QString text = QString::number(value, 'g', 15);
    // 0.00001 first gives "1e-05"; the fixed form gives "0.000010000000000", which the trimming
    // below cuts to "0.00001".
    if (text.contains(u'e'))
        text = QString::number(value, 'f', 15);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return Decimal::Parse(text.toStdString());
}

double DecimalToDouble(const Decimal& value)
{
    return std::stod(value.ToString());
}

} // namespace Launcher::Zelm::Reactive
