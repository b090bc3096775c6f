// SPDX-License-Identifier: MIT
#include "reading/RecordSet.h"

#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "errors/VbError.h"
#include "reading/ChunkedArray.h"
#include "text/Unicode.h"

namespace quarv {

namespace {

[[noreturn]] void raiseClosed() {
    throw VbError(vberr::ObjectClosed);
}
[[noreturn]] void raiseNoCurrent() {
    throw VbError(vberr::NoCurrentRecord);
}
[[noreturn]] void raiseTooMuch() { throw VbError(vberr::OutOfMemory, "Out of memory: too many values"); }

// A value as stored: `len` kNull is no value; with kArenaBit set the text lies
// in the arena at `off`, otherwise in the adopted text at `off`.
struct Cell {
    std::uint32_t off;
    std::uint32_t len;
};
constexpr std::uint32_t kNull = 0xFFFFFFFFu;
constexpr std::uint32_t kArenaBit = 0x80000000u;
constexpr std::uint32_t kMaxLen = 0x7FFFFFFFu;
constexpr Cell kNullCell{0, kNull};

// A row's values are words [first, ...) of the word array, in one of two forms:
//  - compact (the common case, values inside one line of the adopted text):
//    word `first` is a base offset into the adopted text (kNoBase until the
//    first value), then one word per field: offset from the base << 16 | length,
//    or kCompactNull;
//  - wide: two words per field, the Cell's off and len.
// Fields at or beyond the row's count have no value. A row becomes wide when a
// value does not fit the compact form.
struct StoredRow {
    std::uint32_t first;
    std::uint32_t meta;  // count | kWideBit | kDeletedBit
};
constexpr std::uint32_t kDeletedBit = 0x80000000u;
constexpr std::uint32_t kWideBit = 0x40000000u;
constexpr std::uint32_t kCountMask = 0x3FFFFFFFu;
constexpr std::uint32_t kNoBase = 0xFFFFFFFFu;
constexpr std::uint32_t kCompactNull = 0xFFFFFFFFu;
constexpr std::uint32_t kCompactMaxLen = 0xFFFEu;
constexpr std::uint32_t kCompactMaxRel = 0xFFFFu;

// Text copied into the set: blocks of 1 MiB (a bigger value gets a block of
// its own), addressed as block << 20 | offset.
class Arena {
public:
    static constexpr unsigned kOffsetBits = 20;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kOffsetBits;
    static constexpr std::size_t kMaxBlocks = std::size_t{1} << (31 - kOffsetBits);

    std::uint32_t store(std::string_view text) {
        if (text.size() > kBlockSize || blocks_.empty() || used_ + text.size() > kBlockSize) {
            if (blocks_.size() + 1 >= kMaxBlocks) raiseTooMuch();
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(kBlockSize, text.size())));
            used_ = 0;
        }
        const std::size_t block = blocks_.size() - 1;
        std::memcpy(blocks_.back().get() + used_, text.data(), text.size());
        const auto address = static_cast<std::uint32_t>(block << kOffsetBits | used_);
        used_ += text.size();
        // A value bigger than a block fills its block: the next one starts a new block.
        if (text.size() > kBlockSize) used_ = kBlockSize;
        return address;
    }
    const char* at(std::uint32_t address) const noexcept {
        return blocks_[address >> kOffsetBits].get() + (address & (kBlockSize - 1));
    }
    void clear() noexcept {
        blocks_.clear();
        used_ = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
};

}  // namespace

struct RecordSet::Impl {
    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> index;  // upper-cased name -> field
    bool open = false;

    std::shared_ptr<const std::string> adopted;
    ChunkedArray<std::uint32_t, 19> words;  // 2 MiB blocks
    ChunkedArray<StoredRow, 14> rows;
    Arena arena;
    std::size_t deleted = 0;

