// Writes the inputs of the cross-build check: thousands of old point-symbol,
// pattern and line-style files made by the test writers from a fixed seed
// (about a third of them damaged on purpose), files of arcs at the angles
// that are hard for a runtime's cosine and sine, and the plan of the runs:
//   mw_crossbuild_inputs OUTDIR [FILES]
// OUTDIR/batches holds one convert run per line: the batch number, its
// library id, then kind-and-path pairs (points, patterns or lines) in
// command-line order. OUTDIR/questions holds lookups: a batch number, then
// the lookup's words. OUTDIR/odd*.idx are index files of odd text, with
// their lookups in OUTDIR/oddquestions. Both builds' tools run the same
// lines, and their libraries, index files, exit statuses and answers must be
// the same.
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

constexpr int kBatchSize = 40;

// A generator of our own mapping from the raw 32-bit engine, so that the
// files do not depend on a standard library's distributions.
class Rng {
public:
    explicit Rng(uint32_t seed) : m_engine(seed) {}
    uint32_t Next() { return static_cast<uint32_t>(m_engine()); }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
    float Bits() {
        const uint32_t b = Next();
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    }

private:
    std::mt19937 m_engine;
};

// Angles in degrees that are hard for a runtime's cosine and sine, as the
// 32-bit floats of an old file hold them.
std::vector<float> TrickyAngles() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> a = {0.0f, -0.0f, 90.0f, 180.0f, 270.0f, 360.0f, -90.0f, -180.0f, -360.0f, 720.0f,
                            3600.0f, 36000000.0f, -36000090.0f, 45.0f, 30.0f, 1e-45f, -1e-45f, 1.17549435e-38f,
                            3e5f, 1e15f, 1e19f, 1e22f, -4.3e36f, -2.47e38f, 3.4028235e38f, -3.4028235e38f,
                            9.223372e18f, -9.223372e18f, 1.8446744e19f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN()};
    // Around 2^63 degrees: the neighbouring floats.
    const float two63 = 9.2233720368547758e18f;
    a.push_back(std::nextafter(two63, 0.0f));
    a.push_back(std::nextafter(two63, inf));
    a.push_back(-std::nextafter(two63, inf));
    // Multiples of 90 and 360 degrees, ordinary and large.
    for (int k = 1; k <= 64; ++k) {
        a.push_back(90.0f * static_cast<float>(k * k * k));
        a.push_back(-360.0f * static_cast<float>(k) * 1021.0f);
    }
    return a;
}

// An angle: mostly ordinary, sometimes any float at all.
float Angle(Rng& rng) {
    if (rng.Chance(70)) return static_cast<float>(rng.Below(1441) - 720) + rng.Unit();
    if (rng.Chance(50)) return rng.Bits();
    static const std::vector<float> tricky = TrickyAngles();
    return tricky[static_cast<size_t>(rng.Below(static_cast<int>(tricky.size())))];
}

// A coordinate: mostly within a symbol's box, sometimes far out or special.
float Coord(Rng& rng, float scale) {
    if (rng.Chance(95)) return (rng.Unit() * 2.0f - 1.0f) * scale;
    return rng.Chance(50) ? rng.Bits() : (rng.Unit() - 0.5f) * 1e6f;
}

