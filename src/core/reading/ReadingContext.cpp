// SPDX-License-Identifier: MIT
#include "reading/ReadingContext.h"

#include "errors/VbError.h"

namespace quarv {

ReadingContext::ReadingContext(const ReadingState& state, RecordSet& rs, ReviewList& list,
                               ProgressFactory progress, std::string dataPath, std::string startLineText)
    : state_(state), rs_(rs), list_(list), progressFactory_(std::move(progress)),
      dataPath_(std::move(dataPath)), startLineText_(std::move(startLineText)) {}
ReadingContext::~ReadingContext() = default;
std::int32_t ReadingContext::startLine() const { throw VbError(vberr::InternalError, "not built yet"); }
void ReadingContext::startProgress() {}
void ReadingContext::setProgressTotal(std::int64_t) {}
void ReadingContext::finishProgress() noexcept {}
void ReadingContext::abandon() noexcept {}

}  // namespace quarv
