/* A host of the C interface that names its files in several scripts: it
 * converts an old point-symbol file into a folder and files named in
 * Chinese, Greek, Cyrillic and an emoji outside the Basic Multilingual
 * Plane, reads them back, and checks that a message names such a path as it
 * was given. It links the shared library, as a host does, and has no
 * manifest of its own: on Windows its code page is the system's, so the
 * names reach the library as UTF-8 only and must be opened by wide calls.
 *   host_paths WORK_FOLDER OLD_POINT_SYMBOL_FILE
 * (both in plain ASCII, as the test gives them). */
#include "markweave_c.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#define FOLDER "\xE7\xAC\xA6\xE5\x8F\xB7\xE5\xBA\x93 \xCE\xA3\xCF\x8D\xCE\xBC\xCE\xB2\xCE\xBF\xCE\xBB\xCE\xB1" /* 符号库 Σύμβολα */
#define OLD_NAME "\xE6\x97\xA7\xE7\xAC\xA6\xE5\x8F\xB7.sym"                                               /* 旧符号.sym */
#define LIB_NAME "\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x8F \xF0\x9F\x97\xBA.lib"                          /* новая 🗺.lib */
#define IDX_NAME "\xE7\xB4\xA2\xE5\xBC\x95 \xF0\x9F\x97\xBA.idx"                                          /* 索引 🗺.idx */
#define MIG_LIB_NAME "\xE8\xBF\x81\xE7\xA7\xBB\xE7\xAC\xA6\xE5\x8F\xB7\xE5\xBA\x93.lib"                       /* 迁移符号库.lib */
#define MIG_IDX_NAME "\xE8\xBF\x81\xE7\xA7\xBB\xE7\xB4\xA2\xE5\xBC\x95.idx"                                   /* 迁移索引.idx */
#define MIG_REPORT_NAME "\xE6\x8A\xA5\xE5\x91\x8A.json"                                                /* 报告.json */
#define MISSING_NAME "\xE7\xBC\xBA \xF0\x9F\x98\x80.sym"                                                  /* 缺 😀.sym */

static int g_failed = 0;

static void Check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s (last error: %s)\n", what, mw_last_error());
        g_failed = 1;
    }
}

static void Join(char* out, size_t size, const char* folder, const char* name) {
    snprintf(out, size, "%s/%s", folder, name);
}

#ifdef _WIN32
static wchar_t* Wide(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, NULL, 0);
    wchar_t* w = (wchar_t*)calloc((size_t)(n > 0 ? n : 1), sizeof(wchar_t));
    if (n > 0) MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, w, n);
    return w;
}
#endif

