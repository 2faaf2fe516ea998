// Formatting of messages (a printf subset over type-safe arguments) and
// the print operations. Called through PrintMessage by every layer; writes
// with the console's string writer.
#include "console/messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/console_record.h"
#include "host/file_system.h"
#include "host/name_quoting.h"
#include "host/process.h"

namespace vdx {

namespace {

// Builds a message from a format and an argument array, then writes it to the console, with error
// texts also going to standard error. FormatMessageArgs parses each conversion into a Spec, which
// the padding and integer helpers read, and notes where quoted file names land in the result.
// Those spans are only valid for the text they were made with, and PrintNamingText relies on them
// to turn bracket highlighting off around each name. While the console is recording, the mirror
// step appends to the record instead of writing.
struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  // -1 means not given, here and for precision. A precision of 0 is a real value: it empties a
  // "%s" and hides the digit of a zero.
  int width = -1;
  int precision = -1;
  char conversion = 0;
};

// The sign is kept apart from the body so that zeros can go between them: "%05d" of -42 gives
// "-0042". Left alignment overrides zero fill, and so does a precision: "%05.3d" of 7 gives two
// blanks and "007". A width below the length adds nothing and cuts nothing.
void AppendPadded(std::string* out, std::string_view body, const Spec& spec,
                  std::string_view sign = {}, bool numeric = false) {
  size_t length = sign.size() + body.size();
  size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  size_t pad = width > length ? width - length : 0;
  if (spec.left) {
    out->append(sign);
    out->append(body);
    out->append(pad, ' ');
  } else if (spec.zero && numeric && spec.precision < 0) {
    out->append(sign);
    out->append(pad, '0');
    out->append(body);
  } else {
    out->append(pad, ' ');
    out->append(sign);
    out->append(body);
  }
}

std::string Digits(uint64_t value, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  // The body runs once even for 0, which therefore gives "0" and not an empty string. Digits come
  // out lowest first, hence the reversal.
  do {
    s.push_back(set[value % base]);
    value /= base;
  } while (value != 0);
  std::reverse(s.begin(), s.end());
  return s;
}

void FormatInteger(std::string* out, const Spec& spec, const MessageArg& arg) {
  int64_t n = arg.kind == MessageArg::Kind::kText ? 0 : arg.number;
  std::string sign;
  uint64_t magnitude;
  unsigned base = 10;
  char c = spec.conversion;
  if (c == 'd' || c == 'i') {
    if (n < 0) {
      sign = "-";
      // Negated as unsigned, because the lowest int64_t has no positive counterpart and a signed
      // negation would overflow.
      magnitude = static_cast<uint64_t>(0) - static_cast<uint64_t>(n);
    } else {
      sign = spec.plus ? "+" : spec.space ? " " : "";
      magnitude = static_cast<uint64_t>(n);
    }
  } else {
    // Unsigned views of a negative value wrap at the width passed.
    magnitude = static_cast<uint64_t>(n);
    // The number was sign-extended to 64 bits when stored, so a 32-bit -1 under "%x" is masked to
    // "ffffffff" instead of sixteen digits. Eight-byte values skip the mask, as a shift by 64 is
    // undefined.
    if (n < 0 && arg.bytes < 8)
      magnitude &= (uint64_t{1} << (8 * arg.bytes)) - 1;
    base = c == 'o' ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
  }
  std::string body = Digits(magnitude, base, c == 'X');
  // Precision is the least number of digits: "%.3d" of 7 gives "007".
  if (spec.precision >= 0) {
    if (spec.precision == 0 && magnitude == 0) body.clear();
    if (body.size() < static_cast<size_t>(spec.precision))
      body.insert(0, static_cast<size_t>(spec.precision) - body.size(), '0');
  }
  // The prefix takes the place of the sign, so zero fill follows it: "%#06x" of 255 gives
  // "0x00ff".
  if (spec.alt && magnitude != 0 && base == 16) sign = c == 'X' ? "0X" : "0x";
  AppendPadded(out, body, spec, sign, true);
}

}  // namespace

// Status 0 and positive values give "", so ErrorMessages[0] is not reachable through here; -44 is
// the last status with an entry.
const char* ErrorText(Status status) {
  if (status >= 0 || -status >= static_cast<int>(std::size(ErrorMessages)))
    return "";
  return ErrorMessages[-status];
}

