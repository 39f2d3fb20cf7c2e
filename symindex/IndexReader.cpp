// Pieces, fields and numbers of the symbol index file.
#include "symindex/IndexReader.h"


#include <cstring>

IndexPieceReader::IndexPieceReader(const char* pszPath)
    : m_eof(false), m_piece(m_buf), m_len(0), m_pos(0), m_end(0) {
    m_buf[0] = '\0';
    // Held shared: a converter that holds the file refuses the open.
    mwfs::Result<mwfs::File> opened =
        mwfs::OpenForReading(pszPath == nullptr ? std::string() : std::string(pszPath), mwfs::Hold::Shared);
    if (opened)
        m_file = std::move(*opened);
    else
        m_openError = opened.Reason();
}

IndexPieceReader::~IndexPieceReader() = default;

void IndexPieceReader::KeepPiece() const {
    if (m_piece == m_buf) return;
    std::memcpy(m_buf, m_piece, m_len);
    m_buf[m_len] = '\0';
    m_piece = m_buf;
}

const char* IndexPieceReader::Text() const {
    KeepPiece();
    return m_buf;
}

void IndexPieceReader::Refill() {
    if (m_eof || m_end - m_pos >= kBufferSize) return;
    KeepPiece();
    std::memmove(m_block, m_block + m_pos, m_end - m_pos);
    m_end -= m_pos;
    m_pos = 0;
    while (!m_eof && m_end < kBufferSize) {
        const mwfs::Result<size_t> got = m_file.Read(m_block + m_end, kBlockSize - m_end);
        if (!got) m_failed = true;
        if (!got || *got == 0) {
            m_eof = true;  // end of file, or a read error (Failed() tells)
            break;
        }
        m_end += *got;
    }
}

bool IndexPieceReader::Next() {
    if (!m_file.IsOpen()) return false;
    if (m_end - m_pos < kBufferSize) Refill();
    const size_t avail = m_end - m_pos;
    if (avail == 0) return false;
    char* raw = m_block + m_pos;
    // The line end within reach of one piece: 255 characters, or 256 raw
    // bytes when the 255th character is the LF of a CR LF.
    const size_t window = avail < kBufferSize ? avail : kBufferSize;
    const char* lf = static_cast<const char*>(std::memchr(raw, '\n', window));
    const size_t maxText = kBufferSize - 1;
    size_t take;      // raw bytes consumed
    size_t textLen;   // characters of the piece
    bool crlf = false;
    if (lf != nullptr) {
        const size_t i = static_cast<size_t>(lf - raw);
        crlf = i > 0 && raw[i - 1] == '\r';
        if (i < maxText || (i == maxText && crlf)) {
            take = i + 1;
            textLen = crlf ? i : i + 1;
        } else {
            take = textLen = maxText;  // the line end goes to the next piece
            crlf = false;
        }
    } else {
        take = textLen = window < maxText ? window : maxText;
    }
    // The piece is read where it lies; the CR of a CR LF (consumed with it)
    // becomes the piece's LF.
    if (crlf) raw[textLen - 1] = '\n';
    m_piece = raw;
    m_len = textLen;
    m_pos += take;
    return true;
}

bool IndexPieceReader::Failed() const { return m_failed; }

bool SplitIndexPiece(IndexField piece, int nLeading, IndexField* pLeading, IndexField& value) {
    IndexFieldCursor fields(piece);
    for (int i = 0; i < nLeading; ++i)
        if (!fields.Leading(pLeading[i])) return false;
    value = fields.Value();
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
