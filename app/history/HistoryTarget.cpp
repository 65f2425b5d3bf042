// The database a run was asked for, one way for the report and the history's filter.
#include "app/history/HistoryTarget.h"

#include <filesystem>

std::string HistoryTarget(const TServerTarget& target) {
  if (target.Text.empty() || target.Server || target.Uri) return target.Shown;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(target.Text, error);
  return error ? target.Shown : absolute.lexically_normal().string();
}
