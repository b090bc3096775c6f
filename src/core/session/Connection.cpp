// SPDX-License-Identifier: MIT
#include "session/Connection.h"

#include "session/ConnectionString.h"

namespace quarv {

QueryRows::QueryRows(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {
    // Pads short rows with nulls and cuts long ones, so Value can index any row by a column index.
    for (auto& row : rows_) row.resize(columns_.size());
}

std::optional<std::size_t> QueryRows::ColumnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // The first match wins when two names differ only in letter case.
        if (equalsAsciiNoCase(columns_[i], name)) return i;
    }
    return std::nullopt;
}

const std::optional<std::string>& QueryRows::Value(std::size_t row, std::string_view column) const {
    // A missing column is reported before an out-of-range row.
    const auto index = ColumnIndex(column);
    if (!index) throw VbError(vberr::ItemNotFound);
    if (row >= rows_.size()) throw VbError(vberr::NoCurrentRecord);
    return rows_[row][*index];
}

}  // namespace quarv
