/* Example host, C interface: the same migration and questions as host.cpp.
 *   host_c NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin */
#include <markweave/markweave_c.h>

#include <stdio.h>
#include <string.h>

/* What the migration tells as it goes, on standard error. */
static void MARKWEAVE_CALL Error(void* context, const char* text) {
    (void)context;
    fprintf(stderr, "error: %s\n", text);
}

static void MARKWEAVE_CALL Warning(void* context, const char* text, int always) {
    (void)context;
    (void)always;
    fprintf(stderr, "warning: %s\n", text);
}

static int MARKWEAVE_CALL Record(void* context, const mw_record_event* e) {
    if (e->outcome == MW_RECORD_SKIPPED) {
        ++*(int*)context;
        fprintf(stderr, "skipped: kind %d record %d: %s (%s)\n", e->kind, e->index, e->text, e->skip_name);
    }
    return 0; /* nonzero would stop the run, writing nothing */
}

static int Report(const char* what, int result) {
    if (result != MW_DONE) fprintf(stderr, "%s: %d: %s\n", what, result, mw_last_error());
    return result;
}

static int Migrate(char** argv) {
    mw_migration* m = NULL;
    mw_migration_observer observer;
    mw_plan_input in;
    int32_t i, count = 0;
    int ok = 0, skipped = 0;
    if (Report("create", mw_migration_create(&m)) != MW_DONE) return 0;
    /* The order of the inputs decides the new ids. */
    mw_migration_add_input(m, MW_KIND_POINTS, argv[3]);
    mw_migration_add_input(m, MW_KIND_PATTERNS, argv[4]);
    mw_migration_add_input(m, MW_KIND_LINES, argv[5]);
    mw_migration_set_library(m, argv[1]);
    mw_migration_set_index(m, argv[2]);
    mw_migration_set_lib_id(m, 7);
    mw_migration_set_force(m, 1); /* replace the files of an earlier run */

    /* The plan: each input's verdict and what converts, writing nothing. */
    if (Report("plan", mw_migration_plan(m)) == MW_DONE) {
        mw_migration_plan_input_count(m, &count);
        for (i = 0; i < count; ++i) {
            mw_migration_plan_input(m, i, &in);
            fprintf(stderr, "%s: %s, %llu convert, %llu skipped\n", in.path, in.verdict_name,
                    (unsigned long long)in.converts, (unsigned long long)in.skipped);
        }

        memset(&observer, 0, sizeof observer);
        observer.size = sizeof observer;
        observer.context = &skipped;
        observer.on_error = Error;
        observer.on_warning = Warning;
        observer.on_record = Record;
        mw_migration_set_observer(m, &observer);
        /* MW_NONE: it failed, and nothing was written. */
        ok = Report("run", mw_migration_run(m)) == MW_DONE;
        fprintf(stderr, "%d records skipped\n", skipped);
    }
    mw_migration_free(m);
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
