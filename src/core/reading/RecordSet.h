// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarv {

// The in-memory record set handed to hosts: named text fields, rows in
// reading order, a value per field that is either a text or null (no value;
// distinct from the empty text).
//
// Lifecycle: fields are appended while the set is closed; Open() then allows
// rows. AddNew() appends a row (all null) and makes it current; SetValue/SetNull
// change the current row; Update() ends the edit. Delete() removes the current
// row; the cursor then stays on the deleted position until moved (as ADO does),
// and Move* skip deleted rows. RecordCount() counts the rows not deleted.
//
// Cost: values are not heap strings. Text readers hand the whole decoded file
// to AdoptText() and then store views into it, which costs a few bytes per
// value; other values are copied into an arena owned by the set. A row
// without values costs nothing beyond a shared entry when it follows another
// such row (blank lines), and empty values after a row's last value cost
// nothing; positional access then finds a row in O(log n). Editing a blank
// row that shares its entry moves the entries after it. Delete() is O(1);
// positional access after deletes rebuilds an index once.
//
// Errors are raised as VbError: 3367 for a duplicate field name (letter case
// ignored), 3704 for row operations on a closed set, 3705 for appending a
// field to an open one, 3021 when there is no current row (BOF or EOF, or a deleted row), 9 for a
// field index out of range.
//
// The end-of-set test is IsEOF(), and its partner IsBOF(): the C library
// defines EOF as a macro, so a member of that name cannot be declared.
class RecordSet {
public:
    RecordSet();
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // --- fields (only while closed)
    void AppendField(std::string_view name);
    std::size_t FieldCount() const noexcept;
    const std::string& FieldName(std::size_t index) const;
    // Index of a field by name, letter case ignored; nullopt when absent.
    std::optional<std::size_t> FieldIndex(std::string_view name) const;

    // --- state
    void Open();
    bool IsOpen() const noexcept;
    void Close();

    // Makes `text` the backing store that later SetValue calls may point into
    // without copying (the decoded data file). Keeps it alive as long as the set.
    void AdoptText(std::shared_ptr<const std::string> text);

    // --- rows
    void AddNew();
    // Stores a text; a view into the adopted text is stored by reference.
    void SetValue(std::size_t field, std::string_view text);
    void SetNull(std::size_t field);
    // Stores the empty text in fields [first, last) of the current row, as
    // SetValue(field, "") for each (a blank line's fields cost nothing).
    void SetEmptyValues(std::size_t first, std::size_t last);
    void Update();
    // Drops the row begun by AddNew (when Update has not ended it yet).
    void CancelUpdate();
    void Delete();

    // --- cursor
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool IsBOF() const noexcept;
    bool IsEOF() const noexcept;
    std::size_t RecordCount() const noexcept;
    // Value of a field of the current row.
    std::optional<std::string_view> Value(std::size_t field) const;

    // --- positional access to the rows not deleted, 0-based, for views and
    // writers. Views stay valid until the set is next changed.
    // Raises VbError 9 for a row or field out of range.
    std::optional<std::string_view> ValueAt(std::size_t row, std::size_t field) const;
    // Every field's value of row `row` (as ValueAt) into out[0 .. FieldCount()),
    // in one call: for writers that walk whole rows.
    void RowValues(std::size_t row, std::optional<std::string_view>* out) const;
    // Position of the current row among the rows not deleted (nullopt on BOF/EOF or a deleted row).
    std::optional<std::size_t> CurrentPosition() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarv
