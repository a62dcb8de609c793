/* Loads a built file-manager extension as its file manager does (a GTypeModule), gives its
 * menu provider fake file objects and checks the items offered, the argument vector each
 * would start, and that activating one starts the program installed beside the module.
 * Usage: menu_extension_test MODULE RELDIR  (RELDIR: the module's folder under the prefix) */
#include <errno.h>
#include <glib/gstdio.h>
#include <gmodule.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#if defined(QRVN_TEST_NAUTILUS)
#include <nautilus-extension.h>
/* The compile-time macro picks the file-manager API: QRVN_TEST_NAUTILUS selects nautilus,
   QRVN_TEST_CAJA selects caja and anything else selects nemo; FM is both the module-name infix and
   the prefix of the entry points. */
#define FM "nautilus"
typedef NautilusFileInfo FileInfo;
typedef NautilusFileInfoInterface FileInfoIface;
typedef NautilusMenuItem MenuItem;
#define TYPE_FILE_INFO NAUTILUS_TYPE_FILE_INFO
#define GET_FILE_ITEMS(p, files) \
    nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(p), files)
#define ACTIVATE(item) nautilus_menu_item_activate(item)
#elif defined(QRVN_TEST_CAJA)
#include <libcaja-extension/caja-file-info.h>
#include <libcaja-extension/caja-menu-provider.h>
#define FM "caja"
typedef CajaFileInfo FileInfo;
typedef CajaFileInfoIface FileInfoIface;
typedef CajaMenuItem MenuItem;
#define TYPE_FILE_INFO CAJA_TYPE_FILE_INFO
#define GET_FILE_ITEMS(p, files) \
    caja_menu_provider_get_file_items(CAJA_MENU_PROVIDER(p), NULL, files)
#define ACTIVATE(item) caja_menu_item_activate(item)
#else
#include <libnemo-extension/nemo-file-info.h>
#include <libnemo-extension/nemo-menu-provider.h>
#define FM "nemo"
typedef NemoFileInfo FileInfo;
typedef NemoFileInfoInterface FileInfoIface;
typedef NemoMenuItem MenuItem;
#define TYPE_FILE_INFO NEMO_TYPE_FILE_INFO
#define GET_FILE_ITEMS(p, files) \
    nemo_menu_provider_get_file_items(NEMO_MENU_PROVIDER(p), NULL, files)
#define ACTIVATE(item) nemo_menu_item_activate(item)
#endif

/* --- A file object: a path (NULL: not a local file), a type ---------------------------- */

typedef struct {
    /* path is owned and NULL marks a file that is not local; type is a content-type string, also
       owned. */
    GObject parent;
    char* path;
    char* type;
} FakeFile;
typedef GObjectClass FakeFileClass;
static void fake_file_iface_init(FileInfoIface* iface);
/* Implements the file-info interface with only the three methods set in fake_file_iface_init. */
G_DEFINE_TYPE_WITH_CODE(FakeFile, fake_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(TYPE_FILE_INFO, fake_file_iface_init))
static void fake_file_finalize(GObject* o) {
    FakeFile* f = (FakeFile*)o;
    g_free(f->path);
    g_free(f->type);
    G_OBJECT_CLASS(fake_file_parent_class)->finalize(o);
}
static void fake_file_init(FakeFile* f) {
    (void)f;
}
static void fake_file_class_init(FakeFileClass* c) {
    c->finalize = fake_file_finalize;
}
static GFile* fake_location(FileInfo* info) {
    FakeFile* f = (FakeFile*)info;
    /* A file that is not local gets a remote URI in place of a path. */
    return f->path ? g_file_new_for_path(f->path) : g_file_new_for_uri("sftp://host/x.txt");
}
static gboolean fake_is_directory(FileInfo* info) {
    /* A folder is recognised only by the exact type "inode/directory". */
    return strcmp(((FakeFile*)info)->type, "inode/directory") == 0;
}
static gboolean fake_is_mime_type(FileInfo* info, const char* type) {
    /* g_content_type_is_a also accepts subtypes of the asked type, not just an exact match. */
    return g_content_type_is_a(((FakeFile*)info)->type, type);
}
static void fake_file_iface_init(FileInfoIface* iface) {
    iface->get_location = fake_location;
    iface->is_directory = fake_is_directory;
    iface->is_mime_type = fake_is_mime_type;
}
static GObject* file(const char* path, const char* type) {
    /* The caller receives the only reference; the strings are copies, freed in finalize. */
    FakeFile* f = g_object_new(fake_file_get_type(), NULL);
    f->path = g_strdup(path);
    f->type = g_strdup(type);
    return G_OBJECT(f);
}

