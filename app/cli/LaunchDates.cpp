// Reading and checking the launch's date parameters.
#include "app/cli/LaunchDates.h"

#include "app/cli/EUsageError.h"
#include "app/cli/OptionValues.h"
#include "host/LaunchParameters.h"

TLaunchDates LaunchDates(const TLaunchParameters& params) {
  TLaunchDates dates;
  for (const auto& [name, value] : params) {
    if (name == kStartParameter) dates.From = value;
    if (name == kEndParameter) dates.To = value;
  }
  return dates;
}

TLaunchParameters CheckedDateParameters(TLaunchParameters params) {
  for (auto& [name, value] : params) {
    if (name == kStartParameter || name == kEndParameter) {
      value = CheckedDate("--param " + name, value);
    }
  }
  // Reversed dates would run every pass over nothing and report success; yyyymmdd compares as
  // text in date order.
  const TLaunchDates dates = LaunchDates(params);
  if (!dates.From.empty() && !dates.To.empty() && dates.From > dates.To) {
    throw EUsageError("--param " + std::string(kStartParameter) + " " + dates.From + " is after " +
                      kEndParameter + " " + dates.To);
  }
  return params;
}
