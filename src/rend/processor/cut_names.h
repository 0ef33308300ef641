#pragma once
// Column names the replies cut, taken back: the page knows a column by the name a reply gave it,
// and a name longer than kReplyTextCut.bytes reached it cut (`reply_text`).
#include "processor/json_value.h"
#include "processor/master_state.h"

namespace rend {

// Every text of the request (at any depth) that no column of the working or the current table has
// exactly, but that is the cut form of a column's name, becomes that whole name: the first such
// column of the working table, else of the current table. So every handler, and every saved set
// or query the request leads to, sees the whole name, as if the page had sent it. Texts that are
// no cut form (not ending in the mark, or of another length) are left alone at the cost of a
// length check; nothing is looked at when no column name is long enough to be cut.
void restore_cut_names(const MasterState& state, Json& request);

}  // namespace rend
