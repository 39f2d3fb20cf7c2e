// The fuzz targets. Besides surviving every input, each checks what the
// library promises about it:
// - a conversion's library saves, reads back, holds one symbol for every
//   record the converter reported committed (under its id), and is written
//   again byte for byte from what was read;
// - the index file it wrote answers every committed record's old key with
//   its new id, and (when nothing was refused, so that new ids are unique)
//   every new id with its old key;
// - the two index readers, CGetNewSym and CSymIndex, give the same answer
//   to every question;
// - a library file that reads is written again as the same bytes, and dump
//   succeeds exactly on the files the reader takes.
#include "fuzz/FuzzTargets.h"

#include "GetNewSym.h"
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "MessageSink.h"
#include "SymIndex.h"
#include "platform/MemoryFiles.h"
#include "orvane/LibFile.h"
#include "tools/markweave/Cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace mwfuzz {
namespace {

const char* const kInput = "mem:input";
const char* const kLibrary = "mem:new.lib";
const char* const kIndex = "mem:new.idx";
constexpr uint64_t kFuzzWorkBase = 65536;

[[noreturn]] void Broken(const char* what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "markweave fuzz: broken promise: %s (%lld, %lld)\n", what, a, b);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond, ...) \
    do {                      \
        if (!(cond)) Broken(__VA_ARGS__); \
    } while (0)

void Silent(const char*, unsigned, void*) {}

// What the converter said of the records it committed.
class Committed final : public CMarkweaveObserver {
public:
    struct Record {
        int16_t nIndex;
        int16_t nSub;
        int32_t nNewID;
    };
    std::vector<Record> records;
    int refused = 0;
    long saveResult = -1;

    void OnRecord(const MW_RECORD_EVENT& e) override {
        if (e.outcome == MW_COMMITTED) records.push_back({e.nIndex, e.nSub, e.nNewID});
        if (e.outcome == MW_REFUSED) ++refused;
    }
    void OnSave(const MW_SAVE_EVENT& e) override { saveResult = e.lResult; }
};

// The two readers' answers to one question: their results and the values
// they wrote.
void Agree(const char* question, long long kind, long long id, int r1, int r2, long long v1, long long v2) {
    if (r1 == r2 && v1 == v2) return;
    std::fprintf(stderr, "markweave fuzz: %s(%lld, %lld): CGetNewSym gives %d (%lld), CSymIndex %d (%lld)\n", question,
                 kind, id, r1, v1, r2, v2);
    Broken("the two index readers disagree");
}

// Every question of both readers, for the ids given; the two must agree.
// `index` is loaded from the in-memory index file.
void AskBoth(const CSymIndex& index, const std::vector<int32_t>& ids) {
    CGetNewSym look;
    look.SetSymCfgFile(kIndex);
    for (short kind : {short{0}, short{1}, short{2}, short{3}, short{-1}}) {
        for (int32_t id : ids) {
            int32_t a = -7, b = -7;
            int r1 = look.GetPntNew(kind, id, &a), r2 = index.GetPntNew(kind, id, &b);
            Agree("GetPntNew", kind, id, r1, r2, a, b);
            a = b = -7;
            r1 = look.GetPatternNew(kind, id, &a), r2 = index.GetPatternNew(kind, id, &b);
            Agree("GetPatternNew", kind, id, r1, r2, a, b);
            a = b = -7;
            r1 = look.GetPntOld(kind, id, &a), r2 = index.GetPntOld(kind, id, &b);
            Agree("GetPntOld", kind, id, r1, r2, a, b);
            a = b = -7;
            r1 = look.GetPatternOld(kind, id, &a), r2 = index.GetPatternOld(kind, id, &b);
            Agree("GetPatternOld", kind, id, r1, r2, a, b);
        }
    }
    for (int32_t id : ids) {
        short s1 = -7, u1 = -7, s2 = -7, u2 = -7;
        int r1 = look.GetLineOld(id, &s1, &u1), r2 = index.GetLineOld(id, &s2, &u2);
        Agree("GetLineOld", 3, id, r1, r2, s1 * 65536LL + u1, s2 * 65536LL + u2);
        for (short sub : {short{-1}, short{0}, short{1}, static_cast<short>(id)}) {
            int32_t a = -7, b = -7;
            const short style = static_cast<short>(id);
            r1 = look.GetLineNew(style, sub, &a), r2 = index.GetLineNew(style, sub, &b);
            Agree("GetLineNew", style, sub, r1, r2, a, b);
        }
    }
    const short l1 = look.GetLibID70(), l2 = index.GetLibID70();
    Agree("GetLibID70", 0, 0, 1, 1, l1, l2);
}

