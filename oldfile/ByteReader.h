// A bounds-checked little-endian reader over bytes held in memory.
//
// A Cursor carries the position and the first error met. Every read checks
// the bounds first; past the end it returns 0, marks the cursor and leaves the
// position alone, so a caller can decode a whole record in straight-line code
// and check once at the end whether it was all there. Nothing reads outside
// the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteReader {
public:
    class Cursor {
    public:
        explicit Cursor(std::size_t offset = 0) : m_offset(offset) {}
        std::size_t Tell() const { return m_offset; }
        bool Ok() const { return !m_failed; }
        // Where the first failed read wanted to start and how much it wanted.
        std::size_t FailedAt() const { return m_failedAt; }
        std::size_t FailedWant() const { return m_failedWant; }

    private:
        friend class ByteReader;
        std::size_t m_offset;
        bool m_failed = false;
        std::size_t m_failedAt = 0;
        std::size_t m_failedWant = 0;
    };

    ByteReader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data; }

    // True when n bytes can be read at offset.
    bool Has(std::size_t offset, std::size_t n) const { return offset <= m_size && n <= m_size - offset; }

    uint8_t U8(Cursor& c) const { return static_cast<uint8_t>(Get(c, 1)); }
    int8_t I8(Cursor& c) const { return static_cast<int8_t>(Get(c, 1)); }
    uint16_t U16(Cursor& c) const { return static_cast<uint16_t>(Get(c, 2)); }
    int16_t I16(Cursor& c) const { return static_cast<int16_t>(Get(c, 2)); }
    uint32_t U32(Cursor& c) const { return static_cast<uint32_t>(Get(c, 4)); }
    int32_t I32(Cursor& c) const { return static_cast<int32_t>(Get(c, 4)); }
    float F32(Cursor& c) const {
        uint32_t bits = U32(c);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // Moves the cursor over n bytes and returns where they start, or nullptr
    // (cursor marked) when they are not all there.
    const uint8_t* Bytes(Cursor& c, std::size_t n) const {
        if (!Check(c, n)) return nullptr;
        const uint8_t* p = m_data + c.m_offset;
        c.m_offset += n;
        return p;
    }
    void Skip(Cursor& c, std::size_t n) const { (void)Bytes(c, n); }

private:
    bool Check(Cursor& c, std::size_t n) const {
        if (c.m_failed) return false;
        if (!Has(c.m_offset, n)) {
            c.m_failed = true;
            c.m_failedAt = c.m_offset;
            c.m_failedWant = n;
            return false;
        }
        return true;
    }
    uint64_t Get(Cursor& c, std::size_t n) const {
        if (!Check(c, n)) return 0;
        uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(m_data[c.m_offset + i]) << (8 * i);
        c.m_offset += n;
        return v;
    }

    const uint8_t* m_data;
    std::size_t m_size;
};
