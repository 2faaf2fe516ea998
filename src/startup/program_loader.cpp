// Program files: descrambling, the framing checks of header and trailer, the
// writer's exact inverse, and the unquote step before compiling. Called by the
// command line (/f:), the run sequence and vdxpack. Files through host/.
#include "startup/program_loader.h"

#include <utility>

#include "console/console.h"
#include "console/run_state.h"
#include "host/screen.h"
#include "startup/command_line.h"
#include "host/directory_handle.h"
#include "host/file_system.h"
#include "host/process.h"
#include "language/parser.h"
#include "text/file_place.h"

namespace vdx {
namespace {

// Header fields (descrambled, little-endian).
constexpr size_t kVersionOffset = 4;
constexpr size_t kLengthOffset = 6;
constexpr size_t kHeaderLengthOffset = 8;
// The loader reads 512-byte blocks, at most (capacity + 20) / 512 + 1.
constexpr uint32_t kBlockSize = 512;

uint16_t ReadLe16(std::string_view bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

uint8_t NextKeyByte(ScrambleState& state) {
  uint8_t key = static_cast<uint8_t>(kScrambleKey[state.key_position]);
  state.key_position = static_cast<uint8_t>((state.key_position + 1) % kScrambleKey.size());
  return key;
}

// Reads at most max_bytes from the start of the file, block by block at
// block-numbered offsets, stopping at the end of the file.
Status ReadProgramImage(const std::string& path, uint32_t max_bytes, std::string& image) {
  FileHandle file;
  if (Status status = OpenFileForReading(path, &file); status != kOk) return status;
  image.clear();
  char block[kBlockSize];
  for (uint32_t offset = 0; offset < max_bytes; offset += kBlockSize) {
    size_t got = 0;
    if (ReadFileAt(file, offset, block, kBlockSize, &got) != kOk) return kErrAccess;
    image.append(block, got);
    if (got < kBlockSize) break;
  }
  return CloseFile(file) == kOk ? kOk : kErrAccess;
}

// Writes the image under a fresh temporary name beside path, flushes it and
// renames it over path, so a failed write never destroys an older file.
// Every step is relative to the directory held for the file. A link is
// written through to its target when the link rule follows it; an
// existing name that is not a regular file (a device such as /dev/null, a
// FIFO) is written directly, never replaced.
Status WriteProgramImage(const std::string& given_path, const std::string& image) {
  FilePlace place;
  if (PlaceTypedPath(given_path, &place) != kOk) return kErrAccess;
  FileStatus status;
  LinkRefusal refusal;
  if (FollowLinks(&place, g_run.follow_every_link, &status, &refusal) != kOk) {
    if (!refusal.link.empty()) ReportLinkRefusal(refusal);
    return kErrAccess;
  }
  if (status.exists && status.is_directory) return kErrAccess;
  if (status.exists && !status.is_regular) {
    FileHandle direct;
    if (CreateFileForWriting(place.Path(), &direct) != kOk) return kErrAccess;
    bool ok = WriteFile(direct, image.data(), image.size()) == kOk;
    return CloseFile(direct) == kOk && ok ? kOk : kErrAccess;
  }
  const DirectoryHandle& dir = *place.directory;
  FileHandle file;
  std::string temporary;
  for (int attempt = 0; !file.IsOpen(); ++attempt) {
    if (attempt == 100) return kErrAccess;
    temporary = place.name + ".tmp" + std::to_string(attempt);
    bool taken = false;
    if (CreateFileExclusiveAt(dir, temporary, 0644, &file, &taken) != kOk && !taken)
      return kErrAccess;
  }
  const std::string cleanup = place.directory_path + temporary;
  (void)RegisterCleanupPath(cleanup);  // removed if a signal ends the process meanwhile
  bool ok = WriteFile(file, image.data(), image.size()) == kOk;
  if (ok && status.exists) {
    FileHandle existing;
    FileIdentity identity;
    if (OpenRegularFileAt(dir, place.name, &existing, &identity) == kOk)
      (void)CopyPermissions(existing, "", file);
  }
  ok = ok && SyncFile(file) == kOk;
  ok = CloseFile(file) == kOk && ok;
  if (ok) ok = RenameFileAt(dir, temporary, place.name) == kOk;
  if (!ok) (void)RemoveFileAt(dir, temporary);
  UnregisterCleanupPath(cleanup);
  return ok ? kOk : kErrAccess;
}

int CompileLoadedProgram() {
  const std::string& text = g_run.program_text;
  return CompileProgram(text.c_str(), text.size()) < 0 ? 1 : 0;
}

}  // namespace

void Descramble(ScrambleState& state, std::string& bytes) {
  for (char& byte : bytes) {
    uint8_t c = static_cast<uint8_t>(byte);
    byte = static_cast<char>(state.running ^ c ^ NextKeyByte(state));
    state.running = static_cast<uint8_t>(c + kScrambleAddend);  // from the scrambled byte
  }
}

void Scramble(ScrambleState& state, std::string& bytes) {
  for (char& byte : bytes) {
    uint8_t c = static_cast<uint8_t>(state.running ^ static_cast<uint8_t>(byte) ^ NextKeyByte(state));
    byte = static_cast<char>(c);
    state.running = static_cast<uint8_t>(c + kScrambleAddend);
  }
}

int16_t DecodeProgramImage(std::string_view image, uint32_t capacity, std::string& payload) {
  if (image.empty()) return kLoadUnreadable;
  if (image.size() < kProgramHeaderLength) return kLoadBadFraming;
  ScrambleState state;
  std::string header(image.substr(0, kProgramHeaderLength));
  Descramble(state, header);
  if (ReadLe16(header, kHeaderLengthOffset) != kProgramHeaderLength ||
      static_cast<int8_t>(header[kVersionOffset]) < kProgramFormatVersion) {
    return kLoadBadFraming;
  }
  uint16_t length = ReadLe16(header, kLengthOffset);
  if (length > capacity) return kLoadTooLong;
  if (image.size() < size_t{kProgramHeaderLength} * 2 + length) return kLoadBadFraming;
  std::string text(image.substr(kProgramHeaderLength, length));
  Descramble(state, text);
  std::string trailer(image.substr(kProgramHeaderLength + length, kProgramHeaderLength));
  Descramble(state, trailer);
  if (trailer != header) return kLoadBadFraming;
  payload = std::move(text);
  return kLoadOk;
}

int16_t LoadProgramFile(const std::string& path, uint32_t capacity, std::string& payload) {
  const uint32_t max_bytes = ((capacity + 20) / kBlockSize + 1) * kBlockSize;
  std::string image;
  if (ReadProgramImage(path, max_bytes, image) != kOk) return kLoadUnreadable;
  return DecodeProgramImage(image, capacity, payload);
}

std::string EncodeProgramImage(std::string_view source) {
  const auto length = static_cast<uint16_t>(source.size());
  std::string header = {'V', 'D', 'X', '\x1A', static_cast<char>(kProgramFormatVersion), 0,
                        static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
                        static_cast<char>(kProgramHeaderLength), 0};
  static_assert(kProgramHeaderLength == 10);
  std::string image = header;
  image.append(source.substr(0, length));
  image.append(header);
  ScrambleState state;
  Scramble(state, image);
  return image;
}

Status WriteProgramFile(const std::string& path, std::string_view source) {
  return WriteProgramImage(path, EncodeProgramImage(source));
}

bool IsPlainSourceText(std::string_view bytes) {
  if (bytes.empty()) return false;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) return false;
      ++i;
      continue;
    }
    // lead byte -> 110xxxxx | 1110xxxx | 11110xxx, then that many 10xxxxxx
    size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0 || c == 0xC0 || c == 0xC1 || c > 0xF4) return false;
    if (i + extra >= bytes.size()) return false;  // a sequence cut by the end
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

