#include "Launcher.Zelm/Reactive/DecimalMetaType.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <string>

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
    // from_chars reads the decimal point whatever the C locale says (std::stod would stop at "."
    // under a comma-decimal locale).
    const std::string text = value.ToString();
    double result = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

} // namespace Launcher::Zelm::Reactive
