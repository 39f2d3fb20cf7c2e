// The library's own string resources on Linux: the texts of markweave.rc, in
// UTF-8. The module's instance handle points at this table.
#include "framework/StringTable.h"
#include "module/resource.h"

namespace {
const MW_STRING_ENTRY kEntries[] = {
    {IDS_CREATE_LIB_FAILED, "创建符号库失败，请检查！"},
};
}  // namespace

extern const MW_STRING_TABLE g_mwModuleStrings = {kEntries, sizeof kEntries / sizeof kEntries[0]};
