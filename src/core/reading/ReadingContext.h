// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "definitions/ReadingState.h"
#include "reading/Progress.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

namespace quarv {

struct TextStream;

// What the reading driver offers the format readers (fixed, delimited and the
// spreadsheet driver): the reading state, the record set with its declared
// fields, the data file and start line, how a text file is streamed, the
// progress window, and the services that store one record. For one record a
// reader calls, in this order:
//   beginRecord();
//   storeFirstField(v) — or addItemWithoutValue() when field 1 gets no value;
//   storeField(k, v) for some of k = 2..fieldCount(), in increasing order;
//   endRecord().
// Every record gets exactly one row and one ticked item, the item added right
// after the row is begun.
class ReadingContext {
public:
    ReadingContext(const ReadingState& state, RecordSet& rs, ReviewList& list, ProgressFactory progress,
                   std::string dataPath, std::string startLineText, const TextStream* stream = nullptr);
    ~ReadingContext();
    ReadingContext(const ReadingContext&) = delete;
    ReadingContext& operator=(const ReadingContext&) = delete;

    const ReadingState& state() const noexcept { return state_; }
    // The fields the records have: the record set's.
    std::int32_t fieldCount() const noexcept { return static_cast<std::int32_t>(rs_.FieldCount()); }
    const std::string& dataPath() const noexcept { return dataPath_; }
    const std::string& startLineText() const noexcept { return startLineText_; }
    // Set: a text file is read front to back in pieces, its records handed on
    // as they are read; unset: read whole.
    const TextStream* stream() const noexcept { return stream_; }
    // The start line (or row): CLng of the start-line text; raises VbError 13
    // for a text that is not a number, 6 beyond the 32-bit range, with the
    // text quoted in the description.
    std::int32_t startLine() const;

    RecordSet& recordSet() noexcept { return rs_; }
    ReviewList& list() noexcept { return list_; }

    // --- progress window
    // Creates the window and calls Iniciar with 1 and the reading message.
    void startProgress();
    // Iniciar again with the real total.
    void setProgressTotal(std::int64_t total);
    // terminar, and the window is released. Nothing when none was started.
    void finishProgress() noexcept;
    bool progressStarted() const noexcept { return progress_ != nullptr; }

    // --- record services
    void beginRecord() {
        rs_.AddNew();
        itemPending_ = true;
    }
    // Adds the record's ticked item and stores field 1.
    void storeFirstField(std::string_view value) {
        list_.addItem();
        itemPending_ = false;
        rs_.SetValue(0, value);
    }
    // Adds the record's ticked item with an empty text; field 1 stays without a value.
    void addItemWithoutValue() {
        list_.addItem();
        itemPending_ = false;
    }
    // Stores field `field` (1-based, 2 or more) as the item's sub-item and in the row.
    void storeField(std::int32_t field, std::string_view value) {
        rs_.SetValue(static_cast<std::size_t>(field) - 1, value);
    }
    // Stores the empty text in fields first..last (1-based, 2 or more).
    void storeEmptyFields(std::int32_t first, std::int32_t last) {
        rs_.SetEmptyValues(static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(last));
    }
    void endRecord() {
        rs_.Update();
        if (progress_) progress_->setvalor(1);
    }

    // The error path: a row begun without its item is taken back so that rows
    // and items stay paired; the row being edited otherwise stays as stored so
    // far; the progress window is ended. Never throws.
    void abandon() noexcept;

private:
    const ReadingState& state_;
    RecordSet& rs_;
    ReviewList& list_;
    ProgressFactory progressFactory_;
    std::unique_ptr<Progress> progress_;
    std::string dataPath_;
    std::string startLineText_;
    const TextStream* stream_;
    bool itemPending_ = false;
};

}  // namespace quarv
