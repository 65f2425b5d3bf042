// The unattended run's range as launch parameters carry it: read, and checked before a run.
#pragma once

#include <string>
#include <utility>
#include <vector>

using TLaunchParameters = std::vector<std::pair<std::string, std::string>>;

// The range an unattended run re-posts, as the caller passes it; the last of a name counts.
struct TLaunchDates {
  std::string From, To;
};

TLaunchDates LaunchDates(const TLaunchParameters& params);

// The dates as the job reads them, yyyymmdd, whichever form they were given in; a date the
// window would only empty is refused (EUsageError) as repost refuses --from, and an empty one is
// handed on for the window's own check to refuse. A start after the end is refused too.
TLaunchParameters CheckedDateParameters(TLaunchParameters params);
