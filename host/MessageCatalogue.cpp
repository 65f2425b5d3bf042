// The message catalogue: each id's text in Chinese, with English beside it.
#include <map>
#include <stdexcept>

#include "host/QZLMsgDlg.h"
#include "platform/Format.h"

namespace {

struct TCatalogueText {
  const char* Chinese;
  const char* English;
};

const std::map<std::string, TCatalogueText>& Catalogue() {
  static const std::map<std::string, TCatalogueText> catalogue{
      {"203031003",
       {"%s不能为空，请输入开始和结束日期。",
        "%s must not be empty: enter both the start and the end date."}},
      {"263011000",
       {"日期不能早于关账年月(%s)，请修改日期范围。",
        "A date lies in or before the closing year-month (%s): choose dates after it."}},
      {"373011000",
       {"请至少勾选一种要重新过账的单据。", "Tick at least one kind of document to re-post."}},
      {"200221002", {"重新过账完成。", "Re-posting finished."}},
      {"203021002",
       {"重新过账失败，已执行的部分不会撤销，请对同一日期范围重新运行。",
        "Re-posting failed; what ran before the error stays. Run the job again for the same "
        "range."}},
  };
  return catalogue;
}

}  // namespace

std::string MessageText(const std::string& id, const std::vector<std::string>& args) {
  auto found = Catalogue().find(id);
  if (found == Catalogue().end()) {
    throw std::out_of_range("message catalogue: no message " + id);
  }
  // Each language has its own placeholders, so both get the arguments.
  return Format(found->second.Chinese, args) + " / " + Format(found->second.English, args);
}