// Ids worth asking: the edges, and the first numbers the text holds.
std::vector<int32_t> IdsOf(const uint8_t* data, size_t size) {
    std::vector<int32_t> ids = {-65536, -1, 0, 1, 2, 3, 7, 255, 32767, 32768, 65535, 65537, 2147483647, -2147483647 - 1};
    long long value = 0;
    bool in = false, negative = false;
    for (size_t i = 0; i <= size && ids.size() < 48; ++i) {
        const int c = i < size ? data[i] : ' ';
        if (c >= '0' && c <= '9') {
            if (value < 10000000000LL) value = value * 10 + (c - '0');
            in = true;
        } else {
            if (in) ids.push_back(static_cast<int32_t>(negative ? -value : value));
            negative = c == '-';
            in = false;
            value = 0;
        }
    }
    return ids;
}

bool Decode(const std::vector<uint8_t>& bytes, std::vector<orvane::StoredSymbol>& symbols, uint16_t& reserved) {
    std::string error;
    return orvane::DecodeLibrary(bytes.data(), bytes.size(), symbols, error, &reserved);
}

// The library file read back must be the bytes that were read.
void CheckRewrite(const std::vector<uint8_t>& bytes, const std::vector<orvane::StoredSymbol>& symbols,
                  uint16_t reserved) {
    const std::vector<uint8_t> again = orvane::EncodeLibrary(symbols, reserved);
    FUZZ_CHECK(again == bytes, "a library read and written again differs", static_cast<long long>(bytes.size()),
               static_cast<long long>(again.size()));
}

void Convert(MW_INPUT_KIND kind, const uint8_t* data, size_t size) {
    mwmem::Clear();
    mwmem::Put(kInput, data, size);
    Committed heard;
    {
        std::vector<char> lib(kLibrary, kLibrary + std::strlen(kLibrary) + 1);
        std::vector<char> idx(kIndex, kIndex + std::strlen(kIndex) + 1);
        std::vector<char> in(kInput, kInput + std::strlen(kInput) + 1);
        CMarkweave conv(lib.data());
        FUZZ_CHECK(conv.HasTargetLibrary(), "no in-memory library");
        MarkweaveSetObserver(&conv, &heard);
        // The default limit's rate per byte, with a smaller base, so that
        // each input stays quick: files declaring more are refused, and
        // that path is exercised too.
        MarkweaveSetWorkLimit(&conv, MW_WORK_PER_BYTE * size + kFuzzWorkBase);
        FUZZ_CHECK(conv.CreateIndexOfSym(idx.data()) == 1, "no in-memory index file");
        switch (kind) {
            case MW_INPUT_POINTS: conv.Markweave(in.data()); break;
            case MW_INPUT_PATTERNS: conv.ConvertPattern(in.data()); break;
            case MW_INPUT_LINES: conv.ConvertLineSty(in.data()); break;
        }
        conv.SaveNewLibID(7);
        conv.SaveLibFile();
        MarkweaveSetObserver(&conv, nullptr);
    }
    FUZZ_CHECK(heard.saveResult == 1, "the in-memory library was not saved", heard.saveResult);

    // The library: one symbol per committed record, under its id.
    std::vector<uint8_t> bytes;
    FUZZ_CHECK(mwmem::Get(kLibrary, bytes), "no library after the save");
    std::vector<orvane::StoredSymbol> symbols;
    uint16_t reserved = 0;
    FUZZ_CHECK(Decode(bytes, symbols, reserved), "the saved library does not read back");
    FUZZ_CHECK(symbols.size() == heard.records.size(), "symbols in the library against records committed",
               static_cast<long long>(symbols.size()), static_cast<long long>(heard.records.size()));
    for (size_t i = 0; i < symbols.size(); ++i)
        FUZZ_CHECK(symbols[i].head.lID == heard.records[i].nNewID, "a symbol's id", symbols[i].head.lID,
                   heard.records[i].nNewID);
    CheckRewrite(bytes, symbols, reserved);

    // The index file: every committed record found both ways.
    CSymIndex index;
    FUZZ_CHECK(index.Load(kIndex) == 1, "the index file written does not load");
    FUZZ_CHECK(index.GetLibID70() == 7, "the library id written", index.GetLibID70());
    std::vector<int32_t> ids = {-1, 0, 1, 2, 32767, 32768};
    for (const Committed::Record& r : heard.records) {
        int32_t got = -7;
        if (kind == MW_INPUT_LINES) {
            FUZZ_CHECK(index.GetLineNew(r.nIndex, r.nSub, &got) == 1 && got == r.nNewID, "old line key to new id",
                       r.nIndex, r.nSub);
        } else if (kind == MW_INPUT_POINTS) {
            FUZZ_CHECK(index.GetPntNew(1, r.nIndex, &got) == 1 && got == r.nNewID, "old point to new id", r.nIndex);
        } else {
            FUZZ_CHECK(index.GetPatternNew(2, r.nIndex, &got) == 1 && got == r.nNewID, "old pattern to new id",
                       r.nIndex);
        }
        if (heard.refused == 0 && r.nNewID <= 32767) {
            if (kind == MW_INPUT_LINES) {
                short style = -7, sub = -7;
                FUZZ_CHECK(index.GetLineOld(r.nNewID, &style, &sub) == 1 && style == r.nIndex && sub == r.nSub,
                           "new id to old line key", r.nNewID);
            } else {
                int32_t old = -7;
                const int found = kind == MW_INPUT_POINTS ? index.GetPntOld(1, r.nNewID, &old)
                                                          : index.GetPatternOld(2, r.nNewID, &old);
                FUZZ_CHECK(found == 1 && old == r.nIndex, "new id to old index", r.nNewID);
            }
        }
        if (ids.size() < 64) ids.push_back(r.nNewID);
        if (ids.size() < 64) ids.push_back(r.nIndex);
    }
    AskBoth(index, ids);
}

