/*
 * Decides which verbs a file-manager selection is offered and builds the command each one starts.
 * qrvn_offer keeps the verbs that fit every selected item, then those whose command the program's
 * key store file holds, locates the program from the loaded module's real path and hands each
 * argument vector to the caller's callback. qrvn_start runs a vector without a shell. _GNU_SOURCE
 * makes dladdr and Dl_info available.
 */
#define _GNU_SOURCE
#include "shell/extensions/MenuCore.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

/* Each entry's index is its QrvnVerb and its bit in the verb masks; key is matched
   case-insensitively against the store's command keys. */
const QrvnVerbInfo qrvn_verbs[QRVN_VERB_COUNT] = {
    {"ENCRYPT", "Quorvane::encrypt", "Encrypt the selected files with a password", "-e"},
    {"DE-CRYPT", "Quorvane::decrypt", "Decrypt the selected files", "-d"},
    {"SHOW NAMES", "Quorvane::list", "Show the names the encrypted files were made from", "--list"},
};

/* Must equal cReg::kMenuBase, or the verbs the program writes are not recognized. */
#define MENU_BASE "Software\\Classes\\AllFileSystemObjects\\shell\\"

char* qrvn_store_path(void) {
    const char* config = g_getenv("XDG_CONFIG_HOME");
    /* Relative values are invalid by the base-directory rules, as the program holds. */
    if (config && config[0] == '/') return g_build_filename(config, "quorvane", "keys", NULL);
    const char* home = g_getenv("HOME");
    return g_build_filename(home && *home ? home : g_get_home_dir(), ".config", "quorvane", "keys",
                            NULL);
}

/* The store's escapes: \\ \t \n \r. NULL for a text the program would not have written. */
static char* unescape(const char* s) {
    GString* out = g_string_new(NULL);
    for (; *s; ++s) {
        if (*s != '\\') {
            g_string_append_c(out, *s);
            continue;
        }
        /* s is stepped past the backslash; a backslash ending the text meets the terminator, takes
           the default branch and gives NULL, so the loop never reads past the end. */
        switch (*++s) {
            case '\\':
                g_string_append_c(out, '\\');
                break;
            case 't':
                g_string_append_c(out, '\t');
                break;
            case 'n':
                g_string_append_c(out, '\n');
                break;
            case 'r':
                g_string_append_c(out, '\r');
                break;
            default:
                g_string_free(out, TRUE);
                return NULL;
        }
    }
    return g_string_free(out, FALSE);
}

guint qrvn_installed_verbs(const char* store_path) {
    char* text = NULL;
    if (!g_file_get_contents(store_path, &text, NULL, NULL)) return 0;
    char** lines = g_strsplit(text, "\n", -1);
    g_free(text);
    guint found = 0;
    int key = -1; /* the verb whose command key the last K line named */
    /* An empty file splits into no lines, caught by the first test; a wrong header yields 0. */
    if (!lines[0] || strcmp(lines[0], "QUORVANE-KEYS 1") != 0) goto done;
    for (char** line = lines + 1; *line; ++line) {
        char** f = g_strsplit(*line, "\t", -1);
        const guint n = g_strv_length(f);
        /* Each K line ends the previous key; key becomes a verb index only for the user root's
           MENU_BASE + verb key + "\command". A following V line with an empty value name and
           non-empty data sets that bit, e.g. bit 1 for DE-CRYPT. */
        if (n == 3 && strcmp(f[0], "K") == 0) {
            key = -1;
            char* path = unescape(f[2]);
            if (path && strcmp(f[1], "HKEY_CURRENT_USER") == 0)
                for (int v = 0; v < QRVN_VERB_COUNT; ++v) {
                    char* want = g_strconcat(MENU_BASE, qrvn_verbs[v].key, "\\command", NULL);
                    if (g_ascii_strcasecmp(path, want) == 0) key = v;
                    g_free(want);
                }
            g_free(path);
        } else if (n == 4 && strcmp(f[0], "V") == 0 && key >= 0 && f[2][0] == '\0' &&
                   f[3][0] != '\0') {
            /* The key's default value: the command. */
            found |= 1u << key;
        }
        g_strfreev(f);
    }
done:
    g_strfreev(lines);
    return found;
}