SgRecord RandomSubgraph(Rng& rng) {
    SgRecord rec;
    const int n = rng.Below(6);
    for (int e = 0; e < n; ++e) {
        SgElement el;
        el.type = static_cast<int16_t>(rng.Chance(95) ? rng.Below(7) : rng.Below(20) - 5);
        el.fill = static_cast<int16_t>(rng.Chance(90) ? rng.Below(16) : static_cast<int16_t>(rng.Next()));
        el.line = static_cast<int16_t>(rng.Chance(90) ? rng.Below(16) : static_cast<int16_t>(rng.Next()));
        el.width = static_cast<int16_t>(rng.Chance(90) ? rng.Below(33) : static_cast<int16_t>(rng.Next()));
        if (el.type >= 3 && el.type <= 6) {
            el.parts = 0;
            const float scale = rng.Chance(50) ? 1.0f : 100.0f;
            const float c[6] = {Coord(rng, scale), Coord(rng, scale), Coord(rng, scale) * 0.3f, Angle(rng),
                                Angle(rng), 0.0f};
            rec.floats.insert(rec.floats.end(), c, c + 6);
        } else {
            el.parts = static_cast<int16_t>(rng.Below(4));
            for (int p = 0; p < el.parts; ++p) {
                const int16_t len = static_cast<int16_t>(rng.Below(7));
                rec.partLengths.push_back(len);
                for (int k = 0; k < 2 * len; ++k) rec.floats.push_back(Coord(rng, 10.0f));
            }
        }
        rec.elements.push_back(el);
    }
    return rec;
}

SgFile RandomSubgraphFile(Rng& rng, bool patterns) {
    std::vector<SgRecord> records;
    const int n = 1 + rng.Below(8);
    for (int r = 0; r < n; ++r) records.push_back(RandomSubgraph(rng));
    SgFile f = SgFileOf(patterns, std::move(records));
    if (rng.Chance(10)) f.records[static_cast<size_t>(rng.Below(n))].elemCount = -1;  // an unused slot
    return f;
}

LsBlob RandomBlob(Rng& rng) {
    LsBlob b;
    const int nFloats = rng.Below(40);
    for (int i = 0; i < nFloats; ++i) {
        const int which = rng.Below(10);
        if (which < 4) b.floats.push_back(rng.Unit());                                    // x
        else if (which < 7) b.floats.push_back(4999.9f + rng.Unit() * 0.2f);              // y
        else if (which < 8) b.floats.push_back(rng.Unit() * 0.1f);                        // radius
        else b.floats.push_back(Angle(rng));                                              // angle
    }
    const int n = rng.Below(6);
    for (int e = 0; e < n; ++e) {
        LsElem el;
        el.type = LsType(rng.Chance(95) ? rng.Below(7) : rng.Below(30), rng.Chance(50));
        el.width = static_cast<int8_t>(rng.Chance(90) ? rng.Below(33) : static_cast<int8_t>(rng.Next()));
        el.points = static_cast<int16_t>(rng.Below(6));
        el.coord = static_cast<int16_t>(rng.Chance(95) ? rng.Below(nFloats + 1) : static_cast<int16_t>(rng.Next()));
        b.elems.push_back(el);
    }
    return b;
}

LineStyleFile RandomLineStyleFile(Rng& rng) {
    LineStyleFile f;
    f.styles.resize(static_cast<size_t>(1 + rng.Below(5)));
    for (LsStyle& s : f.styles) {
        const int subs = rng.Below(4);
        for (int j = 0; j < subs; ++j) s.subs.push_back(LsSub{RandomBlob(rng), {}, {}});
        if (rng.Chance(3)) s.subCount = static_cast<int16_t>(rng.Below(200) - 100);
    }
    return f;
}