// dump on the in-memory file: its exit code, and the symbols it printed.
int Dump(size_t* printed) {
    const char* argv[] = {"markweave", "dump", kLibrary};
    std::ostringstream out, err;
    const int code = RunMarkweave(3, argv, out, err);
    const std::string text = out.str();
    size_t lines = 0;
    for (size_t at = text.find("\n  {"); at != std::string::npos; at = text.find("\n  {", at + 1)) ++lines;
    *printed = lines;
    return code;
}

void ReadLibrary(const std::vector<uint8_t>& bytes) {
    std::vector<orvane::StoredSymbol> symbols;
    uint16_t reserved = 0;
    const bool read = Decode(bytes, symbols, reserved);
    if (read) CheckRewrite(bytes, symbols, reserved);
    mwmem::Put(kLibrary, bytes);
    // The reader of one symbol at a time: the same verdict, the same
    // reason, the same symbols.
    {
        std::vector<orvane::StoredSymbol> whole;
        std::string wholeError, error;
        const bool wholeRead = orvane::DecodeLibrary(bytes.data(), bytes.size(), whole, wholeError);
        orvane::LibraryReader reader;
        const bool opened = reader.Open(kLibrary, error);
        FUZZ_CHECK(opened == wholeRead && error == wholeError, "the reader of one symbol at a time disagrees",
                   static_cast<long long>(opened), static_cast<long long>(wholeRead));
        if (opened) {
            std::vector<orvane::StoredSymbol> one;
            orvane::StoredSymbol sym;
            while (reader.Next(sym, error)) one.push_back(sym);
            FUZZ_CHECK(error.empty() && orvane::EncodeLibrary(one, reader.HeadReserved()) == bytes,
                       "the symbols read one at a time differ", static_cast<long long>(one.size()));
        }
    }
    size_t printed = 0;
    const int code = Dump(&printed);
    FUZZ_CHECK(code == (read ? 0 : 1), "dump's exit code against the reader", code, read);
    if (read) FUZZ_CHECK(printed == symbols.size(), "symbols dumped", static_cast<long long>(printed));
}

}  // namespace

void Setup() {
    mwmem::Enable();
    MarkweaveSetMessageSink(&Silent, nullptr);
}

void ConvertPoints(const uint8_t* data, size_t size) { Convert(MW_INPUT_POINTS, data, size); }
void ConvertPatterns(const uint8_t* data, size_t size) { Convert(MW_INPUT_PATTERNS, data, size); }
void ConvertLines(const uint8_t* data, size_t size) { Convert(MW_INPUT_LINES, data, size); }

void IndexLookups(const uint8_t* data, size_t size) {
    mwmem::Clear();
    mwmem::Put(kIndex, data, size);
    CSymIndex index;
    FUZZ_CHECK(index.Load(kIndex) == 1, "CSymIndex cannot load an in-memory index file");
    AskBoth(index, IdsOf(data, size));
}

void LibraryRead(const uint8_t* data, size_t size) {
    mwmem::Clear();
    std::vector<uint8_t> bytes(data, data + size);
    ReadLibrary(bytes);
    // The checksum made right, so that the reader looks past it.
    if (bytes.size() >= orvane::kChecksumBytes) {
        const size_t body = bytes.size() - orvane::kChecksumBytes;
        const uint32_t crc = orvane::Crc32(bytes.data(), body);
        orvane::Store32(bytes.data() + body, crc);
        ReadLibrary(bytes);
    }
}

Entry EntryNamed(const char* name) {
    static const std::map<std::string, Entry> entries = {{"points", &ConvertPoints},
                                                         {"patterns", &ConvertPatterns},
                                                         {"lines", &ConvertLines},
                                                         {"index", &IndexLookups},
                                                         {"library", &LibraryRead}};
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : it->second;
}

}  // namespace mwfuzz