    // Cursor: a raw row index; kBof before the first row, rows.size() after the last.
    static constexpr std::size_t kBof = std::numeric_limits<std::size_t>::max();
    std::size_t cursor = kBof;
    bool editingNew = false;
    // While a row is being added: that row and its base word (element
    // addresses in the chunked arrays never change), and the adopted text's
    // address range, for the direct path of SetValue.
    StoredRow* newRow = nullptr;
    std::uint32_t* newBase = nullptr;
    std::uintptr_t adoptedBegin = 0;
    std::uintptr_t adoptedEnd = 0;

    // Raw index of each row not deleted, rebuilt after deletes when asked for.
    mutable std::vector<std::uint32_t> live;
    mutable bool liveStale = false;

    void requireOpen() const {
        if (!open) raiseClosed();
    }
    bool isDeleted(std::size_t r) const noexcept { return (rows[r].meta & kDeletedBit) != 0; }
    bool hasCurrent() const noexcept { return cursor != kBof && cursor < rows.size() && !isDeleted(cursor); }
    std::size_t requireCurrent() const {
        requireOpen();
        if (!hasCurrent()) raiseNoCurrent();
        return cursor;
    }
    void requireField(std::size_t field) const {
        if (field >= names.size()) throw VbError(vberr::SubscriptOutOfRange);
    }

    Cell makeCell(std::string_view text) {
        if (text.empty()) return Cell{0, 0};
        if (adopted) {
            const auto base = reinterpret_cast<std::uintptr_t>(adopted->data());
            const auto p = reinterpret_cast<std::uintptr_t>(text.data());
            if (p >= base && p + text.size() <= base + adopted->size() && p - base <= 0xFFFFFFFFu &&
                text.size() <= kMaxLen) {
                return Cell{static_cast<std::uint32_t>(p - base), static_cast<std::uint32_t>(text.size())};
            }
        }
        if (text.size() > kMaxLen) raiseTooMuch();
        return Cell{arena.store(text), static_cast<std::uint32_t>(text.size()) | kArenaBit};
    }

    std::optional<std::string_view> view(const Cell& c) const noexcept {
        if (c.len == kNull) return std::nullopt;
        if ((c.len & ~kArenaBit) == 0) return std::string_view("");
        if (c.len & kArenaBit) return std::string_view(arena.at(c.off), c.len & ~kArenaBit);
        return std::string_view(adopted->data() + c.off, c.len);
    }

    static std::uint32_t count(const StoredRow& row) noexcept { return row.meta & kCountMask; }
    static bool wide(const StoredRow& row) noexcept { return (row.meta & kWideBit) != 0; }
    std::size_t width(const StoredRow& row) const noexcept { return wide(row) ? 2u * count(row) : 1u + count(row); }

    Cell cellAt(const StoredRow& row, std::size_t field) const noexcept {
        if (field >= count(row)) return kNullCell;
        if (wide(row)) return Cell{words[row.first + 2 * field], words[row.first + 2 * field + 1]};
        const std::uint32_t w = words[row.first + 1 + field];
        if (w == kCompactNull) return kNullCell;
        return Cell{words[row.first] + (w >> 16), w & 0xFFFFu};
    }

    std::optional<std::string_view> valueOfRaw(std::size_t r, std::size_t field) const noexcept {
        return view(cellAt(rows[r], field));
    }

    void pushWord(std::uint32_t w) {
        if (words.size() >= 0xFFFFFFFFu) raiseTooMuch();
        words.push_back(w);
    }

    // The compact word for `c` in a row whose base is `base` (updated when
    // unset); nullopt when `c` does not fit that form.
    static std::optional<std::uint32_t> compactWord(const Cell& c, std::uint32_t& base) noexcept {
        if (c.len == kNull) return kCompactNull;
        if (c.len == 0) return 0u;
        if ((c.len & kArenaBit) || c.len > kCompactMaxLen) return std::nullopt;
        if (base == kNoBase) base = c.off;
        if (c.off < base || c.off - base > kCompactMaxRel) return std::nullopt;
        return (c.off - base) << 16 | c.len;
    }

