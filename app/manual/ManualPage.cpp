// erphost's manual pages, written in roff's man macros from the command line's declarations.
#include "app/manual/ManualPage.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// One entry of the ENVIRONMENT section. Name may list several variables, parted by commas, that
// share one meaning; the whole list is printed as the entry's tag.
struct TEnvironmentVariable {
  const char* Name;
  const char* Meaning;
  bool Window;  // read only where the window is shown
};

// What erphost and the libraries it runs with read from the environment.
constexpr std::array<TEnvironmentVariable, 19> kEnvironment{{
    {"ERPHOST_DB", "the database when --db is not given: a DB as --db takes it, @NAME included",
     false},
    {"XDG_CONFIG_HOME",
     "where the user's config file naming databases is, XDG_CONFIG_HOME/erphost/config (default "
     "~/.config/erphost/config; /etc/erphost/config is read after it)",
     false},
    {"PGHOST, PGHOSTADDR, PGPORT",
     "the PostgreSQL server, where a postgresql:// DB leaves it out (read by libpq)", false},
    {"PGDATABASE, PGUSER",
     "the database and the user, where a postgresql:// DB leaves them out (read by libpq)", false},
    {"PGPASSWORD",
     "the password, where the DB holds none; safer than a password in the URI, which the "
     "process list shows",
     false},
    {"PGPASSFILE", "the password file (default ~/.pgpass)", false},
    {"PGSERVICE, PGSERVICEFILE", "a named connection service and the file that defines it", false},
    {"PGSSLMODE, PGSSLROOTCERT, PGSSLCERT, PGSSLKEY", "TLS to the server", false},
    {"PGCONNECT_TIMEOUT",
     "the seconds a connection attempt may take where DB sets no connect_timeout (default "
     "10)",
     false},
    {"PGAPPNAME, PGOPTIONS, PGTZ, PGCLIENTENCODING",
     "the other settings libpq reads; see the libpq documentation", false},
    {"HOME", "where libpq finds ~/.pgpass and ~/.pg_service.conf", false},
    {"SUDO_USER",
     "run as root through sudo: the user written into the ledger without --user, the one who "
     "called sudo",
     false},
    {"XDG_STATE_HOME, STATE_DIRECTORY",
     "where the history of runs is kept: $STATE_DIRECTORY/runs (systemd's StateDirectory=), else "
     "$XDG_STATE_HOME/erphost/runs (default ~/.local/state/erphost/runs)",
     false},
    {"ERPHOST_HISTORY_RUNS, ERPHOST_HISTORY_DAYS",
     "the runs the history keeps: the newest 1000 (0 keeps none) of the last 90 days (0: of any "
     "age)",
     false},
    {"JOURNAL_STREAM",
     "set by systemd where stderr is the journal: each line then starts with its priority", false},
    {"DISPLAY, WAYLAND_DISPLAY", "the display the window is shown on", true},
    {"QT_QPA_PLATFORM",
     "the Qt platform plug-in: offscreen draws without a display, as --screenshot does when it "
     "is unset",
     true},
    {"QT_SCALE_FACTOR, QT_FONT_DPI", "the size the window is drawn at", true},
    {"QT_*", "every other variable the Qt library reads", true},
}};

// Text safe as roff input: backslashes kept, no line taken for a request.
std::string Escaped(const std::string& text) {
  // Backslashes are replaced first, over the whole text; done after the line pass, this would turn
  // the backslash of an added \& into \e and print it.
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  std::string lines;
  size_t start = 0;
  // The <= lets an empty text, or the empty piece after a last newline, go through once: "a\n" is
  // cut into "a" and "" and comes back as "a\n", with no newline added.
  while (start <= out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    // roff reads a line starting with a dot or an apostrophe as a request, not as text; \& prints
    // nothing but takes the first place, so .pgpass becomes \&.pgpass.
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line = "\\&" + line;
    lines += line + (end < out.size() ? "\n" : "");
    start = end + 1;
  }
  return lines;
}

