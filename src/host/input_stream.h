// Whole inputs that may be pipes: a program or parameter file named on the
// command line (a FIFO, a process substitution, standard input) is read to
// its end once, without waiting for a writer that is not there; standard
// input is copied into a file for a filter run, and that file back to
// standard output. Used by the command line and the run sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace vdx {

// Reads the file at path whole, at most max_size bytes (kHostFileSize
// when it holds more). The open does not block: a FIFO that no writer
// holds open reads as empty; one that a writer holds is read until the
// writer closes it. A directory is kHostAccess.
[[nodiscard]] Status ReadWholeInput(std::string_view path, size_t max_size, std::string* contents);

// The same for standard input, which is read to its end.
[[nodiscard]] Status ReadStandardInput(size_t max_size, std::string* contents);

// Copies everything that can be read from descriptor `from` to `to`, in
// pieces of 64 KB: kHostOk, or kHostAccess when a read or write fails.
[[nodiscard]] Status CopyDescriptor(int from, int to);

}  // namespace vdx
