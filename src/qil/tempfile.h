// Files the interpreter rewrites go to a temporary file beside the target that is renamed over
// it, so a failed write leaves the old file as it was.
#pragma once

#include <string>

// The file a write to path replaces: the end of its chain of symbolic links (a dangling link's
// target, which the write creates), else path itself; empty with errno ELOOP for a loop.
std::string QILwriteTarget(const std::string& path);
// Creates path + ".sxtmp-XXXXXX" with the permissions, and where allowed the owner, of the file
// it will replace (or those a new file gets), after removing such temporaries that interrupted
// writes of ours left. Answers the descriptor and sets temp, or -1 with errno.
int QILtempBeside(const std::string& path, std::string& temp);
// True when renaming the temporary over path keeps the file's owner and group.
bool QILtempKeepsOwner(int fd, const std::string& path);
// Renames temp over path; on failure removes temp and answers false with errno set.
bool QILtempRename(const std::string& temp, const std::string& path);