    // Moves row `r` to the end of the word array, wide when `makeWide`.
    void relocate(std::size_t r, bool makeWide) {
        StoredRow& row = rows[r];
        const std::uint32_t n = count(row);
        const auto first = static_cast<std::uint32_t>(words.size());
        if (makeWide) {
            for (std::uint32_t k = 0; k < n; ++k) {
                const Cell c = cellAt(row, k);
                pushWord(c.off);
                pushWord(c.len);
            }
        } else {
            for (std::size_t k = 0; k < width(row); ++k) pushWord(words[row.first + k]);
        }
        row.first = first;
        if (makeWide) row.meta |= kWideBit;
        if (newRow == &row) newBase = &words[first];
    }

    void setCell(std::size_t r, std::size_t field, const Cell& c) {
        StoredRow* row = &rows[r];
        const std::uint32_t n = count(*row);
        const bool atEnd = row->first + width(*row) == words.size();
        if (!wide(*row)) {
            std::uint32_t base = words[row->first];
            const auto w = compactWord(c, base);
            if (w) {
                if (field < n) {
                    words[row->first] = base;
                    words[row->first + 1 + field] = *w;
                    return;
                }
                if (!atEnd) relocate(r, false);
                words[row->first] = base;
                for (std::uint32_t k = n; k < field; ++k) pushWord(kCompactNull);
                pushWord(*w);
                row->meta = (row->meta & ~kCountMask) | static_cast<std::uint32_t>(field + 1);
                return;
            }
            relocate(r, true);
        } else if (field >= n && !atEnd) {
            relocate(r, true);
        }
        if (field < n) {
            words[row->first + 2 * field] = c.off;
            words[row->first + 2 * field + 1] = c.len;
            return;
        }
        for (std::uint32_t k = n; k < field; ++k) {
            pushWord(kNullCell.off);
            pushWord(kNullCell.len);
        }
        pushWord(c.off);
        pushWord(c.len);
        row->meta = (row->meta & ~kCountMask) | static_cast<std::uint32_t>(field + 1);
    }

    std::size_t liveToRaw(std::size_t position) const {
        if (deleted == 0) {
            if (position >= rows.size()) throw VbError(vberr::SubscriptOutOfRange);
            return position;
        }
        if (liveStale) {
            live.clear();
            live.reserve(rows.size() - deleted);
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (!isDeleted(r)) live.push_back(static_cast<std::uint32_t>(r));
            liveStale = false;
        }
        if (position >= live.size()) throw VbError(vberr::SubscriptOutOfRange);
        return live[position];
    }

    void firstLiveFrom(std::size_t r) noexcept {
        while (r < rows.size() && isDeleted(r)) ++r;
        cursor = r;
    }
    void lastLiveFrom(std::size_t r) noexcept {  // r may be kBof
        while (r != kBof && isDeleted(r)) r = r == 0 ? kBof : r - 1;
        cursor = r;
    }
    // No rows and no adopted text; the row storage is kept for reuse.
    void dropRows() noexcept {
        words.reset();
        rows.reset();
        arena.clear();
        adopted.reset();
        deleted = 0;
        live.clear();
        liveStale = false;
        cursor = kBof;
        endEdit();
        adoptedBegin = adoptedEnd = 0;
    }

    void endEdit() noexcept {
        editingNew = false;
        newRow = nullptr;
        newBase = nullptr;
    }
};

RecordSet::RecordSet() : impl_(std::make_unique<Impl>()) {}
RecordSet::~RecordSet() = default;

void RecordSet::AppendField(std::string_view name) {
    if (impl_->open) throw VbError(vberr::ObjectOpen);
    std::string key = upperCased(name);
    if (impl_->index.count(key)) throw VbError(vberr::FieldExists);
    impl_->names.emplace_back(name);
    impl_->index.emplace(std::move(key), impl_->names.size() - 1);
}

std::size_t RecordSet::FieldCount() const noexcept { return impl_->names.size(); }

const std::string& RecordSet::FieldName(std::size_t index) const {
    impl_->requireField(index);
    return impl_->names[index];
}

std::optional<std::size_t> RecordSet::FieldIndex(std::string_view name) const {
    const auto it = impl_->index.find(upperCased(name));
    if (it == impl_->index.end()) return std::nullopt;
    return it->second;
}

