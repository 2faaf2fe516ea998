// Program files (stub).
#include "startup/program_loader.h"

namespace vdx {

void Descramble(ScrambleState&, std::string&) {}
void Scramble(ScrambleState&, std::string&) {}
int16_t DecodeProgramImage(std::string_view, uint32_t, std::string&) { return kLoadBadFraming; }
int16_t LoadProgramFile(const std::string&, uint32_t, std::string&) { return kLoadUnreadable; }
std::string EncodeProgramImage(std::string_view) { return {}; }
Status WriteProgramFile(const std::string&, std::string_view) { return kErrAccess; }
void UnquoteProgram(std::string&) {}
int UnquoteAndCompile() { return 0; }

}  // namespace vdx
