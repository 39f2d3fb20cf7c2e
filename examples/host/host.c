/* Example host, C interface: the same migration and questions as host.cpp.
 *   host_c NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin */
#include <markweave/markweave_c.h>

#include <stdio.h>
#include <string.h>

/* The library's one message (a target library that cannot be created)
 * goes to standard error with the host's name. */
static void MARKWEAVE_CALL Message(const char* text, unsigned int style, void* context) {
    (void)style;
    fprintf(stderr, "%s: %s\n", (const char*)context, text);
}

/* What was skipped, on standard error. */
static void MARKWEAVE_CALL Record(void* context, const mw_record_event* e) {
    if (e->outcome == MW_RECORD_SKIPPED) {
        ++*(int*)context;
        fprintf(stderr, "skipped: kind %d record %d: %s (%s)\n", e->kind, e->index, e->text, e->skip_name);
    }
}

static int Report(const char* what, int result) {
    if (result < 0) fprintf(stderr, "%s: error %d: %s\n", what, result, mw_last_error());
    return result;
}

static int Migrate(char** argv) {
    mw_converter* conv = NULL;
    mw_observer observer;
    int ok = 0, skipped = 0;
    memset(&observer, 0, sizeof observer);
    observer.size = sizeof observer;
    observer.context = &skipped;
    observer.on_record = Record;
    if (Report("create", mw_converter_create(argv[1], &conv)) != MW_DONE) return 0;
    Report("observer", mw_converter_set_observer(conv, &observer));
    if (Report("open index", mw_converter_open_index(conv, argv[2])) == MW_DONE) {
        /* The order of the conversions decides the new ids. MW_NONE: the
         * old file cannot be opened. */
        if (Report("points", mw_converter_convert_points(conv, argv[3])) == MW_NONE) fprintf(stderr, "cannot open %s\n", argv[3]);
        if (Report("patterns", mw_converter_convert_patterns(conv, argv[4])) == MW_NONE) fprintf(stderr, "cannot open %s\n", argv[4]);
        if (Report("lines", mw_converter_convert_lines(conv, argv[5])) == MW_NONE) fprintf(stderr, "cannot open %s\n", argv[5]);
        ok = Report("lib id", mw_converter_write_lib_id(conv, 7)) == MW_DONE &&
             Report("save", mw_converter_save(conv)) == MW_DONE;
    }
    mw_converter_free(conv); /* frees the index file for the lookups */
    fprintf(stderr, "%d records skipped\n", skipped);
    return ok;
}

int main(int argc, char** argv) {
    mw_lookup* lookup = NULL;
    mw_index* index = NULL;
    int32_t new_id = 0, old_id = 0;
    int16_t style = 0, sub = 0, lib_id = 0;

    if (argc != 6) {
        fprintf(stderr, "usage: host_c NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin\n");
        return 2;
    }
    /* The loaded library serves what the header declares: the same major
     * version, and a minor version at least as late (docs/host.md). */
    if (mw_version_number() / 10000 != MARKWEAVE_VERSION_MAJOR || mw_version_number() < MARKWEAVE_VERSION_NUMBER) {
        fprintf(stderr, "markweave %s loaded, built against %s\n", mw_version(), MARKWEAVE_VERSION_STRING);
        return 1;
    }
    mw_set_message_sink(Message, (void*)"host_c");
    if (!Migrate(argv)) return 1;

    /* A few questions: one pass over the file each. */
    if (Report("lookup", mw_lookup_open(argv[2], &lookup)) != MW_DONE) return 1;
    if (mw_lookup_new_id(lookup, 1, 2, &new_id) == MW_DONE) printf("point 2 -> %d\n", (int)new_id);
    mw_lookup_free(lookup);

    /* Many questions: load the file once. */
    if (Report("load", mw_index_load(argv[2], &index)) != MW_DONE) return 1;
    if (mw_index_new_id(index, 2, 1, &new_id) == MW_DONE) printf("pattern 1 -> %d\n", (int)new_id);
    if (mw_index_line_new_id(index, 2, 0, &new_id) == MW_DONE) printf("line 2 0 -> %d\n", (int)new_id);
    if (mw_index_old_id(index, 1, 3, &old_id) == MW_DONE) printf("new %d <- point %d\n", 3, (int)old_id);
    if (mw_index_line_old(index, 0, &style, &sub) == MW_DONE) printf("new 0 <- line %d %d\n", style, sub);
    mw_index_lib_id(index, &lib_id);
    printf("lib id %d\n", lib_id);
    mw_index_free(index);
    return 0;
}