bool HasProgramHeader(std::string_view bytes) {
  constexpr std::string_view kMagic = "VDX\x1A";
  if (bytes.substr(0, kMagic.size()) == kMagic) return true;
  if (bytes.size() < kMagic.size()) return false;
  std::string head(bytes.substr(0, kMagic.size()));
  ScrambleState state;
  Descramble(state, head);
  return head == kMagic;
}

bool CompileSourceText(std::string_view name, std::string_view source, std::string* listing) {
  std::string text(source);
  UnquoteProgram(text);
  // The console of the run (if any) is set aside while the compiler speaks
  // to a screen of its own.
  Console saved = std::move(g_console);
  g_console = Console{};
  MemoryScreen screen;
  InstallConsoleBackends(&screen, nullptr);
  Status status = CompileProgram(text.c_str(), text.size());
  ShutDownConsole();
  g_console = std::move(saved);
  if (status >= 0) return true;
  *listing = std::string(name) + ":\n" + screen.Transcript(true);
  return false;
}

std::string DefaultProgramPath(std::string_view source) {
  const size_t slash = source.find_last_of("/\\");
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = source.rfind('.');
  // A leading dot names a hidden file, not an extension.
  const bool has_extension = dot != std::string_view::npos && dot > name_start;
  return std::string(has_extension ? source.substr(0, dot) : source) + ".vdp";
}

void UnquoteProgram(std::string& text) {
  if (text.empty()) return;
  const char quote = text.front();
  if ((quote != '"' && quote != '`') || text.back() != quote) return;
  std::string out;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') break;
    if (c == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        out.push_back(quote);
        ++i;
        continue;
      }
      break;
    }
    out.push_back(c);
  }
  text = std::move(out);
}

int UnquoteAndCompile() {
  if (!g_run.program_loaded) return 0;
  if (!g_command_line.source_name.empty()) {
    std::string listing;
    const bool ok = CompileSourceText(g_command_line.source_name, g_run.program_text, &listing);
    UnquoteProgram(g_run.program_text);
    if (ok) return 0;
    (void)WriteDescriptor(kStandardError, listing.data(), listing.size());
    return 1;
  }
  UnquoteProgram(g_run.program_text);
  return CompileLoadedProgram();
}

}  // namespace vdx