/* The folder, made anew with nothing in it. */
static int MakeEmptyFolder(const char* path) {
#ifdef _WIN32
    wchar_t* w = Wide(path);
    wchar_t pattern[2048];
    WIN32_FIND_DATAW found;
    HANDLE find;
    int ok;
    CreateDirectoryW(w, NULL);
    _snwprintf(pattern, 2047, L"%ls\\*", w);
    pattern[2047] = 0;
    find = FindFirstFileW(pattern, &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            wchar_t file[2048];
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            _snwprintf(file, 2047, L"%ls\\%ls", w, found.cFileName);
            file[2047] = 0;
            DeleteFileW(file);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    ok = (GetFileAttributesW(w) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    free(w);
    return ok;
#else
    DIR* d;
    struct dirent* e;
    mkdir(path, 0777);
    d = opendir(path);
    if (d == NULL) return 0;
    while ((e = readdir(d)) != NULL) {
        char file[4096];
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        Join(file, sizeof file, path, e->d_name);
        unlink(file);
    }
    closedir(d);
    return 1;
#endif
}

static int CopyTo(const char* from, const char* to) {
#ifdef _WIN32
    wchar_t* wFrom = Wide(from);
    wchar_t* wTo = Wide(to);
    const int ok = CopyFileW(wFrom, wTo, FALSE) != 0;
    free(wFrom);
    free(wTo);
    return ok;
#else
    char buf[65536];
    size_t n;
    FILE* in = fopen(from, "rb");
    FILE* out = in ? fopen(to, "wb") : NULL;
    int ok = in != NULL && out != NULL;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = fwrite(buf, 1, n, out) == n;
    if (in) fclose(in);
    if (out && fclose(out) != 0) ok = 0;
    return ok;
#endif
}

/* The size of the file at the UTF-8 path (-1: none there). */
static long long SizeOf(const char* path) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    wchar_t* w = Wide(path);
    const BOOL ok = GetFileAttributesExW(w, GetFileExInfoStandard, &data);
    free(w);
    if (!ok) return -1;
    return ((long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
#else
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    return (long long)st.st_size;
#endif
}

/* How many names the folder holds: no name other than the three made
 * (a name decoded in another code page would be a fourth). */
static int NamesIn(const char* path) {
    int count = 0;
#ifdef _WIN32
    wchar_t* w = Wide(path);
    wchar_t pattern[2048];
    WIN32_FIND_DATAW found;
    HANDLE find;
    _snwprintf(pattern, 2047, L"%ls\\*", w);
    pattern[2047] = 0;
    free(w);
    find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return -1;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) ++count;
    } while (FindNextFileW(find, &found));
    FindClose(find);
#else
    struct dirent* e;
    DIR* d = opendir(path);
    if (d == NULL) return -1;
    while ((e = readdir(d)) != NULL)
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++count;
    closedir(d);
#endif
    return count;
}

int main(int argc, char** argv) {
    char folder[2048], old[2048], lib[2048], idx[2048], missing[2048], mlib[2048], midx[2048], mreport[2048];
    mw_migration* mig = NULL;
    mw_plan_input planned;
    mw_converter* conv = NULL;
    mw_index* index = NULL;
    mw_lookup* lookup = NULL;
    int32_t id = 0;
    int16_t lib_id = 0;
    if (argc != 3) {
        fprintf(stderr, "usage: host_paths WORK_FOLDER OLD_POINT_SYMBOL_FILE\n");
        return 2;
    }
#ifdef _WIN32
    printf("process code page %u\n", (unsigned)GetACP());
#endif
    Join(folder, sizeof folder, argv[1], FOLDER);
    Join(old, sizeof old, folder, OLD_NAME);
    Join(lib, sizeof lib, folder, LIB_NAME);
    Join(idx, sizeof idx, folder, IDX_NAME);
    Join(missing, sizeof missing, folder, MISSING_NAME);
    Join(mlib, sizeof mlib, folder, MIG_LIB_NAME);
    Join(midx, sizeof midx, folder, MIG_IDX_NAME);
    Join(mreport, sizeof mreport, folder, MIG_REPORT_NAME);
    if (!MakeEmptyFolder(folder) || !CopyTo(argv[2], old)) {
        fprintf(stderr, "cannot make the fixture in %s\n", argv[1]);
        return 2;
    }

    /* The migration, every path UTF-8. */
    Check(mw_converter_create(lib, &conv) == MW_DONE, "create the library");
    if (conv == NULL) return 1;
    Check(mw_converter_open_index(conv, idx) == MW_DONE, "open the index file");
    Check(mw_converter_convert_points(conv, old) == MW_DONE, "convert the old file");
    /* A missing input: its message shows the path as it was given. */
    Check(mw_converter_convert_points(conv, missing) == MW_NONE, "a missing input converts nothing");
    Check(strstr(mw_last_error(), missing) != NULL, "the message names the missing input as given");
    Check(mw_last_system_error() != 0, "the missing input's system code");
#ifdef _WIN32
    /* Bytes that are no UTF-8 are refused, never opened under another name. */
    {
        char bad[2048];
        Join(bad, sizeof bad, folder, "\xC4\xE3\xBA\xC3.sym"); /* GBK bytes */
        Check(mw_converter_convert_points(conv, bad) == MW_E_ARGUMENT, "a path that is not UTF-8 is refused");
        Check(strstr(mw_last_error(), "UTF-8") != NULL, "the refusal says why");
    }
#endif
    Check(mw_converter_write_lib_id(conv, 7) == MW_DONE, "write the library id");
    Check(mw_converter_save(conv) == MW_DONE, "save the library");
    mw_converter_free(conv);

    /* The files are there under their own names, and no other name is. */
    Check(SizeOf(lib) > 0, "the library is there under its name");
    Check(SizeOf(idx) > 0, "the index file is there under its name");
    Check(NamesIn(folder) == 3, "the folder holds the old file, the library and the index file only");

    /* Read back through both lookups. */
    Check(mw_index_load(idx, &index) == MW_DONE, "load the index file");
    if (index != NULL) {
        Check(mw_index_new_id(index, 1, 1, &id) == MW_DONE && id == 1, "the first symbol's new id");
        Check(mw_index_lib_id(index, &lib_id) == MW_DONE && lib_id == 7, "the library id");
        mw_index_free(index);
    }
    Check(mw_lookup_open(idx, &lookup) == MW_DONE, "open a lookup");
    if (lookup != NULL) {
        id = 0;
        Check(mw_lookup_new_id(lookup, 1, 1, &id) == MW_DONE && id == 1, "the lookup's new id");
        Check(mw_lookup_new_id(lookup, 1, 32000, &id) == MW_NONE, "an old id not there");
        Check(strstr(mw_last_error(), idx) != NULL, "the not-found message names the index file as given");
        mw_lookup_free(lookup);
    }
    Check(mw_index_load(missing, &index) == MW_E_INDEX_READ, "a missing index file");
    Check(strstr(mw_last_error(), missing) != NULL, "its message names it as given");

    /* The same old file through the migration, onto outputs named in
     * Chinese: planned (writing nothing), run, and refused once they exist
     * (no force), with messages that name the paths as given. */
    Check(mw_migration_create(&mig) == MW_DONE, "create a migration");
    if (mig == NULL) return 1;
    Check(mw_migration_add_input(mig, MW_KIND_POINTS, old) == MW_DONE, "the migration's input");
    Check(mw_migration_set_library(mig, mlib) == MW_DONE, "the migration's library");
    Check(mw_migration_set_index(mig, midx) == MW_DONE, "the migration's index file");
    Check(mw_migration_set_report(mig, mreport) == MW_DONE, "the migration's report");
    Check(mw_migration_set_lib_id(mig, 8) == MW_DONE, "the migration's library id");
    Check(mw_migration_plan(mig) == MW_DONE, "plan the migration");
    Check(mw_migration_plan_input(mig, 0, &planned) == MW_DONE && planned.verdict == MW_FILE_VERDICT_SOUND &&
              planned.converts > 0 && strcmp(planned.path, old) == 0,
          "the plan judges the input sound and names it as given");
    Check(NamesIn(folder) == 3, "the plan wrote nothing");
    Check(mw_migration_run(mig) == MW_DONE, "run the migration");
    Check(SizeOf(mlib) > 0 && SizeOf(midx) > 0 && SizeOf(mreport) > 0, "the migration's files are there under their names");
    Check(NamesIn(folder) == 6, "and no other name is");
    Check(mw_migration_run(mig) == MW_E_ARGUMENT, "outputs that exist are not replaced without force");
    Check(strstr(mw_last_error(), mlib) != NULL, "the refusal names the library as given");
    Check(mw_migration_set_force(mig, 1) == MW_DONE, "force");
    Check(mw_migration_add_input(mig, MW_KIND_PATTERNS, missing) == MW_DONE, "a missing input");
    Check(mw_migration_run(mig) == MW_NONE, "a migration with a missing input fails");
    Check(strstr(mw_last_error(), missing) != NULL, "its message names the missing input as given");
    Check(NamesIn(folder) == 6, "the failed migration left no file behind");
    mw_migration_free(mig);
    Check(mw_index_load(midx, &index) == MW_DONE, "load the migration's index file");
    if (index != NULL) {
        Check(mw_index_lib_id(index, &lib_id) == MW_DONE && lib_id == 8, "the migration's library id");
        mw_index_free(index);
    }

    if (g_failed) return 1;
    printf("ok: %s\n", folder);
    return 0;
}
