// SPDX-License-Identifier: MIT
#include "reading/ReviewList.h"

#include <algorithm>
#include <cstring>

#include "errors/VbError.h"
#include "reading/RecordSet.h"

namespace quarv {

// Keeps one check-mark byte per item and reads each item's texts on demand from the bound record
// set by row position; binding a new set drops the marks so item i stays paired with row i.
void ReviewList::bind(std::shared_ptr<const RecordSet> rs) noexcept {
    rs_ = std::move(rs);
    checked_.clear();
}

std::string_view ReviewList::text(std::size_t item, std::size_t column) const noexcept {
    // An unbound list, an item past the marks or past the set's rows, a bad column, or any
    // exception from ValueAt all yield the empty text rather than raising.
    if (!rs_ || item >= checked_.size() || item >= rs_->RecordCount() || column >= rs_->FieldCount()) return {};
    try {
        return rs_->ValueAt(item, column).value_or(std::string_view{});
    } catch (...) {
        return {};
    }
}

bool ReviewList::isChecked(std::size_t item) const {
    if (item >= checked_.size()) throw VbError(vberr::SubscriptOutOfRange);
    return checked_[item] != 0;
}

void ReviewList::setChecked(std::size_t item, bool checked) {
    if (item >= checked_.size()) throw VbError(vberr::SubscriptOutOfRange);
    checked_[item] = checked ? 1 : 0;
}

void ReviewList::setAllChecked(bool checked) noexcept {
    if (!checked_.empty()) std::memset(checked_.data(), checked ? 1 : 0, checked_.size());
}

void ReviewList::setCheckedFrom(std::size_t first, bool checked) {
    if (first >= checked_.size()) throw VbError(vberr::SubscriptOutOfRange);
    // Fills from first to the end; with 5 items and first 3, items 3 and 4 change.
    std::memset(checked_.data() + first, checked ? 1 : 0, checked_.size() - first);
}

std::size_t ReviewList::checkedCount() const noexcept {
    // Setters store only 0 or 1, so counting bytes equal to 1 counts the ticked items.
    return static_cast<std::size_t>(std::count(checked_.begin(), checked_.end(), std::uint8_t{1}));
}

}  // namespace quarv