guint qrvn_applicable_verbs(const QrvnItem* items, gsize n) {
    if (n == 0) return 0;
    gboolean encrypt = TRUE, decrypt = TRUE;
    for (gsize i = 0; i < n; ++i) {
        /* Folders fit every verb; a file of our type rules out ENCRYPT, any other file rules out
           DE-CRYPT and SHOW NAMES. A folder with one encrypted file gives 2 | 4 = 6, encrypted and
           plain files together 0. */
        if (!items[i].path) return 0;
        if (items[i].is_folder) continue;
        if (items[i].is_ours)
            encrypt = FALSE;
        else
            decrypt = FALSE;
    }
    return (encrypt ? 1u << QRVN_ENCRYPT : 0) |
           (decrypt ? (1u << QRVN_DECRYPT) | (1u << QRVN_SHOW_NAMES) : 0);
}

char* qrvn_module_path(gconstpointer address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname) return NULL;
    return g_strdup(info.dli_fname);
}

char** qrvn_build_argv(const char* module_path, QrvnVerb verb, const QrvnItem* items, gsize n) {
    /* The package puts the module in PREFIX/QRVN_MODULE_DIR and the program in
     * PREFIX/bin; the module's real place says which prefix. */
    char* real = module_path ? realpath(module_path, NULL) : NULL;
    /* realpath resolves links, so the program is looked for beside the module's real file; without
       a path the base is "/". */
    char* dir = g_path_get_dirname(real ? real : "/");
    free(real);
    char* program = g_build_filename(dir, QRVN_MODULE_TO_PROGRAM, NULL);
    g_free(dir);
    char* canonical = g_canonicalize_filename(program, "/");
    g_free(program);
    GPtrArray* argv = g_ptr_array_new();
    g_ptr_array_add(argv, canonical);
    g_ptr_array_add(argv, g_strdup(qrvn_verbs[verb].option));
    /* With DE-CRYPT and two paths the vector is {program, "-d", p1, p2, NULL}. */
    for (gsize i = 0; i < n; ++i) g_ptr_array_add(argv, g_strdup(items[i].path));
    g_ptr_array_add(argv, NULL);
    return (char**)g_ptr_array_free(argv, FALSE);
}

gboolean qrvn_start(char** argv) {
    GError* error = NULL;
    /* No shell: each path is one argument, whatever it holds. */
    if (g_spawn_async(NULL, argv, NULL, G_SPAWN_DEFAULT, NULL, NULL, NULL, &error)) return TRUE;
    /* Without G_SPAWN_SEARCH_PATH, argv[0] is used as the path itself, which qrvn_build_argv gives
       in full. */
    g_printerr("Quorvane Encryptor: cannot start %s: %s\n", argv[0], error->message);
    g_error_free(error);
    return FALSE;
}

void qrvn_offer(const QrvnItem* items, gsize n, gconstpointer module_address, QrvnMakeItem make,
                gpointer data) {
    /* The store is read only when some verb fits; each argv built is handed to make, which owns
       it. */
    guint verbs = qrvn_applicable_verbs(items, n);
    if (!verbs) return;
    /* Read at every menu: ticking, unticking and the option show at the next click. */
    char* store = qrvn_store_path();
    verbs &= qrvn_installed_verbs(store);
    g_free(store);
    if (!verbs) return;
    char* module = qrvn_module_path(module_address);
    for (int v = 0; v < QRVN_VERB_COUNT; ++v)
        if (verbs & (1u << v))
            make((QrvnVerb)v, qrvn_build_argv(module, (QrvnVerb)v, items, n), data);
    g_free(module);
}
