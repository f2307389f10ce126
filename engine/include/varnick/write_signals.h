// Writes that fail instead of ending the process.
#pragma once

namespace varnick {

// A write past the file-size limit (ulimit -f) or into a pipe whose reader
// has gone ends the process by default (SIGXFSZ, SIGPIPE), which would cut
// a merge off halfway. A program that merges or writes its outcome calls
// this first: such a write then fails (EFBIG, EPIPE) and is reported like
// any other, and a merge rolls it back. Nothing to do on Windows.
void ReportFailedWritesInsteadOfSignals();
// Puts both signals back to their default, for a program started from one
// that called the above (ignored signals stay ignored across exec).
void RestoreWriteSignals();

}  // namespace varnick
