#pragma once

// VOB/B contract terms of a project and the statutory periods that follow
// from them and from the project's finalised invoices: payment and default
// of partial and final invoices, the reservation against the final payment,
// acceptance, the return of securities and the limitation of defect claims.
// The list is computed anew on every call; nothing is stored.

#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/vob_deadlines_record.h"

namespace korvane {

class Books;
struct Project;

// The project's deadlines, sorted by date (entries of one date in the order they are found).
// `documents` are all the firm's sales documents; the books give open amounts and the
// firm's federal state for working days. Never fails.
std::vector<VobDeadline> vobDeadlines(const Books& books, const Project& project,
                                      const SalesDocs& documents,
                                      const LocalDateTime& now = LocalDateTime::now());
// The same over the project's own documents, in the order of the firm's list, for callers
// that group the list by project once for many projects.
std::vector<VobDeadline> vobDeadlines(const Books& books, const Project& project,
                                      const std::vector<const SalesDoc*>& projectDocuments,
                                      const LocalDateTime& now);

}  // namespace korvane
