// The message catalogue: each id's text in Chinese, with English beside it.
#include <map>
#include <stdexcept>

#include "host/QZLMsgDlg.h"
#include "host/RunMessages.h"
#include "platform/Format.h"

namespace {

struct TCatalogueText {
  const char* Chinese;
  const char* English;
  // Shown instead when the one argument is empty: where the company should hold the value.
  const char* ChineseUnset = nullptr;
  const char* EnglishUnset = nullptr;
};

const std::map<std::string, TCatalogueText>& Catalogue() {
  static const std::map<std::string, TCatalogueText> catalogue{
      {std::string(kMsgDateEmpty),
       {"%s为空或不是日历上的日期，请输入开始和结束日期。",
        // The argument names the field in Chinese: it stays out of the English.
        "A date is empty or not a day of the calendar: enter both the start and the end date."}},
      {std::string(kMsgBeforeClosing),
       {"日期不能早于关账年月(%s)，请修改日期范围。",
        "A date lies in or before the closing year-month (%s): choose dates after it.",
        "关账年月未设置（QZLCBA 的 CBA002 没有值），请先设置关账年月。",
        "The closing year-month is not set (QZLCBA has no value in CBA002): set it first."}},
      {std::string(kMsgNoKindTicked),
       {"请至少勾选一种要重新过账的单据。", "Tick at least one kind of document to re-post."}},
      {std::string(kMsgRunDone), {"重新过账完成。", "Re-posting finished."}},
      {std::string(kMsgRunFailed),
       {"重新过账失败，已执行的部分不会撤销，请对同一日期范围重新运行。",
        "Re-posting failed; what ran before the error stays. Run the job again for the same "
        "range."}},
  };
  return catalogue;
}

}  // namespace

std::string RolledBackFailureText() {
  return "重新过账失败，已全部撤销，账本没有任何改变。 / Re-posting failed and was undone: nothing "
         "was changed in the ledger.";
}

std::string MessageText(const std::string& id, const std::vector<std::string>& args) {
  auto found = Catalogue().find(id);
  if (found == Catalogue().end()) {
    throw std::out_of_range("message catalogue: no message " + id);
  }
  const TCatalogueText& text = found->second;
  if (text.EnglishUnset != nullptr && args.size() == 1 && args[0].empty()) {
    return std::string(text.ChineseUnset) + " / " + text.EnglishUnset;
  }
  // Each language has its own placeholders, so both get the arguments.
  return Format(text.Chinese, args) + " / " + Format(text.English, args);
}
