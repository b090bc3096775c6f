// SPDX-License-Identifier: MIT
#include "reading/ReadingContext.h"

#include "errors/VbError.h"
#include "text/VbNumber.h"

namespace quarv {

ReadingContext::ReadingContext(const ReadingState& state, RecordSet& rs, ReviewList& list, ProgressFactory progress,
                               std::string dataPath, std::string startLineText, const TextStream* stream)
    : state_(state), rs_(rs), list_(list), progressFactory_(std::move(progress)), dataPath_(std::move(dataPath)),
      startLineText_(std::move(startLineText)), stream_(stream) {}

ReadingContext::~ReadingContext() { finishProgress(); }

// CLng raises the VbError. It is thrown again with its number kept and with the start-line text
// quoted in an English and a Portuguese description.
std::int32_t ReadingContext::startLine() const {
    try {
        return CLng(startLineText_);
    } catch (const VbError& e) {
        const bool overflow = e.number() == vberr::Overflow;
        const char* what = overflow ? "' is beyond the 32-bit range" : "' is not a number";
        const char* whatPt = overflow ? "' é grande demais" : "' não é um número";
        throw detailedError(e.number(), "the start line '" + startLineText_ + what,
                            "a linha inicial '" + startLineText_ + whatPt);
    }
}

void ReadingContext::startProgress() {
    // A display left from an earlier start is ended first. That way at most one display is open,
    // and each one gets its terminar.
    finishProgress();
    // An empty factory, or one that returns null, means no display. setProgressTotal, endRecord
    // and finishProgress then do nothing with it.
    if (!progressFactory_) return;
    progress_ = progressFactory_();
    if (progress_) progress_->Iniciar(1, kProgressMessage, kProgressTitle);
}

void ReadingContext::setProgressTotal(std::int64_t total) {
    if (progress_) progress_->Iniciar(total, kProgressMessage, kProgressTitle);
}

void ReadingContext::finishProgress() noexcept {
    if (!progress_) return;
    try {
        // The pointer is reset right after this call. So terminar runs once, even when abandon and
        // then the destructor both call finishProgress.
        progress_->terminar();
    } catch (...) {
        // The display is going away either way; its failure must not hide the reading's outcome.
    }
    progress_.reset();
}

void ReadingContext::abandon() noexcept {
    // Only a row that was begun but has no list item yet is cancelled, which keeps rows and items
    // one to one. A failing CancelUpdate is swallowed because this runs on the error path.
    if (itemPending_) {
        itemPending_ = false;
        try {
            rs_.CancelUpdate();
        } catch (...) {}
    }
    finishProgress();
}

}  // namespace quarv
