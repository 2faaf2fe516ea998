// Prompt keys and line input: one key out of a prompt's key set, or a line
// of text edited with the cursor keys. Used by every dialog, the listing
// interrupt and $input. Reads and echoes through console/console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

// Raw-mode codes of the editing keys (an ordinary key is its byte).
inline constexpr uint16_t kKeyLeft = 0x0100;
inline constexpr uint16_t kKeyRight = 0x0200;
inline constexpr uint16_t kKeyHome = 0x0300;
inline constexpr uint16_t kKeyEnd = 0x0400;
inline constexpr uint16_t kKeyDelete = 0x0500;
inline constexpr uint16_t kKeyEscape = 27;

// Returns the index in key_set of the key pressed (A to Z count as a to
// z; a line feed counts as Enter when the set has no line feed; other keys
// are ignored; printable keys are echoed). At the end of the input: the
// index of q when the set has it, else of Escape, else of the last key.
uint16_t ReadPromptKey(std::string_view key_set);
// Raw mode: a key's code as typed (letters keep their case), or one of the
// kKey... editing codes; Escape at the end of the input.
uint16_t ReadPromptKey();

// Edits text (given text is shown, cursor after it) up to max_length
// characters, keeping the case of what is typed. Returns 0 on Enter, -1 on Escape or end of input (text then
// empty). digits_only accepts only 0 to 9 as characters.
int16_t LineInput(std::string& text, uint16_t max_length, bool digits_only);

}  // namespace vdx
