// Quoting of file names in lines that scripts read back (the log, /fn):
// git's C-quoted form, so that no name can make a line of its own.
// Used by the console's log lines, the file set listing and the run report.
// Pure text; no host calls.
#pragma once

#include <string>
#include <string_view>

namespace vdx {

// True when a name must be quoted: it holds a control byte (0-31, 127),
// '"' or '\\', or begins or ends with a blank.
bool NameNeedsQuoting(std::string_view name);

// The name as it is when it needs no quoting; otherwise in double quotes
// with '"' and '\\' escaped, \a \b \t \n \v \f \r for those bytes and three
// octal digits for other control bytes. Bytes from 0x80 up stay as they
// are, so UTF-8 names stay readable.
std::string QuoteName(std::string_view name);

// The inverse of QuoteName for a quoted name (with its quotes); a text that
// is not quoted comes back as it is. False on a malformed quoted text.
bool UnquoteName(std::string_view text, std::string* name);

}  // namespace vdx
