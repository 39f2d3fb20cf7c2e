// Pieces, fields and numbers of the symbol index file.
#include "symindex/IndexReader.h"

#include "framework/SharedRead.h"

#include <cstring>

IndexPieceReader::IndexPieceReader(const char* pszPath) : m_file(MwOpenSharedForRead(pszPath)), m_len(0) {
    m_buf[0] = '\0';
}

IndexPieceReader::~IndexPieceReader() {
    if (m_file != nullptr) std::fclose(m_file);
}

bool IndexPieceReader::Next() {
    if (m_file == nullptr) return false;
    if (std::fgets(m_buf, static_cast<int>(kBufferSize), m_file) == nullptr) {
        m_buf[0] = '\0';
        m_len = 0;
        return false;
    }
    m_len = std::strlen(m_buf);
    // CR LF reads as LF. A full piece that ends in CR may have its LF
    // waiting in the file: then the two make the piece's line end.
    if (m_len >= 2 && m_buf[m_len - 2] == '\r' && m_buf[m_len - 1] == '\n') {
        m_buf[m_len - 2] = '\n';
        m_buf[--m_len] = '\0';
    } else if (m_len == kBufferSize - 1 && m_buf[m_len - 1] == '\r') {
        int c = std::getc(m_file);
        if (c == '\n')
            m_buf[m_len - 1] = '\n';
        else if (c != EOF)
            std::ungetc(c, m_file);
    }
    return true;
}

bool IndexPieceReader::Failed() const { return m_file != nullptr && std::ferror(m_file) != 0; }

bool SplitIndexPiece(IndexField piece, int nLeading, IndexField* pLeading, IndexField& value) {
    const char* p = piece.p;
    const char* const end = piece.p + piece.n;
    for (int i = 0; i < nLeading; ++i) {
        while (p < end && *p == ' ') ++p;
        const char* start = p;
        while (p < end && *p != ' ') ++p;
        if (p == start || p == end) return false;  // no field, or not ended by a space
        pLeading[i] = {start, static_cast<size_t>(p - start)};
        ++p;  // the space that ends it
    }
    while (p < end && *p == ' ') ++p;
    value = {p, static_cast<size_t>(end - p)};
    return true;
}

namespace {
bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

int32_t ReadIndexNumber(IndexField field) {
    size_t i = 0;
    while (i < field.n && IsCSpace(field.p[i])) ++i;
    bool negative = false;
    if (i < field.n && (field.p[i] == '+' || field.p[i] == '-')) {
        negative = field.p[i] == '-';
        ++i;
    }
    const int64_t limit = negative ? INT64_C(2147483648) : INT64_C(2147483647);
    int64_t magnitude = 0;
    for (; i < field.n && field.p[i] >= '0' && field.p[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (field.p[i] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

namespace {
constexpr char kTrailerPrefix[] = "LibID: ";
constexpr size_t kTrailerPrefixLength = sizeof kTrailerPrefix - 1;
}  // namespace

bool IsTrailerPiece(IndexField piece) {
    return piece.n >= kTrailerPrefixLength && std::memcmp(piece.p, kTrailerPrefix, kTrailerPrefixLength) == 0;
}

int16_t ReadTrailerLibID(IndexField piece) {
    if (!IsTrailerPiece(piece)) return 0;
    return CutTo16(ReadIndexNumber({piece.p + kTrailerPrefixLength, piece.n - kTrailerPrefixLength}));
}
