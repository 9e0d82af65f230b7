// The screens' fonts. Where Arial is not installed, fontconfig puts a
// metric-compatible face in its place (Liberation Sans), so the layouts fit.
#pragma once

#include <QFont>

namespace app {

QFont arial(double pointSize, bool bold);

}  // namespace app
