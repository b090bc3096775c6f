// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarv {

class RecordSet;

// The data behind the review list of step 4: the columns (one per field), and
// one item per record with its check mark. Item i stands for row i of the bound
// record set (both in reading order, 0-based here), and its texts are read from
// that row, never copied: column 0 is the item's text (field 1), column j its
// sub-item j (field j+1); a field without a value shows as the empty text.
//
// Every access is O(1); the bulk marking operations touch one byte per item.
// Nothing here adds, removes or reorders items behind the reader's back: the
// pairing of items and rows is what the hand-off relies on.
class ReviewList {
public:
    ReviewList() = default;

    // --- columns
    void clearColumns() noexcept { columns_.clear(); }
    void addColumn(std::string name) { columns_.push_back(std::move(name)); }
    std::size_t columnCount() const noexcept { return columns_.size(); }
    // Key and caption of column `column` (0-based).
    const std::string& columnName(std::size_t column) const { return columns_.at(column); }

    // --- binding: the record set whose rows the items show. Binding drops the
    // items, which belonged to the rows of the set bound before.
    void bind(std::shared_ptr<const RecordSet> rs) noexcept;
    const std::shared_ptr<const RecordSet>& recordSet() const noexcept { return rs_; }

    // --- items
    void clearItems() noexcept { checked_.clear(); }
    // Appends an item, ticked, for the row of the same number; returns its index.
    std::size_t addItem() {
        checked_.push_back(1);
        return checked_.size() - 1;
    }
    std::size_t itemCount() const noexcept { return checked_.size(); }

    // Text of column `column` of item `item`; empty for a field without a value,
    // or when the item or the column has no row or field behind it. The view
    // stays valid until the record set is next changed.
    std::string_view text(std::size_t item, std::size_t column) const noexcept;

    // --- check marks (item indices 0-based; out of range raises VbError 9)
    bool isChecked(std::size_t item) const;
    void setChecked(std::size_t item, bool checked);
    void setAllChecked(bool checked) noexcept;
    // Sets the mark of item `first` and of every item after it.
    void setCheckedFrom(std::size_t first, bool checked);
    std::size_t checkedCount() const noexcept;

private:
    std::vector<std::string> columns_;
    std::vector<std::uint8_t> checked_;
    std::shared_ptr<const RecordSet> rs_;
};

}  // namespace quarv
