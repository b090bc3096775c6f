// SPDX-License-Identifier: MIT
#include "reading/RecordSet.h"

#include "errors/VbError.h"

namespace quarv {

struct RecordSet::Impl {};

RecordSet::RecordSet() : impl_(std::make_unique<Impl>()) {}
RecordSet::~RecordSet() = default;
[[noreturn]] static void notYet() { throw VbError(vberr::InternalError, "not built yet"); }
void RecordSet::AppendField(std::string_view) { notYet(); }
std::size_t RecordSet::FieldCount() const noexcept { return 0; }
const std::string& RecordSet::FieldName(std::size_t) const { notYet(); }
std::optional<std::size_t> RecordSet::FieldIndex(std::string_view) const { notYet(); }
void RecordSet::Open() { notYet(); }
bool RecordSet::IsOpen() const noexcept { return false; }
void RecordSet::Close() { notYet(); }
void RecordSet::AdoptText(std::shared_ptr<const std::string>) { notYet(); }
void RecordSet::AddNew() { notYet(); }
void RecordSet::SetValue(std::size_t, std::string_view) { notYet(); }
void RecordSet::SetNull(std::size_t) { notYet(); }
void RecordSet::Update() { notYet(); }
void RecordSet::CancelUpdate() { notYet(); }
void RecordSet::Delete() { notYet(); }
void RecordSet::MoveFirst() { notYet(); }
void RecordSet::MoveLast() { notYet(); }
void RecordSet::MoveNext() { notYet(); }
void RecordSet::MovePrevious() { notYet(); }
bool RecordSet::IsBOF() const noexcept { return true; }
bool RecordSet::IsEOF() const noexcept { return true; }
std::size_t RecordSet::RecordCount() const noexcept { return 0; }
std::optional<std::string_view> RecordSet::Value(std::size_t) const { notYet(); }
std::optional<std::string_view> RecordSet::ValueAt(std::size_t, std::size_t) const { notYet(); }
std::optional<std::size_t> RecordSet::CurrentPosition() const { notYet(); }

}  // namespace quarv
