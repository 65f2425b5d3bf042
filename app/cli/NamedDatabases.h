// Databases named once in a config file and used by name, `--db @name`: the files looked in, and
// how a name is read from them.
#pragma once

#include <string>
#include <vector>

// The files that may name databases, in the order they are asked: the user's own
// ($XDG_CONFIG_HOME/erphost/config, else ~/.config/erphost/config), then the system's
// (/etc/erphost/config). A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
std::vector<std::string> ConfigFiles();

// The target that `name` stands for in the first of `files` that names it; a file that is not
// there is passed over. Each file read is read whole: a line that is neither blank, nor a
// comment ('#' first), nor `NAME = TARGET`, or a name given twice, is refused naming the file and
// the line; so is a file holding a password (a target with password=, PWD= or user:password@)
// that its group or others may read, naming the file and the remedy. A name no file gives is
// refused naming the files looked in. Raises EUsageError; no message quotes a target.
std::string NamedTarget(const std::string& name, const std::vector<std::string>& files);

// The target that the value of --db or ERPHOST_DB (`source`) stands for: the value itself, or for
// "@name" the target that `files` give the name. Refused (EUsageError) when it is empty, when the
// name is none, or when the target is a server target that cannot be used as written, which is
// refused before anything is opened or created and never taken for a file name.
std::string DatabaseTarget(const std::string& source, const std::string& value,
                           const std::vector<std::string>& files);
