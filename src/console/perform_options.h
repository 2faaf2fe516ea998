// The perform-options word: per kind of event, whether it is shown,
// confirmed, logged and executed. Two run-wide instances live in RunState;
// windows keep a copy. Parsed by console/perform_option_parse.
#pragma once

#include <cstdint>

namespace vdx {

using PerformOptions = uint16_t;

inline constexpr PerformOptions kShowMatch = 0x0001;
inline constexpr PerformOptions kShowReplace = 0x0002;
inline constexpr PerformOptions kShowStatistic = 0x0004;
inline constexpr PerformOptions kShowWrite = 0x0008;
inline constexpr PerformOptions kConfirmMatch = 0x0010;
inline constexpr PerformOptions kConfirmReplace = 0x0020;
inline constexpr PerformOptions kConfirmStatistic = 0x0040;
inline constexpr PerformOptions kConfirmWrite = 0x0080;
inline constexpr PerformOptions kLogMatch = 0x0100;
inline constexpr PerformOptions kLogReplace = 0x0200;
inline constexpr PerformOptions kLogStatistic = 0x0400;
inline constexpr PerformOptions kLogWrite = 0x0800;
inline constexpr PerformOptions kExecuteReplace = 0x1000;
inline constexpr PerformOptions kExecuteWrite = 0x2000;
inline constexpr PerformOptions kShowOutput = 0x4000;
inline constexpr PerformOptions kLogOutput = 0x8000;

inline constexpr PerformOptions kAllPerformOptions = 0xFFFF;
inline constexpr PerformOptions kLogBits = 0x8F00;      // bits 8 to 11 and 15
inline constexpr PerformOptions kBatchModeBits = 0x40FF;  // reset by mode b

}  // namespace vdx
