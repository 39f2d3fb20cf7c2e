// Point-symbol and fill-pattern conversion, as free functions over what they
// need of the converter (mwconv::ConvertContext). The converter's exported
// operations (Markweave, ConvertASymbol, ConvertPattern, ConvertAPattern,
// _GetSubGraphRect) delegate to them with the handle and count members of
// their kind.
#pragma once

#include "MarkweaveFile.h"
#include "kit/ConvertContext.h"

#include <cstdint>

namespace subgraph {

// Opens the old file into rhFile, reads its slot count into rnCount and
// converts records 1 to count - 1. Returns 1 done, 0 when the file cannot be
// opened or declares more work than the limit. rhFile is back at -1 on every
// way out.
short ConvertPointFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount);
short ConvertPatternFile(mwconv::ConvertContext& ctx, char* pszPath, HFILE& rhFile, int16_t& rnCount);

// One record of the open file hFile (HFILE_ERROR: returns 0). Returns 0 when
// the record cannot be converted, otherwise 1 (also for a record with
// nothing to commit, as each kind defines).
short ConvertPointRecord(mwconv::ConvertContext& ctx, HFILE hFile, short nIndex);
short ConvertPatternRecord(mwconv::ConvertContext& ctx, HFILE hFile, short nIndex);

// The extent of one point-symbol record: false when no file is open or the
// record is malformed; a record marked unused has the start values.
bool PointRecordExtent(const OldFiles& files, HFILE hFile, short nIndex, double& xmin, double& ymin, double& xmax, double& ymax);

}  // namespace subgraph
