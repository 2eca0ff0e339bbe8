// Files the interpreter rewrites go to a temporary file beside the target that is renamed over
// it, so a failed write leaves the old file as it was.
#pragma once

#include <string>

// The file a write to path replaces: the file a symbolic link points to, else path itself.
std::string QILwriteTarget(const std::string& path);
// Creates path + ".XXXXXX" (mkstemp) with the permissions of the file it will replace, or those
// a new file gets. Answers the descriptor and sets temp, or -1 with errno.
int QILtempBeside(const std::string& path, std::string& temp);
// Renames temp over path; on failure removes temp and answers false with errno set.
bool QILtempRename(const std::string& temp, const std::string& path);
