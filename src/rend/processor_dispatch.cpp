// The dispatch keys, in the order they are tested: the first key a request holds names the
// operation. A key is listed once its handler exists.
#include "processor.h"

namespace rend {

namespace {

constexpr DispatchEntry kDispatch[] = {
    {"master_file", handle_master_file},
    {"reset_master", handle_reset_master},
    {"apply_sql_builder", handle_apply_sql_builder},
};

}  // namespace

std::span<const DispatchEntry> dispatch_table() { return kDispatch; }

}  // namespace rend