void RecordSet::Open() {
    if (impl_->open) throw VbError(vberr::ObjectOpen);
    impl_->open = true;
    impl_->cursor = Impl::kBof;
}

bool RecordSet::IsOpen() const noexcept { return impl_->open; }

void RecordSet::Close() {
    impl_->requireOpen();
    impl_->open = false;
    impl_->dropRows();
    impl_->words.clear();
    impl_->rows.clear();
}

void RecordSet::ClearRows() {
    impl_->requireOpen();
    impl_->dropRows();
}

void RecordSet::AdoptText(std::shared_ptr<const std::string> text) {
    Impl& s = *impl_;
    if (s.adopted && s.adopted != text && !s.rows.empty())
        throw VbError(vberr::InvalidArgument, "Invalid procedure call or argument: the record set holds rows");
    s.adopted = std::move(text);
    s.adoptedBegin = s.adopted ? reinterpret_cast<std::uintptr_t>(s.adopted->data()) : 0;
    s.adoptedEnd = s.adopted ? s.adoptedBegin + s.adopted->size() : 0;
}

void RecordSet::AddNew() {
    Impl& s = *impl_;
    s.requireOpen();
    if (s.rows.size() >= 0x7FFFFFFFu) raiseTooMuch();
    s.rows.push_back(StoredRow{static_cast<std::uint32_t>(s.words.size()), 0});
    s.pushWord(kNoBase);
    s.cursor = s.rows.size() - 1;
    s.editingNew = true;
    s.newRow = &s.rows.back();
    s.newBase = &s.words.back();
    s.liveStale = true;
}

void RecordSet::SetValue(std::size_t field, std::string_view text) {
    Impl& s = *impl_;
    // The reading's path: the row being added ends the word array, in compact
    // form, and the value is a piece of the adopted line after the ones stored.
    if (StoredRow* row = s.newRow; row != nullptr && field < s.names.size() && !text.empty() &&
                             text.size() <= kCompactMaxLen && (row->meta & kWideBit) == 0 && field >= Impl::count(*row)) {
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        if (at >= s.adoptedBegin && at + text.size() <= s.adoptedEnd && at - s.adoptedBegin < kNoBase) {
            const auto off = static_cast<std::uint32_t>(at - s.adoptedBegin);
            std::uint32_t& rowBase = *s.newBase;
            if (rowBase == kNoBase) rowBase = off;
            if (off >= rowBase && off - rowBase <= kCompactMaxRel) {
                const std::uint32_t n = Impl::count(*row);
                for (std::uint32_t k = n; k < field; ++k) s.pushWord(kCompactNull);
                s.pushWord((off - rowBase) << 16 | static_cast<std::uint32_t>(text.size()));
                row->meta = (row->meta & ~kCountMask) | static_cast<std::uint32_t>(field + 1);
                return;
            }
        }
    }
    const std::size_t r = s.requireCurrent();
    s.requireField(field);
    s.setCell(r, field, s.makeCell(text));
}

void RecordSet::SetNull(std::size_t field) {
    Impl& s = *impl_;
    const std::size_t r = s.requireCurrent();
    s.requireField(field);
    if (field < Impl::count(s.rows[r])) s.setCell(r, field, kNullCell);
}

void RecordSet::Update() {
    impl_->requireOpen();
    impl_->endEdit();
}

void RecordSet::CancelUpdate() {
    Impl& s = *impl_;
    s.requireOpen();
    if (!s.editingNew) return;
    const std::size_t r = s.rows.size() - 1;
    const StoredRow row = s.rows[r];
    if (row.first + s.width(row) == s.words.size()) s.words.truncate(row.first);
    s.rows.truncate(r);
    s.endEdit();
    s.liveStale = true;
    s.lastLiveFrom(s.rows.empty() ? Impl::kBof : s.rows.size() - 1);
}

void RecordSet::Delete() {
    Impl& s = *impl_;
    const std::size_t r = s.requireCurrent();
    s.rows[r].meta |= kDeletedBit;
    ++s.deleted;
    s.liveStale = true;
    s.endEdit();
}