// format -> { text | '%' flags [width | '*'] ['.' (precision | '*')]
//             [h | hh | l | ll | z] conversion }
std::string FormatMessageArgs(std::string_view format, const MessageArg* args,
                              size_t count, std::vector<NameSpan>* names) {
  std::string out;
  size_t name_bytes = 0;  // file names are never cut
  size_t next = 0;
  auto take = [&]() -> MessageArg {
    // A missing argument prints as nothing.
    return next < count ? args[next++]
                        : MessageArg{MessageArg::Kind::kText, 4, 0, {}, nullptr};
  };
  size_t i = 0;
  while (i < format.size()) {
    char ch = format[i++];
    if (ch != '%') {
      out.push_back(ch);
      continue;
    }
    if (i >= format.size()) {
      out.push_back('%');
      break;
    }
    Spec spec;
    // Flags may come in any order. A leading 0 is consumed here, so in "%05d" the width is 5.
    for (; i < format.size(); ++i) {
      char f = format[i];
      if (f == '-') spec.left = true;
      else if (f == '+') spec.plus = true;
      else if (f == ' ') spec.space = true;
      else if (f == '0') spec.zero = true;
      else if (f == '#') spec.alt = true;
      else break;
    }
    if (i < format.size() && format[i] == '*') {
      // A '*' takes its argument before the value does, so callers pass width, then precision,
      // then value. A negative width means left alignment.
      int64_t w = take().number;
      if (w < 0) {
        spec.left = true;
        w = -w;
      }
      spec.width = static_cast<int>(std::min<int64_t>(w, kMaxMessageLength));
      ++i;
    } else {
      int w = 0;
      bool any = false;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Clamped at every digit, so a long run of digits cannot overflow the int.
        w = std::min(w * 10 + (format[i++] - '0'), int{kMaxMessageLength});
        any = true;
      }
      if (any) spec.width = w;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        int64_t p = take().number;
        spec.precision =
            p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, kMaxMessageLength));
        ++i;
      } else {
        // A dot with no digits after it leaves precision 0, not "none".
        int p = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
          p = std::min(p * 10 + (format[i++] - '0'), int{kMaxMessageLength});
        spec.precision = p;
      }
    }
    // Length letters are skipped because each MessageArg already carries the size of its integer;
    // "%d" and "%ld" print alike.
    while (i < format.size() &&
           (format[i] == 'h' || format[i] == 'l' || format[i] == 'z'))
      ++i;
    // A format that ends inside a conversion prints nothing for it: "50%5" gives "50".
    if (i >= format.size()) break;
    spec.conversion = format[i++];
    switch (spec.conversion) {
      case '%':
        out.push_back('%');
        break;
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
        MessageArg arg = take();
        if (arg.kind == MessageArg::Kind::kText) {
          // wrong type: show the text
          AppendPadded(&out, arg.c_text ? std::string_view(arg.c_text) : arg.text, spec);
        } else {
          FormatInteger(&out, spec, arg);
        }
        break;
      }
      case 'c': {
        char c = static_cast<char>(take().number);
        AppendPadded(&out, std::string_view(&c, 1), spec);
        break;
      }
      case 's': {
        MessageArg arg = take();
        // Declared outside the branches because text may become a view into it and is still read
        // by the padding call below.
        std::string number;
        std::string_view text = arg.text;
        if (arg.c_text != nullptr) {
          if (spec.precision < 0) {
            text = arg.c_text;
          } else {
            // The search for the NUL stops at the precision, so a buffer without one is not read
            // past the length given.
            size_t limit = static_cast<size_t>(spec.precision);
            const void* nul = std::memchr(arg.c_text, 0, limit);
            text = std::string_view(
                arg.c_text, nul ? static_cast<size_t>(
                                      static_cast<const char*>(nul) - arg.c_text)
                                : limit);
          }
        }
        if (arg.kind != MessageArg::Kind::kText) {
          number = std::to_string(arg.number);
          text = number;
        } else if (arg.file_name) {
          // Quoted before padding, so the width counts the quotes too. The precision is not
          // applied, and the quoted size raises the length limit at the end.
          number = QuoteName(text);
          name_bytes += number.size();
          const size_t before = out.size();
          AppendPadded(&out, number, spec);
          // The span must skip any padding on the left. With 6 bytes in out, "%10s" and a 4-byte
          // quoted name, out grows to 16 and the name starts at 6 + (16 - 6 - 4) = 12.
          if (names) names->push_back({before + (out.size() - before - number.size()) *
                                                    (spec.left ? 0 : 1),
                                       number.size()});
          break;
        }
        if (spec.precision >= 0 &&
            static_cast<size_t>(spec.precision) < text.size())
          text = text.substr(0, static_cast<size_t>(spec.precision));
        AppendPadded(&out, text, spec);
        break;
      }
      // No value is taken here, and flags and width are dropped: "%5q" gives "%q".
      default:
        // An unknown conversion prints as it stands.
        out.push_back('%');
        out.push_back(spec.conversion);
        break;
    }
  }
  const size_t limit = kMaxMessageLength + name_bytes;
  if (out.size() > limit) {
    // Cut the middle, not the line end the format closes with, so that the
    // next message still starts on a line of its own.
    size_t tail_start = format.find_last_not_of("\n ");
    // The tail is the closing run of blanks and line feeds in the format, and it is used only if
    // it holds a line feed.
    tail_start = tail_start == std::string_view::npos ? 0 : tail_start + 1;
    std::string_view tail = format.substr(tail_start);
    if (tail.find('\n') == std::string_view::npos) tail = {};
    // Room for the tail comes out of the limit: with no names and a tail of "\n", 1998 bytes are
    // kept and the result is 1999 long.
    const size_t cut = limit - tail.size();
    out.resize(cut);
    out.append(tail);
    if (names) {
      // Spans past the cut are removed and one that crosses it is shortened, so none covers the
      // tail or points outside the text.
      std::erase_if(*names, [cut](const NameSpan& n) { return n.start >= cut; });
      for (NameSpan& n : *names) n.length = std::min(n.length, cut - n.start);
    }
  }
  return out;
}

