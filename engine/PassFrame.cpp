// The common pass frame and the data module's reach into its owning window.
#include "engine/PassFrame.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/LookupTemplates.h"
#include "engine/TdmVarnex.h"
#include "host/Libqzl.h"
#include "host/TkqDECoder.h"
#include "host/TkqDateEdit.h"
#include "host/WindowControls.h"
#include "host/db/TPassTables.h"
#include "platform/EConvertError.h"
#include "platform/EDatabaseError.h"
#include "platform/Format.h"
#include "platform/TDataSet.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"
#include "platform/TLookAheadDataSet.h"

namespace {

constexpr std::string_view kProgressText = "进度:%s  单号:%s";
constexpr std::string_view kAnd = " and ";

// The engine knows the window only by its controls' names, so a wrong owner is a wiring fault.
template <class T>
T& WindowControl(const TdmVarnex& module, std::string_view name, std::string_view className) {
  const TComponent* owner = module.Owner();
  if (owner == nullptr)
    throw std::logic_error(
        "TdmVarnex has no owner: it must be owned by the re-post window, which has " +
        std::string(className) + " " + std::string(name));
  T* control = dynamic_cast<T*>(owner->FindComponent(name));
  if (control == nullptr)
    throw std::logic_error("TdmVarnex's owner " + owner->ClassName() + " '" + owner->Name() +
                           "' has no " + std::string(className) + " named " + std::string(name) +
                           ": the data module must be owned by the re-post window");
  return *control;
}

std::string Joined(std::string_view head, const std::string& condition) {
  std::string statement;
  statement.reserve(head.size() + kAnd.size() + condition.size());
  statement += head;
  statement += kAnd;
  statement += condition;
  return statement;
}

// Every table a pass reads or writes, for every kind: an all-or-nothing run holds them from
// its first pass to its end, so its later passes never wait for a writer that waits for it.
// Every row a pass deletes or inserts is of its kind (KCA001).
constexpr std::array<std::string_view, 14> kReadTables{
    "JSKKAA", "JSKKAB", "JSKKBA", "JSKKBB", "JSKKEA", "JSKKEB", "JSKKEC",
    "QZLDDA", "QZLDEA", "QZLDEC", "QZLCAA", "QZLCBA", "JSKLPA", "JSKLQA"};
constexpr std::string_view kWrittenTable = "JSKKCA";

// A lookup of a table left out of the list would read it unheld in an all-or-nothing run.
constexpr bool HoldsEveryLookupTable() {
  for (const TQueryTemplate* lookup : kEngineLookups) {
    std::string_view tables = lookup->Table;
    while (!tables.empty()) {
      const size_t comma = tables.find(',');
      const std::string_view table = tables.substr(0, comma);
      if (table != kWrittenTable &&
          std::find(kReadTables.begin(), kReadTables.end(), table) == kReadTables.end())
        return false;
      tables = comma == std::string_view::npos ? std::string_view{} : tables.substr(comma + 1);
    }
  }
  return true;
}
static_assert(HoldsEveryLookupTable());

TPassTables PassTables(const TPassKind& kind) {
  return {{kReadTables.begin(), kReadTables.end()},
          {std::string(kWrittenTable)},
          {"jskkca", "kca001", std::string(kind.TypeCode)}};
}

}  // namespace

