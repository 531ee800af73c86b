// printf rounds a figure that lies exactly halfway between two printable
// values to even; the program's figures go away from zero. Nudging such a
// value by one unit in the last place makes printf round it the other way
// without disturbing any value that is not exactly halfway.
#include <cmath>

#include "messages/catalogue.h"

double roundingForPrint(double value, int decimals) {
  if (decimals < 0 || decimals > 22 || !std::isfinite(value)) return value;
  const double scale = std::pow(10.0, decimals);  // exact up to 10^22
  const double scaled = value * scale;
  // Only an exactly computed product can be exactly halfway; fma gives the
  // rounding error of the product, zero when there was none.
  if (std::fma(value, scale, -scaled) != 0.0) return value;
  const double fraction = scaled - std::trunc(scaled);
  if (std::fabs(fraction) != 0.5) return value;
  return std::nextafter(value, value > 0 ? INFINITY : -INFINITY);
}
