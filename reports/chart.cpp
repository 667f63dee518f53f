#include "reports/chart.h"

#include "core/errors.h"
#include "core/strfuncs.h"

namespace rt {

// The chart window is not built yet: the view answers that the feature is
// not available, naming itself, so a report run says so instead of
// pretending to have drawn anything.
ErrCode showStatistics(StrDesc, StrDesc, StrDesc, StrDesc, StrDesc, std::uint16_t, std::int32_t) {
    return ErrorReport(ctx::NONE, err::FEATUREREMOVED, StrView("showStatistics"));
}

}  // namespace rt