// Damage: flipped bytes, a cut, garbage at the end, or a wrong slot count.
void Damage(Rng& rng, std::vector<uint8_t>& bytes) {
    switch (rng.Below(4)) {
        case 0: {
            const int n = 1 + rng.Below(8);
            for (int i = 0; i < n && bytes.size() > 2; ++i)  // the slot count is case 3's
                bytes[2 + static_cast<size_t>(rng.Below(static_cast<int>(bytes.size()) - 2))] ^=
                    static_cast<uint8_t>(1 + rng.Below(255));
            break;
        }
        case 1:
            if (bytes.size() > 2) bytes.resize(2 + static_cast<size_t>(rng.Below(static_cast<int>(bytes.size()) - 2)));
            break;
        case 2:
            for (int i = rng.Below(64); i >= 0; --i) bytes.push_back(static_cast<uint8_t>(rng.Next()));
            break;
        default:
            // A slot count a little off, or negative. (A large one over a
            // small file makes thousands of empty visits, and so the
            // check slow without showing more.)
            if (bytes.size() >= 2) {
                const uint16_t count = static_cast<uint16_t>(rng.Below(40) - 8);
                bytes[0] = static_cast<uint8_t>(count & 0xFF);
                bytes[1] = static_cast<uint8_t>(count >> 8);
            }
            break;
    }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The tricky angles as arcs of every kind of file: each arc is one record (a
// point symbol or pattern) or one sub-style, from one angle to the next.
void TrickyFiles(const std::string& dir, std::vector<std::string>& run) {
    const std::vector<float> a = TrickyAngles();
    std::vector<SgRecord> records;
    LineStyleFile lines;
    lines.styles.resize(1);
    for (size_t i = 0; i < a.size(); ++i) {
        const float a1 = a[i], a2 = a[(i + 1) % a.size()];
        records.push_back(SgRecordOf({{3, 0, 1, 2, 0}}, {}, {0.0f, 0.0f, 1.0f, a1, a2, 0.0f}));
        LsBlob b;
        b.elems = {LsElem{LsType(4, true), 3, 0, 0}};
        b.floats = {0.5f, 5000.0f, 0.1f, a1, a2};
        lines.styles[0].subs.push_back(LsSub{b, {}, {}});
    }
    const std::string points = dir + "/tricky-angles.sym", patterns = dir + "/tricky-angles.pat",
                      styles = dir + "/tricky-angles.lin";
    WriteFile(points, SubgraphBytes(SgFileOf(false, records)));
    WriteFile(patterns, SubgraphBytes(SgFileOf(true, records)));
    WriteFile(styles, lines.Encode());
    run = {"points " + points, "patterns " + patterns, "lines " + styles};
}

// Lookups for one batch: a few of every question, numbers around those the
// batch can have given, and some beyond.
void Questions(Rng& rng, int batch, std::FILE* out) {
    const char* kinds[] = {"point", "pattern"};
    for (int q = 0; q < 6; ++q) {
        const char* kind = kinds[rng.Below(2)];
        const int n = rng.Chance(90) ? 1 + rng.Below(60) : rng.Below(70000) - 1000;
        std::fprintf(out, "%d %s %s %d\n", batch, rng.Chance(50) ? "new" : "old", kind, n);
    }
    std::fprintf(out, "%d new line %d %d\n", batch, 1 + rng.Below(6), rng.Below(4));
    std::fprintf(out, "%d old line %d\n", batch, rng.Below(200));
    std::fprintf(out, "%d libid\n", batch);
}

// Symbol index files that no converter writes: numbers beyond 16 and 32
// bits, signs, odd spacing and line ends, over-long lines, junk, misplaced
// or odd trailers; and lookups on each (OUTDIR/oddquestions: the file's
// number, then the lookup's words).
void OddIndexFiles(Rng& rng, const std::string& dir, int count, std::FILE* questions) {
    static const char* const kNumbers[] = {"0",          "1",          "2",          "7",           "-1",
                                           "32767",      "32768",      "-32768",     "-32769",      "65537",
                                           "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967297",
                                           "99999999999999999999",     "+5",         "007",         "3x",
                                           "",           "-",          " 4"};
    const int nNumbers = static_cast<int>(sizeof kNumbers / sizeof kNumbers[0]);
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", ""};
    static const char* const kSeparators[] = {" ", "  ", "\t", " \t "};
    auto number = [&] { return std::string(kNumbers[rng.Below(nNumbers)]); };
    for (int j = 0; j < count; ++j) {
        std::string text;
        const int lines = rng.Below(30);
        for (int l = 0; l < lines; ++l) {
            const int form = rng.Below(12);
            if (form == 0) {
                text += std::string(static_cast<size_t>(200 + rng.Below(120)), static_cast<char>('0' + rng.Below(10)));
            } else if (form == 1) {
                text += "LibID: " + number();
            } else if (form == 2) {
                text += "junk " + number();
            } else {
                const int kind = 1 + rng.Below(3);
                text += std::to_string(kind);
                for (int f = 0; f < (kind == 3 ? 3 : 2); ++f) text += kSeparators[rng.Below(4)] + number();
            }
            text += kEnds[rng.Below(5)];
        }
        if (rng.Chance(70)) text += "LibID: " + number();
        char name[64];
        std::snprintf(name, sizeof name, "/odd%02d.idx", j);
        WriteFile(dir + name, std::vector<uint8_t>(text.begin(), text.end()));
        for (int q = 0; q < 10; ++q) {
            const std::string a = kNumbers[rng.Below(8)], b = kNumbers[rng.Below(8)];
            switch (rng.Below(7)) {
                case 0: std::fprintf(questions, "%d new point %s\n", j, a.c_str()); break;
                case 1: std::fprintf(questions, "%d old point %s\n", j, a.c_str()); break;
                case 2: std::fprintf(questions, "%d new pattern %s\n", j, a.c_str()); break;
                case 3: std::fprintf(questions, "%d old pattern %s\n", j, a.c_str()); break;
                case 4: std::fprintf(questions, "%d new line %s %s\n", j, a.c_str(), b.c_str()); break;
                case 5: std::fprintf(questions, "%d old line %s\n", j, a.c_str()); break;
                default: std::fprintf(questions, "%d libid\n", j); break;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mw_crossbuild_inputs OUTDIR [FILES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 4000;
    Rng rng(20261222);

    std::FILE* batches = std::fopen((dir + "/batches").c_str(), "w");
    std::FILE* questions = std::fopen((dir + "/questions").c_str(), "w");
    if (!batches || !questions) {
        std::fprintf(stderr, "mw_crossbuild_inputs: cannot write into %s\n", dir.c_str());
        return 1;
    }

    int batch = 0;
    std::vector<std::string> run;
    TrickyFiles(dir, run);
    auto flush = [&] {
        std::fprintf(batches, "%d %d", batch, rng.Below(65536) - 32768);
        for (const std::string& r : run) std::fprintf(batches, " %s", r.c_str());
        std::fprintf(batches, "\n");
        Questions(rng, batch, questions);
        ++batch;
        run.clear();
    };
    flush();

    for (int i = 0; i < files; ++i) {
        const int kind = rng.Below(3);
        std::vector<uint8_t> bytes;
        if (kind == 2) bytes = RandomLineStyleFile(rng).Encode();
        else bytes = SubgraphBytes(RandomSubgraphFile(rng, kind == 1));
        if (rng.Chance(30)) Damage(rng, bytes);
        char name[64];
        static const char* const kExt[] = {"sym", "pat", "lin"};
        static const char* const kOption[] = {"points", "patterns", "lines"};
        std::snprintf(name, sizeof name, "/in%05d.%s", i, kExt[kind]);
        if (!WriteFile(dir + name, bytes)) {
            std::fprintf(stderr, "mw_crossbuild_inputs: cannot write %s%s\n", dir.c_str(), name);
            return 1;
        }
        run.push_back(std::string(kOption[kind]) + " " + dir + name);
        if (static_cast<int>(run.size()) == kBatchSize) flush();
    }
    if (!run.empty()) flush();
    std::FILE* odd = std::fopen((dir + "/oddquestions").c_str(), "w");
    if (!odd) {
        std::fprintf(stderr, "mw_crossbuild_inputs: cannot write into %s\n", dir.c_str());
        return 1;
    }
    OddIndexFiles(rng, dir, 40, odd);
    std::fclose(odd);
    std::fclose(batches);
    std::fclose(questions);
    std::printf("%d files in %d batches\n", files, batch);
    return 0;
}
