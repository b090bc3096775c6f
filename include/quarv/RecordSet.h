// SPDX-License-Identifier: MIT
/// @file
/// @brief The record set a host receives in ImportReceiver::MakeImport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <quarv/Export.h>

namespace quarv {

/// The in-memory record set handed to hosts: named text fields, rows in
/// reading order, a value per field that is either a text or null (no value;
/// distinct from the empty text).
///
/// Two ways to read it. The ADO-style cursor (MoveFirst, IsEOF, MoveNext,
/// Value) moves over the rows; a range-for visits every row not deleted as a
/// RecordSet::Row, without moving the cursor:
/// @code
/// for (const quarv::RecordSet::Row row : *rs)
///     store(row.Value("Nome").value_or(""));
/// @endcode
///
/// Lifecycle: fields are appended while the set is closed; Open() then allows
/// rows. AddNew() appends a row (all null) and makes it current; SetValue/SetNull
/// change the current row; Update() ends the edit. Delete() removes the current
/// row; the cursor then stays on the deleted position until moved (as ADO does),
/// and Move* skip deleted rows. RecordCount() counts the rows not deleted.
///
/// Cost: values are not heap strings. Text readers hand the whole decoded file
/// to AdoptText() and then store views into it, which costs a few bytes per
/// value; other values are copied into an arena owned by the set. A row
/// without values costs nothing beyond a shared entry when it follows another
/// such row (blank lines), and empty values after a row's last value cost
/// nothing; positional access then finds a row in O(log n). Editing a blank
/// row that shares its entry moves the entries after it. Delete() is O(1);
/// positional access after deletes rebuilds an index once.
///
/// Errors are raised as exceptions derived from std::runtime_error whose
/// what() is the description, with these numbers: 3367 for a duplicate field
/// name (letter case ignored), 3704 for row operations on a closed set, 3705
/// for appending a field to an open one, 3021 when there is no current row
/// (BOF or EOF, or a deleted row), 3265 for a field name the set does not
/// have, 9 for a row or field index out of range.
///
/// The end-of-set test is IsEOF(), and its partner IsBOF(): the C library
/// defines EOF as a macro, so a member of that name cannot be declared.
class QUARV_API RecordSet {
public:
    class Row;
    class RowIterator;

    RecordSet();
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    /// @name Fields (appended only while closed)
    //@{
    /// Appends a field; raises 3367 when the name is taken (letter case ignored).
    void AppendField(std::string_view name);
    /// The number of fields.
    std::size_t FieldCount() const noexcept;
    /// The name of field `index` (0-based); raises 9 out of range.
    const std::string& FieldName(std::size_t index) const;
    /// Index of a field by name, letter case ignored; nullopt when absent.
    std::optional<std::size_t> FieldIndex(std::string_view name) const;
    //@}

    /// @name State
    //@{
    /// Opens the set for rows.
    void Open();
    /// Whether the set is open.
    bool IsOpen() const noexcept;
    /// Closes the set.
    void Close();

    /// Drops every row and the adopted text; the set stays open with its
    /// fields. Storage is kept for the rows that follow (for readers that hand
    /// rows on piece by piece).
    void ClearRows();

    /// Makes `text` the backing store that later SetValue calls may point into
    /// without copying (the decoded data file). Keeps it alive as long as the set.
    void AdoptText(std::shared_ptr<const std::string> text);
    //@}

    /// @name Rows
    //@{
    /// Appends a row with every field null and makes it current.
    void AddNew();
    /// Stores a text; a view into the adopted text is stored by reference.
    void SetValue(std::size_t field, std::string_view text);
    /// Makes a field of the current row null.
    void SetNull(std::size_t field);
    /// Stores the empty text in fields [first, last) of the current row, as
    /// SetValue(field, "") for each (a blank line's fields cost nothing).
    void SetEmptyValues(std::size_t first, std::size_t last);
    /// Ends the edit begun by AddNew.
    void Update();
    /// Drops the row begun by AddNew (when Update has not ended it yet).
    void CancelUpdate();
    /// Deletes the current row.
    void Delete();
    //@}

