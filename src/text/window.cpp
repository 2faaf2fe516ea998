#include "text/window.h"

#include "text/text_buffer.h"

namespace vdx {

WindowTable g_windows;

void ResetWindows() {}
Window* SearchWindow() { return nullptr; }
Window* WindowAt(int) { return nullptr; }
bool IsOpenWindow(int) { return false; }
Status OpenWindow(Value*, char, int16_t* number) { *number = -1; return kErrInvalidOpenMode; }
Status SelectWindow(int) { return kOk; }
Status CloseWindow(int) { return kOk; }
Status CloseWindowsOfBuffer(int) { return kOk; }
Status OpenVariableWindow(Value*) { return kOk; }
bool TakeVariableWindowText(const Value&, std::string*) { return false; }
void UpdateVariableWindows(Value&) {}

}  // namespace vdx
