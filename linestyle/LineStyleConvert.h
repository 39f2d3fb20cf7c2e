// Line-style conversion, as free functions over what it needs of the
// converter (mwconv::ConvertContext). The converter's ConvertLineSty and
// ConvertALineSty delegate to them with its line-style handle and count.
#pragma once

#include "MarkweaveFile.h"
#include "kit/ConvertContext.h"
#include "kit/EntryLook.h"
#include "oldfile/ByteReader.h"
#include "oldfile/DeclaredWork.h"

#include <cstdint>

namespace linestyle {

// Opens the old file into rhFile, reads its slot count into rnCount and
// converts every sub-style. Returns 1 done, 0 when the file cannot be opened
// or declares more work than the limit. rhFile is back at -1 on every way
// out.
short ConvertLineStyleFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount);

// One sub-style of the open file hFile whose slot count is nCount
// (HFILE_ERROR: returns 0). Returns 1 otherwise, also when the sub-style is
// dropped.
short ConvertLineStyleRecord(mwconv::ConvertContext& ctx, HFILE hFile, int16_t nCount, short nStyle, short nSub);

// The one look over styles 1 to count - 1 of `file` and their sub-styles
// before any of them converts (kit/EntryLook.h), on `workers` threads when
// more than one, with the figures of one thread: with `structure`, the
// structure check (CheckLineStyleStructure: its table's verdict is made here
// too), with `work`, the work the sub-styles declare (LineStyleDeclaredWork,
// against its limit). The threads are jobs of `crew` when one is given.
void LookAtStyles(const ByteReader& file, int workers, mwconv::StructureLook* structure, WorkLimit* work,
                  mwcrew::Crew* crew = nullptr);

}  // namespace linestyle