void RecordSet::MoveFirst() {
    impl_->requireOpen();
    impl_->endEdit();
    impl_->firstLiveFrom(0);
    if (impl_->cursor >= impl_->rows.size()) impl_->cursor = impl_->rows.empty() ? Impl::kBof : impl_->rows.size();
}

void RecordSet::MoveLast() {
    impl_->requireOpen();
    impl_->endEdit();
    impl_->lastLiveFrom(impl_->rows.empty() ? Impl::kBof : impl_->rows.size() - 1);
}

void RecordSet::MoveNext() {
    Impl& s = *impl_;
    s.requireOpen();
    if (s.cursor != Impl::kBof && s.cursor >= s.rows.size()) raiseNoCurrent();
    s.endEdit();
    s.firstLiveFrom(s.cursor == Impl::kBof ? 0 : s.cursor + 1);
}

void RecordSet::MovePrevious() {
    Impl& s = *impl_;
    s.requireOpen();
    if (s.cursor == Impl::kBof) raiseNoCurrent();
    s.endEdit();
    s.lastLiveFrom(s.cursor == 0 ? Impl::kBof : s.cursor - 1);
}

bool RecordSet::IsBOF() const noexcept {
    const Impl& s = *impl_;
    return s.cursor == Impl::kBof || s.rows.size() == s.deleted;
}

bool RecordSet::IsEOF() const noexcept {
    const Impl& s = *impl_;
    return (s.cursor != Impl::kBof && s.cursor >= s.rows.size()) || s.rows.size() == s.deleted;
}

std::size_t RecordSet::RecordCount() const noexcept { return impl_->rows.size() - impl_->deleted; }

std::optional<std::string_view> RecordSet::Value(std::size_t field) const {
    const Impl& s = *impl_;
    const std::size_t r = s.requireCurrent();
    s.requireField(field);
    return s.valueOfRaw(r, field);
}

namespace {
std::size_t requireFieldNamed(const RecordSet& set, std::string_view name) {
    if (const auto index = set.FieldIndex(name)) return *index;
    throw VbError(vberr::ItemNotFound);
}
}  // namespace

std::optional<std::string_view> RecordSet::Value(std::string_view name) const {
    return Value(requireFieldNamed(*this, name));
}

std::optional<std::string_view> RecordSet::Row::Value(std::string_view name) const {
    return set_->ValueAt(index_, requireFieldNamed(*set_, name));
}

std::optional<std::string_view> RecordSet::ValueAt(std::size_t row, std::size_t field) const {
    const Impl& s = *impl_;
    s.requireField(field);
    return s.valueOfRaw(s.liveToRaw(row), field);
}

void RecordSet::RowValues(std::size_t row, std::optional<std::string_view>* out) const {
    const Impl& s = *impl_;
    const StoredRow& r = s.rows[s.liveToRaw(row)];
    const std::size_t fields = s.names.size();
    const std::uint32_t n = Impl::count(r);
    if (!Impl::wide(r)) {
        const std::uint32_t base = s.words[r.first];
        const char* text = s.adopted ? s.adopted->data() : nullptr;
        for (std::size_t k = 0; k < fields; ++k) {
            const std::uint32_t w = k < n ? s.words[r.first + 1 + k] : kCompactNull;
            if (w == kCompactNull) {
                out[k] = std::nullopt;
            } else if ((w & 0xFFFFu) == 0) {
                out[k] = std::string_view("");
            } else {
                out[k] = std::string_view(text + base + (w >> 16), w & 0xFFFFu);
            }
        }
        return;
    }
    for (std::size_t k = 0; k < fields; ++k) out[k] = s.view(s.cellAt(r, k));
}

std::optional<std::size_t> RecordSet::CurrentPosition() const {
    const Impl& s = *impl_;
    if (!s.hasCurrent()) return std::nullopt;
    if (s.deleted == 0) return s.cursor;
    std::size_t position = 0;
    for (std::size_t r = 0; r < s.cursor; ++r) position += !s.isDeleted(r);
    return position;
}

}  // namespace quarv
