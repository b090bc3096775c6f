// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Misbehaviour on demand for the test build of the sheet reader (never
// installed): QUARV_SHEET_READER_PROBE names what the reader does once it is
// confined, so that tests see how the calling side copes and what the
// confinement forbids.
namespace quarv::test {

enum class ProbeStage { Confined };

// crash, abort, memory (allocates until refused), spin (burns processor
// time), sleep (waits without end), socket, open, exec, fork (each tries that
// system call and, if still running, says in a failure frame whether it was
// refused).
void runProbe(ProbeStage stage);

// garbage (the answer is replaced by bytes that are no frame), short (only
// its first half is sent).
void damageAnswer(std::string& frame);

}  // namespace quarv::test
