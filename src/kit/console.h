// The kit console: diagnostic lines to standard error and to "vdebug.log" in
// the working directory (opened on first use, appended, flushed per write).
#pragma once

#include <string>
#include <string_view>

namespace kit {

// Writes the text as given (callers end their lines with "\n").
void consoleWrite(std::string_view text);
// Writes the text and a newline.
void consoleLine(std::string_view text);
// Where the log goes; "" turns the file off (standard error only).
void setConsoleLogPath(const std::string& path);
// Standard error writing can be turned off (tests that read the log only).
void setConsoleToStderr(bool on);

}  // namespace kit