/* --- The module, loaded as the file managers load theirs -------------------------------- */

typedef struct {
    /* A type module with no-op load and unload: the code is already mapped by g_module_open, so it
       only has to receive the extension's type registrations. */
    GTypeModule parent;
} Loader;
typedef GTypeModuleClass LoaderClass;
G_DEFINE_TYPE(Loader, loader, G_TYPE_TYPE_MODULE)
static gboolean loader_load(GTypeModule* m) {
    (void)m;
    /* Returning TRUE lets g_type_module_use succeed. */
    return TRUE;
}
static void loader_unload(GTypeModule* m) {
    (void)m;
}
static void loader_init(Loader* l) {
    (void)l;
}
static void loader_class_init(LoaderClass* c) {
    c->load = loader_load;
    c->unload = loader_unload;
}

static int failures;
/* Records the failure and carries on, so one run reports every case rather than stopping at the
   first. */
#define CHECK(cond, ...)                                                      \
    do {                                                                      \
        if (!(cond)) {                                                        \
            ++failures;                                                       \
            fprintf(stderr, "%s:%d: FAILED %s: ", __FILE__, __LINE__, #cond); \
            fprintf(stderr, __VA_ARGS__);                                     \
            fputc('\n', stderr);                                              \
        }                                                                     \
    } while (0)

/* tmp is the fixture root, program is the stub's path that the expected vectors name, and stub_out
   is the file the stub writes its arguments to. */
static char *tmp, *program, *stub_out;

/* The labels offered, joined by "|", and the argv of each item, joined by " " per item and
 * "|" between items. */
static void offer(GObject* provider, GList* files, char** labels, char** argvs, GList** keep) {
    /* The returned items are owned by the caller: they are either handed over through keep or
       released here. */
    GList* items = GET_FILE_ITEMS(provider, files);
    GString *l = g_string_new(NULL), *a = g_string_new(NULL);
    for (GList* i = items; i; i = i->next) {
        char* label = NULL;
        g_object_get(i->data, "label", &label, NULL);
        g_string_append_printf(l, "%s%s", l->len ? "|" : "", label);
        g_free(label);
        /* The extension attaches each item's argv under "qrvn-argv"; "(none)" marks an item
           without one, so the comparison fails visibly. */
        char** argv = g_object_get_data(G_OBJECT(i->data), "qrvn-argv");
        char* joined = argv ? g_strjoinv(" ", argv) : g_strdup("(none)");
        /* Separators follow item position rather than text length, so an empty argv still keeps
           one slot per item. */
        g_string_append_printf(a, "%s%s", i == items ? "" : "|", joined);
        g_free(joined);
    }
    *labels = g_string_free(l, FALSE);
    *argvs = g_string_free(a, FALSE);
    if (keep)
        *keep = items;
    else
        g_list_free_full(items, g_object_unref);
}

/* Writes the store file the extension reads: a header line, then K lines (root and path, with
   backslashes doubled) each followed by V lines. */
static void write_store(gboolean show_names, gboolean installed) {
    /* This lies under the XDG_CONFIG_HOME that main sets, which is where the extension is expected
       to look. */
    char* dir = g_build_filename(tmp, "config", "quorvane", NULL);
    g_mkdir_with_parents(dir, 0700);
    char* path = g_build_filename(dir, "keys", NULL);
    GString* s = g_string_new("QUORVANE-KEYS 1\n");
    /* As the program writes it: escaped backslashes, case as created. */
    const char* base =
        "K\tHKEY_CURRENT_USER\tSoftware\\\\Classes\\\\AllFileSystemObjects\\\\shell\\\\";
    g_string_append(s,
                    "K\tHKEY_CURRENT_USER\tSoftware\\\\Quorvane\\\\Options\n"
                    "V\t1\tShowNamesAction\t1\n");
    /* With installed FALSE only the Options key is written, which must lead to an empty menu. */
    if (installed) {
        g_string_append_printf(s, "%sDE-CRYPT\\\\command\nV\t1\t\t/opt/q/Quorvane -d\n", base);
        g_string_append_printf(s, "%sENCRYPT\\\\command\nV\t1\t\t/opt/q/Quorvane -e\n", base);
        /* "%%1" in the format writes %1; the expected ENCRYPT vectors below contain only -e and
           the paths. */
        g_string_append_printf(s, "%sENCRYPT\\\\ddeexec\nV\t1\t\t%%1\n", base);
        /* show_names decides whether the SHOW NAMES verb exists at all; ShowNamesAction is written
           in both cases. */
        if (show_names)
            g_string_append_printf(s, "%sSHOW NAMES\\\\command\nV\t1\t\t/opt/q/Quorvane --list\n",
                                   base);
    }
    g_file_set_contents(path, s->str, -1, NULL);
    g_string_free(s, TRUE);
    g_free(path);
    g_free(dir);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s MODULE RELDIR\n", argv[0]);
        return 2;
    }
    tmp = g_dir_make_tmp("qrvn-menu-XXXXXX", NULL);
    /* Set before the module is loaded, so any lookup of the store lands in the fixture. */
    g_setenv("XDG_CONFIG_HOME", g_build_filename(tmp, "config", NULL), TRUE);
    /* The module in its installed place, the program a stub that records its arguments. */
    char* moddir = g_build_filename(tmp, "usr", argv[2], NULL);
    g_mkdir_with_parents(moddir, 0755);
    char* module_path = g_build_filename(moddir, "libquorvane-" FM ".so", NULL);
    char* bytes;
    gsize len;
    if (!g_file_get_contents(argv[1], &bytes, &len, NULL) ||
        !g_file_set_contents(module_path, bytes, len, NULL)) {
        fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }
    g_free(bytes);
    char* bin = g_build_filename(tmp, "usr", "bin", NULL);
    g_mkdir_with_parents(bin, 0755);
    program = g_build_filename(bin, "quorvane", NULL);
    stub_out = g_build_filename(tmp, "stub.out", NULL);
    /* The stub writes each argument followed by a zero byte into a .part file and then renames it,
       so stub_out appears only once it is complete. */
    char* stub = g_strdup_printf(
        "#!/bin/sh\nfor a do printf '%%s\\0' \"$a\"; done > '%s.part'\n"
        "mv -f '%s.part' '%s'\n",
        stub_out, stub_out, stub_out);
    g_file_set_contents(program, stub, -1, NULL);
    /* Without the execute bit, activating an item could not start the stub. */
    g_chmod(program, 0755);

    /* BIND_LOCAL keeps the module's symbols out of the global namespace; the entry points are
       fetched by name instead. */
    GModule* module = g_module_open(module_path, G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL);
    if (!module) {
        fprintf(stderr, "cannot load %s: %s\n", module_path, g_module_error());
        return 1;
    }
    void (*initialize)(GTypeModule*) = NULL;
    void (*list_types)(const GType**, int*) = NULL;
    /* These are the two entry points a file manager calls, named with the FM prefix. */
    CHECK(g_module_symbol(module, FM "_module_initialize", (gpointer*)&initialize), "%s", "init");
    CHECK(g_module_symbol(module, FM "_module_list_types", (gpointer*)&list_types), "%s", "list");
    if (!initialize || !list_types) return 1;
    GTypeModule* loader = g_object_new(loader_get_type(), NULL);
    /* The module is marked in use before initialize runs, so the types it registers belong to a
       loaded module. */
    g_type_module_use(loader);
    initialize(loader);
    const GType* types = NULL;
    int n = 0;
    list_types(&types, &n);
    /* Exactly one type is expected, and it is instantiated as the menu provider. */
    CHECK(n == 1, "%d types", n);
    GObject* provider = g_object_new(types[0], NULL);

    /* A selection of the fixture's files: a plain file, a folder, an encrypted file by
     * name and one by type alone, a name with spaces and quotes, a file that is not local. */
    char* plain = g_build_filename(tmp, "notes.txt", NULL);
    char* folder = g_build_filename(tmp, "reports", NULL);
    char* ours = g_build_filename(tmp, "report.doc.QRVN", NULL);
    char* renamed = g_build_filename(tmp, "renamed", NULL);
    char* quoted = g_build_filename(tmp, "it's a \"draft\" $HOME.txt", NULL);
    struct {
        const char* name;
        GObject* files[3];
        const char* labels;
        /* In args, {P} stands for program and {0} and {1} for the case's paths; "|" separates
           items in both labels and args. */
        const char* args; /* {P} the program, {0} {1} the paths */
    } cases[] = {
        {"plain file", {file(plain, "text/plain")}, "ENCRYPT", "{P} -e {0}"},
        {"folder",
         {file(folder, "inode/directory")},
         "ENCRYPT|DE-CRYPT|SHOW NAMES",
         "{P} -e {0}|{P} -d {0}|{P} --list {0}"},
        {".QRVN",
         {file(ours, "application/x-quorvane")},
         "DE-CRYPT|SHOW NAMES",
         "{P} -d {0}|{P} --list {0}"},
        {"type alone",
         {file(renamed, "application/x-quorvane")},
         "DE-CRYPT|SHOW NAMES",
         "{P} -d {0}|{P} --list {0}"},
        {"spaces and quotes",
         {file(quoted, "text/plain"), file(folder, "inode/directory")},
         "ENCRYPT",
         "{P} -e {0} {1}"},
        {"folder and .QRVN",
         {file(folder, "inode/directory"), file(ours, "application/x-quorvane")},
         "DE-CRYPT|SHOW NAMES",
         "{P} -d {0} {1}|{P} --list {0} {1}"},
        {"mixed", {file(plain, "text/plain"), file(ours, "application/x-quorvane")}, "", ""},
        {"not local", {file(NULL, "text/plain")}, "", ""},
    };
    /* Indexed in step with cases; the not-local case has no path to substitute. */
    const char* paths_of[][2] = {{plain},          {folder},       {ours},        {renamed},
                                 {quoted, folder}, {folder, ours}, {plain, ours}, {NULL}};
    /* Each case runs twice: shown 0 writes the store without SHOW NAMES, shown 1 writes it with
       that verb. */
    for (int shown = 0; shown < 2; ++shown) {
        write_store(shown, TRUE);
        for (gsize c = 0; c < G_N_ELEMENTS(cases); ++c) {
            GList* files = NULL;
            /* A case's file list ends at its first NULL slot or after three files. */
            for (int i = 0; i < 3 && cases[c].files[i]; ++i)
                files = g_list_append(files, cases[c].files[i]);
            char *labels, *args;
            offer(provider, files, &labels, &args, NULL);
            /* Without the option, SHOW NAMES and its vector are not offered. */
            GString *want_l = g_string_new(NULL), *want_a = g_string_new(NULL);
            /* The label and argv lists are split in parallel, so label i pairs with argv string i. */
            char **ls = g_strsplit(cases[c].labels, "|", -1),
                 **as = g_strsplit(cases[c].args, "|", -1);
            for (int i = 0; ls[i] && *ls[i]; ++i) {
                /* Skipping by the shared index i drops the SHOW NAMES label together with its
                   vector. */
                if (!shown && strcmp(ls[i], "SHOW NAMES") == 0) continue;
                g_string_append_printf(want_l, "%s%s", want_l->len ? "|" : "", ls[i]);
                char* a = as[i];
                GString* x = g_string_new(NULL);
                /* Each placeholder is three characters: p += 2 plus the loop's ++p steps over it.
                   For example, "{P} -e {0}" for the plain file becomes "<tmp>/usr/bin/quorvane -e
                   <tmp>/notes.txt". */
                for (const char* p = a; *p; ++p) {
                    if (g_str_has_prefix(p, "{P}")) {
                        g_string_append(x, program);
                        p += 2;
                    } else if (g_str_has_prefix(p, "{0}")) {
                        g_string_append(x, paths_of[c][0]);
                        p += 2;
                    } else if (g_str_has_prefix(p, "{1}")) {
                        g_string_append(x, paths_of[c][1]);
                        p += 2;
                    } else
                        g_string_append_c(x, *p);
                }
                g_string_append_printf(want_a, "%s%s", want_a->len ? "|" : "", x->str);
                g_string_free(x, TRUE);
            }
            CHECK(strcmp(labels, want_l->str) == 0,
                  "%s (show names %d): offered \"%s\", want \"%s\"", cases[c].name, shown, labels,
                  want_l->str);
            CHECK(strcmp(args, want_a->str) == 0, "%s (show names %d): starts \"%s\", want \"%s\"",
                  cases[c].name, shown, args, want_a->str);
            g_strfreev(ls);
            g_strfreev(as);
            g_string_free(want_l, TRUE);
            g_string_free(want_a, TRUE);
            g_free(labels);
            g_free(args);
            /* Only the list links are freed; the fake files stay alive for the later sections. */
            g_list_free(files);
        }
    }

    /* Unticked, or never installed: nothing is offered. */
    write_store(TRUE, FALSE);
    GList* one = g_list_append(NULL, cases[1].files[0]);
    char *labels, *args;
    offer(provider, one, &labels, &args, NULL);
    CHECK(strcmp(labels, "") == 0, "unticked: offered %s", labels);
    g_free(labels);
    g_free(args);
    char* store = g_build_filename(tmp, "config", "quorvane", "keys", NULL);
    /* With no store file at all, nothing is offered either. */
    g_unlink(store);
    offer(provider, one, &labels, &args, NULL);
    CHECK(strcmp(labels, "") == 0, "no store: offered %s", labels);
    g_free(labels);
    g_free(args);
    g_list_free(one);

    /* Choosing an item starts the program with each path one argument, no shell between. */
    write_store(FALSE, TRUE);
    GList* sel = g_list_append(NULL, cases[4].files[0]);
    sel = g_list_append(sel, cases[4].files[1]);
    GList* items = NULL;
    offer(provider, sel, &labels, &args, &items);
    CHECK(items != NULL, "%s", "no item to choose");
    if (items) {
        ACTIVATE((MenuItem*)items->data);
        char* got = NULL;
        gsize got_len = 0;
        /* The child runs on its own; wait until it has written what it was given. */
        for (int i = 0; i < 2000 && !g_file_test(stub_out, G_FILE_TEST_EXISTS); ++i)
            g_usleep(10000);
        CHECK(g_file_get_contents(stub_out, &got, &got_len, NULL), "%s", "the program did not run");
        GString* want = g_string_new(NULL);
        /* The quoted name holds spaces, quotes and $HOME; it arrives byte for byte only if no
           shell split or expanded it. */
        const char* parts[] = {"-e", quoted, folder};
        /* strlen + 1 includes each argument's zero byte, matching what the stub writes. */
        for (int i = 0; i < 3; ++i) g_string_append_len(want, parts[i], strlen(parts[i]) + 1);
        CHECK(got && got_len == want->len && memcmp(got, want->str, want->len) == 0,
              "started with \"%.*s\"", (int)got_len, got ? got : "");
        g_string_free(want, TRUE);
        g_free(got);
    }
    g_list_free_full(items, g_object_unref);
    g_list_free(sel);
    g_free(labels);
    g_free(args);

    char* rm[] = {"rm", "-rf", tmp, NULL};
    /* Removes the whole fixture, using rm found through PATH. */
    g_spawn_sync(NULL, rm, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    else
        printf(FM " menu extension: all checks passed\n");
    /* Exits 1 if any CHECK failed, 0 otherwise; setup errors returned 1 or 2 earlier. */
    return failures ? 1 : 0;
}
