// Git's C-quoted form of file names, and its inverse.

#include "host/name_quoting.h"

namespace vdx {

namespace {

// Writes a name so that it stays on one line, and reads it back. QuoteName leaves a name alone
// unless NameNeedsQuoting finds a reason, and UnquoteName accepts either form. The escape letters
// appear twice, in EscapeLetter and in UnquoteName's switch, and the two must change together.
bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// Escape letters for the control bytes that have one, indexed by byte.
char EscapeLetter(unsigned char c) {
  switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

}  // namespace

bool NameNeedsQuoting(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == ' ' || name.back() == ' ') return true;
  // Taken as unsigned: in a signed char, bytes from 0x80 up would be negative and pass for control
  // bytes.
  for (unsigned char c : name) {
    if (IsControl(c) || c == '"' || c == '\\') return true;
  }
  return false;
}

std::string QuoteName(std::string_view name) {
  if (!NameNeedsQuoting(name)) return std::string(name);
  std::string out;
  out.reserve(name.size() + 8);
  out += '"';
  for (unsigned char c : name) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (char letter = EscapeLetter(c)) {
      out += '\\';
      out += letter;
    } else if (IsControl(c)) {
      out += '\\';
      // Always three digits, so a digit that follows in the name is not read as part of the
      // escape: byte 27 gives 0, 3, 3.
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool UnquoteName(std::string_view text, std::string* name) {
  name->clear();
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    // A lone quote or a missing closing one is malformed; text without an opening quote is
    // returned unchanged, empty text included.
    if (!text.empty() && text.front() == '"') return false;
    name->assign(text);
    return true;
  }
  std::string_view body = text.substr(1, text.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '"') return false;  // an unescaped quote inside
    if (c != '\\') {
      *name += c;
      continue;
    }
    if (++i == body.size()) return false;
    char e = body[i];
    switch (e) {
      case '"': case '\\': *name += e; break;
      case 'a': *name += '\a'; break;
      case 'b': *name += '\b'; break;
      case 't': *name += '\t'; break;
      case 'n': *name += '\n'; break;
      case 'v': *name += '\v'; break;
      case 'f': *name += '\f'; break;
      case 'r': *name += '\r'; break;
      default: {
        if (i + 2 >= body.size()) return false;
        int value = 0;
        for (int k = 0; k < 3; ++k) {
          char d = body[i + static_cast<size_t>(k)];
          if (d < '0' || d > '7') return false;
          value = value * 8 + (d - '0');
        }
        // Three octal digits reach 511 but a byte only 255: \377 passes, \400 is 256 and fails.
        if (value > 255) return false;
        *name += static_cast<char>(value);
        // i stood on the first digit; the loop's own ++i steps over the third.
        i += 2;
      }
    }
  }
  return true;
}

}  // namespace vdx