    /// @name Cursor
    //@{
    /// Moves to the first row not deleted (EOF and BOF when there is none).
    void MoveFirst();
    /// Moves to the last row not deleted.
    void MoveLast();
    /// Moves to the next row not deleted, or to EOF.
    void MoveNext();
    /// Moves to the previous row not deleted, or to BOF.
    void MovePrevious();
    /// Whether the cursor stands before the first row.
    bool IsBOF() const noexcept;
    /// Whether the cursor stands after the last row.
    bool IsEOF() const noexcept;
    /// The number of rows not deleted (0 for a set never opened).
    std::size_t RecordCount() const noexcept;
    /// Value of a field of the current row.
    std::optional<std::string_view> Value(std::size_t field) const;
    /// Value of the field named `name` (letter case ignored) of the current
    /// row; raises 3265 when the set has no such field.
    std::optional<std::string_view> Value(std::string_view name) const;
    //@}

    /// @name Positional access
    /// To the rows not deleted, 0-based, for views and writers. Views stay
    /// valid until the set is next changed. Raise 9 for a row or field out of range.
    //@{
    /// The value of field `field` of row `row`.
    std::optional<std::string_view> ValueAt(std::size_t row, std::size_t field) const;
    /// Every field's value of row `row` (as ValueAt) into out[0 .. FieldCount()),
    /// in one call: for writers that walk whole rows.
    void RowValues(std::size_t row, std::optional<std::string_view>* out) const;
    /// Position of the current row among the rows not deleted (nullopt on BOF/EOF or a deleted row).
    std::optional<std::size_t> CurrentPosition() const;
    //@}

    /// @name Range-for over the rows not deleted
    /// The cursor does not move. Changing the set (AddNew, Delete, Close...)
    /// ends what the iterators may be used for.
    //@{
    /// The first row.
    RowIterator begin() const noexcept;
    /// Past the last row.
    RowIterator end() const noexcept;
    //@}

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// One row of a RecordSet, as a range-for yields it: a position among the
/// rows not deleted, valid as long as the set is not changed.
class QUARV_API RecordSet::Row {
public:
    /// The value of field `field` (0-based); raises 9 out of range.
    std::optional<std::string_view> Value(std::size_t field) const { return set_->ValueAt(index_, field); }
    /// The value of the field named `name`, letter case ignored; raises 3265
    /// when the set has no such field.
    std::optional<std::string_view> Value(std::string_view name) const;
    /// The position of the row among the rows not deleted, from 0.
    std::size_t Index() const noexcept { return index_; }
    /// The number of fields of the set.
    std::size_t FieldCount() const noexcept { return set_->FieldCount(); }

private:
    friend class RecordSet::RowIterator;
    Row(const RecordSet* set, std::size_t index) noexcept : set_(set), index_(index) {}
    const RecordSet* set_;
    std::size_t index_;
};

/// The iterator of a range-for over a RecordSet; yields RecordSet::Row values.
class QUARV_API RecordSet::RowIterator {
public:
    /// The standard iterator types.
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::input_iterator_tag;  ///< rows are yielded by value
    using value_type = Row;                             ///< what * yields
    using difference_type = std::ptrdiff_t;             ///< distance between two rows
    using reference = Row;                              ///< * yields a value

    RowIterator() noexcept = default;
    /// The row the iterator stands on.
    Row operator*() const noexcept { return Row(set_, index_); }
    /// Steps to the next row.
    RowIterator& operator++() noexcept {
        ++index_;
        return *this;
    }
    /// Steps to the next row, returning the iterator as it was.
    RowIterator operator++(int) noexcept {
        RowIterator before = *this;
        ++index_;
        return before;
    }
    /// Whether both stand on the same row of the same set.
    friend bool operator==(const RowIterator& a, const RowIterator& b) noexcept {
        return a.set_ == b.set_ && a.index_ == b.index_;
    }

private:
    friend class RecordSet;
    RowIterator(const RecordSet* set, std::size_t index) noexcept : set_(set), index_(index) {}
    const RecordSet* set_ = nullptr;
    std::size_t index_ = 0;
};

inline RecordSet::RowIterator RecordSet::begin() const noexcept { return RowIterator(this, 0); }
inline RecordSet::RowIterator RecordSet::end() const noexcept { return RowIterator(this, RecordCount()); }

}  // namespace quarv
