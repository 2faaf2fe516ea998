// Status codes shared by every layer: 0 is success, a failure is the negative
// index of its text in the error message table. Used everywhere; the host
// layer turns errno into these at its edge.
#pragma once

#include <cstdint>

namespace vdx {

using Status = int16_t;

inline constexpr Status kOk = 0;
// Cursor operations return this at a boundary of the text or line; it is
// never printed (index 1 is the command line's "invalid option").
inline constexpr Status kBoundary = -1;
inline constexpr Status kErrInvalidOption = -1;
inline constexpr Status kErrFileNotFound = -2;
inline constexpr Status kErrAccess = -3;
inline constexpr Status kErrConstantTooLarge = -4;
inline constexpr Status kErrUnexpectedEnd = -5;
inline constexpr Status kErrInvalidKeyword = -6;
inline constexpr Status kErrAmbiguousKeyword = -7;
inline constexpr Status kErrMemory = -8;
inline constexpr Status kErrFileSize = -9;
inline constexpr Status kErrNestedParameterFile = -10;
inline constexpr Status kErrSyntax = -11;
inline constexpr Status kErrOperandExpected = -12;
inline constexpr Status kErrLabelDefinedTwice = -13;
inline constexpr Status kErrElementNotFound = -14;
inline constexpr Status kErrUndefinedLabel = -15;
inline constexpr Status kErrProgramErrors = -16;
inline constexpr Status kErrMultiplePrograms = -17;
inline constexpr Status kErrInvalidOperator = -18;
inline constexpr Status kErrNoInputFiles = -19;
inline constexpr Status kErrNoProgram = -20;
inline constexpr Status kErrNoEvents = -21;
inline constexpr Status kErrInvalidAssignment = -22;
inline constexpr Status kErrInvalidComparison = -23;
inline constexpr Status kErrInvalidOperation = -24;
inline constexpr Status kErrStringTooLong = -25;
inline constexpr Status kErrCannotCloseWindow = -29;
inline constexpr Status kErrInvalidWindow = -30;
inline constexpr Status kErrInvalidOpenMode = -31;
inline constexpr Status kErrInvalidParameter = -32;
inline constexpr Status kErrNoSearchWindow = -33;
inline constexpr Status kErrInvalidName = -34;
inline constexpr Status kErrInvalidFilename = -35;
inline constexpr Status kErrInvalidProgramFile = -36;
inline constexpr Status kErrInvalidForRuntime = -37;
inline constexpr Status kErrNoSearchStatement = -38;

}  // namespace vdx
