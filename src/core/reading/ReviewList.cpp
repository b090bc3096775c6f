// SPDX-License-Identifier: MIT
#include "reading/ReviewList.h"

#include "errors/VbError.h"

namespace quarv {

void ReviewList::bind(std::shared_ptr<const RecordSet> rs) noexcept {
    rs_ = std::move(rs);
    checked_.clear();
}
std::string_view ReviewList::text(std::size_t, std::size_t) const noexcept { return {}; }
bool ReviewList::isChecked(std::size_t) const { throw VbError(vberr::InternalError, "not built yet"); }
void ReviewList::setChecked(std::size_t, bool) { throw VbError(vberr::InternalError, "not built yet"); }
void ReviewList::setAllChecked(bool) noexcept {}
void ReviewList::setCheckedFrom(std::size_t, bool) { throw VbError(vberr::InternalError, "not built yet"); }
std::size_t ReviewList::checkedCount() const noexcept { return 0; }

}  // namespace quarv