void MirrorErrorText(std::string_view text) {
  if (RecordingConsole()) return RecordConsoleText(ConsoleOp::kMirrorError, text);
  if (!g_console.mirror_errors && !(g_console.mirror_hidden && g_console.screen_switch == 0)) return;
  // Trailing blanks and line feeds are trimmed first, so the one line feed added at the end is the
  // only one in the line.
  const size_t end = text.find_last_not_of(" \n");
  if (end == std::string_view::npos) return;  // a lone line break or an empty entry
  std::string line = g_console.mirror_program + ": ";
  // Each line break becomes one blank; the indentation of the line after
  // it, and any at the start, is dropped.
  bool line_start = true;
  for (char c : text.substr(0, end + 1)) {
    if (c == '\n') {
      if (!line_start) line.push_back(' ');
      line_start = true;
    } else if (c != ' ' || !line_start) {
      line.push_back(c);
      line_start = false;
    }
  }
  line.push_back('\n');
  // A failing standard error must not disturb the run.
  (void)WriteDescriptor(kStandardError, line.data(), line.size());
}

void PrintFailureReason() {
  // The reason is fetched before anything is printed, since printing may itself make host calls.
  const std::string reason = LastHostErrorText();
  if (!reason.empty()) (void)PrintErrorText(kReasonText, reason);
}

Status PrintText(std::string_view text) {
  WriteString(text);
  return kOk;
}

Status PrintNamingText(std::string_view text, const std::vector<NameSpan>& names) {
  // Piece by piece: up to each line end, name start and name end. Each
  // line is kept whole from its first byte (a lone line feed starts no
  // line, so the next message wraps as usual); a name is written with
  // bracket highlighting off, so no byte of it is taken for a hot key.
  size_t at = 0;
  size_t next_name = 0;
  bool line_start = true;
  while (at < text.size()) {
    // A name of length 0 gives an empty piece, but next_name still advances, so the loop cannot
    // stall on it.
    const bool in_name = next_name < names.size() && at >= names[next_name].start;
    size_t end = text.size();
    if (in_name) {
      end = std::min(end, names[next_name].start + names[next_name].length);
    } else {
      if (next_name < names.size()) end = names[next_name].start;
      const size_t line_feed = text.find('\n', at);
      if (line_feed != std::string_view::npos) end = std::min(end, line_feed + 1);
    }
    end = std::max(end, at);
    const std::string_view piece = text.substr(at, end - at);
    // Runs once per line, at its first piece. "file: a[b]\n" splits into "file: ", "a[b]" and
    // "\n", and only the first of them gets here with line_start set.
    if (line_start && piece != "\n" && !piece.empty()) KeepLogLineWhole();
    if (in_name) {
      // The mode is saved and put back after the name, so the text that follows keeps its hot
      // keys; with brackets already off, no mode call is made.
      const uint8_t mode = g_console.output_mode;
      if (mode & kModeBrackets) (void)SetOutputMode(static_cast<uint8_t>(mode & ~kModeBrackets));
      WriteString(piece);
      if (mode & kModeBrackets) (void)SetOutputMode(mode);
      ++next_name;
    } else {
      WriteString(piece);
    }
    if (!piece.empty()) line_start = piece.back() == '\n';
    at = end;
  }
  return kOk;
}

Status PrintCentred(std::string_view text, int column) {
  // A closing line feed counts in the length: the 14 bytes of "VELDRIX V2.01\n" at column 35 get
  // 35 - 7 = 28 blanks.
  int blanks = column - static_cast<int>(text.size() / 2);
  if (blanks > 0) WriteString(std::string(static_cast<size_t>(blanks), ' '));
  WriteString(text);
  return kOk;
}

}  // namespace vdx
