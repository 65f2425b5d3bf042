// Keeping erphost's output files off the database they describe.
#pragma once

#include <string>

// Raises EUsageError when writing `output` (the value of `option`, e.g. "--trace-sql") would
// write over the SQLite database `db` or one of its companion files (-wal, -shm, -journal, the
// lock's description file), beside the name given or beside the file it reaches. Existing files
// are compared by device and inode, links followed, so a hard or symbolic link to any of them
// counts; a new output by the name it creates, so only the companion's exact name does
// ("DB-wal.png" is an output of its own). A server target has no files here and refuses nothing.
void RefuseDatabaseOutput(const std::string& option, const std::string& output,
                          const std::string& db);

// Raises EUsageError when the outputs of two options are one file (by any name), which would
// leave neither readable. Devices and pipes (/dev/null) may take both.
void RefuseSharedOutput(const std::string& option, const std::string& output,
                        const std::string& otherOption, const std::string& other);
