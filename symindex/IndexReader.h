// Reading the symbol index file back: the file read in pieces of at most 255
// characters, the fields of a piece, and the numbers in them.
//
// - Pieces: a 256-byte buffer filled the way the standard line reader fills
//   it, so a line of up to 255 characters (its line end included) is one
//   piece and a longer line gives several, each taken as a line of its own.
//   The file is read in binary and a CR directly before an LF is dropped, as
//   a text-mode reader on Windows drops it, so CR LF and LF-only files give
//   the same pieces on both platforms. A lone CR is an ordinary character,
//   and so is a zero byte.
// - Fields: runs of characters other than the space (0x20); only the space
//   separates them. A tab is part of its field; the line end belongs to the
//   last field.
// - Numbers: the C decimal conversion (white space skipped, optional sign,
//   digits up to the first other character; no digits read as 0), limited to
//   the field, and saturating at the 32-bit limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Files.h"

// A piece's text, without its terminating zero.
struct IndexField {
    const char* p = nullptr;
    size_t n = 0;
};

// The index file opened for one lookup, read piece by piece, closed when the
// object goes (on every path).
class IndexPieceReader {
public:
    static constexpr size_t kBufferSize = 256;  // 255 characters and the zero

    // Opens the file for reading, honouring a converter's exclusive hold.
    explicit IndexPieceReader(const char* pszPath);
    ~IndexPieceReader();
    IndexPieceReader(const IndexPieceReader&) = delete;
    IndexPieceReader& operator=(const IndexPieceReader&) = delete;

    // False when the file could not be opened (missing, unreadable, a
    // directory, or held by a converter).
    bool IsOpen() const { return m_file.IsOpen(); }
    // Why it could not be opened (the system's reason, "the path names a
    // folder", "another program holds it open", ...); empty when it is open.
    const std::string& OpenError() const { return m_openError; }
    // The size of the open file, when the system can tell it.
    mwfs::Result<uint64_t> Size() { return m_file.Size(); }

    // Reads the next piece; false at the end of the file or on a read error.
    bool Next();
    // True when the reading stopped on a read error rather than at the end.
    bool Failed() const;

    // The current piece (it may hold zero bytes of its own: Length() counts
    // them). After Next() returned false it is still the last piece read, or
    // empty when there was none. Piece() is read in place in the block;
    // Text() copies it out once, zero-terminated.
    const char* Text() const;
    size_t Length() const { return m_len; }
    IndexField Piece() const { return {m_piece, m_len}; }

private:
    // Keeps at least a full piece's worth of raw bytes (256: a piece and the
    // LF that may follow its CR) in the block unless the file ends first.
    // The current piece is copied out before the block moves under it.
    void Refill();
    void KeepPiece() const;

    mwfs::File m_file;
    std::string m_openError;
    bool m_eof;
    bool m_failed = false;
    // The current piece: in the block, or in m_buf once kept.
    mutable const char* m_piece;
    size_t m_len;
    mutable char m_buf[kBufferSize];
    // Raw bytes read ahead from the file (the standard reader buffers the
    // same way); m_pos..m_end is what no piece has taken yet.
    static constexpr size_t kBlockSize = 16384;
    char m_block[kBlockSize];
    size_t m_pos;
    size_t m_end;
};

// The fields of one piece, taken one at a time, so that a lookup stops at
// its first failed comparison.
class IndexFieldCursor {
public:
    explicit IndexFieldCursor(IndexField piece) : m_p(piece.p), m_end(piece.p + piece.n) {}

    // The next leading field: spaces skipped, then the run up to the next
    // space, which must follow it. False when the piece ends first.
    bool Leading(IndexField& field) {
        while (m_p < m_end && *m_p == ' ') ++m_p;
        if (m_p == m_end) return false;
        const char* space = static_cast<const char*>(std::memchr(m_p, ' ', static_cast<size_t>(m_end - m_p)));
        if (space == nullptr) return false;
        field = {m_p, static_cast<size_t>(space - m_p)};
        m_p = space + 1;  // past the space that ends it
        return true;
    }

    // The value field: from the first non-space to the end of the piece.
    IndexField Value() {
        while (m_p < m_end && *m_p == ' ') ++m_p;
        return {m_p, static_cast<size_t>(m_end - m_p)};
    }

private:
    const char* m_p;
    const char* m_end;
};

// Splits a piece into nLeading leading fields, each of which must be followed
// by a space, and the value field: from the first non-space after the space
// that ends the last leading field to the end of the piece (possibly empty).
// False when the piece ends before every leading field is ended by a space.
bool SplitIndexPiece(IndexField piece, int nLeading, IndexField* pLeading, IndexField& value);

// The number of a field, read from its first character: leading white space
// (space, tab, LF, VT, FF, CR) skipped, an optional '+' or '-', then decimal
// digits up to the first other character or the end of the field. No digits
// give 0. A number beyond the 32-bit range gives INT32_MAX or INT32_MIN, the
// same on every platform.
int32_t ReadIndexNumber(IndexField field);
// The same for the field that every written line holds: digits from its
// first character on (at most nine, so no limit is reached); anything else
// goes the whole way.
inline int32_t ReadIndexNumberFast(IndexField field) {
    const size_t n = field.n < 9 ? field.n : 9;
    size_t i = 0;
    int32_t v = 0;
    for (; i < n && static_cast<unsigned char>(field.p[i] - '0') < 10; ++i) v = v * 10 + (field.p[i] - '0');
    if (i == 0 || (i == n && n < field.n && static_cast<unsigned char>(field.p[n] - '0') < 10))
        return ReadIndexNumber(field);
    return v;
}

// The low 16 bits of a number, as a signed value.
inline int16_t CutTo16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu)); }

// The trailer: a piece whose first seven characters are exactly "LibID: ".
bool IsTrailerPiece(IndexField piece);
// The library id of a trailer piece: the number from its eighth character
// on, cut to 16 bits.
int16_t ReadTrailerLibID(IndexField piece);