// An option's name or a command word: hyphens as the minus sign a user types.
std::string Literal(const std::string& text) {
  std::string out;
  // A bare hyphen may be set as a typographic one, which does not match when copied or searched
  // for; --db becomes \-\-db. Backslashes are not handled here, so this is for plain names.
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

std::string Header(const std::string& name, const std::string& version) {
  std::string upper = name;
  // The lambda takes unsigned char because toupper is undefined for most negative values.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The arguments of .TH are title, section, date, footer and manual name; the date is left empty,
  // so the page depends on its inputs alone.
  return ".TH " + upper + " 1 \"\" \"erphost " + version + "\" \"User Commands\"\n" +
         // Option and page names broken at a hyphen read as other names.
         ".nh\n";
}

// A synopsis such as "erphost repost --db DB [options]": words in bold, placeholders in italics.
std::string Synopsis(const std::string& synopsis) {
  std::string out, word;
  auto flush = [&] {
    // Two separators in a row, as in " [", leave no word between them; all_of is true for an empty
    // word, so without this an empty italic pair would be written.
    if (word.empty()) return;
    // Digits, hyphens and lower-case letters rule a placeholder out: DB and FILE... are set in
    // italics, --db and repost in bold.
    const bool placeholder = std::all_of(word.begin(), word.end(), [](unsigned char c) {
      return std::isupper(c) || c == '_' || c == '.' || c == '=';
    });
    out += placeholder ? "\\fI" + Escaped(word) + "\\fR" : "\\fB" + Literal(word) + "\\fR";
    word.clear();
  };
  for (char c : synopsis) {
    if (c == ' ' || c == '[' || c == ']' || c == '|') {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  // The last word has no separator after it to flush it.
  flush();
  return out;
}

std::string OptionsSection(const std::vector<TOptionSpec>& options) {
  std::string page = ".SH OPTIONS\n";
  for (const TOptionSpec& option : options) {
    // After .TP the next line is the entry's tag and what follows is its indented text, so the
    // names and the value must stay on one line: \fB\-\-db\fR \fIDB\fR, then the help below.
    page += ".TP\n";
    if (!option.ShortName.empty()) page += "\\fB" + Literal(option.ShortName) + "\\fR, ";
    page += "\\fB" + Literal(option.Name) + "\\fR";
    if (!option.ValueName.empty()) page += " \\fI" + Escaped(option.ValueName) + "\\fR";
    page += "\n" + Escaped(option.Help) + "\n";
  }
  return page;
}

std::string ExitStatusSection(const std::vector<TExitStatusSpec>& statuses) {
  std::string page = ".SH EXIT STATUS\n";
  for (const TExitStatusSpec& status : statuses) {
    page += ".TP\n\\fB" + Escaped(status.Codes) + "\\fR\n" + Escaped(status.Meaning) + "\n";
  }
  return page;
}

std::string EnvironmentSection(bool window) {
  std::string page = ".SH ENVIRONMENT\n";
  for (const TEnvironmentVariable& variable : kEnvironment) {
    // A command without a window leaves out the display and Qt entries: 15 of the 19 remain.
    if (variable.Window && !window) continue;
    page += ".TP\n\\fB" + Escaped(variable.Name) + "\\fR\n" + Escaped(variable.Meaning) + "\n";
  }
  return page;
}

std::string Example(const std::string& example) {
  // .nf keeps the example's own line breaks, which filling would join; .fi and .RE then undo .nf
  // and .RS for the text after it.
  return ".PP\n.RS 4\n.nf\n" + Escaped(example) + "\n.fi\n.RE\n";
}

// The one command that opens the job's window.
bool ShowsWindow(const std::string& command) {
  // Compared by name: if this command is renamed, or a second one gets a window, this line must
  // follow, or that page lacks the display and Qt variables.
  return command == "gui";
}

}  // namespace

std::string OverviewPage(const TCommandLineSpec& spec, const std::string& version) {
  std::string page = Header("erphost", version);
  // Tools such as whatis index a page by this line, which must read name \- description.
  page += ".SH NAME\nerphost \\- " + Escaped(spec.Description) + "\n";
  page += ".SH SYNOPSIS\n" + Synopsis("erphost COMMAND [options]") + "\n.br\n" +
          Synopsis("erphost help [COMMAND]") + "\n.br\n" + Synopsis("erphost --help | --version") +
          "\n";
  page += ".SH DESCRIPTION\n" + Escaped(spec.Description) + "\n.PP\n" + Escaped(spec.DbNote) + "\n";
  page += ".SH COMMANDS\n";
  for (const TCommandSpec& command : spec.Commands) {
    page += ".TP\n\\fB" + Literal(command.Name) + "\\fR\n" + Escaped(command.Summary) +
            " See \\fBerphost\\-" + Literal(command.Name) + "\\fR(1).\n";
  }
  page += OptionsSection(spec.Options);
  page += ExitStatusSection(spec.ExitStatuses);
  // The overview covers the command with a window too, so no variable is left out.
  page += EnvironmentSection(true);
  page += ".SH EXAMPLES\n";
  for (const TCommandSpec& command : spec.Commands) page += Example(command.Example);
  page += ".SH SEE ALSO\n";
  for (size_t i = 0; i < spec.Commands.size(); ++i) {
    page += std::string(i == 0 ? "" : ",\n") + "\\fBerphost\\-" + Literal(spec.Commands[i].Name) +
            "\\fR(1)";
  }
  return page + "\n";
}

std::string CommandPage(const TCommandLineSpec& spec, const TCommandSpec& command,
                        const std::string& version) {
  std::string page = Header("erphost-" + command.Name, version);
  page +=
      ".SH NAME\nerphost\\-" + Literal(command.Name) + " \\- " + Escaped(command.Summary) + "\n";
  page += ".SH SYNOPSIS\n" + Synopsis(command.Synopsis) + "\n";
  // DbNote comes from spec, not from command, so its text is the same here as on the overview
  // page.
  page += ".SH DESCRIPTION\n" + Escaped(command.Summary) + "\n.PP\n" + Escaped(spec.DbNote) + "\n";
  page += OptionsSection(command.Options);
  page += ExitStatusSection(command.ExitStatuses);
  page += EnvironmentSection(ShowsWindow(command.Name));
  page += ".SH EXAMPLES\n" + Example(command.Example);
  page += ".SH SEE ALSO\n\\fBerphost\\fR(1)\n";
  return page;
}
