// Line-style conversion, as free functions over what it needs of the
// converter (mwconv::ConvertContext). The converter's ConvertLineSty and
// ConvertALineSty delegate to them with its line-style handle and count.
#pragma once

#include "MarkweaveFile.h"
#include "kit/ConvertContext.h"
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

// The work that converting every sub-style of a file of nCount slots
// declares (LineStyleDeclaredWork), its blobs counted in runs of styles on
// `workers` threads when more than one: the same figures.
DeclaredWork LineStyleDeclaredWorkOf(const ByteReader& file, int16_t nCount, uint64_t limit, int workers);

}  // namespace linestyle
