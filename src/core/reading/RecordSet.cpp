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

[[noreturn]] void raiseClosed() { throw VbError(vberr::ObjectClosed); }
[[noreturn]] void raiseNoCurrent() { throw VbError(vberr::NoCurrentRecord); }
[[noreturn]] void raiseTooMuch() { throw detailedError(vberr::OutOfMemory, "too many values"); }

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
//    or kCompactNull; a compact row without values has no words at all;
//  - wide: two words per field, the Cell's off and len.
// Fields at or beyond the row's count have no value, or are the empty text
// when the row has kEmptyTailBit (a line whose last fields are all empty costs
// nothing for them). A row becomes wide when a value does not fit the compact
// form.
//
// Rows are kept as entries. Consecutive rows without words and with the same
// tail (blank lines) share one entry with kRunBit, whose `first` is how many
// rows it stands for; once a run exists, `starts` maps entries to rows.
struct StoredRow {
    std::uint32_t first;
    std::uint32_t meta;  // count | kWideBit | kEmptyTailBit | kRunBit
};
constexpr std::uint32_t kRunBit = 0x80000000u;
constexpr std::uint32_t kWideBit = 0x40000000u;
constexpr std::uint32_t kEmptyTailBit = 0x20000000u;
constexpr std::uint32_t kCountMask = 0x1FFFFFFFu;
constexpr std::uint32_t kNoBase = 0xFFFFFFFFu;
constexpr std::uint32_t kCompactNull = 0xFFFFFFFFu;
constexpr std::uint32_t kCompactMaxLen = 0xFFFEu;
constexpr std::uint32_t kCompactMaxRel = 0xFFFFu;
// Words are addressed by 32-bit indexes.
constexpr std::size_t kMaxWords = 0xFFFFFFFFu;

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
    std::size_t fieldCount = 0;                          // names.size(), at hand for the reading's path
    std::unordered_map<std::string, std::size_t> index;  // upper-cased name -> field
    bool open = false;

    std::shared_ptr<const std::string> adopted;
    ChunkedArray<std::uint32_t, 19> words;   // 2 MiB blocks
    ChunkedArray<StoredRow, 14> rows;        // entries (see StoredRow)
    ChunkedArray<std::uint32_t, 14> starts;  // first row of each entry, once runs exist
    bool hasRuns = false;
    std::size_t rowCount = 0;
    ChunkedArray<std::uint64_t, 12> deletedBits;  // one bit per row
    Arena arena;
    std::size_t deleted = 0;

    // Cursor: a row index; kBof before the first row, rowCount after the last.
    static constexpr std::size_t kBof = std::numeric_limits<std::size_t>::max();
    std::size_t cursor = kBof;
    bool editingNew = false;
    // While a row is being added (always the last entry, never part of a
    // run): that row, its base word once it has one (element addresses in the
    // chunked arrays never change), the empty values stored after its count
    // and not yet written (fields [count, emptyTo)), and the adopted text's
    // address range, for the direct path of SetValue.
    StoredRow* newRow = nullptr;
    std::uint32_t* newBase = nullptr;
    std::size_t emptyTo = 0;
    std::uintptr_t adoptedBegin = 0;
    std::uintptr_t adoptedEnd = 0;

    // Index of each row not deleted, rebuilt after deletes when asked for.
    mutable std::vector<std::uint32_t> live;
    mutable bool liveStale = false;

    void requireOpen() const {
        if (!open) raiseClosed();
    }
    bool isDeleted(std::size_t r) const noexcept { return ((deletedBits[r >> 6] >> (r & 63)) & 1u) != 0; }
    bool hasCurrent() const noexcept { return cursor != kBof && cursor < rowCount && !isDeleted(cursor); }
    std::size_t requireCurrent() const {
        requireOpen();
        if (!hasCurrent()) raiseNoCurrent();
        return cursor;
    }
    void requireField(std::size_t field) const {
        if (field >= names.size()) throw VbError(vberr::SubscriptOutOfRange);
    }

    // The entry holding row `r`.
    std::size_t entryOf(std::size_t r) const noexcept {
        if (!hasRuns) return r;
        std::size_t lo = 0;
        std::size_t hi = rows.size();
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (starts[mid] <= r) lo = mid;
            else hi = mid;
        }
        return lo;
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
    static std::size_t width(const StoredRow& row) noexcept {
        if (wide(row)) return 2u * count(row);
        return count(row) == 0 ? 0u : 1u + count(row);
    }
    static bool wordless(const StoredRow& row) noexcept { return (row.meta & (kWideBit | kCountMask)) == 0; }

    Cell cellAt(const StoredRow& row, std::size_t field) const noexcept {
        if (field >= count(row)) return (row.meta & kEmptyTailBit) ? Cell{0, 0} : kNullCell;
        if (wide(row)) return Cell{words[row.first + 2 * field], words[row.first + 2 * field + 1]};
        const std::uint32_t w = words[row.first + 1 + field];
        if (w == kCompactNull) return kNullCell;
        return Cell{words[row.first] + (w >> 16), w & 0xFFFFu};
    }

    // Whether `field` of row `r` is one of the new row's empty values not yet written.
    bool pendingEmpty(std::size_t r, std::size_t field) const noexcept {
        return newRow != nullptr && r + 1 == rowCount && field >= count(*newRow) && field < emptyTo;
    }

    std::optional<std::string_view> valueOfRaw(std::size_t r, std::size_t field) const noexcept {
        if (pendingEmpty(r, field)) return std::string_view("");
        return view(cellAt(rows[entryOf(r)], field));
    }

    void pushWord(std::uint32_t w) {
        if (words.size() >= kMaxWords) raiseTooMuch();
        words.push_back(w);
    }

    // The one encoder of a compact word: a value of `len` bytes at `off` in
    // the adopted text, in a row whose base is `base`; nullopt when it does
    // not fit that form.
    static std::optional<std::uint32_t> compactWordAt(std::uint32_t off, std::uint32_t len,
                                                      std::uint32_t base) noexcept {
        if (len > kCompactMaxLen || off < base || off - base > kCompactMaxRel) return std::nullopt;
        return (off - base) << 16 | len;
    }

    // The compact word for `c` in a row whose base is `base` (updated when
    // unset); nullopt when `c` does not fit that form.
    static std::optional<std::uint32_t> compactWord(const Cell& c, std::uint32_t& base) noexcept {
        if (c.len == kNull) return kCompactNull;
        if (c.len == 0) return 0u;
        if (c.len & kArenaBit) return std::nullopt;
        if (base == kNoBase) base = c.off;
        return compactWordAt(c.off, c.len, base);
    }

    // The reading's path, kept small: stores `text` as field `field` of the
    // row being added when the row is compact, the field comes after the ones
    // stored, and the value is a piece of the adopted text close enough to the
    // row's base, or an empty text right after the stored values (kept as a
    // count until the row ends). False when it stored nothing.
    bool appendToNewRow(std::size_t field, std::string_view text) {
        StoredRow* row = newRow;
        if (row == nullptr || field >= fieldCount || (row->meta & kWideBit) != 0) return false;
        std::uint32_t n = count(*row);
        if (field < n) return false;
        if (text.empty()) {
            if (field != (emptyTo > n ? emptyTo : n)) return false;
            emptyTo = field + 1;
            return true;
        }
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        if (text.size() > kCompactMaxLen || at < adoptedBegin || at + text.size() > adoptedEnd ||
            at - adoptedBegin >= kNoBase)
            return false;
        const auto off = static_cast<std::uint32_t>(at - adoptedBegin);
        if (emptyTo > n) [[unlikely]] {
            writePendingEmpties();
            n = count(*row);
        }
        // AddNew left room in the word array for the row's base and every field.
        if (n == 0) {
            row->first = static_cast<std::uint32_t>(words.size());
            words.push_back(off);
            newBase = &words.back();
        }
        std::uint32_t& base = *newBase;
        if (base == kNoBase) base = off;
        const auto w = compactWordAt(off, static_cast<std::uint32_t>(text.size()), base);
        if (!w) return false;
        for (std::uint32_t k = n; k < field; ++k) words.push_back(kCompactNull);
        words.push_back(*w);
        row->meta = (row->meta & ~kCountMask) | static_cast<std::uint32_t>(field + 1);
        return true;
    }

    // The commonest case of appendToNewRow, in as few steps as it takes: the
    // field right after the last value of a row without pending empty
    // values, a piece of the adopted text close to the row's base (the first
    // value sets the base).
    bool appendNextToNewRow(std::size_t field, std::string_view text) noexcept {
        StoredRow* row = newRow;
        if (row == nullptr) return false;
        const std::uint32_t meta = row->meta;
        const std::uint32_t n = meta & kCountMask;
        if (field != n || field >= fieldCount || (meta & kWideBit) != 0 || emptyTo > n) return false;
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        if (text.empty() || at < adoptedBegin || at + text.size() > adoptedEnd || at - adoptedBegin >= kNoBase)
            return false;
        const auto off = static_cast<std::uint32_t>(at - adoptedBegin);
        const auto w = compactWordAt(off, static_cast<std::uint32_t>(text.size()), n == 0 ? off : *newBase);
        if (!w) return false;
        // AddNew left room in the word array for the row's base and every field.
        if (n == 0) {
            row->first = static_cast<std::uint32_t>(words.size());
            words.push_back(off);
            newBase = &words.back();
        }
        words.push_back(*w);
        row->meta = meta + 1;
        return true;
    }

    // Every other SetValue.
    [[gnu::noinline]] void setValueAnyhow(std::size_t field, std::string_view text) {
        if (!appendToNewRow(field, text)) setValueChecked(field, text);
    }

    // Every SetValue the reading's path does not take: checked, and possibly
    // moving the row's words.
    [[gnu::noinline]] void setValueChecked(std::size_t field, std::string_view text) {
        const std::size_t r = requireCurrent();
        requireField(field);
        const Cell c = makeCell(text);
        if (newRow != nullptr) writePendingEmpties();
        setCellOfEntry(ownEntry(r), field, c);
    }

    // Moves entry `e` to the end of the word array, wide when `makeWide`.
    void relocate(std::size_t e, bool makeWide) {
        StoredRow& row = rows[e];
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
        if (newRow == &row) newBase = makeWide ? nullptr : &words[first];
    }

    // Stores `c` as field `field` of the row of entry `e` (not a run, no empty tail).
    void setCellOfEntry(std::size_t e, std::size_t field, const Cell& c) {
        StoredRow* row = &rows[e];
        const std::uint32_t n = count(*row);
        const bool atEnd = row->first + width(*row) == words.size();
        if (!wide(*row)) {
            std::uint32_t base = n == 0 ? kNoBase : words[row->first];
            const auto w = compactWord(c, base);
            if (w) {
                if (field < n) {
                    words[row->first] = base;
                    words[row->first + 1 + field] = *w;
                    return;
                }
                if (n == 0) {
                    row->first = static_cast<std::uint32_t>(words.size());
                    pushWord(base);
                } else if (!atEnd) {
                    relocate(e, false);
                }
                words[row->first] = base;
                if (newRow == row) newBase = &words[row->first];
                for (std::uint32_t k = n; k < field; ++k) pushWord(kCompactNull);
                pushWord(*w);
                row->meta = (row->meta & ~kCountMask) | static_cast<std::uint32_t>(field + 1);
                return;
            }
            relocate(e, true);
        } else if (field >= n && !atEnd) {
            relocate(e, true);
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

    // Writes the new row's pending empty values as words.
    [[gnu::noinline]] void writePendingEmpties() {
        if (newRow == nullptr) return;
        const std::size_t to = emptyTo;
        emptyTo = 0;
        for (std::size_t k = count(*newRow); k < to; ++k) setCellOfEntry(rows.size() - 1, k, Cell{0, 0});
    }

    // Gives row `r` an entry of its own (splitting its run) with every field
    // written out, and returns that entry.
    std::size_t ownEntry(std::size_t r) {
        std::size_t e = entryOf(r);
        if (rows[e].meta & kRunBit) e = splitRun(e, r);
        if (rows[e].meta & kEmptyTailBit) {
            rows[e].meta &= ~kEmptyTailBit;
            for (std::size_t k = count(rows[e]); k < names.size(); ++k) setCellOfEntry(e, k, Cell{0, 0});
        }
        return e;
    }

    // Cuts row `r` out of the run of entry `e`: the entries after it are
    // moved, so this costs their number (it only happens when a host edits a
    // blank row that was read).
    std::size_t splitRun(std::size_t e, std::size_t r) {
        const StoredRow run = rows[e];
        const std::size_t from = starts[e];
        const std::size_t length = run.first;
        std::vector<StoredRow> laterRows;
        std::vector<std::uint32_t> laterStarts;
        for (std::size_t k = e + 1; k < rows.size(); ++k) {
            laterRows.push_back(rows[k]);
            laterStarts.push_back(starts[k]);
        }
        rows.truncate(e);
        starts.truncate(e);
        const std::uint32_t tail = run.meta & kEmptyTailBit;
        auto piece = [&](std::size_t begin, std::size_t n) {
            if (n == 0) return;
            rows.push_back(n == 1 ? StoredRow{static_cast<std::uint32_t>(words.size()), tail}
                                  : StoredRow{static_cast<std::uint32_t>(n), tail | kRunBit});
            starts.push_back(static_cast<std::uint32_t>(begin));
        };
        piece(from, r - from);
        const std::size_t mine = rows.size();
        piece(r, 1);
        piece(r + 1, from + length - r - 1);
        for (std::size_t k = 0; k < laterRows.size(); ++k) {
            rows.push_back(laterRows[k]);
            starts.push_back(laterStarts[k]);
        }
        return mine;
    }

    // Joins the last entry to the one before when both are rows without
    // words and with the same tail.
    void mergeLast() {
        const std::size_t e = rows.size();
        if (e < 2) return;
        const StoredRow last = rows.back();
        if (!wordless(last) || (last.meta & kRunBit)) return;
        StoredRow& before = rows[e - 2];
        if (!wordless(before) || ((last.meta ^ before.meta) & kEmptyTailBit) != 0) return;
        if (!hasRuns) {
            for (std::size_t k = 0; k < e; ++k) starts.push_back(static_cast<std::uint32_t>(k));
            hasRuns = true;
        }
        before.first = (before.meta & kRunBit) ? before.first + 1 : 2;
        before.meta |= kRunBit;
        rows.truncate(e - 1);
        starts.truncate(e - 1);
    }

    std::size_t liveToRaw(std::size_t position) const {
        if (deleted == 0) {
            if (position >= rowCount) throw VbError(vberr::SubscriptOutOfRange);
            return position;
        }
        if (liveStale) {
            live.clear();
            live.reserve(rowCount - deleted);
            for (std::size_t r = 0; r < rowCount; ++r)
                if (!isDeleted(r)) live.push_back(static_cast<std::uint32_t>(r));
            liveStale = false;
        }
        if (position >= live.size()) throw VbError(vberr::SubscriptOutOfRange);
        return live[position];
    }

    void firstLiveFrom(std::size_t r) noexcept {
        while (r < rowCount && isDeleted(r)) ++r;
        cursor = r;
    }
    void lastLiveFrom(std::size_t r) noexcept {  // r may be kBof
        while (r != kBof && isDeleted(r)) r = r == 0 ? kBof : r - 1;
        cursor = r;
    }
    // No rows and no adopted text; the row storage is kept for reuse.
    void dropRows() {
        endEdit();
        words.reset();
        rows.reset();
        starts.reset();
        hasRuns = false;
        rowCount = 0;
        deletedBits.reset();
        arena.clear();
        adopted.reset();
        deleted = 0;
        live.clear();
        liveStale = false;
        cursor = kBof;
        adoptedBegin = adoptedEnd = 0;
    }

    // Ends the adding of a row: empty values that run to the last field
    // become the row's empty tail, others are written out.
    void endEdit() {
        if (newRow != nullptr && emptyTo > count(*newRow)) {
            if (emptyTo == names.size()) {
                newRow->meta |= kEmptyTailBit;
                emptyTo = 0;
            } else {
                writePendingEmpties();
            }
        }
        editingNew = false;
        newRow = nullptr;
        newBase = nullptr;
        emptyTo = 0;
    }
};

RecordSet::RecordSet() : impl_(std::make_unique<Impl>()) {}
RecordSet::~RecordSet() = default;

void RecordSet::AppendField(std::string_view name) {
    if (impl_->open) throw VbError(vberr::ObjectOpen);
    std::string key = upperCased(name);
    if (impl_->index.count(key)) throw VbError(vberr::FieldExists);
    impl_->names.emplace_back(name);
    impl_->fieldCount = impl_->names.size();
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
    impl_->starts.clear();
    impl_->deletedBits.clear();
}

void RecordSet::ClearRows() {
    impl_->requireOpen();
    impl_->dropRows();
}

void RecordSet::AdoptText(std::shared_ptr<const std::string> text) {
    Impl& s = *impl_;
    if (s.adopted && s.adopted != text && s.rowCount != 0)
        throw detailedError(vberr::InvalidArgument, "the record set holds rows");
    s.adopted = std::move(text);
    s.adoptedBegin = s.adopted ? reinterpret_cast<std::uintptr_t>(s.adopted->data()) : 0;
    s.adoptedEnd = s.adopted ? s.adoptedBegin + s.adopted->size() : 0;
}

void RecordSet::AddNew() {
    Impl& s = *impl_;
    s.requireOpen();
    s.endEdit();
    s.mergeLast();
    if (s.rowCount >= 0x7FFFFFFFu || s.words.size() + 1 + s.fieldCount >= kMaxWords) raiseTooMuch();
    if ((s.rowCount >> 6) == s.deletedBits.size()) s.deletedBits.push_back(0);
    if (s.hasRuns) s.starts.push_back(static_cast<std::uint32_t>(s.rowCount));
    s.rows.push_back(StoredRow{static_cast<std::uint32_t>(s.words.size()), 0});
    ++s.rowCount;
    s.cursor = s.rowCount - 1;
    s.editingNew = true;
    s.newRow = &s.rows.back();
    s.newBase = nullptr;
    s.emptyTo = 0;
    s.liveStale = true;
}

void RecordSet::SetValue(std::size_t field, std::string_view text) {
    if (!impl_->appendNextToNewRow(field, text)) impl_->setValueAnyhow(field, text);
}

void RecordSet::SetEmptyValues(std::size_t first, std::size_t last) {
    Impl& s = *impl_;
    if (StoredRow* row = s.newRow; row != nullptr && first < last && last <= s.names.size()) {
        const std::size_t next = s.emptyTo > Impl::count(*row) ? s.emptyTo : Impl::count(*row);
        if (first == next) {
            s.emptyTo = last;
            return;
        }
    }
    for (std::size_t field = first; field < last; ++field) SetValue(field, std::string_view());
}

void RecordSet::SetNull(std::size_t field) {
    Impl& s = *impl_;
    const std::size_t r = s.requireCurrent();
    s.requireField(field);
    if (s.newRow != nullptr) s.writePendingEmpties();
    const StoredRow& row = s.rows[s.entryOf(r)];
    if (field < Impl::count(row) || (row.meta & kEmptyTailBit) != 0) s.setCellOfEntry(s.ownEntry(r), field, kNullCell);
}

void RecordSet::Update() {
    impl_->requireOpen();
    impl_->endEdit();
}

void RecordSet::CancelUpdate() {
    Impl& s = *impl_;
    s.requireOpen();
    if (!s.editingNew) return;
    const std::size_t e = s.rows.size() - 1;
    const StoredRow row = s.rows[e];
    if (row.first + Impl::width(row) == s.words.size()) s.words.truncate(row.first);
    s.rows.truncate(e);
    if (s.hasRuns) s.starts.truncate(e);
    --s.rowCount;
    s.newRow = nullptr;
    s.endEdit();
    s.liveStale = true;
    s.lastLiveFrom(s.rowCount == 0 ? Impl::kBof : s.rowCount - 1);
}

void RecordSet::Delete() {
    Impl& s = *impl_;
    const std::size_t r = s.requireCurrent();
    s.endEdit();
    s.deletedBits[r >> 6] |= std::uint64_t{1} << (r & 63);
    ++s.deleted;
    s.liveStale = true;
}

void RecordSet::MoveFirst() {
    impl_->requireOpen();
    impl_->endEdit();
    impl_->firstLiveFrom(0);
    if (impl_->cursor >= impl_->rowCount) impl_->cursor = impl_->rowCount == 0 ? Impl::kBof : impl_->rowCount;
}

void RecordSet::MoveLast() {
    impl_->requireOpen();
    impl_->endEdit();
    impl_->lastLiveFrom(impl_->rowCount == 0 ? Impl::kBof : impl_->rowCount - 1);
}

void RecordSet::MoveNext() {
    Impl& s = *impl_;
    s.requireOpen();
    if (s.cursor != Impl::kBof && s.cursor >= s.rowCount) raiseNoCurrent();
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
    return s.cursor == Impl::kBof || s.rowCount == s.deleted;
}

bool RecordSet::IsEOF() const noexcept {
    const Impl& s = *impl_;
    return (s.cursor != Impl::kBof && s.cursor >= s.rowCount) || s.rowCount == s.deleted;
}

std::size_t RecordSet::RecordCount() const noexcept { return impl_->rowCount - impl_->deleted; }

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
    const std::size_t raw = s.liveToRaw(row);
    const StoredRow& r = s.rows[s.entryOf(raw)];
    const std::size_t fields = s.names.size();
    const std::uint32_t n = Impl::count(r);
    if (s.newRow != nullptr && raw + 1 == s.rowCount) {
        for (std::size_t k = 0; k < fields; ++k) out[k] = s.valueOfRaw(raw, k);
        return;
    }
    if (!Impl::wide(r)) {
        const std::optional<std::string_view> beyond =
            (r.meta & kEmptyTailBit) ? std::optional<std::string_view>("") : std::nullopt;
        const std::uint32_t base = n == 0 ? 0 : s.words[r.first];
        const char* text = s.adopted ? s.adopted->data() : nullptr;
        for (std::size_t k = 0; k < fields; ++k) {
            if (k >= n) {
                out[k] = beyond;
                continue;
            }
            const std::uint32_t w = s.words[r.first + 1 + k];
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