void RunPass(TdmVarnex& module, const TPassKind& kind, const TRowAheadBinder& ahead,
             const TRowFillBinder& bind) {
  // Resolved before the delete, so a data module in the wrong window changes nothing.
  const TkqDateEdit& startDate =
      WindowControl<TkqDateEdit>(module, kStartDateControl, "TkqDateEdit");
  const TkqDateEdit& endDate = WindowControl<TkqDateEdit>(module, kEndDateControl, "TkqDateEdit");
  TLabel& progressLabel = WindowControl<TLabel>(module, kProgressLabel, "TLabel");
  TGauge& rowGauge = WindowControl<TGauge>(module, kRowGauge, "TGauge");

  // The delete and the reads see one state of the suite's tables, and no other session writes
  // them until the pass's rows are in: a document posted, changed or withdrawn meanwhile waits,
  // and then writes its own ledger rows over the pass's. What was read before the pass may be
  // older than its state, so nothing of it answers the pass.
  TkqDECoder& session = module.DECoder();
  session.DropReadCache();
  const std::string deleteText = Joined(kind.DeleteText, module.FRangeCondition);
  const std::string range =
      GenStartEndSQL("", kind.HeaderDateColumn, startDate.GetText(), endDate.GetText());
  const std::string sourceText = Joined(kind.SelectText, range);
  session.BeginPass(PassTables(kind), {deleteText, sourceText});
  // A pass that fails ends as well, keeping what its statements before the failing one left
  // (an all-or-nothing run rolls it back with the rest).
  struct TEndedOnFailure {
    TkqDECoder& Session;
    ~TEndedOnFailure() {
      if (!Session.InPass()) return;
      try {
        Session.EndPass();
      } catch (const std::exception&) {
        // The run's end finds the pass's failure, or the lost lock, again.
      }
    }
  } endedOnFailure{session};
  session.GetSQLData(deleteText, 0);
  // The delete is confirmed before the source lines are read, so that its failure is its own.
  session.Flush();

  std::unique_ptr<TDataSet> source = module.OpenQueryDataSet(sourceText, 0);
  if (source->IsEmpty()) {
    session.EndPass();
    return;
  }
  TLookAheadDataSet* lookAhead = nullptr;
  if (ahead && session.ReadsAhead()) {
    auto held = std::make_unique<TLookAheadDataSet>(std::move(source), 2 * kReadAheadRows);
    lookAhead = held.get();
    source = std::move(held);
  }

  rowGauge.SetMaxValue(0);
  rowGauge.SetProgress(0);
  rowGauge.SetMaxValue(static_cast<int>(source->RecordCount()));

  const TField documentNumber = source->FieldByName(kind.DocumentNumberColumn);
  const TField lineNumber = source->FieldByName(kind.LineNumberColumn);
  const TRowFill fill = bind(*source);
  const TRowAhead readAhead = lookAhead != nullptr ? ahead(*source) : TRowAhead();
  // The lookups of this window's lines, and of the next window's, named once per line.
  std::vector<std::string> lookups;
  std::vector<std::string> nextLookups;
  bool named = false;
  size_t rowsUntilReadAhead = 0;
  std::vector<std::string> progressArguments{std::string(kind.Caption), std::string()};
  try {
    while (!source->Eof()) {
      if (lookAhead != nullptr && rowsUntilReadAhead == 0) {
        // What was sent a window ago is read now, and what this window still lacks at once.
        // Then the next window's lookups go out, answered while this window is worked on.
        session.CollectAhead();
        const size_t held = lookAhead->Ahead();
        rowsUntilReadAhead = std::min(held, kReadAheadRows);
        const auto name = [&](size_t from, size_t to, std::vector<std::string>& into) {
          into.clear();
          for (size_t row = from; row < to; ++row) {
            lookAhead->View(row);
            readAhead(into);
          }
          lookAhead->View(0);
        };
        // The lines of this window were the next window's a window ago.
        if (named) {
          lookups.swap(nextLookups);
        } else {
          name(0, rowsUntilReadAhead, lookups);
          named = true;
        }
        session.ReadAhead(lookups);
        name(rowsUntilReadAhead, held, nextLookups);
        session.SendAhead(nextLookups);
      }
      if (rowsUntilReadAhead > 0) --rowsUntilReadAhead;
      progressArguments[1] = documentNumber.AsString();
      progressLabel.SetCaption(Format(kProgressText, progressArguments));
      progressLabel.Repaint();
      try {
        fill();
        module.InsertLedgerRow();
      } catch (const EConvertError& error) {
        // A value of one line: the user finds that line by its kind, document and line number.
        throw EConvertError(std::string(kind.TypeCode) + " " + std::string(kind.Caption) + " " +
                            progressArguments[1] + " line " + lineNumber.AsString() + ", " +
                            error.what());
      }
      source->Next();
      rowGauge.AddProgress(1);
    }
    // The pass's last write is confirmed within the pass, so that its failure is this pass's.
    session.Flush();
    source.reset();
    session.EndPass();
  } catch (const EDatabaseError& error) {
    // Writes whose failure a later statement raised were counted as written already: the
    // failed one and those sent after it, which took no effect either.
    if (error.Deferred()) rowGauge.AddProgress(-error.Behind());
    throw;
  }
}
