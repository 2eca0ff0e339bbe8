// Opening files with one readable message instead of an exception.
#pragma once

#include <optional>
#include <string>

#include "kit/exception.h"
#include "kit/file.h"

// Opens a file; on a file-system failure queues a message naming the cause and the path
// (ErrSeverity::Refusal) and answers nothing. `extra`, when given, is shown after the path in parentheses.
// Exceptions other than the kit's file-system ones and ArgNull pass through.
std::optional<kit::File> fileOpenChecked(const std::string& path, kit::File::Mode mode, const char* extra = nullptr);

// The message fileOpenChecked queues for a failure of the given class, or nothing when it lets
// that class pass.
std::optional<std::string> fileOpenMessage(const kit::Exception& failure, const std::string& pathText);
